#pragma once
// Writes RGBA frames as a video file through libavcodec/libavformat: the house clips, and the
// small clips the media tests make. Same input and settings give the same bytes on any machine
// with the same libraries: integer colour conversion, x264 on one thread without its SIMD code,
// bit-exact muxing, no version strings in the file.
//
//   ClipWriter w;
//   if (!w.Open("out.mp4", ClipSettings{}, &error)) ...
//   for (...) w.AddFrame(rgba.data(), &error);   // width * height * 4 bytes, top row first
//   w.Finish(&error);

#include <cstdint>
#include <memory>
#include <string>

namespace vorx::clipgen {

struct ClipSettings {
    int width = 320;  // pixels; even (4:2:0 chroma)
    int height = 180;
    int fps = 30;
    /// libavcodec encoder name: "libx264" for the house clips; tests also use "mpeg4".
    std::string encoder = "libx264";
    /// libavformat muxer name: "mp4"; tests also write "matroska".
    std::string container = "mp4";
    /// x264 constant rate factor (lower: better and bigger).
    int crf = 24;
    /// x264 speed preset; slower presets give smaller files, not different pictures.
    std::string preset = "slow";
    /// Frames between key frames.
    int keyInterval = 90;
};

class ClipWriter {
public:
    ClipWriter();
    ~ClipWriter();
    ClipWriter(const ClipWriter&) = delete;
    ClipWriter& operator=(const ClipWriter&) = delete;

    /// Creates `path` and prepares the encoder; false (and `error` set) when the encoder or the
    /// container is unknown or the file cannot be written.
    bool Open(const std::string& path, const ClipSettings& settings, std::string* error);
    /// Encodes one frame: RGBA rows, top row first, width * 4 bytes each.
    bool AddFrame(const uint8_t* rgba, std::string* error);
    /// Flushes the encoder and completes the file; the writer can be opened again afterwards.
    bool Finish(std::string* error);

    /// Name of the H.264 encoder libavcodec offers (empty when it has none).
    static std::string H264EncoderName();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace vorx::clipgen
