#pragma once
// Reads an answer that the tests hold whole in memory.
#include <cstring>
#include <string>

#include "media/sound/wire/clipwire.h"

namespace dulbet::testing {

// Pulls from `bytes`, starting at `at` and moving it on; stops at their end.
inline WirePull pullFrom(const std::string &bytes, std::size_t &at)
{
    return [&bytes, &at](void *dst, std::size_t n) {
        if (bytes.size() - at < n)
            return false;
        std::memcpy(dst, bytes.data() + at, n);
        at += n;
        return true;
    };
}

} // namespace dulbet::testing
