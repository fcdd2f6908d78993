/*
 * Decodes a sound's audio stream into one clip of interleaved signed 16-bit samples, mono or
 * stereo. Bytes go from a ByteSource through two I/O callbacks to the demuxer, on as packets to
 * the decoder, and as frames to the Converter, which appends to the clip. At the end the stages
 * are emptied in that same order, the decoder before the resampler. Refusals are thrown as
 * SoundRefused with a readable reason, and decodeSoundFile turns them into an EMCIDeviceError that
 * also carries the path.
 */
#include "media/sound/decode.h"

#include "framework/core/sound.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>

namespace dulbet {
namespace {

// Owners for the FFmpeg objects, so that every way out of the decoder frees them.
struct FormatCloser {
    void operator()(AVFormatContext *p) const { avformat_close_input(&p); }
};
struct CodecFreer {
    void operator()(AVCodecContext *p) const { avcodec_free_context(&p); }
};
struct FrameFreer {
    void operator()(AVFrame *p) const { av_frame_free(&p); }
};
struct PacketFreer {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
struct SwrFreer {
    void operator()(SwrContext *p) const { swr_free(&p); }
};
struct DictFreer {
    void operator()(AVDictionary *p) const { av_dict_free(&p); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using SwrPtr = std::unique_ptr<SwrContext, SwrFreer>;

[[noreturn]] void fail(const std::string &reason)
{
    throw SoundRefused{reason};
}

// av_strerror gives a negative result for a code it has no text for; a fixed phrase stands in
// then.
std::string avText(int code)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(code, buf, sizeof buf) < 0)
        return "Unknown error code";
    return buf;
}

[[noreturn]] void failAv(int code)
{
    fail(avText(code));
}

void check(int code)
{
    if (code < 0)
        failAv(code);
}

// Some demuxers report damaged data as a bare -1, which reads as
// "Operation not permitted"; the file has been opened by then, so say what
// it really means.
int demuxError(int code)
{
    return code == AVERROR(EPERM) ? AVERROR_INVALIDDATA : code;
}

void checkDemux(int code)
{
    if (code < 0)
        failAv(demuxError(code));
}

// The demuxer reads through these, so it never opens anything by itself.
int readPacket(void *opaque, std::uint8_t *buf, int size)
{
    // The source gives 0 at its end and a negative errno on failure, while FFmpeg wants
    // AVERROR_EOF and its own error codes, so both are translated here.
    const int got = static_cast<ByteSource *>(opaque)->read(buf, size);
    if (got == 0)
        return AVERROR_EOF;
    return got < 0 ? AVERROR(-got) : got;
}

std::int64_t seekTo(void *opaque, std::int64_t offset, int whence)
{
    auto *in = static_cast<ByteSource *>(opaque);
    const std::int64_t size = in->size();
    // AVSEEK_FORCE is a flag that may be mixed into whence, so it is masked off before the cases
    // are compared. AVSEEK_SIZE asks for the size and must not move the position.
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return size < 0 ? AVERROR(-size) : size;
    case SEEK_SET:
        break;
    case SEEK_END:
        if (size < 0)
            return AVERROR(-size);
        // With a size of 1000, an offset of -128 from the end becomes position 872; one of -1200
        // becomes -200 and is refused below.
        offset += size;
        break;
    default: // SEEK_CUR never comes: FFmpeg keeps the position itself
        return AVERROR(EINVAL);
    }
    if (offset < 0)
        return AVERROR(EINVAL);
    const std::int64_t at = in->seek(offset);
    return at < 0 ? AVERROR(-at) : at;
}

// Nested files (playlists, references to other files) are never followed.
int refuseNestedOpen(AVFormatContext *, AVIOContext **, const char *, int, AVDictionary **)
{
    return AVERROR(EPERM);
}

struct IoFreer {
    void operator()(AVIOContext *p) const
    {
        // FFmpeg may have replaced the buffer it was given with another, so the one to free is
        // whatever the context holds now. avio_context_free() does not free it.
        if (p)
            av_freep(&p->buffer);
        avio_context_free(&p);
    }
};

// Converts decoded frames to interleaved S16 at a fixed rate and channel
// count, rebuilding the resampler if the input format changes mid-stream.
class Converter {
public:
    explicit Converter(DecodedClip &out) : out_(out) {}

    void convert(const AVFrame *frame)
    {
        // This layout can own memory and has no destructor: it must be released on each way out,
        // or handed over to inLayout_.
        AVChannelLayout inLayout{};
        // Some streams give a channel count without saying which channel is which; the usual
        // layout for that count is assumed, so two channels are taken as left and right. A count
        // of 0 ends in the refusal below.
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame->ch_layout.nb_channels == 0)
            av_channel_layout_default(&inLayout, frame->ch_layout.nb_channels);
        else
            check(av_channel_layout_copy(&inLayout, &frame->ch_layout));
        const int inChannels = inLayout.nb_channels;
        if (inChannels <= 0 || frame->sample_rate <= 0) {
            av_channel_layout_uninit(&inLayout);
            fail("the audio stream has no channels or no sample rate");
        }
        if (frame->sample_rate > kMaxSampleRate) {
            av_channel_layout_uninit(&inLayout);
            fail("the sample rate of " + std::to_string(frame->sample_rate) + " Hz is too high");
        }

        if (!swr_ || frame->format != inFormat_ || frame->sample_rate != inRate_
            || av_channel_layout_compare(&inLayout, &inLayout_) != 0) {
            // The old resampler may still hold the last samples of the old format. They have to go
            // into the clip before it is replaced, or they would be lost.
            if (swr_)
                drain();
            // The first frame settles the clip's rate and channels for good: a 48000 Hz stream
            // with six channels gives a 48000 Hz stereo clip. If a later frame comes at 44100 Hz,
            // it is resampled to 48000.
            if (out_.sampleRate == 0) {
                out_.sampleRate = frame->sample_rate;
                out_.channels = inChannels >= 2 ? 2 : 1;
                maxFrames_ = std::int64_t{kMaxClipSeconds} * out_.sampleRate;
            }
            AVChannelLayout outLayout{};
            av_channel_layout_default(&outLayout, out_.channels);
            SwrContext *raw = nullptr;
            int rc = swr_alloc_set_opts2(&raw, &outLayout, AV_SAMPLE_FMT_S16, out_.sampleRate,
                                         &inLayout, static_cast<AVSampleFormat>(frame->format),
                                         frame->sample_rate, 0, nullptr);
            // The results are checked further down, once everything allocated here has an owner or
            // has been released, so a throw leaks nothing.
            swr_.reset(raw);
            av_channel_layout_uninit(&outLayout);
            av_channel_layout_uninit(&inLayout_);
            inLayout_ = inLayout; // takes over inLayout's storage
            inFormat_ = frame->format;
            inRate_ = frame->sample_rate;
            check(rc);
            check(swr_init(swr_.get()));
        } else {
            av_channel_layout_uninit(&inLayout);
        }
        run(const_cast<const std::uint8_t **>(frame->extended_data), frame->nb_samples);
    }

    // Pushes out what the resampler still holds.
    void drain()
    {
        if (swr_)
            run(nullptr, 0);
    }

    ~Converter() { av_channel_layout_uninit(&inLayout_); }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

private:
    void run(const std::uint8_t **in, int inFrames)
    {
        // An upper bound on the frames that can come out, counting those the resampler still
        // holds. The clip is grown to fit it and then cut to what came: with room for 1100 stereo
        // frames and 1024 delivered, it grows by 2200 samples and keeps 2048.
        const int room = swr_get_out_samples(swr_.get(), inFrames);
        check(room);
        if (room == 0)
            return;
        const std::size_t before = out_.samples.size();
        out_.samples.resize(before + static_cast<std::size_t>(room) * static_cast<std::size_t>(out_.channels));
        // Taken after the resize, which may move the samples.
        std::uint8_t *dst = reinterpret_cast<std::uint8_t *>(out_.samples.data() + before);
        const int got = swr_convert(swr_.get(), &dst, room, in, inFrames);
        if (got < 0) {
            out_.samples.resize(before);
            failAv(got);
        }
        out_.samples.resize(before + static_cast<std::size_t>(got) * static_cast<std::size_t>(out_.channels));
        // Checked after each conversion, so a clip that is too long is refused soon after it
        // passes the limit, not after the whole file has been decoded.
        if (out_.frames() > maxFrames_)
            fail("the clip is longer than " + std::to_string(kMaxClipSeconds) + " seconds");
    }

    DecodedClip &out_;
    SwrPtr swr_;
    AVChannelLayout inLayout_{};
    int inFormat_ = -1;
    int inRate_ = 0;
    std::int64_t maxFrames_ = 0;
};

} // namespace

DecodedClip decodeSound(ByteSource &in)
{
    // The program reports failures itself; FFmpeg's own chatter on stderr
    // about damaged input would only confuse.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });

    constexpr int kIoBufferSize = 4096;
    auto *buffer = static_cast<unsigned char *>(av_malloc(kIoBufferSize));
    if (!buffer)
        failAv(AVERROR(ENOMEM));
    std::unique_ptr<AVIOContext, IoFreer> io(
        avio_alloc_context(buffer, kIoBufferSize, 0, &in, readPacket, nullptr, seekTo));
    if (!io) {
        // Without a context nothing else owns the buffer yet.
        av_free(buffer);
        failAv(AVERROR(ENOMEM));
    }

    AVFormatContext *rawFormat = avformat_alloc_context();
    if (!rawFormat)
        failAv(AVERROR(ENOMEM));
    rawFormat->pb = io.get();
    // Tells FFmpeg that pb belongs to the caller, so closing the format leaves it to io. As io is
    // declared before format, it is destroyed after it and outlives its last use.
    rawFormat->flags |= AVFMT_FLAG_CUSTOM_IO;
    rawFormat->io_open = refuseNestedOpen;
    AVDictionary *rawOpts = nullptr;
    av_dict_set(&rawOpts, "protocol_whitelist", "none", 0);
    std::unique_ptr<AVDictionary, DictFreer> opts(rawOpts);
    {
        // avformat_open_input() frees the dictionary it is given and puts one with the unused
        // options in its place. The owner lets go first and takes the new one back before the
        // result is checked, because that check may throw.
        AVDictionary *o = opts.release();
        const int rc = avformat_open_input(&rawFormat, "", nullptr, &o);
        opts.reset(o);
        checkDemux(rc); // on failure FFmpeg has already freed rawFormat
    }
    FormatPtr format(rawFormat);
    checkDemux(avformat_find_stream_info(format.get(), nullptr));

    const AVCodec *codec = nullptr;
    const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream == AVERROR_STREAM_NOT_FOUND)
        fail("the file has no audio stream");
    // A stream may also be found without a decoder being set for it; both cases get the same
    // message.
    if (stream == AVERROR_DECODER_NOT_FOUND || (stream >= 0 && !codec))
        fail("no decoder for its audio format");
    check(stream);

    CodecPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder)
        failAv(AVERROR(ENOMEM));
    check(avcodec_parameters_to_context(decoder.get(), format->streams[stream]->codecpar));
    decoder->thread_count = 1; // the sandbox starts no threads
    check(avcodec_open2(decoder.get(), codec, nullptr));

    FramePtr frame(av_frame_alloc());
    PacketPtr packet(av_packet_alloc());
    if (!frame || !packet)
        failAv(AVERROR(ENOMEM));

    DecodedClip clip;
    Converter converter(clip);
    // Remembered for the end: skipped damage counts as a failure only if no sound at all came out.
    int lastError = 0;

    // Takes every frame the decoder has ready; damaged data is skipped, the
    // way a player carries on over a bad packet.
    auto receiveAll = [&] {
        for (;;) {
            const int rc = avcodec_receive_frame(decoder.get(), frame.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return;
            if (rc == AVERROR_INVALIDDATA) {
                lastError = rc;
                continue;
            }
            check(rc);
            converter.convert(frame.get());
            av_frame_unref(frame.get());
        }
    };

    for (;;) {
        const int rc = av_read_frame(format.get(), packet.get());
        if (rc == AVERROR_EOF)
            break;
        if (demuxError(rc) == AVERROR_INVALIDDATA) { // a damaged tail: keep what came before
            lastError = AVERROR_INVALIDDATA;
            break;
        }
        checkDemux(rc);
        // Packets of other streams, such as a cover picture, are dropped.
        if (packet->stream_index == stream) {
            const int sent = avcodec_send_packet(decoder.get(), packet.get());
            if (sent == AVERROR_INVALIDDATA)
                lastError = sent;
            else if (sent < 0 && sent != AVERROR(EAGAIN))
                failAv(sent);
            // Emptying the decoder after each packet makes room for the next one, which it could
            // otherwise turn away with EAGAIN.
            receiveAll();
        }
        av_packet_unref(packet.get());
    }
    // A null packet tells the decoder that the input is over. It then gives out the frames it was
    // holding back, and receiveAll() runs until AVERROR_EOF.
    check(avcodec_send_packet(decoder.get(), nullptr));
    receiveAll();
    converter.drain();

    if (clip.frames() == 0)
        fail(lastError < 0 ? avText(lastError) : "the audio stream holds no sound");
    // The samples grew step by step and may have spare capacity, which the finished clip does not
    // need.
    clip.samples.shrink_to_fit();
    return clip;
}

// Only regular files go to the demuxer: a directory, a pipe or a device would
// otherwise give a misleading message, block, or never end. The file is
// opened first and looked at afterwards, so what is checked is what is read;
// O_NONBLOCK keeps a FIFO from blocking the open.
int openSoundFile(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        fail(std::strerror(errno));
    struct stat st {};
    const int rc = ::fstat(fd, &st);
    // Saved before close(), which may set errno itself.
    const int err = errno;
    if (rc != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (rc != 0)
            fail(std::strerror(err));
        fail(S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file");
    }
    ::fcntl(fd, F_SETFL, 0);
    return fd;
}

// Gives the bytes read, 0 at the end of the file, or a negative errno. A read cut short by a
// signal is tried again.
int FileSource::read(std::uint8_t *buf, int size)
{
    for (;;) {
        const ssize_t got = ::read(fd_, buf, static_cast<std::size_t>(size));
        if (got >= 0)
            return static_cast<int>(got);
        if (errno != EINTR)
            return -errno;
    }
}

std::int64_t FileSource::seek(std::int64_t offset)
{
    const off_t at = ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET);
    return at < 0 ? -errno : at;
}

std::int64_t FileSource::size()
{
    struct stat st {};
    return ::fstat(fd_, &st) != 0 ? -errno : static_cast<std::int64_t>(st.st_size);
}

int MemorySource::read(std::uint8_t *buf, int size)
{
    // pos_ never passes size_, as seek() stops it there, so the subtraction cannot wrap around. A
    // negative size reads nothing.
    const std::size_t n = std::min(size_ - pos_, static_cast<std::size_t>(std::max(size, 0)));
    std::memcpy(buf, data_ + pos_, n);
    pos_ += n;
    return static_cast<int>(n);
}

std::int64_t MemorySource::seek(std::int64_t offset)
{
    // A seek past the end stops at the end: in 1000 bytes, 5000 becomes 1000 and the next read
    // gives 0. A negative offset would turn into a huge position here; seekTo() refuses those
    // beforehand.
    pos_ = static_cast<std::size_t>(std::min<std::int64_t>(offset, static_cast<std::int64_t>(size_)));
    return static_cast<std::int64_t>(pos_);
}

DecodedClip decodeSoundFile(const std::string &path)
{
    try {
        const int fd = openSoundFile(path);
        // Closes the file on the way out, also when decodeSound() throws.
        struct Closer {
            int fd;
            ~Closer() { ::close(fd); }
        } closer{fd};
        FileSource in(fd);
        return decodeSound(in);
    } catch (const SoundRefused &r) {
        throw EMCIDeviceError(cannotOpen(path, r.reason));
    }
}

const char *ffmpegVersion()
{
    return av_version_info();
}

} // namespace dulbet
