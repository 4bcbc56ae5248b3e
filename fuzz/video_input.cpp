#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/media/video_source.h"
#include "fuzz/fuzz_inputs.h"

namespace vorx::fuzz {

void VideoInput(const uint8_t* data, size_t size) {
    // The player reads downloads from disk, so the input goes through a file too (in memory
    // where the system offers it: one is written per input).
    static const std::string path =
        std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/vorx-fuzz-video-" +
        std::to_string(getpid()) + ".mp4";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) return;
    }
    media::VideoLimits limits;
    limits.maxWidth = 640;  // keeps one input's work small
    limits.maxHeight = 640;
    limits.maxSeconds = 10;
    limits.maxBytes = 1 << 20;
    std::string reason;
    {
        media::VideoSource scan;
        if (!scan.Open(path, limits, reason)) {
            if (reason.empty()) __builtin_trap();  // a refusal always says why
            return;
        }
        if (!scan.Scan(reason)) return;
    }
    media::VideoSource source;
    if (!source.Open(path, limits, reason)) return;
    if (source.width() <= 0 || source.height() <= 0 || source.width() > limits.maxWidth ||
        source.height() > limits.maxHeight)
        __builtin_trap();
    const int stride = source.width() * 4;
    std::vector<uint8_t> rgba(static_cast<size_t>(stride) * source.height());
    double seconds = 0;
    for (int i = 0; i < 3; ++i)
        if (source.Decode(rgba.data(), stride, seconds, reason) != media::VideoSource::Next::Frame)
            break;
}

}  // namespace vorx::fuzz
