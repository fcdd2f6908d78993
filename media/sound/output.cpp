#include "media/sound/output.h"

#include "media/sound/clipcursor.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/rtclock.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

#include <QObject>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <mutex>
#include <thread>

namespace dulbet {
namespace {

// libpulse is loaded on the first play, not with the program: the lesson
// starts without it and the dozen libraries it brings, and runs silent where
// it is not installed. The headers give the types; these are the functions.
#define DULBET_PULSE_FUNCTIONS(X)                                                                   \
    X(threaded_mainloop_new) X(threaded_mainloop_free) X(threaded_mainloop_start)                   \
    X(threaded_mainloop_stop) X(threaded_mainloop_lock) X(threaded_mainloop_unlock)                 \
    X(threaded_mainloop_wait) X(threaded_mainloop_signal) X(threaded_mainloop_get_api)              \
    X(context_new) X(context_unref) X(context_connect) X(context_disconnect)                        \
    X(context_get_state) X(context_set_state_callback) X(context_rttime_new)                        \
    X(rtclock_now) X(sample_spec_valid) X(usec_to_bytes)                                            \
    X(stream_new) X(stream_unref) X(stream_connect_playback) X(stream_disconnect)                   \
    X(stream_set_state_callback) X(stream_set_write_callback) X(stream_get_state)                   \
    X(stream_write) X(stream_drain) X(stream_get_time) X(operation_get_state)                       \
    X(operation_cancel) X(operation_unref)

struct Pulse {
#define DULBET_PULSE_MEMBER(f) decltype(&::pa_##f) f = nullptr;
    DULBET_PULSE_FUNCTIONS(DULBET_PULSE_MEMBER)
#undef DULBET_PULSE_MEMBER
};

// The loaded library, or null when it cannot be had. Loaded once and kept:
// it starts threads of its own and is never unloaded while the program runs.
const Pulse *loadPulse()
{
    static const Pulse *const loaded = []() -> const Pulse * {
        void *lib = dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return nullptr;
        static Pulse p;
#define DULBET_PULSE_LOAD(f)                                                                        \
    p.f = reinterpret_cast<decltype(&::pa_##f)>(dlsym(lib, "pa_" #f));                              \
    if (!p.f)                                                                                       \
        return nullptr;
        DULBET_PULSE_FUNCTIONS(DULBET_PULSE_LOAD)
#undef DULBET_PULSE_LOAD
        return &p;
    }();
    return loaded;
}

// Set by the first connection; every call below comes after that.
const Pulse *pa = nullptr;

// How much sound the server keeps queued ahead of the speaker. The whole
// clip (under a second, a few dozen KiB) is handed over at the first request,
// so a busy machine cannot starve the stream; this only sets the latency the
// server aims for.
constexpr int kQueueMs = 40;
// How long the first play waits for the server to answer before it gives up.
constexpr pa_usec_t kConnectTimeout = 2 * PA_USEC_PER_SEC;

// The connection to the sound server and the thread that libpulse runs it on.
// Made on the first play and shared by all devices that play; it goes when the
// last of them goes, or is replaced on the next play once the server is gone.
class Connection {
public:
    // The live connection, or a new one; null when no server answers.
    static std::shared_ptr<Connection> get()
    {
        static std::mutex m;
        static std::weak_ptr<Connection> current;
        std::lock_guard lock(m);
        if (auto c = current.lock(); c && !c->failed())
            return c;
        if (!(pa = loadPulse()))
            return nullptr;
        std::shared_ptr<Connection> c(new Connection);
        if (!c->connect())
            return nullptr;
        current = c;
        return c;
    }

    ~Connection()
    {
        if (!loop_)
            return;
        if (context_) {
            pa->threaded_mainloop_lock(loop_);
            pa->context_set_state_callback(context_, nullptr, nullptr);
            pa->context_disconnect(context_);
            pa->threaded_mainloop_unlock(loop_);
        }
        pa->threaded_mainloop_stop(loop_);
        if (context_)
            pa->context_unref(context_);
        pa->threaded_mainloop_free(loop_);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    pa_context *context() const { return context_; }
    bool failed() const { return failed_; }

    // Holds libpulse's lock: no callback runs while it is held.
    class Lock {
    public:
        explicit Lock(const Connection &c) : loop_(c.loop_) { pa->threaded_mainloop_lock(loop_); }
        ~Lock() { pa->threaded_mainloop_unlock(loop_); }
        Lock(const Lock &) = delete;
        Lock &operator=(const Lock &) = delete;

    private:
        pa_threaded_mainloop *loop_;
    };

private:
    Connection() = default;

    bool connect()
    {
        loop_ = pa->threaded_mainloop_new();
        if (!loop_)
            return false;
        context_ = pa->context_new(pa->threaded_mainloop_get_api(loop_), "dulbet");
        if (!context_)
            return false;
        pa->context_set_state_callback(context_, &Connection::onState, this);
        // Never start a server of our own: no server means no sound.
        if (pa->context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return false;
        if (pa->threaded_mainloop_start(loop_) < 0)
            return false;

        Lock lock(*this);
        pa_time_event *timeout = pa->context_rttime_new(context_, pa->rtclock_now() + kConnectTimeout,
                                                       &Connection::onTimeout, this);
        pa_context_state_t state;
        while ((state = pa->context_get_state(context_)) != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(state)
               && !timedOut_)
            pa->threaded_mainloop_wait(loop_);
        if (timeout)
            pa->threaded_mainloop_get_api(loop_)->time_free(timeout);
        if (state != PA_CONTEXT_READY)
            failed_ = true;
        return !failed_;
    }

    // On libpulse's thread, with its lock held.
    static void onState(pa_context *c, void *self)
    {
        auto *conn = static_cast<Connection *>(self);
        if (!PA_CONTEXT_IS_GOOD(pa->context_get_state(c)))
            conn->failed_ = true;
        pa->threaded_mainloop_signal(conn->loop_, 0);
    }
    static void onTimeout(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *self)
    {
        auto *conn = static_cast<Connection *>(self);
        conn->timedOut_ = true;
        pa->threaded_mainloop_signal(conn->loop_, 0);
    }

    pa_threaded_mainloop *loop_ = nullptr;
    pa_context *context_ = nullptr;
    std::atomic<bool> failed_{false};
    bool timedOut_ = false; // under the lock
};

// One clip, played from memory. Each play has a stream of its own; at the
// server's first request libpulse's thread hands it the rest of the clip and
// drains it, and when the server has played the last frame that is noticed on
// the owner's event loop and the stream is closed. While it plays, the
// position is what the server reports as played.
class OutputDevice final : public SoundDevice {
public:
    explicit OutputDevice(std::shared_ptr<const DecodedClip> clip)
        : clip_(std::move(clip)), frameBytes_(std::size_t(clip_->channels) * sizeof(std::int16_t)),
          cursor_(clip_->frames())
    {
    }
    ~OutputDevice() override
    {
        assertOwner();
        closeStream();
    }
    OutputDevice(const OutputDevice &) = delete;
    OutputDevice &operator=(const OutputDevice &) = delete;

    std::int64_t length() const override { return cursor_.length(); }
    std::int64_t position() const override
    {
        assertOwner();
        const std::int64_t played = playedFrames();
        std::lock_guard lock(m_);
        if (!cursor_.playing())
            return cursor_.position();
        // Everything may have been handed over at once: what counts is what
        // has been heard, and the end only comes with the end notice.
        return std::min({cursor_.position(), played, cursor_.length() - 1});
    }

    void seekToStart() override
    {
        assertOwner();
        closeStream();
        std::lock_guard lock(m_);
        cursor_.seekToStart();
    }

    int play() override
    {
        assertOwner();
        {
            std::lock_guard lock(m_);
            if (cursor_.start() != ClipCursor::Start::Started)
                return 0; // already playing, or nothing left before the end
        }
        const int rc = openStream();
        if (rc != 0) {
            std::lock_guard lock(m_);
            cursor_.halted();
        }
        return rc;
    }

private:
    void assertOwner() const { assert(std::this_thread::get_id() == owner_); }

    // Frames of the current stream the server has played, 0 before it says.
    std::int64_t playedFrames() const
    {
        if (!stream_)
            return 0;
        pa_usec_t usec = 0;
        Connection::Lock lock(*connection_);
        if (pa->stream_get_time(stream_, &usec) < 0)
            return 0;
        return std::int64_t(usec * pa_usec_t(clip_->sampleRate) / PA_USEC_PER_SEC);
    }

    int openStream()
    {
        closeStream();
        if (connection_ && connection_->failed())
            connection_.reset(); // the server went away: try afresh
        if (!connection_)
            connection_ = Connection::get();
        if (!connection_)
            return kPlayNoOutputDevice;

        const pa_sample_spec sampleFormat{PA_SAMPLE_S16NE, std::uint32_t(clip_->sampleRate),
                                  std::uint8_t(clip_->channels)};
        if (!pa->sample_spec_valid(&sampleFormat))
            return kPlayOutputRefused;
        pa_buffer_attr attr;
        attr.maxlength = std::uint32_t(-1);
        attr.tlength = std::uint32_t(pa->usec_to_bytes(kQueueMs * PA_USEC_PER_MSEC, &sampleFormat));
        attr.prebuf = std::uint32_t(-1);
        attr.minreq = std::uint32_t(-1);
        attr.fragsize = std::uint32_t(-1);

        const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE
                                             | PA_STREAM_INTERPOLATE_TIMING);
        Connection::Lock lock(*connection_);
        pa_stream *s = pa->stream_new(connection_->context(), "word", &sampleFormat, nullptr);
        if (!s)
            return kPlayOutputRefused;
        ++play_;
        pa->stream_set_state_callback(s, &OutputDevice::onStreamState, this);
        pa->stream_set_write_callback(s, &OutputDevice::onWritable, this);
        if (pa->stream_connect_playback(s, nullptr, &attr, flags, nullptr, nullptr) < 0) {
            pa->stream_set_state_callback(s, nullptr, nullptr);
            pa->stream_set_write_callback(s, nullptr, nullptr);
            pa->stream_unref(s);
            return kPlayOutputRefused;
        }
        stream_ = s;
        return 0;
    }

    // Stops the sound at once. No callback of the stream runs after this.
    void closeStream()
    {
        if (!stream_)
            return;
        Connection::Lock lock(*connection_);
        pa->stream_set_state_callback(stream_, nullptr, nullptr);
        pa->stream_set_write_callback(stream_, nullptr, nullptr);
        if (drain_) {
            if (pa->operation_get_state(drain_) == PA_OPERATION_RUNNING)
                pa->operation_cancel(drain_);
            pa->operation_unref(drain_);
            drain_ = nullptr;
        }
        pa->stream_disconnect(stream_);
        pa->stream_unref(stream_);
        stream_ = nullptr;
    }

    // Notices from libpulse's thread, handled on the owner's. One that belongs
    // to an earlier play (the clip was rewound and played again before the
    // notice arrived) is dropped.
    enum class Ended { Played, Failed };
    void post(Ended how)
    {
        const unsigned play = play_;
        QMetaObject::invokeMethod(&receiver_, [this, play, how] { onEnded(play, how); }, Qt::QueuedConnection);
    }
    void onEnded(unsigned play, Ended how)
    {
        assertOwner();
        if (play != play_ || !stream_)
            return;
        closeStream();
        std::lock_guard lock(m_);
        if (how == Ended::Played)
            cursor_.finished();
        else
            cursor_.halted();
    }

    // The callbacks run on libpulse's thread with its lock held.
    static void onWritable(pa_stream *s, std::size_t, void *self)
    {
        auto *d = static_cast<OutputDevice *>(self);
        ClipCursor::Span span;
        bool all;
        {
            std::lock_guard lock(d->m_);
            span = d->cursor_.take(d->cursor_.remaining());
            all = d->cursor_.remaining() == 0;
        }
        if (span.count > 0)
            pa->stream_write(s, d->clip_->samples.data() + span.first * d->clip_->channels,
                            std::size_t(span.count) * d->frameBytes_, nullptr, 0, PA_SEEK_RELATIVE);
        // Draining also starts a clip shorter than the server's start threshold.
        if (all && !d->drain_)
            d->drain_ = pa->stream_drain(s, &OutputDevice::onDrained, d);
    }
    static void onDrained(pa_stream *, int success, void *self)
    {
        if (success)
            static_cast<OutputDevice *>(self)->post(Ended::Played);
    }
    static void onStreamState(pa_stream *s, void *self)
    {
        if (pa->stream_get_state(s) == PA_STREAM_FAILED)
            static_cast<OutputDevice *>(self)->post(Ended::Failed);
    }

    const std::shared_ptr<const DecodedClip> clip_;
    const std::size_t frameBytes_;
    const std::thread::id owner_ = std::this_thread::get_id();
    mutable std::mutex m_; // guards cursor_, which libpulse's thread takes from
    ClipCursor cursor_;
    std::shared_ptr<Connection> connection_;
    // Under the connection's lock:
    pa_stream *stream_ = nullptr;
    pa_operation *drain_ = nullptr;
    unsigned play_ = 0; // counts the plays; written only on the owner's thread
    // Last, so it goes first: notices still queued for it are dropped with it.
    QObject receiver_;
};

} // namespace

std::unique_ptr<SoundDevice> makeOutputDevice(std::shared_ptr<const DecodedClip> clip)
{
    return std::make_unique<OutputDevice>(std::move(clip));
}

} // namespace dulbet
