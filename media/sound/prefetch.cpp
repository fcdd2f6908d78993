/*
 * One worker thread decodes the listed files in order, and each outcome, clip or exception, passes
 * through a per-file promise to whoever calls get().
 */
#include "media/sound/prefetch.h"

#include "framework/core/sound.h"

namespace dulbet {

ClipPrefetcher::ClipPrefetcher(std::vector<std::string> paths, Decoder decode)
    : decode_(std::move(decode))
{
    entries_.reserve(paths.size());
    for (auto &p : paths) {
        Entry e;
        e.path = std::move(p);
        e.result = e.promise.get_future().share();
        entries_.push_back(std::move(e));
    }
    // Started only once entries_ is complete: the worker walks it without a lock, so the vector
    // must not grow or move afterwards.
    if (!entries_.empty())
        worker_ = std::thread(&ClipPrefetcher::run, this);
}

ClipPrefetcher::~ClipPrefetcher()
{
    stop_ = true;
    if (worker_.joinable())
        worker_.join();
}

void ClipPrefetcher::run()
{
    for (auto &e : entries_) {
        if (stop_) {
            e.promise.set_exception(std::make_exception_ptr(
                EMCIDeviceError("Cannot open \"" + e.path + "\": the sound system is closing")));
            continue;
        }
        try {
            e.promise.set_value(std::make_shared<const DecodedClip>(decode_(e.path)));
        } catch (...) {
            e.promise.set_exception(std::current_exception());
        }
    }
}

ClipPrefetcher::Clip ClipPrefetcher::get(const std::string &path)
{
    // The first match wins, so a path listed twice is decoded twice but answered from its first
    // entry.
    for (auto &e : entries_)
        if (e.path == path)
            return e.result.get();
    return std::make_shared<const DecodedClip>(decode_(path));
}

} // namespace dulbet
