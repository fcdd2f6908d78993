#pragma once
// How much memory this process takes while a piece of a test runs.
#include <fstream>
#include <functional>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define DULBET_TESTS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DULBET_TESTS_ASAN 1
#endif
#endif
#ifdef DULBET_TESTS_ASAN
#include <atomic>
#include <cstddef>
// The sanitizer runtime's allocator hooks (GCC ships no header for them).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void *, std::size_t),
                                              void (*free_hook)(const volatile void *));
std::size_t __sanitizer_get_allocated_size(const volatile void *p);
}
#endif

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

#ifdef DULBET_TESTS_ASAN
// Under AddressSanitizer, memory that is freed stays resident in its
// quarantine (256 MiB by default), so the process's resident memory grows
// with every allocation made, not with what is held: FFmpeg 7.1 grows its
// probe buffer a packet at a time, and a refused file showed 81 MiB of
// freed buffers. What the program holds is the live heap, counted here.
// Counted from the first measurement on, so only its rises mean anything.
class LiveHeap {
public:
    static LiveHeap &counting()
    {
        static LiveHeap heap;
        static const int hooked = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
        static_cast<void>(hooked);
        return heap;
    }
    std::atomic<long long> live{0};
    std::atomic<long long> peak{0};

private:
    static LiveHeap &heap() { return counting(); }
    static void onMalloc(const volatile void *, std::size_t size)
    {
        LiveHeap &h = heap();
        const long long now = h.live += static_cast<long long>(size);
        long long seen = h.peak.load();
        while (now > seen && !h.peak.compare_exchange_weak(seen, now)) {
        }
    }
    static void onFree(const volatile void *p)
    {
        if (p)
            heap().live -= static_cast<long long>(__sanitizer_get_allocated_size(p));
    }
};

inline double peakRiseMiB(const std::function<void()> &body)
{
    LiveHeap &h = LiveHeap::counting();
    const long long before = h.live.load();
    h.peak = before;
    body();
    return double(h.peak.load() - before) / (1 << 20);
}
#else
// How far this process's resident memory rises above where it stands while
// `body` runs, in MiB (the kernel's peak, reset first).
inline double peakRiseMiB(const std::function<void()> &body)
{
    std::ofstream("/proc/self/clear_refs") << "5";
    const double before = statusMiB("VmRSS");
    body();
    return statusMiB("VmHWM") - before;
}
#endif

} // namespace dulbet::testing
