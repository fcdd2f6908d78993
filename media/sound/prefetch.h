#pragma once
// Decodes a known list of sound files on a worker thread from the moment it
// is made, so that the decoding overlaps whatever else start-up is doing.
// No Qt here.
#include "media/sound/decode.h"

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace dulbet {

class ClipPrefetcher {
public:
    using Clip = std::shared_ptr<const DecodedClip>;
    using Decoder = std::function<DecodedClip(const std::string &)>;

    // Starts decoding `paths`, in that order, at once.
    explicit ClipPrefetcher(std::vector<std::string> paths, Decoder decode = decodeSoundFile);
    // Lets the file in hand finish, skips the rest, and joins the worker.
    ~ClipPrefetcher();
    ClipPrefetcher(const ClipPrefetcher &) = delete;
    ClipPrefetcher &operator=(const ClipPrefetcher &) = delete;

    // The decoded clip of `path`. A listed path waits for the worker and
    // rethrows its failure (EMCIDeviceError); any other path is decoded here.
    Clip get(const std::string &path);

private:
    struct Entry {
        std::string path;
        std::promise<Clip> promise;
        std::shared_future<Clip> result;
    };
    void run();

    Decoder decode_;
    std::vector<Entry> entries_;
    std::atomic<bool> stop_{false};
    std::thread worker_;
};

} // namespace dulbet
