#pragma once
// GL textures of the video pictures the UI shows (part of the GLES backend; its GL context must
// be current). Each video player gets two textures, made at its first picture and reused: a
// changed picture is copied (glTexSubImage2D) into the one the last frame did not draw from, so
// the copy never waits for that frame's drawing; an unchanged picture costs nothing. The
// textures of a player not drawn for a few seconds are deleted.

#include <cstdint>
#include <vector>

namespace vorx {

struct VideoFrameView;

class VideoTextures {
public:
    VideoTextures() { m_entries.reserve(4); }
    ~VideoTextures();
    VideoTextures(const VideoTextures&) = delete;
    VideoTextures& operator=(const VideoTextures&) = delete;

    /// Binds the texture showing `frame` (a picture, rgba set) to the active texture unit,
    /// uploading the picture first when it changed; `drawFrame` is the backend's frame number.
    /// Returns false when no texture could be made. Adds 1 to `uploads` for an upload.
    bool Bind(const VideoFrameView& frame, uint64_t drawFrame, int& uploads);
    /// Deletes the textures not drawn in the last kKeepFrames frames.
    void Sweep(uint64_t drawFrame);
    /// Players with textures.
    int count() const { return static_cast<int>(m_entries.size()); }

    static constexpr uint64_t kKeepFrames = 300;

private:
    struct Entry {
        uint64_t source = 0;
        unsigned textures[2] = {0, 0};
        int current = 0;  // the texture holding `serial`
        int width = 0, height = 0;
        uint64_t serial = 0;
        uint64_t lastDrawn = 0;
    };
    std::vector<Entry> m_entries;
};

}  // namespace vorx
