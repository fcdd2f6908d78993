#pragma once
// How much memory this process takes while a piece of a test runs.
#include <fstream>
#include <functional>
#include <string>

namespace dulbet::testing {

// A line of /proc/self/status, in MiB ("VmHWM", "VmRSS"); 0 when it is not there.
inline double statusMiB(const std::string &field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0)
            return std::stod(line.substr(field.size() + 1)) / 1024;
    return 0;
}

// How far this process's resident memory rises above where it stands while
// `body` runs, in MiB (the kernel's peak, reset first).
inline double peakRiseMiB(const std::function<void()> &body)
{
    std::ofstream("/proc/self/clear_refs") << "5";
    const double before = statusMiB("VmRSS");
    body();
    return statusMiB("VmHWM") - before;
}

} // namespace dulbet::testing
