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
#include <map>
#include <mutex>
#include <thread>

namespace dulbet {
namespace {

// libpulse is loaded when the way to the server is first needed, not with
// the program: the lesson starts without it and the dozen libraries it
// brings, and runs silent where it is not installed. The headers give the
// types; these are the functions.
#define DULBET_PULSE_FUNCTIONS(X)                                                                   \
    X(threaded_mainloop_new) X(threaded_mainloop_free) X(threaded_mainloop_start)                   \
    X(threaded_mainloop_stop) X(threaded_mainloop_lock) X(threaded_mainloop_unlock)                 \
    X(threaded_mainloop_wait) X(threaded_mainloop_signal) X(threaded_mainloop_get_api)              \
    X(context_new) X(context_unref) X(context_connect) X(context_disconnect)                        \
    X(context_get_state) X(context_set_state_callback) X(context_rttime_new)                        \
    X(rtclock_now) X(sample_spec_valid) X(usec_to_bytes)                                            \
    X(stream_new) X(stream_unref) X(stream_connect_playback) X(stream_disconnect)                   \
    X(stream_set_state_callback) X(stream_set_write_callback) X(stream_get_state)                   \
    X(stream_write) X(stream_drain) X(stream_cork) X(stream_get_time) X(operation_get_state)         \
    X(operation_cancel) X(operation_unref)

struct Pulse {
#define DULBET_PULSE_MEMBER(f) decltype(&::pa_##f) f = nullptr;
    DULBET_PULSE_FUNCTIONS(DULBET_PULSE_MEMBER)
#undef DULBET_PULSE_MEMBER
};

// The functions of the loaded library; set by loadPulse(), and every call
// below comes after that.
const Pulse *pa = nullptr;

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
        return pa = &p;
    }();
    return loaded;
}

// How much sound the server keeps queued ahead of the speaker, which is the
// latency the stream asks for: as little as the reference stream of
// benchmarks/click_to_sound.py asks for. The whole clip (under a second, a
// few dozen KiB) is handed over at once, so the stream itself cannot run dry.
constexpr int kQueueMs = 10;
// How long a connection waits for the server to answer before it gives up.
constexpr pa_usec_t kConnectTimeout = 2 * PA_USEC_PER_SEC;

pa_sample_spec sampleFormat(ClipFormat f)
{
    return {PA_SAMPLE_S16NE, std::uint32_t(f.sampleRate), std::uint8_t(f.channels)};
}

// Connects a new stream for `format`; null when the server would not take it.
pa_stream *connectStream(pa_context *context, ClipFormat format, bool corked)
{
    const pa_sample_spec samples = sampleFormat(format);
    if (!pa->sample_spec_valid(&samples))
        return nullptr;
    pa_buffer_attr attr;
    attr.maxlength = std::uint32_t(-1);
    attr.tlength = std::uint32_t(pa->usec_to_bytes(kQueueMs * PA_USEC_PER_MSEC, &samples));
    attr.prebuf = std::uint32_t(-1);
    attr.minreq = std::uint32_t(-1);
    attr.fragsize = std::uint32_t(-1);
    auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE
                                   | PA_STREAM_INTERPOLATE_TIMING);
    if (corked)
        flags = pa_stream_flags_t(flags | PA_STREAM_START_CORKED);
    pa_stream *s = pa->stream_new(context, "word", &samples, nullptr);
    if (s && pa->stream_connect_playback(s, nullptr, &attr, flags, nullptr, nullptr) < 0) {
        pa->stream_unref(s);
        return nullptr;
    }
    return s;
}

// Stops a stream at once and lets it go; no callback of it runs after this.
void dropStream(pa_stream *s)
{
    pa->stream_set_state_callback(s, nullptr, nullptr);
    pa->stream_set_write_callback(s, nullptr, nullptr);
    pa->stream_disconnect(s);
    pa->stream_unref(s);
}

// A connection to the sound server and the thread that libpulse runs it on,
// with a stream kept ready for each kind of clip. Shared by the devices that
// play through it; replaced on the next play once the server is gone.
class Connection {
public:
    // A new connection once the server has answered; null when none answers.
    static std::shared_ptr<Connection> open()
    {
        std::shared_ptr<Connection> c(new Connection);
        return c->connect() ? c : nullptr;
    }

    ~Connection()
    {
        if (!loop_)
            return;
        if (context_) {
            pa->threaded_mainloop_lock(loop_);
            for (auto &[format, ready] : ready_)
                dropStream(ready.stream);
            ready_.clear();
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

    // Under the lock: a stream for `format`, connected and corked, that is
    // the caller's from now on; null when none is ready yet.
    pa_stream *takeReady(ClipFormat format)
    {
        const auto it = ready_.find(format);
        if (it == ready_.end() || !it->second.connected)
            return nullptr;
        pa_stream *s = it->second.stream;
        pa->stream_set_state_callback(s, nullptr, nullptr);
        ready_.erase(it);
        return s;
    }

    // Under the lock: makes a stream ready for `format`, unless one is ready
    // or on its way. It connects corked, and waits so for a play.
    void keepReady(ClipFormat format)
    {
        if (failed_ || ready_.contains(format))
            return;
        pa_stream *s = connectStream(context_, format, true);
        if (!s)
            return;
        ready_[format] = {s, false};
        pa->stream_set_state_callback(s, &Connection::onReadyState, this);
    }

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
    static void onReadyState(pa_stream *s, void *self)
    {
        auto *conn = static_cast<Connection *>(self);
        const auto it = std::find_if(conn->ready_.begin(), conn->ready_.end(),
                                     [s](const auto &r) { return r.second.stream == s; });
        if (it == conn->ready_.end())
            return;
        const pa_stream_state_t state = pa->stream_get_state(s);
        if (state == PA_STREAM_READY) {
            it->second.connected = true;
        } else if (!PA_STREAM_IS_GOOD(state)) {
            conn->ready_.erase(it);
            dropStream(s);
        }
    }

    // A stream kept ready for one kind of clip.
    struct Ready {
        pa_stream *stream = nullptr;
        bool connected = false; // false while it is still connecting
    };

    pa_threaded_mainloop *loop_ = nullptr;
    pa_context *context_ = nullptr;
    std::atomic<bool> failed_{false};
    bool timedOut_ = false;             // under the lock
    std::map<ClipFormat, Ready> ready_; // under the lock
};

} // namespace

// The way to the server that a SoundOutput and its devices share: the live
// connection, and the kinds of clip a stream is kept ready for.
class SoundOutput::State {
public:
    // The live connection, or a new one; null when no server answers. A
    // caller waits while another one connects.
    std::shared_ptr<Connection> connection()
    {
        std::lock_guard lock(m_);
        if (connection_ && !connection_->failed())
            return connection_;
        connection_.reset(); // the server went away: try afresh
        if (!loadPulse())
            return nullptr;
        connection_ = Connection::open();
        if (connection_) {
            Connection::Lock hold(*connection_);
            for (const ClipFormat &f : formats_)
                connection_->keepReady(f);
        }
        return connection_;
    }

    // A stream is kept ready for each of these, from now on.
    void keepReady(const std::vector<ClipFormat> &formats)
    {
        std::lock_guard lock(m_);
        for (const ClipFormat &f : formats)
            if (std::find(formats_.begin(), formats_.end(), f) == formats_.end())
                formats_.push_back(f);
    }

private:
    std::mutex m_;
    std::shared_ptr<Connection> connection_;
    std::vector<ClipFormat> formats_;
};

SoundOutput::SoundOutput() : state_(std::make_shared<State>()) {}

SoundOutput::~SoundOutput() = default; // the jthread is joined first, then the state goes

void SoundOutput::getReady(std::vector<ClipFormat> formats)
{
    state_->keepReady(formats);
    if (connecting_.joinable())
        return;
    connecting_ = std::jthread([state = state_] { state->connection(); });
}

namespace {

// One clip, played from memory. Each play has a stream of its own: one kept
// ready by the connection when there is one, else one opened now. The whole
// clip is handed over at once (at the server's first request, for a stream
// opened now) and drained; when the server has played the last frame that is
// noticed on the owner's event loop and the stream is closed. While it plays,
// the position is what the server reports as played.
class OutputDevice final : public SoundDevice {
public:
    OutputDevice(std::shared_ptr<SoundOutput::State> output, std::shared_ptr<const DecodedClip> clip)
        : output_(std::move(output)), clip_(std::move(clip)), format_{clip_->sampleRate, clip_->channels},
          frameBytes_(std::size_t(clip_->channels) * sizeof(std::int16_t)), cursor_(clip_->frames())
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
        connection_ = output_->connection();
        if (!connection_)
            return kPlayNoOutputDevice;
        Connection::Lock lock(*connection_);
        ++play_;
        if (pa_stream *s = connection_->takeReady(format_)) {
            // Connected and corked already: it takes the whole clip, and
            // starts.
            listen(s);
            handOver(s);
            if (pa_operation *o = pa->stream_cork(s, 0, nullptr, nullptr))
                pa->operation_unref(o);
            return 0;
        }
        pa_stream *s = connectStream(connection_->context(), format_, false);
        if (!s)
            return kPlayOutputRefused;
        listen(s);
        return 0;
    }

    // Under the connection's lock: the stream is this play's.
    void listen(pa_stream *s)
    {
        stream_ = s;
        pa->stream_set_state_callback(s, &OutputDevice::onStreamState, this);
        pa->stream_set_write_callback(s, &OutputDevice::onWritable, this);
    }

    // Stops the sound at once. No callback of the stream runs after this.
    void closeStream()
    {
        if (!stream_)
            return;
        Connection::Lock lock(*connection_);
        if (drain_) {
            if (pa->operation_get_state(drain_) == PA_OPERATION_RUNNING)
                pa->operation_cancel(drain_);
            pa->operation_unref(drain_);
            drain_ = nullptr;
        }
        dropStream(stream_);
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
        {
            std::lock_guard lock(m_);
            if (how == Ended::Played)
                cursor_.finished();
            else
                cursor_.halted();
        }
        // The next play of this kind of clip finds a stream ready; made now,
        // while nothing of this clip sounds any more.
        if (!connection_->failed()) {
            Connection::Lock lock(*connection_);
            connection_->keepReady(format_);
        }
    }

    // Under the connection's lock: hands the server the rest of the clip and
    // drains the stream, which also starts a clip shorter than the server's
    // start threshold.
    void handOver(pa_stream *s)
    {
        ClipCursor::Span span;
        bool all;
        {
            std::lock_guard lock(m_);
            span = cursor_.take(cursor_.remaining());
            all = cursor_.remaining() == 0;
        }
        if (span.count > 0)
            pa->stream_write(s, clip_->samples.data() + span.first * clip_->channels,
                            std::size_t(span.count) * frameBytes_, nullptr, 0, PA_SEEK_RELATIVE);
        if (all && !drain_)
            drain_ = pa->stream_drain(s, &OutputDevice::onDrained, this);
    }

    // The callbacks run on libpulse's thread with its lock held.
    static void onWritable(pa_stream *s, std::size_t, void *self) { static_cast<OutputDevice *>(self)->handOver(s); }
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

    const std::shared_ptr<SoundOutput::State> output_;
    const std::shared_ptr<const DecodedClip> clip_;
    const ClipFormat format_;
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

std::unique_ptr<SoundDevice> makeOutputDevice(std::shared_ptr<SoundOutput> output,
                                              std::shared_ptr<const DecodedClip> clip)
{
    return std::make_unique<OutputDevice>(output->state_, std::move(clip));
}

} // namespace dulbet
