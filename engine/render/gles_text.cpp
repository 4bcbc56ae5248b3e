// The GLES backend's text: the font atlas baked at start-up and the glyph quads of a text.

#include "engine/render/gles_internal.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>

#include "engine/core/debug.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace vorx::gles {

// The texture is made even when the glyphs fail to load, because the interface shapes share it;
// the result tells only whether text can be drawn.
bool GlesBackend::LoadFont() {
    // One atlas for the interface: the glyphs above, the shapes' distance fields below (one
    // texture sample per pixel serves both).
    std::vector<unsigned char> bitmap(static_cast<size_t>(kAtlasSize) * kAtlasHeight);
    // The shapes start right below the square of glyphs. kUiFs finds them with fixed numbers, row
    // 1024 of 1280, so the atlas constants and that shader have to change together.
    BakeUiShapes(bitmap.data() + static_cast<size_t>(kAtlasSize) * kAtlasSize, kAtlasSize);
    const bool ok = PackGlyphs(bitmap.data());
    glGenTextures(1, &m_fontTex);
    glBindTexture(GL_TEXTURE_2D, m_fontTex);
    // Rows are one byte per pixel with no padding; the default alignment of 4 would misread any
    // width that isn't a multiple of 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kAtlasSize, kAtlasHeight, 0, GL_RED, GL_UNSIGNED_BYTE,
                 bitmap.data());
    // There are no mipmaps, and the default minifying filter needs them: without this line the
    // texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return ok;
}

// Returns false if the font can't be read or parsed, but true with a warning if only some glyphs
// fit. data has to outlive info, which points into it.
bool GlesBackend::PackGlyphs(unsigned char* bitmap) {
    std::ifstream in(kFontPath, std::ios::binary);
    if (!in) return false;
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    stbtt_fontinfo info;
    if (data.empty() || !stbtt_InitFont(&info, data.data(), 0)) return false;
    // Every range of kGlyphRanges into the atlas's glyph rows, in order, so GlyphSlot indexes
    // m_glyphs.
    m_glyphs.assign(static_cast<size_t>(kGlyphCount), stbtt_packedchar{});
    std::array<stbtt_pack_range, std::size(kGlyphRanges)> ranges{};
    int slot = 0;
    for (size_t i = 0; i < ranges.size(); ++i) {
        ranges[i].font_size = kFontBakeSize;
        ranges[i].first_unicode_codepoint_in_range = static_cast<int>(kGlyphRanges[i].first);
        ranges[i].num_chars = kGlyphRanges[i].count;
        // Each range writes straight into its stretch of m_glyphs, so that vector must not be
        // resized before packing ends. After a first range of 95 characters the second starts at
        // slot 95.
        ranges[i].chardata_for_range = &m_glyphs[static_cast<size_t>(slot)];
        slot += kGlyphRanges[i].count;
    }
    stbtt_pack_context pack;
    // Two pixels between glyphs keep linear filtering from bleeding a neighbour in.
    if (!stbtt_PackBegin(&pack, bitmap, kAtlasSize, kAtlasSize, 0, 2, nullptr)) return false;
    const bool packed = stbtt_PackFontRanges(&pack, data.data(), 0, ranges.data(),
                                             static_cast<int>(ranges.size())) != 0;
    stbtt_PackEnd(&pack);
    if (!packed) {
        Debug::LogWarning(
            "Renderer: the font atlas is too small for its glyphs; some letters "
            "are not drawn.");
    }
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    // The ascent is stored in pixels at the bake size, so UiText scales it by s like the glyph
    // metrics.
    m_fontAscent = static_cast<float>(ascent) * stbtt_ScaleForPixelHeight(&info, kFontBakeSize);
    return true;
}

// Measures every line first, since alignment and best fit need the widths, then lays out the same
// characters twice, once for the shadow and once for the text.
void GlesBackend::UiText(const Text& text, const Rect& r, const Affine& aff, float alpha,
                         float pxScale) {
    if (!m_fontOk || text.text.empty() || text.fontSize <= 0) return;
    Color base = text.color;
    base.a *= alpha;
    if (base.a <= 0.002f) return;
    m_rich.clear();
    ParseRichText(text.text, base, text.richText, m_rich);
    float fs = static_cast<float>(text.fontSize);
    float s = fs / kFontBakeSize;
    float lineH = fs * 1.18f;
    // Line widths.
    m_lineWidths.clear();
    float width = 0;
    for (const RichChar& rc : m_rich) {
        if (rc.c == '\n') {
            m_lineWidths.push_back({width, 0});
            width = 0;
            continue;
        }
        const int gi = GlyphSlot(rc.c);
        if (gi != kNoGlyph) width += m_glyphs[static_cast<size_t>(gi)].xadvance * s;
    }
    // The last line has no newline to close it. This also guarantees at least one entry, which
    // lineStart(0) relies on.
    m_lineWidths.push_back({width, 0});
    float total = lineH * static_cast<float>(m_lineWidths.size());
    if (text.bestFit) {
        float widest = 0;
        for (const auto& line : m_lineWidths)
            widest = std::max(widest, line.first);
        float k = 1;
        if (widest > r.width && widest > 0) k = r.width / widest;
        // The tighter limit wins: text 200 by 30 in a box of 100 by 10 gets 0.5 from the width, is
        // still 15 high, and ends at a third.
        if (total * k > r.height && total > 0) k = r.height / total;
        // Shrinking stops at minFontSize, and the inner min keeps a minimum above the font size
        // from enlarging the text.
        k = std::max(k, std::min(1.0f, static_cast<float>(text.minFontSize) / fs));
        if (k < 1) {
            fs *= k;
            s *= k;
            lineH *= k;
            total *= k;
            // Widths grow in proportion to the size, so scaling them replaces a second measuring.
            for (auto& line : m_lineWidths)
                line.first *= k;
        }
    }
    // The alignment values form a grid of three by three, row by row from the top left: 5 is
    // column 2, row 1, so right and middle.
    const int a = static_cast<int>(text.alignment);
    const int col = a % 3, row = a / 3;
    float top = row == 0   ? r.y + r.height
                : row == 1 ? r.y + r.height * 0.5f + total * 0.5f
                           : r.y + total;
    const float shadowOffset = std::max(1.0f, fs * 0.06f);
    const Color shadow{0.05f, 0.06f, 0.12f, 0.45f * base.a};
    // All shadows are drawn before any letter, so no shadow darkens the letter beside it.
    for (int pass = 0; pass < 2; ++pass) {
        size_t line = 0;
        auto lineStart = [&](size_t l) {
            const float lw = m_lineWidths[l].first;
            return col == 0   ? r.x
                   : col == 1 ? r.x + r.width * 0.5f - lw * 0.5f
                              : r.x + r.width - lw;
        };
        float pen = lineStart(0);
        float baseline = top - m_fontAscent * s - (lineH - fs) * 0.5f;
        const Vec2 off = pass == 0 ? Vec2{shadowOffset * 0.6f, -shadowOffset} : Vec2{};
        for (const RichChar& rc : m_rich) {
            if (rc.c == '\n') {
                ++line;
                pen = lineStart(std::min(line, m_lineWidths.size() - 1));
                baseline -= lineH;
                continue;
            }
            const int gi = GlyphSlot(rc.c);
            if (gi == kNoGlyph) continue;
            const stbtt_packedchar& g = m_glyphs[static_cast<size_t>(gi)];
            // Glyphs without pixels, such as a space or one that didn't fit the atlas, draw
            // nothing and only move the pen.
            if (g.x1 > g.x0) {
                const float x0 = pen + g.xoff * s + off.x,
                            x1 = x0 + static_cast<float>(g.x1 - g.x0) * s;
                // Glyph offsets count downward and the screen upward, hence the minus: yoff -20 at
                // scale 0.5 puts the top 10 above the baseline.
                const float y1 = baseline - g.yoff * s + off.y,
                            y0 = y1 - static_cast<float>(g.y1 - g.y0) * s;
                const Vec2 lo = aff.Apply({x0, y0}), hi = aff.Apply({x1, y1});
                Color c = pass == 0 ? shadow : rc.color;
                // The shadow follows each character's own alpha, so letters faded by rich text
                // don't keep a full shadow.
                if (pass == 0) c.a = 0.45f * rc.color.a;
                const float iu = 1.0f / static_cast<float>(kAtlasSize);
                const float iv = 1.0f / static_cast<float>(kAtlasHeight);
                // Atlas rows also run downward, so the quad's lower corner takes g.y1 and its
                // upper corner g.y0.
                UiQuad(lo, {hi.x, lo.y}, hi, {lo.x, hi.y}, {g.x0 * iu, g.y1 * iv},
                       {g.x1 * iu, g.y0 * iv}, c, static_cast<float>(UiShape::Glyph), 0, 1, 0,
                       {hi.x - lo.x, hi.y - lo.y});
            }
            pen += g.xadvance * s;
        }
    }
    (void)pxScale;
}

}  // namespace vorx::gles
