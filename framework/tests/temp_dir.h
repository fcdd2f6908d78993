#pragma once
// A new folder of the test's own under the system's temp folder, removed with
// everything in it when the test is done.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace dulbet::testing {

class TempDir {
public:
    // `prefix` names the folder for whoever finds one left behind.
    explicit TempDir(const std::string &prefix)
    {
        std::string t = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (!::mkdtemp(t.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = t;
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::filesystem::path &path() const { return path_; }
    // A file in the folder holding `bytes`, with `perms`; its path.
    std::string file(const std::string &name, const std::string &bytes,
                     std::filesystem::perms perms = std::filesystem::perms::owner_read) const
    {
        const std::filesystem::path p = path_ / name;
        std::ofstream(p, std::ios::binary) << bytes;
        std::filesystem::permissions(p, perms);
        return p.string();
    }
    // A shell script in the folder that the owner may run; its path.
    std::string script(const std::string &name, const std::string &body) const
    {
        return file(name, "#!/bin/sh\n" + body + "\n", std::filesystem::perms::owner_all);
    }

private:
    std::filesystem::path path_;
};

} // namespace dulbet::testing
