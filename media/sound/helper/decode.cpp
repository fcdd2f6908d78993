#include "media/sound/helper/decode.h"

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
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

namespace dulbet {
namespace {

// A clip keeps one channel or two: more than two are mixed down to two.
int outputChannels(int inputChannels) { return inputChannels >= 2 ? 2 : 1; }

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

std::string spellSize(std::size_t bytes)
{
    if (bytes < (std::size_t{1} << 20))
        return std::to_string(bytes) + " bytes";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1 << 20));
    return text;
}

[[noreturn]] void failTooBig(std::size_t needed, std::size_t maxBytes)
{
    fail("the sound is too long: decoded, it would take " + spellSize(needed) + ", more than the "
         + spellSize(maxBytes) + " left for it");
}

[[noreturn]] void failTooLong()
{
    fail("the clip is longer than " + std::to_string(kMaxClipSeconds) + " seconds");
}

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
    const int got = static_cast<ByteSource *>(opaque)->read(buf, size);
    if (got == 0)
        return AVERROR_EOF;
    return got < 0 ? AVERROR(-got) : got;
}

std::int64_t seekTo(void *opaque, std::int64_t offset, int whence)
{
    auto *in = static_cast<ByteSource *>(opaque);
    const std::int64_t size = in->size();
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return size < 0 ? AVERROR(-size) : size;
    case SEEK_SET:
        break;
    case SEEK_END:
        if (size < 0)
            return AVERROR(-size);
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
        if (p)
            av_freep(&p->buffer);
        avio_context_free(&p);
    }
};

// Converts decoded frames to interleaved S16 at a fixed rate and channel
// count, rebuilding the resampler if the input format changes mid-stream.
class Converter {
public:
    Converter(DecodedClip &out, std::size_t maxBytes) : out_(out), maxBytes_(maxBytes) {}

    void convert(const AVFrame *frame)
    {
        AVChannelLayout inLayout{};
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
            if (swr_)
                drain();
            if (out_.sampleRate == 0) {
                out_.sampleRate = frame->sample_rate;
                out_.channels = outputChannels(inChannels);
                maxFrames_ = std::int64_t{kMaxClipSeconds} * out_.sampleRate;
            }
            AVChannelLayout outLayout{};
            av_channel_layout_default(&outLayout, out_.channels);
            SwrContext *raw = nullptr;
            int rc = swr_alloc_set_opts2(&raw, &outLayout, AV_SAMPLE_FMT_S16, out_.sampleRate,
                                         &inLayout, static_cast<AVSampleFormat>(frame->format),
                                         frame->sample_rate, 0, nullptr);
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
    // Converts into a scratch block of one frame's size, then appends what
    // came out, so the clip grows by what was really decoded.
    void run(const std::uint8_t **in, int inFrames)
    {
        const int room = swr_get_out_samples(swr_.get(), inFrames);
        check(room);
        if (room == 0)
            return;
        scratch_.resize(static_cast<std::size_t>(room) * static_cast<std::size_t>(out_.channels));
        std::uint8_t *dst = reinterpret_cast<std::uint8_t *>(scratch_.data());
        const int got = swr_convert(swr_.get(), &dst, room, in, inFrames);
        if (got < 0)
            failAv(got);
        append(static_cast<std::size_t>(got) * static_cast<std::size_t>(out_.channels));
    }

    // Every limit is checked before the clip takes more memory; it grows by
    // doubling up to the most it may hold, never past it.
    void append(std::size_t count)
    {
        auto &s = out_.samples;
        const std::size_t want = s.size() + count;
        if (want / static_cast<std::size_t>(out_.channels) > static_cast<std::size_t>(maxFrames_))
            failTooLong();
        const std::size_t most = std::min(maxBytes_ / sizeof(std::int16_t),
                                          static_cast<std::size_t>(maxFrames_) * static_cast<std::size_t>(out_.channels));
        if (want > most)
            failTooBig(want * sizeof(std::int16_t), maxBytes_);
        if (want > s.capacity())
            s.reserve(std::min(std::max(want, 2 * s.capacity()), most));
        s.insert(s.end(), scratch_.begin(), scratch_.begin() + static_cast<std::ptrdiff_t>(count));
    }

    DecodedClip &out_;
    std::size_t maxBytes_;
    std::vector<std::int16_t> scratch_;
    SwrPtr swr_;
    AVChannelLayout inLayout_{};
    int inFormat_ = -1;
    int inRate_ = 0;
    std::int64_t maxFrames_ = 0;
};

// A file says how long it is (a WAV its data's size, an ASF its play
// duration) before a sample is decoded; one that says it is too long is
// refused there, without decoding up to the limit first. What a file says is
// an estimate (an ASF's duration runs a packet past its last sample), so it
// is given a second's grace; within that, the decoded samples decide.
void refuseDeclaredLength(const AVFormatContext &format, const AVStream &stream, const AVCodecContext &decoder,
                          std::size_t maxBytes)
{
    const int rate = decoder.sample_rate;
    if (rate <= 0 || rate > kMaxSampleRate)
        return; // said by the converter, with the rate the frames really have
    std::int64_t frames = -1;
    if (stream.duration != AV_NOPTS_VALUE && stream.duration > 0)
        frames = av_rescale_q(stream.duration, stream.time_base, AVRational{1, rate});
    else if (format.duration != AV_NOPTS_VALUE && format.duration > 0)
        frames = av_rescale_q(format.duration, AVRational{1, AV_TIME_BASE}, AVRational{1, rate});
    if (frames <= 0)
        return; // not said: the converter's limits hold as the samples come
    const auto channels = static_cast<std::uint64_t>(outputChannels(decoder.ch_layout.nb_channels));
    const std::uint64_t bytes = static_cast<std::uint64_t>(frames) * channels * sizeof(std::int16_t);
    const std::uint64_t grace = static_cast<std::uint64_t>(rate) * channels * sizeof(std::int16_t);
    if (bytes > maxBytes && bytes - maxBytes > grace)
        failTooBig(static_cast<std::size_t>(std::min<std::uint64_t>(bytes, SIZE_MAX)), maxBytes);
    if (frames > std::int64_t{kMaxClipSeconds + 1} * rate)
        failTooLong();
}

// FFmpeg's WMA decoder turns the declared bits per sample into an int without
// looking at their size, which is undefined for a rate no WMA stream has (a
// fuzzed header asked for 16 billion). Real WMA streams stay far below
// 8 Mbit/s, and below that the product fits an int whatever the sample rate.
// Looked at as soon as the header is read: finding the streams' details
// already opens their decoders.
void refuseImplausibleBitRates(const AVFormatContext &format)
{
    constexpr std::int64_t kMaxWmaBitRate = 8'000'000;
    for (unsigned i = 0; i < format.nb_streams; ++i) {
        const AVCodecParameters &p = *format.streams[i]->codecpar;
        const bool wma = p.codec_id == AV_CODEC_ID_WMAV1 || p.codec_id == AV_CODEC_ID_WMAV2;
        if (wma && (p.bit_rate < 0 || p.bit_rate > kMaxWmaBitRate))
            fail("it declares a bit rate of " + std::to_string(p.bit_rate) + " bit/s, which no WMA stream has");
    }
}

} // namespace

DecodedClip decodeSound(ByteSource &in, std::size_t maxBytes)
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
        av_free(buffer);
        failAv(AVERROR(ENOMEM));
    }

    AVFormatContext *rawFormat = avformat_alloc_context();
    if (!rawFormat)
        failAv(AVERROR(ENOMEM));
    rawFormat->pb = io.get();
    rawFormat->flags |= AVFMT_FLAG_CUSTOM_IO;
    rawFormat->io_open = refuseNestedOpen;
    AVDictionary *rawOpts = nullptr;
    av_dict_set(&rawOpts, "protocol_whitelist", "none", 0);
    std::unique_ptr<AVDictionary, DictFreer> opts(rawOpts);
    {
        AVDictionary *o = opts.release();
        const int rc = avformat_open_input(&rawFormat, "", nullptr, &o);
        opts.reset(o);
        checkDemux(rc); // on failure FFmpeg has already freed rawFormat
    }
    FormatPtr format(rawFormat);
    refuseImplausibleBitRates(*format);
    checkDemux(avformat_find_stream_info(format.get(), nullptr));

    const AVCodec *codec = nullptr;
    const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream == AVERROR_STREAM_NOT_FOUND)
        fail("the file has no audio stream");
    if (stream == AVERROR_DECODER_NOT_FOUND || (stream >= 0 && !codec))
        fail("no decoder for its audio format");
    check(stream);

    CodecPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder)
        failAv(AVERROR(ENOMEM));
    check(avcodec_parameters_to_context(decoder.get(), format->streams[stream]->codecpar));
    decoder->thread_count = 1; // the sandbox starts no threads
    check(avcodec_open2(decoder.get(), codec, nullptr));
    refuseDeclaredLength(*format, *format->streams[stream], *decoder, maxBytes);

    FramePtr frame(av_frame_alloc());
    PacketPtr packet(av_packet_alloc());
    if (!frame || !packet)
        failAv(AVERROR(ENOMEM));

    DecodedClip clip;
    Converter converter(clip, maxBytes);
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
        if (packet->stream_index == stream) {
            const int sent = avcodec_send_packet(decoder.get(), packet.get());
            if (sent == AVERROR_INVALIDDATA)
                lastError = sent;
            else if (sent < 0 && sent != AVERROR(EAGAIN))
                failAv(sent);
            receiveAll();
        }
        av_packet_unref(packet.get());
    }
    check(avcodec_send_packet(decoder.get(), nullptr));
    receiveAll();
    converter.drain();

    if (clip.frames() == 0)
        fail(lastError < 0 ? avText(lastError) : "the audio stream holds no sound");
    clip.samples.shrink_to_fit();
    return clip;
}

// Only regular files go to the demuxer: a directory, a pipe or a device would
// otherwise give a misleading message, block, or never end. The file is
// opened first and looked at afterwards, so what is checked is what is read;
// O_NONBLOCK keeps a FIFO from blocking the open.
OpenedSound openSoundFile(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        fail(std::strerror(errno));
    struct stat st {};
    const int rc = ::fstat(fd, &st);
    const int err = errno;
    if (rc != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (rc != 0)
            fail(std::strerror(err));
        fail(S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file");
    }
    ::fcntl(fd, F_SETFL, 0);
    return {fd, static_cast<std::int64_t>(st.st_size)};
}

int FileSource::read(std::uint8_t *buf, int size)
{
    for (;;) {
        const ssize_t got = ::read(file_.fd, buf, static_cast<std::size_t>(size));
        if (got >= 0)
            return static_cast<int>(got);
        if (errno != EINTR)
            return -errno;
    }
}

std::int64_t FileSource::seek(std::int64_t offset)
{
    const off_t at = ::lseek(file_.fd, static_cast<off_t>(offset), SEEK_SET);
    return at < 0 ? -errno : at;
}

int MemorySource::read(std::uint8_t *buf, int size)
{
    const std::size_t n = std::min(size_ - pos_, static_cast<std::size_t>(std::max(size, 0)));
    std::memcpy(buf, data_ + pos_, n);
    pos_ += n;
    return static_cast<int>(n);
}

std::int64_t MemorySource::seek(std::int64_t offset)
{
    pos_ = static_cast<std::size_t>(std::min<std::int64_t>(offset, static_cast<std::int64_t>(size_)));
    return static_cast<std::int64_t>(pos_);
}

DecodedClip decodeSoundFile(const std::string &path)
{
    try {
        const OpenedSound file = openSoundFile(path);
        struct Closer {
            int fd;
            ~Closer() { ::close(fd); }
        } closer{file.fd};
        FileSource in(file);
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
