/*
 * Keeps a pair of GL textures per video source and uploads a picture only when its serial or size
 * has changed. Bind() leaves the right texture bound and notes the frame number; Sweep() uses that
 * note to delete idle pairs, so both need the same growing frame counter. The destructor also
 * calls GL and needs the context current.
 */
#include "engine/render/video_textures.h"

// Has to precede the GL header: it leaves out the function prototypes, whose names the pointers
// declared below use.
#define GL_GLES_PROTOTYPES 0
#include <GLES3/gl3.h>

#include <algorithm>

#include "engine/media/video_frames.h"

namespace vorx {
namespace gl {
// Loaded by the GLES backend (gles_backend.cpp).
#define X(name, type) extern type name;
#include "engine/render/gl_api.inc"
#undef X
}  // namespace gl

using namespace gl;

VideoTextures::~VideoTextures() {
    for (const Entry& e : m_entries)
        glDeleteTextures(2, e.textures);
}

bool VideoTextures::Bind(const VideoFrameView& frame, uint64_t drawFrame, int& uploads) {
    if (!frame.rgba || frame.width <= 0 || frame.height <= 0 || frame.stride < frame.width * 4)
        return false;
    auto it = std::find_if(m_entries.begin(), m_entries.end(),
                           [&](const Entry& e) { return e.source == frame.source; });
    if (it == m_entries.end()) {
        Entry e;
        e.source = frame.source;
        glGenTextures(2, e.textures);
        if (!e.textures[0] || !e.textures[1]) {
            glDeleteTextures(2, e.textures);
            return false;
        }
        for (const unsigned texture : e.textures) {
            glBindTexture(GL_TEXTURE_2D, texture);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
        m_entries.push_back(e);
        it = m_entries.end() - 1;
    }
    Entry& e = *it;
    e.lastDrawn = drawFrame;
    // A new entry has size 0 x 0, so its first picture counts as resized and is uploaded whatever
    // its serial.
    const bool resized = e.width != frame.width || e.height != frame.height;
    if (!resized && e.serial == frame.serial) {
        glBindTexture(GL_TEXTURE_2D, e.textures[e.current]);
        return true;
    }
    // Both textures get storage, because the next picture goes into the other one without another
    // allocation.
    if (resized) {
        // Storage for the new size, once; the pictures go in below.
        for (const unsigned texture : e.textures) {
            glBindTexture(GL_TEXTURE_2D, texture);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, frame.width, frame.height, 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, nullptr);
        }
        e.width = frame.width;
        e.height = frame.height;
    }
    e.current ^= 1;
    glBindTexture(GL_TEXTURE_2D, e.textures[e.current]);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // GL counts row length in pixels, stride is in bytes: 448 becomes 112. It is context state, so
    // it is set back to 0 after the copy.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, frame.stride / 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, frame.width, frame.height, GL_RGBA, GL_UNSIGNED_BYTE,
                    frame.rgba);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    e.serial = frame.serial;
    ++uploads;
    return true;
}

void VideoTextures::Sweep(uint64_t drawFrame) {
    std::erase_if(m_entries, [&](const Entry& e) {
        // Adding on the left avoids unsigned wrap-around in the first 300 frames. An entry drawn
        // in frame 100 survives frame 400 and goes in 401.
        if (e.lastDrawn + kKeepFrames >= drawFrame) return false;
        glDeleteTextures(2, e.textures);
        return true;
    });
}

}  // namespace vorx
