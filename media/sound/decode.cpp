#include "media/sound/decode.h"

#include "framework/core/sound.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

[[noreturn]] void fail(const std::string &path, const std::string &reason)
{
    throw EMCIDeviceError("Cannot open \"" + path + "\": " + reason);
}

std::string avText(int code)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(code, buf, sizeof buf) < 0)
        return "Unknown error code";
    return buf;
}

[[noreturn]] void failAv(const std::string &path, int code)
{
    fail(path, avText(code));
}

void check(const std::string &path, int code)
{
    if (code < 0)
        failAv(path, code);
}

// Only regular files go to the demuxer: a directory, a pipe or a device would
// otherwise give a misleading message, block, or never end.
void checkRegularFile(const std::string &path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        fail(path, std::strerror(errno));
    if (S_ISDIR(st.st_mode))
        fail(path, std::strerror(EISDIR));
    if (!S_ISREG(st.st_mode))
        fail(path, "not a regular file");
    // Opening it here gives the system's own reason (say, no permission)
    // before FFmpeg gets to it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail(path, std::strerror(errno));
    ::close(fd);
}

// Some demuxers report damaged data as a bare -1, which reads as
// "Operation not permitted"; the file has been opened by then, so say what
// it really means.
int demuxError(int code)
{
    return code == AVERROR(EPERM) ? AVERROR_INVALIDDATA : code;
}

void checkDemux(const std::string &path, int code)
{
    if (code < 0)
        failAv(path, demuxError(code));
}

// Converts decoded frames to interleaved S16 at a fixed rate and channel
// count, rebuilding the resampler if the input format changes mid-stream.
class Converter {
public:
    Converter(const std::string &path, DecodedClip &out) : path_(path), out_(out) {}

    void convert(const AVFrame *frame)
    {
        AVChannelLayout inLayout{};
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame->ch_layout.nb_channels == 0)
            av_channel_layout_default(&inLayout, frame->ch_layout.nb_channels);
        else
            check(path_, av_channel_layout_copy(&inLayout, &frame->ch_layout));
        const int inChannels = inLayout.nb_channels;
        if (inChannels <= 0 || frame->sample_rate <= 0) {
            av_channel_layout_uninit(&inLayout);
            fail(path_, "the audio stream has no channels or no sample rate");
        }

        if (!swr_ || frame->format != inFormat_ || frame->sample_rate != inRate_
            || av_channel_layout_compare(&inLayout, &inLayout_) != 0) {
            if (swr_)
                drain();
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
            swr_.reset(raw);
            av_channel_layout_uninit(&outLayout);
            av_channel_layout_uninit(&inLayout_);
            inLayout_ = inLayout; // takes over inLayout's storage
            inFormat_ = frame->format;
            inRate_ = frame->sample_rate;
            check(path_, rc);
            check(path_, swr_init(swr_.get()));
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
        const int room = swr_get_out_samples(swr_.get(), inFrames);
        check(path_, room);
        if (room == 0)
            return;
        const std::size_t before = out_.samples.size();
        out_.samples.resize(before + static_cast<std::size_t>(room) * static_cast<std::size_t>(out_.channels));
        std::uint8_t *dst = reinterpret_cast<std::uint8_t *>(out_.samples.data() + before);
        const int got = swr_convert(swr_.get(), &dst, room, in, inFrames);
        if (got < 0) {
            out_.samples.resize(before);
            failAv(path_, got);
        }
        out_.samples.resize(before + static_cast<std::size_t>(got) * static_cast<std::size_t>(out_.channels));
        if (out_.frames() > maxFrames_)
            fail(path_, "the clip is longer than " + std::to_string(kMaxClipSeconds) + " seconds");
    }

    const std::string &path_;
    DecodedClip &out_;
    SwrPtr swr_;
    AVChannelLayout inLayout_{};
    int inFormat_ = -1;
    int inRate_ = 0;
    std::int64_t maxFrames_ = 0;
};

} // namespace

DecodedClip decodeSoundFile(const std::string &path)
{
    // The program reports failures itself; FFmpeg's own chatter on stderr
    // about damaged input would only confuse.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });

    checkRegularFile(path);

    // "file:" keeps a name with a colon in it from being taken for a protocol,
    // and the white-list keeps the demuxer from opening anything but files.
    AVDictionary *rawOpts = nullptr;
    av_dict_set(&rawOpts, "protocol_whitelist", "file", 0);
    std::unique_ptr<AVDictionary, DictFreer> opts(rawOpts);
    AVFormatContext *rawFormat = nullptr;
    {
        AVDictionary *o = opts.release();
        const int rc = avformat_open_input(&rawFormat, ("file:" + path).c_str(), nullptr, &o);
        opts.reset(o);
        checkDemux(path, rc); // on failure FFmpeg has already freed rawFormat
    }
    FormatPtr format(rawFormat);
    checkDemux(path, avformat_find_stream_info(format.get(), nullptr));

    const AVCodec *codec = nullptr;
    const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream == AVERROR_STREAM_NOT_FOUND)
        fail(path, "the file has no audio stream");
    if (stream == AVERROR_DECODER_NOT_FOUND || (stream >= 0 && !codec))
        fail(path, "no decoder for its audio format");
    check(path, stream);

    CodecPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder)
        failAv(path, AVERROR(ENOMEM));
    check(path, avcodec_parameters_to_context(decoder.get(), format->streams[stream]->codecpar));
    check(path, avcodec_open2(decoder.get(), codec, nullptr));

    FramePtr frame(av_frame_alloc());
    PacketPtr packet(av_packet_alloc());
    if (!frame || !packet)
        failAv(path, AVERROR(ENOMEM));

    DecodedClip clip;
    Converter converter(path, clip);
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
            check(path, rc);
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
        checkDemux(path, rc);
        if (packet->stream_index == stream) {
            const int sent = avcodec_send_packet(decoder.get(), packet.get());
            if (sent == AVERROR_INVALIDDATA)
                lastError = sent;
            else if (sent < 0 && sent != AVERROR(EAGAIN))
                failAv(path, sent);
            receiveAll();
        }
        av_packet_unref(packet.get());
    }
    check(path, avcodec_send_packet(decoder.get(), nullptr));
    receiveAll();
    converter.drain();

    if (clip.frames() == 0)
        fail(path, lastError < 0 ? avText(lastError) : "the audio stream holds no sound");
    clip.samples.shrink_to_fit();
    return clip;
}

} // namespace dulbet
