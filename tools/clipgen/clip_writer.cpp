/*
 * Encodes RGBA pictures into a video file, one call per frame. Open sets up muxer, encoder, output
 * file and one reusable frame and packet, all held in State. AddFrame converts a picture into that
 * frame, and Encode moves the resulting packets to the muxer. Finish drains the encoder, writes
 * the trailer and releases everything, so it has to follow the last frame. Failures come back as
 * false with a text.
 */
#include "tools/clipgen/clip_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <string_view>
#include <vector>

namespace vorx::clipgen {
namespace {

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Returns false so that a caller can report and leave in one statement; a null `error` just drops
// the text.
bool Fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

// Drops SEI units (type 6) from an Annex B packet. x264 puts its version and option string in
// one at the start of the stream, which would make the bytes depend on the library build.
void DropSei(AVPacket* pkt) {
    const uint8_t* d = pkt->data;
    const size_t n = static_cast<size_t>(pkt->size);
    // Start offsets (of the start code) of each unit.
    std::vector<size_t> starts;
    for (size_t i = 0; i + 3 <= n; ++i)
        if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) {
            // A start code may have three or four bytes. For 00 00 00 01 the match is at the
            // second zero, so the start moves back one and the extra zero goes with its own unit.
            starts.push_back(i > 0 && d[i - 1] == 0 ? i - 1 : i);
            i += 2;
        }
    if (starts.empty()) return;
    std::vector<uint8_t> kept;
    kept.reserve(n);
    // Bytes ahead of the first start code are kept as they are.
    kept.insert(kept.end(), d, d + starts[0]);
    for (size_t k = 0; k < starts.size(); ++k) {
        const size_t begin = starts[k], end = k + 1 < starts.size() ? starts[k + 1] : n;
        size_t header = begin;
        while (d[header] == 0)
            ++header;
        ++header;  // past the 01 of the start code
        // The low five bits of the byte after the start code are the unit type: 0x06 gives 6 and
        // is dropped, 0x65 gives 5 and stays.
        if (header < end && (d[header] & 0x1F) == 6) continue;
        kept.insert(kept.end(), d + begin, d + end);
    }
    if (kept.size() == n) return;
    // The kept bytes are never longer than the packet, so they fit in its own buffer; shrinking
    // then corrects the size and renews the padding.
    std::copy(kept.begin(), kept.end(), pkt->data);
    av_shrink_packet(pkt, static_cast<int>(kept.size()));
}

// RGBA to 4:2:0 BT.601 studio range, in integers: the same bytes on every machine (a converter
// with SIMD paths rounds differently from one CPU to the next).
void RgbaToYuv420(const uint8_t* rgba, int width, int height, AVFrame* out) {
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = rgba + static_cast<size_t>(y) * width * 4;
        // Rows are stepped by linesize, which may exceed the width because of alignment padding.
        uint8_t* dst = out->data[0] + static_cast<ptrdiff_t>(y) * out->linesize[0];
        // White gives (220 * 255 + 128) >> 8 = 219, plus 16 is 235; black gives 16. Those are the
        // ends of the studio range.
        for (int x = 0; x < width; ++x, src += 4)
            dst[x] =
                static_cast<uint8_t>(((66 * src[0] + 129 * src[1] + 25 * src[2] + 128) >> 8) + 16);
    }
    for (int y = 0; y < height / 2; ++y) {
        uint8_t* u = out->data[1] + static_cast<ptrdiff_t>(y) * out->linesize[1];
        uint8_t* v = out->data[2] + static_cast<ptrdiff_t>(y) * out->linesize[2];
        for (int x = 0; x < width / 2; ++x) {
            // Each chroma sample covers a 2x2 block of pixels, averaged with rounding. The size
            // must be even, which Open enforces, or the last row or column would have no chroma.
            int r = 0, g = 0, b = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const uint8_t* p =
                        rgba + (static_cast<size_t>(2 * y + dy) * width + 2 * x + dx) * 4;
                    r += p[0], g += p[1], b += p[2];
                }
            r = (r + 2) / 4, g = (g + 2) / 4, b = (b + 2) / 4;
            // The weights in each chroma formula add up to zero, so any grey lands on 128; pure
            // blue gives u = 112 + 128 = 240.
            u[x] = static_cast<uint8_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
            v[x] = static_cast<uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
        }
    }
}

}  // namespace

// Owns the libav objects of one clip. `stream` is the exception: it belongs to `format` and is
// freed with it.
struct ClipWriter::State {
    ClipSettings settings;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    int64_t nextPts = 0;
    bool stripSei = false;

    ~State() { Close(); }
    // Runs from the destructor, at the start of Open and at the end of Finish, so it has to cope
    // with a half-built or empty state. The free calls accept null and reset the pointers. The
    // file is closed before its format context goes, because freeing the context does not close
    // it.
    void Close() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        if (format) {
            if (format->pb) avio_closep(&format->pb);
            avformat_free_context(format);
            format = nullptr;
        }
        stream = nullptr;
        nextPts = 0;
    }
    // Sends `input` (null: flush) and writes every packet the encoder hands back.
    bool Encode(AVFrame* input, std::string* error) {
        int rc = avcodec_send_frame(codec, input);
        if (rc < 0) return Fail(error, "encoding failed: " + AvError(rc));
        // One frame in may give no packet or several, since the encoder can hold frames back.
        // EAGAIN means it wants more input, EOF that a flush is complete; both are normal ends.
        for (;;) {
            rc = avcodec_receive_packet(codec, packet);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
            if (rc < 0) return Fail(error, "encoding failed: " + AvError(rc));
            if (stripSei) DropSei(packet);
            // The encoder counts in 1/fps, the muxer in a time base it may have picked itself. At
            // 30 fps with a stream base of 1/15360, time 3 becomes 1536.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // The muxer takes over the packet's data and leaves the packet blank, ready for the
            // next receive.
            rc = av_interleaved_write_frame(format, packet);
            if (rc < 0) return Fail(error, "writing failed: " + AvError(rc));
        }
    }
};

ClipWriter::ClipWriter() : m_state(std::make_unique<State>()) {}
// Defined here, where State is complete, because the unique_ptr needs the full type to delete it.
ClipWriter::~ClipWriter() = default;

// Prefers libx264 and otherwise names whichever H.264 encoder the library finds first.
std::string ClipWriter::H264EncoderName() {
    if (avcodec_find_encoder_by_name("libx264")) return "libx264";
    const AVCodec* c = avcodec_find_encoder(AV_CODEC_ID_H264);
    return c ? c->name : "";
}

// The order matters: the muxer is chosen first because its flags affect the encoder, the encoder
// is opened before the stream copies its parameters, and the header is written before any packet.
bool ClipWriter::Open(const std::string& path, const ClipSettings& settings, std::string* error) {
    State& s = *m_state;
    s.Close();
    s.settings = settings;
    if (settings.width <= 0 || settings.height <= 0 || settings.width % 2 || settings.height % 2)
        return Fail(error, "the picture size must be even and positive");
    const AVCodec* encoder = avcodec_find_encoder_by_name(settings.encoder.c_str());
    if (!encoder) return Fail(error, "libavcodec has no encoder " + settings.encoder);
    int rc = avformat_alloc_output_context2(&s.format, nullptr, settings.container.c_str(),
                                            path.c_str());
    if (rc < 0 || !s.format) return Fail(error, "unknown container " + settings.container);
    // No library version in the container's tags.
    s.format->flags |= AVFMT_FLAG_BITEXACT;

    s.codec = avcodec_alloc_context3(encoder);
    s.codec->width = settings.width;
    s.codec->height = settings.height;
    // One tick per frame, so a frame's timestamp is simply its index.
    s.codec->time_base = AVRational{1, settings.fps};
    s.codec->framerate = AVRational{settings.fps, 1};
    s.codec->pix_fmt = AV_PIX_FMT_YUV420P;
    s.codec->gop_size = settings.keyInterval;
    s.codec->thread_count = 1;  // one thread: the same bytes on every machine
    s.codec->flags |= AV_CODEC_FLAG_BITEXACT;
    s.codec->color_range = AVCOL_RANGE_MPEG;
    s.codec->colorspace = AVCOL_SPC_SMPTE170M;
    s.codec->color_primaries = AVCOL_PRI_SMPTE170M;
    s.codec->color_trc = AVCOL_TRC_SMPTE170M;
    // Such containers keep the stream headers once in their own header instead of in the packets.
    // The flag has to be set before the encoder is opened.
    if (s.format->oformat->flags & AVFMT_GLOBALHEADER)
        s.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* codecOptions = nullptr;
    const std::string_view name = encoder->name;
    if (name == "libx264") {
        av_dict_set(&codecOptions, "preset", settings.preset.c_str(), 0);
        av_dict_set_int(&codecOptions, "crf", settings.crf, 0);
        av_dict_set(&codecOptions, "profile", "high", 0);
        // x264's SIMD paths do not all give the same bytes on every CPU (nor, it seems, on
        // every run); its plain C code does.
        av_dict_set(&codecOptions, "x264-params", "asm=0", 0);
        s.stripSei = true;
    } else {
        // Other encoders run at a fixed quantiser of 6, scaled to libav's lambda units; `crf` and
        // `preset` are not used for them.
        s.codec->flags |= AV_CODEC_FLAG_QSCALE;
        s.codec->global_quality = FF_QP2LAMBDA * 6;
    }
    rc = avcodec_open2(s.codec, encoder, &codecOptions);
    av_dict_free(&codecOptions);
    if (rc < 0) return Fail(error, "cannot start encoder " + settings.encoder + ": " + AvError(rc));

    s.stream = avformat_new_stream(s.format, nullptr);
    if (!s.stream) return Fail(error, "cannot add a video stream");
    s.stream->time_base = s.codec->time_base;
    // Copied after opening, when the encoder has filled in its extra data, which the muxer needs
    // for the header.
    avcodec_parameters_from_context(s.stream->codecpar, s.codec);

    rc = avio_open(&s.format->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (rc < 0) return Fail(error, "cannot write " + path + ": " + AvError(rc));
    AVDictionary* muxOptions = nullptr;
    // The index goes first, so a player can start before it has the whole file.
    if (settings.container == "mp4") av_dict_set(&muxOptions, "movflags", "+faststart", 0);
    rc = avformat_write_header(s.format, &muxOptions);
    av_dict_free(&muxOptions);
    if (rc < 0) return Fail(error, "cannot write " + path + ": " + AvError(rc));

    s.frame = av_frame_alloc();
    s.packet = av_packet_alloc();
    s.frame->format = AV_PIX_FMT_YUV420P;
    s.frame->width = settings.width;
    s.frame->height = settings.height;
    if (av_frame_get_buffer(s.frame, 0) < 0) return Fail(error, "out of memory");
    return true;
}

bool ClipWriter::AddFrame(const uint8_t* rgba, std::string* error) {
    State& s = *m_state;
    if (!s.codec) return Fail(error, "the writer is not open");
    // The encoder may still hold a reference to the previous picture's buffer; this gives the
    // frame a fresh one in that case, so that picture is not overwritten.
    if (av_frame_make_writable(s.frame) < 0) return Fail(error, "out of memory");
    RgbaToYuv420(rgba, s.settings.width, s.settings.height, s.frame);
    s.frame->pts = s.nextPts++;
    return s.Encode(s.frame, error);
}

bool ClipWriter::Finish(std::string* error) {
    State& s = *m_state;
    if (!s.codec) return Fail(error, "the writer is not open");
    // A null frame starts the flush, which writes the packets still held back. The trailer follows
    // only if that worked.
    bool ok = s.Encode(nullptr, error);
    if (ok) {
        const int rc = av_write_trailer(s.format);
        if (rc < 0) ok = Fail(error, "writing failed: " + AvError(rc));
    }
    // Closes on failure too, so the file is released and a later AddFrame reports that the writer
    // is not open.
    s.Close();
    return ok;
}

}  // namespace vorx::clipgen
