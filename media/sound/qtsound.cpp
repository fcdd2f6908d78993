#include "media/sound/qtsound.h"

#include "media/sound/clipcursor.h"
#include "media/sound/decode.h"
#include "media/sound/prefetch.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>

#include <cstring>

namespace dulbet {
namespace {

// The output keeps about this much sound queued ahead of the speaker.
constexpr int kOutputBufferMs = 100;
// Silence played after each clip, longer than the output's queue, so that the
// clip itself has been heard when the output runs dry and is stopped.
constexpr int kTailMs = 2 * kOutputBufferMs;

// Hands the clip's samples to the output, frame by frame as the cursor allows,
// followed by the silent tail.
class ClipSource final : public QIODevice {
public:
    ClipSource(const DecodedClip &clip, ClipCursor &cursor)
        : clip_(clip), cursor_(cursor), bytesPerFrame_(qint64(clip.channels) * 2)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    void rearmTail() { tailFrames_ = qint64(clip_.sampleRate) * kTailMs / 1000; }
    bool exhausted() const { return cursor_.remaining() == 0 && tailFrames_ == 0; }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override
    {
        return (cursor_.remaining() + tailFrames_) * bytesPerFrame_ + QIODevice::bytesAvailable();
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 wanted = maxSize / bytesPerFrame_;
        const ClipCursor::Span s = cursor_.take(wanted);
        std::memcpy(data, clip_.samples.data() + s.first * clip_.channels,
                    std::size_t(s.count * bytesPerFrame_));
        qint64 done = s.count;
        if (done < wanted && cursor_.remaining() == 0) {
            const qint64 quiet = std::min(wanted - done, tailFrames_);
            std::memset(data + done * bytesPerFrame_, 0, std::size_t(quiet * bytesPerFrame_));
            tailFrames_ -= quiet;
            done += quiet;
        }
        return done * bytesPerFrame_;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const DecodedClip &clip_;
    ClipCursor &cursor_;
    const qint64 bytesPerFrame_;
    qint64 tailFrames_ = 0;
};

class QtSoundDevice final : public SoundDevice {
public:
    explicit QtSoundDevice(ClipPrefetcher::Clip clip)
        : clip_(std::move(clip)), cursor_(clip_->frames()), source_(*clip_, cursor_)
    {
    }

    std::int64_t length() const override { return cursor_.length(); }
    std::int64_t position() const override { return cursor_.position(); }

    void seekToStart() override
    {
        cursor_.seekToStart();
        if (sink_)
            sink_->stop();
    }

    int play() override
    {
        if (cursor_.start() != ClipCursor::Start::Started)
            return 0; // already playing, or nothing left before the end
        const int rc = startOutput();
        if (rc != 0)
            cursor_.halted();
        return rc;
    }

private:
    int startOutput()
    {
        if (sink_ && (sink_->error() == QAudio::FatalError || sink_->error() == QAudio::OpenError))
            sink_.reset(); // the sound server went away: try afresh
        if (!sink_) {
            const QAudioDevice device = QMediaDevices::defaultAudioOutput();
            if (device.isNull())
                return kPlayNoOutputDevice;
            QAudioFormat format;
            format.setSampleRate(clip_->sampleRate);
            format.setChannelCount(clip_->channels);
            format.setSampleFormat(QAudioFormat::Int16);
            if (!device.isFormatSupported(format))
                return kPlayOutputRefused;
            sink_ = std::make_unique<QAudioSink>(device, format);
            // Queued, so the end of a clip is handled from the event loop and
            // never inside the sink's own call.
            QObject::connect(sink_.get(), &QAudioSink::stateChanged, sink_.get(),
                             [this] { onOutputState(); }, Qt::QueuedConnection);
        }
        // Asked again before every start: the sink keeps the queue length the
        // server granted last time and asks for that on its next start. The
        // server grants less than is asked, so the queue would shrink with
        // every replay until it cannot take two of the sink's 20 ms periods;
        // then the sink writes one period, waits for room that never comes
        // (the server waits for a fuller queue before it starts playing), and
        // the clip hangs silent, "playing" for good.
        sink_->setBufferSize(sink_->format().bytesForDuration(kOutputBufferMs * 1000));
        source_.rearmTail();
        sink_->start(&source_);
        if (sink_->state() == QAudio::StoppedState || sink_->error() != QAudio::NoError)
            return kPlayOutputRefused;
        return 0;
    }

    // Looks at what the output is doing now, not at the state that was
    // signalled: by the time a queued notice arrives the device may have
    // been rewound and started again.
    void onOutputState()
    {
        if (!cursor_.playing() || !sink_)
            return;
        switch (sink_->state()) {
        case QAudio::IdleState:
            if (source_.exhausted()) {
                cursor_.finished();
                sink_->stop();
            }
            break;
        case QAudio::StoppedState: // the output failed under us
            cursor_.halted();
            break;
        default:
            break;
        }
    }

    ClipPrefetcher::Clip clip_;
    ClipCursor cursor_;
    ClipSource source_;
    std::unique_ptr<QAudioSink> sink_; // after source_: goes first
};

} // namespace

QtSoundSystem::QtSoundSystem(std::vector<std::string> prefetch)
    : prefetch_(std::make_unique<ClipPrefetcher>(std::move(prefetch)))
{
}

QtSoundSystem::~QtSoundSystem() = default;

std::unique_ptr<SoundDevice> QtSoundSystem::open(const std::string &path)
{
    return std::make_unique<QtSoundDevice>(prefetch_->get(path));
}

} // namespace dulbet
