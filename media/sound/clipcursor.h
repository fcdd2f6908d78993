#pragma once
// Where a clip stands and whether it is playing, apart from any audio output.
// The output pulls frames with take(); it reports the end with finished() and
// a failure with halted(). Positions are sample frames.
//
// While playing, position() stays below length(): the last frames may have
// been handed to the output but not yet heard. Only finished() brings it to
// length(), so "position equals length" means exactly "played to the end",
// and a caller that rewinds on that never rewinds a clip that is still sounding.
#include <algorithm>
#include <cstdint>

namespace dulbet {

class ClipCursor {
public:
    enum class Start { Started, AlreadyPlaying, NothingLeft };
    struct Span {
        std::int64_t first = 0;
        std::int64_t count = 0;
    };

    explicit ClipCursor(std::int64_t length) : length_(std::max<std::int64_t>(length, 0)) {}

    std::int64_t length() const { return length_; }
    std::int64_t position() const { return playing_ ? std::min(fed_, length_ - 1) : fed_; }
    bool playing() const { return playing_; }
    std::int64_t remaining() const { return length_ - fed_; }

    // Plays on from the current position. A clip already playing carries on
    // where it is; one standing at its end has nothing to play.
    Start start()
    {
        if (playing_)
            return Start::AlreadyPlaying;
        if (fed_ >= length_)
            return Start::NothingLeft;
        playing_ = true;
        return Start::Started;
    }

    // The next frames for the output, at most maxFrames of them.
    Span take(std::int64_t maxFrames)
    {
        if (!playing_ || maxFrames <= 0)
            return {fed_, 0};
        const Span s{fed_, std::min(maxFrames, length_ - fed_)};
        fed_ += s.count;
        return s;
    }

    // The output has played the clip to its end.
    void finished()
    {
        playing_ = false;
        fed_ = length_;
    }

    // The output stopped before the end; the position stays where it got to.
    void halted() { playing_ = false; }

    // Stops and goes back to the first frame.
    void seekToStart()
    {
        playing_ = false;
        fed_ = 0;
    }

private:
    std::int64_t length_;
    std::int64_t fed_ = 0;
    bool playing_ = false;
};

} // namespace dulbet
