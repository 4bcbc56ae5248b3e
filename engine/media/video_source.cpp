/*
 * Opens a local MP4, checks it against caller-given limits and turns its H.264 stream into RGBA
 * pictures, one per call, using FFmpeg. Open validates the file and header, Scan reads through the
 * packets without decoding, and Decode feeds the decoder and converts what comes out. Scan and
 * Decode share one read position and the same packet accounting, so a scanned source must be
 * opened again before decoding. Both finish with the same completeness check, which also replaces
 * the declared length with the measured one. Failures come back as a false or Error result with a
 * reason text.
 */
#include "engine/media/video_source.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>

namespace vorx::media {
namespace {

// The demuxer's own name for the MP4 / QuickTime family; no other container is read.
constexpr const char* kMovFamily = "mov,mp4,m4a,3gp,3g2,mj2";
// Timestamps are compared with this much slack (seconds): rounding in the file's time base.
constexpr double kSlack = 1e-3;

void QuietLibrariesOnce() {
    // The player writes one line per refused file; the libraries' own chatter about damaged data
    // would only bury it.
    static std::once_flag once;
    // The log level is process-wide, and several players may open files on their own worker
    // threads at once, so it is set exactly once.
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// FFmpeg calls this during blocking reads, and a non-zero result aborts them. With a null flag
// nothing is ever interrupted. Relaxed order is enough because the flag guards no other data.
int Interrupted(void* cancel) {
    return cancel && static_cast<const std::atomic<bool>*>(cancel)->load(std::memory_order_relaxed)
               ? 1
               : 0;
}

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

std::string Seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", s);
    return text;
}

// Returns false so that a check can store its reason and leave in a single return statement.
bool Refuse(std::string& reason, std::string text) {
    reason = std::move(text);
    return false;
}

}  // namespace

bool LocalPathOf(std::string_view url, std::string& path, std::string& reason) {
    constexpr std::string_view kFile = "file://";
    if (url.starts_with(kFile))
        url.remove_prefix(kFile.size());
    else if (const size_t scheme = url.find("://"); scheme != std::string_view::npos)
        return Refuse(reason, "only local files are played, not " +
                                  std::string(url.substr(0, scheme)) + ":// addresses");
    if (url.empty()) return Refuse(reason, "no file named");
    // The path later goes to FFmpeg as a C string, which would end at an embedded zero byte and
    // name a different file.
    if (url.find('\0') != std::string_view::npos) return Refuse(reason, "a malformed file name");
    path.assign(url);
    return true;
}

// Owns the FFmpeg objects of one open file. A null `format` means not open; a null `codec` means
// Decode has not started the decoder yet.
struct VideoSource::State {
    VideoLimits limits;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* sws = nullptr;
    // What the converter was last set up for; Convert sets it up again when a picture differs in
    // one of these.
    int swsFormat = -1, swsSpace = -1, swsRange = -1;
    int stream = -1;
    AVRational timeBase{1, 1};
    // Subtracted from every timestamp, so a stream that starts late still begins at 0 s.
    int64_t startPts = 0;
    int width = 0, height = 0;
    double length = 0;
    double frameSeconds = 0;  // nominal picture duration, when a picture does not say
    // Pictures the container declares; 0 when it does not say, which turns off the check for
    // missing ones.
    int64_t frameCount = 0;
    // Decoding progress.
    int64_t packetsRead = 0;
    // Set once the file's end was passed on to the decoder; from then on it can only hand out
    // pictures it still holds.
    bool flushed = false;
    // Latest end time of a packet or picture seen so far; becomes the length in Complete.
    double endSeconds = 0;
    // Time base for a picture without a timestamp. At 30 pictures a second the first such one gets
    // -1 + 0.033, raised to 0 by Decode, and the next gets 0.033.
    double lastSeconds = -1;

    ~State() { Close(); }
    // Safe to repeat, as the free functions accept null. They also null their pointers, except
    // sws_freeContext, which takes a plain one. Size, length and frame count are left for Open to
    // reset.
    void Close() {
        sws_freeContext(sws);
        sws = nullptr;
        swsFormat = swsSpace = swsRange = -1;
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        stream = -1;
        packetsRead = 0;
        flushed = false;
        endSeconds = 0;
        lastSeconds = -1;
    }
    // With a time base of 1/12800 and a start of 1024, timestamp 7424 gives 6400 / 12800 = 0.5 s.
    double ToSeconds(int64_t ts) const {
        return static_cast<double>(ts - startPts) * av_q2d(timeBase);
    }
    /// Checks one video packet read from the file; false (with `reason`) when playing must stop.
    bool Take(const AVPacket& p, std::string& reason) {
        if (p.flags & AV_PKT_FLAG_CORRUPT) return true;  // cut off: not counted, found at the end
        ++packetsRead;
        if (p.pts != AV_NOPTS_VALUE) {
            const double at = ToSeconds(p.pts);
            // Open checks only the declared length; this catches a file whose packets run longer
            // than it claims.
            if (at > limits.maxSeconds + kSlack)
                return Refuse(reason, "runs past " + Seconds(limits.maxSeconds));
            // Packets come in decoding order, so their times can step back; the maximum keeps the
            // true end. A packet at 2.00 s lasting 0.04 s moves it to 2.04 s.
            endSeconds =
                std::max(endSeconds,
                         at + (p.duration > 0 ? static_cast<double>(p.duration) * av_q2d(timeBase)
                                              : frameSeconds));
        }
        return true;
    }
    /// At the end of the file: every picture of the index must have been there.
    bool Complete(std::string& reason) {
        // Example: 300 declared and 290 read is refused as "ends early: 290 of 300 pictures".
        if (frameCount > 0 && packetsRead < frameCount)
            return Refuse(reason, "ends early: " + std::to_string(packetsRead) + " of " +
                                      std::to_string(frameCount) + " pictures");
        // Without a single usable timestamp the declared length stands.
        if (endSeconds > 0) length = endSeconds;
        return true;
    }
    bool OpenDecoder(std::string& reason);
    bool Convert(uint8_t* rgba, int stride);
};

VideoSource::VideoSource() : m_state(std::make_unique<State>()) {}
VideoSource::~VideoSource() = default;

int VideoSource::width() const {
    return m_state->width;
}
int VideoSource::height() const {
    return m_state->height;
}
double VideoSource::length() const {
    return m_state->length;
}
int64_t VideoSource::frameCount() const {
    return m_state->frameCount;
}

// Scan and Decode may follow only when this returned true. `cancel` may be null; otherwise its
// address is kept for later reads, so the flag must outlive the open file.
bool VideoSource::Open(const std::string& path, const VideoLimits& limits, std::string& reason,
                       const std::atomic<bool>* cancel) {
    QuietLibrariesOnce();
    State& s = *m_state;
    // Reopening the same object is how a caller rewinds after Scan. It also resets the length, so
    // a scanned length must be copied out first.
    s.Close();
    s.limits = limits;
    s.width = s.height = 0;
    s.length = 0;
    s.frameCount = 0;

    // The file itself: a regular file of a sensible size.
    std::error_code ec;
    // The error_code overloads report failures as a reason instead of throwing on the worker
    // thread.
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) return Refuse(reason, "no such file");
    // Rules out directories, and pipes, on which a read could wait without end.
    if (!std::filesystem::is_regular_file(status)) return Refuse(reason, "not a regular file");
    const auto bytes = std::filesystem::file_size(path, ec);
    if (ec) return Refuse(reason, "cannot read the file (" + ec.message() + ")");
    if (bytes == 0) return Refuse(reason, "the file is empty");
    if (bytes > static_cast<uintmax_t>(limits.maxBytes))
        return Refuse(reason,
                      "the file is larger than " + std::to_string(limits.maxBytes >> 20) + " MiB");

    // The container: only the MP4 family, read from a local file, probed within a bound.
    s.format = avformat_alloc_context();
    if (!s.format) return Refuse(reason, "out of memory");
    // Installed before the open call, so opening can be cancelled as well.
    s.format->interrupt_callback.callback = &Interrupted;
    s.format->interrupt_callback.opaque = const_cast<std::atomic<bool>*>(cancel);
    AVDictionary* options = nullptr;
    // These limits apply while the container is opened: permitted demuxers, codecs and protocols,
    // at most 1 MiB of probing and 16 streams.
    av_dict_set(&options, "format_whitelist", kMovFamily, 0);
    av_dict_set(&options, "codec_whitelist", "h264", 0);
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "probesize", "1048576", 0);
    av_dict_set(&options, "max_streams", "16", 0);
    // "file:" in front: a name with a colon in it is never taken for another protocol.
    const std::string location = "file:" + path;
    int rc = avformat_open_input(&s.format, location.c_str(), nullptr, &options);
    // The open call takes out the options it used and leaves the rest in the dictionary, which
    // still has to be freed.
    av_dict_free(&options);
    if (rc < 0) {
        // avformat_open_input frees the context when it fails.
        s.format = nullptr;
        if (rc == AVERROR_INVALIDDATA || rc == AVERROR(EINVAL))
            return Refuse(reason, "not a readable MP4 file");
        return Refuse(reason, "cannot read the file (" + AvError(rc) + ")");
    }
    if (std::string_view(s.format->iformat->name) != kMovFamily)
        return Refuse(reason, "not an MP4 file");

    // The picture stream: H.264 within the size caps. Everything else in the file is skipped.
    s.stream = av_find_best_stream(s.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (s.stream < 0) return Refuse(reason, "no video stream");
    // The demuxer may then skip the packets of audio and other tracks; the read loops still
    // compare the stream index.
    for (unsigned i = 0; i < s.format->nb_streams; ++i)
        if (static_cast<int>(i) != s.stream) s.format->streams[i]->discard = AVDISCARD_ALL;
    const AVStream* st = s.format->streams[s.stream];
    const AVCodecParameters* par = st->codecpar;
    if (par->codec_id != AV_CODEC_ID_H264)
        return Refuse(
            reason, std::string("the video is ") + avcodec_get_name(par->codec_id) + ", not H.264");
    if (par->width <= 0 || par->height <= 0) return Refuse(reason, "no picture size");
    if (par->width > limits.maxWidth || par->height > limits.maxHeight)
        return Refuse(reason, "pictures of " + std::to_string(par->width) + " x " +
                                  std::to_string(par->height) + " are larger than " +
                                  std::to_string(limits.maxWidth) + " x " +
                                  std::to_string(limits.maxHeight));
    s.width = par->width;
    s.height = par->height;
    s.timeBase = st->time_base;
    // Every conversion to seconds multiplies by this fraction, so a zero denominator must not get
    // past here.
    if (s.timeBase.num <= 0 || s.timeBase.den <= 0) return Refuse(reason, "no time base");
    s.startPts = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    s.frameCount = std::max<int64_t>(0, st->nb_frames);
    const AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
    // A rate of 25/1 inverts to 0.04 s per picture; with no usable rate, 30 pictures a second is
    // assumed.
    s.frameSeconds = rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : 1.0 / 30;

    // The declared length.
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
        s.length = static_cast<double>(st->duration) * av_q2d(st->time_base);
    else if (s.format->duration != AV_NOPTS_VALUE && s.format->duration > 0)
        s.length = static_cast<double>(s.format->duration) / AV_TIME_BASE;
    // A file that declares no length has 0 here and passes; Take then enforces the limit packet by
    // packet.
    if (s.length > limits.maxSeconds + kSlack)
        return Refuse(reason, "it lasts " + Seconds(s.length) + ", longer than " +
                                  Seconds(limits.maxSeconds));

    s.packet = av_packet_alloc();
    if (!s.packet) return Refuse(reason, "out of memory");
    return true;
}

// Reads to the end of the file, leaving nothing for Decode until the next Open. Being limited to
// packets, it finds missing or unreadable data but not damage inside a picture.
bool VideoSource::Scan(std::string& reason) {
    State& s = *m_state;
    if (!s.format) return Refuse(reason, "not open");
    for (;;) {
        const int rc = av_read_frame(s.format, s.packet);
        if (rc == AVERROR_EOF) break;
        if (rc < 0) return Refuse(reason, "damaged file (" + AvError(rc) + ")");
        const bool ok = s.packet->stream_index != s.stream || s.Take(*s.packet, reason);
        // Released before the result is tested, so a refused packet is freed too.
        av_packet_unref(s.packet);
        if (!ok) return false;
    }
    return s.Complete(reason);
}

// Called by the first Decode after an Open, so a source that is only scanned never allocates a
// decoder.
bool VideoSource::State::OpenDecoder(std::string& reason) {
    // The library's own H.264 decoder, never a hardware wrapper.
    const AVCodec* decoder = avcodec_find_decoder_by_name("h264");
    if (!decoder) return Refuse(reason, "no H.264 decoder");
    codec = avcodec_alloc_context3(decoder);
    frame = av_frame_alloc();
    if (!codec || !frame) return Refuse(reason, "out of memory");
    if (avcodec_parameters_to_context(codec, format->streams[stream]->codecpar) < 0)
        return Refuse(reason, "unusable stream parameters");
    codec->thread_count = 1;
    codec->pkt_timebase = timeBase;
    // Damage is reported, not papered over: a concealed picture stops playback too.
    codec->err_recognition = AV_EF_EXPLODE | AV_EF_BITSTREAM | AV_EF_BUFFER;
    // The stream itself may announce a larger picture than the header did. This caps the area
    // only: under a 1920 x 1920 limit, 3840 x 960 has the same 3,686,400 pixels and is left to the
    // size check in Decode.
    codec->max_pixels = static_cast<int64_t>(limits.maxWidth) * limits.maxHeight;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "codec_whitelist", "h264", 0);
    const int rc = avcodec_open2(codec, decoder, &options);
    av_dict_free(&options);
    if (rc < 0) return Refuse(reason, "cannot start the decoder (" + AvError(rc) + ")");
    return true;
}

// Needs a frame of exactly `width` x `height`, which Decode checks first, and a target of at least
// `stride` * `height` bytes.
bool VideoSource::State::Convert(uint8_t* rgba, int stride) {
    const int space = frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
    const AVPixelFormat fmt = static_cast<AVPixelFormat>(frame->format);
    // These formats imply full-range values (black 0, white 255, not 16 and 235) even when the
    // frame's range field does not say so.
    const bool jpegFormat =
        fmt == AV_PIX_FMT_YUVJ420P || fmt == AV_PIX_FMT_YUVJ422P || fmt == AV_PIX_FMT_YUVJ444P;
    const int range = frame->color_range == AVCOL_RANGE_JPEG || jpegFormat ? 1 : 0;
    if (!sws || frame->format != swsFormat || space != swsSpace || range != swsRange) {
        // Reuses or frees the old converter itself, so its result must replace `sws` even when it
        // is null.
        sws = sws_getCachedContext(sws, width, height, fmt, width, height, AV_PIX_FMT_RGBA,
                                   SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!sws) return false;
        const int* coefficients = sws_getCoefficients(space);
        // The output is full range; 0, 1 << 16 and 1 << 16 are neutral brightness, contrast and
        // saturation (1.0 in 16.16 fixed point).
        sws_setColorspaceDetails(sws, coefficients, range, coefficients, 1, 0, 1 << 16, 1 << 16);
        swsFormat = frame->format;
        swsSpace = space;
        swsRange = range;
    }
    uint8_t* dst[4] = {rgba, nullptr, nullptr, nullptr};
    const int dstStride[4] = {stride, 0, 0, 0};
    return sws_scale(sws, frame->data, frame->linesize, 0, height, dst, dstStride) == height;
}

// Delivers the next picture in display order. `seconds` is set only with Next::Frame; End and
// Error finish the playback. The caller's buffer must fit the size Open reported.
VideoSource::Next VideoSource::Decode(uint8_t* rgba, int stride, double& seconds,
                                      std::string& reason) {
    State& s = *m_state;
    if (!s.format) {
        reason = "not open";
        return Next::Error;
    }
    if (!s.codec && !s.OpenDecoder(reason)) return Next::Error;
    for (;;) {
        // Asked before reading more, since the decoder may still hold pictures from earlier
        // packets.
        int rc = avcodec_receive_frame(s.codec, s.frame);
        if (rc == 0) {
            const double at = s.frame->best_effort_timestamp != AV_NOPTS_VALUE
                                  ? s.ToSeconds(s.frame->best_effort_timestamp)
                                  : s.lastSeconds + s.frameSeconds;
            if (s.frame->decode_error_flags != 0 || (s.frame->flags & AV_FRAME_FLAG_CORRUPT)) {
                av_frame_unref(s.frame);
                reason = "damaged picture data at " + Seconds(std::max(0.0, at));
                return Next::Error;
            }
            if (s.frame->width != s.width || s.frame->height != s.height) {
                // The text is built before the unref, which clears the frame's size.
                reason = "a picture of " + std::to_string(s.frame->width) + " x " +
                         std::to_string(s.frame->height) + " in a video of " +
                         std::to_string(s.width) + " x " + std::to_string(s.height);
                av_frame_unref(s.frame);
                return Next::Error;
            }
            const double duration =
                s.frame->pkt_duration > 0
                    ? static_cast<double>(s.frame->pkt_duration) * av_q2d(s.timeBase)
                    : s.frameSeconds;
            const bool converted = s.Convert(rgba, stride);
            av_frame_unref(s.frame);
            if (!converted) {
                reason = "cannot convert the pictures to RGBA";
                return Next::Error;
            }
            // Pictures stamped before the stream's start are shown at 0.
            seconds = std::max(0.0, at);
            s.lastSeconds = seconds;
            s.endSeconds = std::max(s.endSeconds, seconds + duration);
            return Next::Frame;
        }
        // Reached once the decoder is drained. Missing packets turn the end into an error, after
        // the pictures that did decode were delivered.
        if (rc == AVERROR_EOF) return s.Complete(reason) ? Next::End : Next::Error;
        if (rc != AVERROR(EAGAIN)) {
            reason = "damaged picture data (" + AvError(rc) + ")";
            return Next::Error;
        }
        // The decoder wants more data.
        if (s.flushed) {
            reason = "the decoder stalled";
            return Next::Error;
        }
        rc = av_read_frame(s.format, s.packet);
        if (rc == AVERROR_EOF) {
            s.flushed = true;
            // A null packet starts draining: the pictures held back for reordering come out of the
            // next receive calls.
            avcodec_send_packet(s.codec, nullptr);
            continue;
        }
        if (rc < 0) {
            // A cancelled read fails like a damaged one, so the flag decides which reason is
            // given.
            reason = Interrupted(s.format->interrupt_callback.opaque)
                         ? "stopped"
                         : "damaged file (" + AvError(rc) + ")";
            return Next::Error;
        }
        if (s.packet->stream_index != s.stream) {
            av_packet_unref(s.packet);
            continue;
        }
        const bool corrupt = (s.packet->flags & AV_PKT_FLAG_CORRUPT) != 0;
        if (!s.Take(*s.packet, reason)) {
            av_packet_unref(s.packet);
            return Next::Error;
        }
        // A corrupt packet is withheld from the decoder; as Take did not count it, Complete
        // reports it when the picture count is known.
        rc = corrupt ? 0 : avcodec_send_packet(s.codec, s.packet);
        // Read before the unref, which resets the packet's timestamp.
        const double at = s.packet->pts != AV_NOPTS_VALUE ? s.ToSeconds(s.packet->pts) : 0;
        av_packet_unref(s.packet);
        if (rc < 0 && rc != AVERROR(EAGAIN)) {
            reason = "damaged picture data at " + Seconds(std::max(0.0, at));
            return Next::Error;
        }
    }
}

}  // namespace vorx::media
