/*
 * Paints one frame of a promo clip on a float canvas, working back to front: city, then tanks with
 * their shots and blasts, then the title, and finally converts the canvas to RGBA bytes. No
 * animation state is carried between frames: building layouts, fall times, tank poses and shots
 * are recomputed from the style's seed and the clip time, so frames can be painted in any order.
 * The ground and blast passes agree because they call the same layout and timing functions with
 * the same inputs. City and tank positions are in world pixels, and the view's offset is
 * subtracted when drawing. A font must have loaded successfully before a frame is painted.
 */
#include "tools/clipgen/promo.h"

#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

namespace vorx::clipgen {
namespace {

// --- Numbers ---------------------------------------------------------------------------------

uint32_t Hash(uint32_t a, uint32_t b = 0, uint32_t c = 0) {
    // The inputs have separate odd multipliers, so swapping two of them normally changes the
    // result. The constants added to b and c keep a zero there from cancelling its term. Unsigned
    // arithmetic wraps, so large products are well defined.
    uint32_t h =
        a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
    // The shifts feed high bits back into low ones. Callers test low bits with h % 4 or th & 1, so
    // these need to be well mixed too.
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}
/// 0..1 from a hash.
float Unit(uint32_t h) {
    // Uses the low 24 bits, which a float holds exactly, so the largest result is 0xFFFFFF /
    // 0x1000000, just below 1. Callers shift the hash first to draw several values from it.
    return static_cast<float>(h & 0xFFFFFF) / static_cast<float>(0x1000000);
}
int FloorDiv(float v, float d) {
    // Rounds down rather than towards zero, which matters left of or above the world origin: -1 /
    // 56 must give cell -1, while a plain cast would give 0.
    return static_cast<int>(std::floor(v / d));
}
float Smooth(float u) {
    // The clamp lets callers pass a time ratio that is below 0 or has run past 1. The curve is
    // flat at both ends, so movements ease in and out; 0.25 gives 0.0625 * 2.5 = 0.156.
    u = std::clamp(u, 0.0f, 1.0f);
    return u * u * (3 - 2 * u);
}

// Channels are nominally 0..1 but may go above 1 while painting, since Scale does not clamp. The
// limit is applied in Canvas::ToRgba.
struct Rgb {
    float r, g, b;
};
Rgb FromHex(uint32_t hex) {
    return {static_cast<float>((hex >> 16) & 0xFF) / 255.0f,
            static_cast<float>((hex >> 8) & 0xFF) / 255.0f,
            static_cast<float>(hex & 0xFF) / 255.0f};
}
Rgb Scale(Rgb c, float k) {
    return {c.r * k, c.g * k, c.b * k};
}
// t = 0 gives a and t = 1 gives b. t is not clamped here; Canvas::Blend limits its alpha before
// calling.
Rgb Mix(Rgb a, Rgb b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// --- A float canvas with anti-aliased rectangles and discs --------------------------------------

class Canvas {
public:
    // Value-initialising the vector makes the canvas start black. The cast comes before the
    // multiplication so that the pixel count is computed as size_t, not int.
    Canvas(int w, int h) : m_w(w), m_h(h), m_px(static_cast<size_t>(w) * h) {}
    int width() const { return m_w; }
    int height() const { return m_h; }

    void Fill(Rgb c) { std::fill(m_px.begin(), m_px.end(), c); }
    void Blend(int x, int y, Rgb c, float a) {
        // Clipping here lets shapes pass coordinates outside the canvas and fully faded colours
        // without checks of their own.
        if (x < 0 || y < 0 || x >= m_w || y >= m_h || a <= 0) return;
        Rgb& p = m_px[static_cast<size_t>(y) * m_w + x];
        p = Mix(p, c, std::min(a, 1.0f));
    }
    /// Axis-aligned rectangle [x0, x1) x [y0, y1) in pixels, edges covered in part.
    void Rect(float x0, float y0, float x1, float y1, Rgb c, float a = 1) {
        // Empty or inverted rectangles draw nothing, so callers must pass their corners in
        // ascending order; TankBox swaps its bounds for this reason.
        if (x1 <= x0 || y1 <= y0) return;
        const int ix0 = std::max(0, static_cast<int>(std::floor(x0)));
        const int iy0 = std::max(0, static_cast<int>(std::floor(y0)));
        const int ix1 = std::min(m_w, static_cast<int>(std::ceil(x1)));
        const int iy1 = std::min(m_h, static_cast<int>(std::ceil(y1)));
        for (int y = iy0; y < iy1; ++y) {
            // The share of this pixel row that the rectangle covers. With y0 = 2.25 and y1 = 4,
            // row 2 gets 3 - 2.25 = 0.75 and row 3 gets 1. Multiplied by the column's share it
            // gives the covered area, so slowly scrolling edges glide instead of jumping by whole
            // pixels.
            const float cy = std::min(y1, y + 1.0f) - std::max(y0, static_cast<float>(y));
            for (int x = ix0; x < ix1; ++x) {
                const float cx = std::min(x1, x + 1.0f) - std::max(x0, static_cast<float>(x));
                Blend(x, y, c, a * cx * cy);
            }
        }
    }
    /// Disc of radius r around (cx, cy); `ring` > 0 draws only a ring of that width.
    void Disc(float cx, float cy, float r, Rgb c, float a = 1, float ring = 0) {
        // The extra pixel on each side leaves room for the soft edge, which reaches half a pixel
        // beyond r.
        const int x0 = std::max(0, static_cast<int>(std::floor(cx - r - 1)));
        const int y0 = std::max(0, static_cast<int>(std::floor(cy - r - 1)));
        const int x1 = std::min(m_w, static_cast<int>(std::ceil(cx + r + 1)));
        const int y1 = std::min(m_h, static_cast<int>(std::ceil(cy + r + 1)));
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
                const float d = std::sqrt(dx * dx + dy * dy);
                // Coverage falls from 1 to 0 across one pixel centred on the radius. With r = 5,
                // distances 4.5, 5 and 5.5 give 1, 0.5 and 0.
                float cover = std::clamp(r - d + 0.5f, 0.0f, 1.0f);
                // Fades the inside out the same way around r - ring, so r = 40 with ring = 2.5
                // leaves a band from 37.5 to 40.
                if (ring > 0) cover *= std::clamp(d - (r - ring) + 0.5f, 0.0f, 1.0f);
                Blend(x, y, c, a * cover);
            }
    }
    /// Paints colour `c` where `mask` (one value per pixel) covers, offset by (dx, dy).
    void Mask(const std::vector<float>& mask, Rgb c, float a, int dx = 0, int dy = 0) {
        for (int y = 0; y < m_h; ++y)
            for (int x = 0; x < m_w; ++x) {
                // Reads the mask at the pixel minus the offset, so positive offsets move the
                // picture right and down. The mask must have the canvas's width and height, as the
                // index uses m_w as its row length.
                const int sx = x - dx, sy = y - dy;
                if (sx < 0 || sy < 0 || sx >= m_w || sy >= m_h) continue;
                Blend(x, y, c, a * mask[static_cast<size_t>(sy) * m_w + sx]);
            }
    }
    /// Darkens rows by `amount` at row `centre`, fading out over `half` rows each side.
    void Band(float centre, float half, float amount) {
        for (int y = 0; y < m_h; ++y) {
            const float u = std::fabs(y + 0.5f - centre) / half;
            if (u >= 1) continue;
            // The darkening follows a parabola, strongest at the centre and zero at the edge, so
            // the band has no visible border. With amount 0.55 the centre row keeps 0.45 of its
            // light and a row halfway out keeps 0.5875. `half` must be above zero, because u
            // divides by it.
            const float k = 1 - amount * (1 - u * u);
            for (int x = 0; x < m_w; ++x)
                m_px[static_cast<size_t>(y) * m_w + x] =
                    Scale(m_px[static_cast<size_t>(y) * m_w + x], k);
        }
    }
    void ToRgba(std::vector<uint8_t>& out) const {
        // Resizing fits the caller's buffer to the canvas, so one buffer can be reused from frame
        // to frame whatever it held before.
        out.resize(m_px.size() * 4);
        auto byte = [](float v) {
            // Clamping comes first because scaled colours can exceed 1 and would not fit a byte.
            // Rounding to nearest turns 0.5 into 128 rather than 127.
            return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
        };
        for (size_t i = 0; i < m_px.size(); ++i) {
            out[i * 4 + 0] = byte(m_px[i].r);
            out[i * 4 + 1] = byte(m_px[i].g);
            out[i * 4 + 2] = byte(m_px[i].b);
            out[i * 4 + 3] = 255;
        }
    }

private:
    int m_w, m_h;
    // Row by row from the top, m_w pixels to a row; index y * m_w + x.
    std::vector<Rgb> m_px;
};

// --- The city ---------------------------------------------------------------------------------

// Streets run along every multiple of kCell (world pixels), kRoad wide.
constexpr float kCell = 56, kRoad = 14;
// Sets the moment at which the plaza is centred in the view, and the number and spread of the
// large blasts. FallTime's range and its 99 are written as plain numbers, so they need adjusting
// by hand if this changes.
constexpr float kClipSeconds = 3;

struct View {
    float ox, oy;  // world position of the screen's top-left corner
    float t;       // seconds into the clip
};

// A footprint in world pixels. h is the building's own hash, from which its height, fall time,
// roof details and rubble are derived.
struct Building {
    float x0, y0, x1, y1;
    uint32_t h;
};

/// The buildings of block (i, j): one to four, from the block's hash.
int BlockBuildings(int i, int j, uint32_t seed, Building out[4]) {
    // Half a street plus 2 pixels of pavement separates buildings from the street line. Block 0
    // therefore spans 9 to 47, or 38 pixels.
    const float bx0 = static_cast<float>(i) * kCell + kRoad * 0.5f + 2;
    const float by0 = static_cast<float>(j) * kCell + kRoad * 0.5f + 2;
    const float bx1 = static_cast<float>(i + 1) * kCell - kRoad * 0.5f - 2;
    const float by1 = static_cast<float>(j + 1) * kCell - kRoad * 0.5f - 2;
    // Depends on nothing but the block's indices and the seed, so DrawCity and DrawAction get
    // identical buildings. Negative indices wrap to large unsigned values, which is harmless for
    // hashing.
    const uint32_t h = Hash(static_cast<uint32_t>(i), static_cast<uint32_t>(j), seed);
    // The split lies up to 4 pixels off the block's middle, between 24 and 32 for block 0. After
    // half the gap is taken off, the narrowest part is still about 13.5 pixels wide, enough for
    // the roof details.
    const float mx = (bx0 + bx1) * 0.5f + (Unit(h >> 3) - 0.5f) * 8;
    const float my = (by0 + by1) * 0.5f + (Unit(h >> 7) - 0.5f) * 8;
    constexpr float gap = 3;
    // The low two bits choose the layout, and the differing salts give neighbours in a block
    // unrelated hashes. `out` needs room for four; entries past the returned count are left unset.
    switch (h % 4) {
        case 0:
            out[0] = {bx0, by0, bx1, by1, Hash(h, 1)};
            return 1;
        case 1:
            out[0] = {bx0, by0, mx - gap * 0.5f, by1, Hash(h, 2)};
            out[1] = {mx + gap * 0.5f, by0, bx1, by1, Hash(h, 3)};
            return 2;
        case 2:
            out[0] = {bx0, by0, bx1, my - gap * 0.5f, Hash(h, 4)};
            out[1] = {bx0, my + gap * 0.5f, bx1, by1, Hash(h, 5)};
            return 2;
        default:
            out[0] = {bx0, by0, mx - gap * 0.5f, my - gap * 0.5f, Hash(h, 6)};
            out[1] = {mx + gap * 0.5f, by0, bx1, my - gap * 0.5f, Hash(h, 7)};
            out[2] = {bx0, my + gap * 0.5f, mx - gap * 0.5f, by1, Hash(h, 8)};
            out[3] = {mx + gap * 0.5f, my + gap * 0.5f, bx1, by1, Hash(h, 9)};
            return 4;
    }
}

/// The plaza's blocks (arena style): the 2 x 2 blocks around the view's centre at mid-clip.
struct Plaza {
    int i0 = 0, j0 = 0;  // first block
    bool Contains(int i, int j) const { return i >= i0 && i < i0 + 2 && j >= j0 && j < j0 + 2; }
    // The bounds run between the outer kerbs and take in the streets between the four blocks. With
    // i0 = 0 that is 7 to 105, or 98 pixels.
    float x0() const { return static_cast<float>(i0) * kCell + kRoad * 0.5f; }
    float y0() const { return static_cast<float>(j0) * kCell + kRoad * 0.5f; }
    float x1() const { return static_cast<float>(i0 + 2) * kCell - kRoad * 0.5f; }
    float y1() const { return static_cast<float>(j0 + 2) * kCell - kRoad * 0.5f; }
};

Plaza PlazaOf(const PromoStyle& s, int w, int h) {
    // The world position under the screen's centre halfway through the clip. With scrollX = 6 and
    // w = 320 it is 9 + 160 = 169.
    const float cx = s.scrollX * kClipSeconds * 0.5f + static_cast<float>(w) * 0.5f;
    const float cy = s.scrollY * kClipSeconds * 0.5f + static_cast<float>(h) * 0.5f;
    // Rounds to the nearest street crossing and steps back one block, so the crossing becomes the
    // plaza's middle. For 169 / 56 = 3.02 the crossing is 3 and the blocks are 2 and 3.
    return {static_cast<int>(std::lround(cx / kCell)) - 1,
            static_cast<int>(std::lround(cy / kCell)) - 1};
}

/// When building `b` falls (crumbling style), or a time after the clip.
float FallTime(const Building& b) {
    // About one building in three falls, at a time between 0.3 and 2.7 seconds. 99 is never
    // reached within the clip, so callers can compare times without a special case.
    return b.h % 3 == 0 ? 0.3f + Unit(b.h >> 5) * 2.4f : 99.0f;
}

void DrawCity(Canvas& c, const PromoStyle& s, const View& v, const Plaza& plaza) {
    const Rgb ground = FromHex(s.ground), road = FromHex(s.road), block = FromHex(s.block);
    const Rgb walk = Mix(road, block, 0.45f), line = Mix(road, FromHex(0xE8E0C0), 0.55f);
    c.Fill(ground);
    // The range has a spare cell at both ends, so streets and shadows that begin just outside the
    // view still show at its edges.
    const int i0 = FloorDiv(v.ox, kCell) - 1, i1 = FloorDiv(v.ox + c.width(), kCell) + 1;
    const int j0 = FloorDiv(v.oy, kCell) - 1, j1 = FloorDiv(v.oy + c.height(), kCell) + 1;
    // Streets, with dashed centre lines.
    for (int i = i0; i <= i1; ++i) {
        const float x = static_cast<float>(i) * kCell - v.ox;
        c.Rect(x - kRoad * 0.5f, 0, x + kRoad * 0.5f, static_cast<float>(c.height()), road);
    }
    for (int j = j0; j <= j1; ++j) {
        const float y = static_cast<float>(j) * kCell - v.oy;
        c.Rect(0, y - kRoad * 0.5f, static_cast<float>(c.width()), y + kRoad * 0.5f, road);
    }
    // The dashes need a pass of their own after both sets of streets, or the horizontal roads
    // would paint over the vertical lines at the crossings.
    for (int i = i0; i <= i1; ++i)
        for (int j = j0; j <= j1; ++j) {
            const float x = static_cast<float>(i) * kCell - v.ox;
            const float y = static_cast<float>(j) * kCell - v.oy;
            // With these sizes d takes 14, 24, 34 and 44. The last dash ends at 49, exactly where
            // the next crossing street begins, so crossings stay clear.
            for (float d = kRoad; d < kCell - kRoad * 0.6f; d += 10) {
                c.Rect(x - 0.5f, y + d, x + 0.5f, y + d + 5, line, 0.7f);
                c.Rect(x + d, y - 0.5f, x + d + 5, y + 0.5f, line, 0.7f);
            }
        }
    // Blocks: pavement, then each building with its shadow and roof.
    for (int i = i0; i <= i1; ++i)
        for (int j = j0; j <= j1; ++j) {
            const float x0 = static_cast<float>(i) * kCell + kRoad * 0.5f - v.ox;
            const float y0 = static_cast<float>(j) * kCell + kRoad * 0.5f - v.oy;
            // Plaza blocks are left empty here and paved in one piece after the loops, which also
            // covers the streets between them.
            if (s.plaza && plaza.Contains(i, j)) continue;
            c.Rect(x0, y0, x0 + kCell - kRoad, y0 + kCell - kRoad, walk);
            Building b[4];
            const int n = BlockBuildings(i, j, s.seed, b);
            for (int k = 0; k < n; ++k) {
                const float bx0 = b[k].x0 - v.ox, by0 = b[k].y0 - v.oy;
                const float bx1 = b[k].x1 - v.ox, by1 = b[k].y1 - v.oy;
                // Ranges from 0.4 to 1.4 and sets both the shadow's length and the wall's
                // brightness, the sole cues of height in a view from above.
                const float height = 0.4f + Unit(b[k].h);
                const float fall = s.crumblingBlocks ? FallTime(b[k]) : 99.0f;
                // A fall has two stages: from `fall` the walls glow orange, and 0.25 seconds later
                // rubble replaces the building. The later stage is tested first because its
                // condition implies the other.
                if (v.t >= fall + 0.25f) {
                    // Rubble: scattered chunks where the building stood.
                    for (int r = 0; r < 14; ++r) {
                        // Chunks are hashed from the building and the chunk number, so they lie in
                        // the same place in each frame instead of flickering.
                        const uint32_t rh = Hash(b[k].h, static_cast<uint32_t>(r));
                        const float rx = bx0 + Unit(rh) * (bx1 - bx0 - 3);
                        const float ry = by0 + Unit(rh >> 8) * (by1 - by0 - 3);
                        const float sz = 1.5f + Unit(rh >> 16) * 2.5f;
                        c.Rect(rx, ry, rx + sz, ry + sz, Scale(block, 0.7f + Unit(rh >> 4) * 0.5f));
                    }
                    continue;
                }
                const float shadow = 2 + 4 * height;
                // Drawn before the walls so that the building covers the near part of its own
                // shadow. The offset goes from 3.6 to 7.6 pixels with height.
                c.Rect(bx0 + shadow, by0 + shadow, bx1 + shadow, by1 + shadow, ground, 0.55f);
                Rgb wall = Scale(block, 0.75f + 0.6f * height);
                if (v.t >= fall) wall = Mix(wall, FromHex(0xFF9A3C), 0.8f);
                c.Rect(bx0, by0, bx1, by1, wall);
                // The lighter inner area leaves a 2.5 pixel rim in the wall colour, which reads as
                // the roof's edge.
                c.Rect(bx0 + 2.5f, by0 + 2.5f, bx1 - 2.5f, by1 - 2.5f, Scale(wall, 1.12f));
                // Roof units and, on some roofs, a lit window light.
                const uint32_t rh = b[k].h >> 9;
                // Subtracting 11 leaves room for the 4 pixel margin and for the light, which ends
                // 6 pixels right of ux. The max keeps the range from turning negative on a narrow
                // building.
                const float ux = bx0 + 4 + Unit(rh) * std::max(0.0f, bx1 - bx0 - 11);
                const float uy = by0 + 4 + Unit(rh >> 6) * std::max(0.0f, by1 - by0 - 11);
                c.Rect(ux, uy, ux + 3, uy + 3, Scale(wall, 0.7f));
                if (rh % 3 == 0) c.Rect(ux + 4, uy, ux + 6, uy + 2, FromHex(0xFFE9A8), 0.8f);
            }
        }
    if (s.plaza) {
        const Rgb paving = Mix(walk, FromHex(0x8A7A5A), 0.25f);
        const float px0 = plaza.x0() - v.ox, py0 = plaza.y0() - v.oy;
        const float px1 = plaza.x1() - v.ox, py1 = plaza.y1() - v.oy;
        c.Rect(px0, py0, px1, py1, paving);
        const float cx = (px0 + px1) * 0.5f, cy = (py0 + py1) * 0.5f;
        // For a 98 pixel plaza the ring has a radius of about 41 pixels, which leaves a margin
        // inside the paving.
        const float r = std::min(px1 - px0, py1 - py0) * 0.42f;
        c.Disc(cx, cy, r, FromHex(s.accent), 0.85f, 2.5f);
        c.Disc(cx, cy, r * 0.35f, FromHex(s.accent), 0.5f);
    }
}

// --- Tanks, shots and explosions ----------------------------------------------------------------

struct TankPose {
    float x, y;  // world centre
    // Exactly one of dx and dy is non-zero, and it is 1 or -1. TankBox picks its axis on that
    // basis, and shells fly along the same direction.
    int dx, dy;  // heading, one of the four axis directions
    Rgb color;
    bool king = false;
};

/// Position on a loop around the plaza's edge, `s` pixels from its top-left corner.
void OnLoop(const Plaza& p, float s, float& x, float& y, int& dx, int& dy) {
    // Negative, so the loop lies 3.5 pixels outside the plaza, on the inner side of the
    // surrounding streets.
    const float inset = -kRoad * 0.25f;
    const float x0 = p.x0() + inset, y0 = p.y0() + inset, x1 = p.x1() - inset, y1 = p.y1() - inset;
    const float w = x1 - x0, h = y1 - y0, total = 2 * (w + h);
    // fmod keeps the sign of its argument, so a negative distance needs one lap added to land in
    // [0, total).
    s = std::fmod(s, total);
    if (s < 0) s += total;
    // Runs clockwise on screen: top edge rightwards, right edge down, bottom edge leftwards, left
    // edge up. On a 105 pixel square, s = 150 is 45 pixels down the right side.
    if (s < w) {
        x = x0 + s, y = y0, dx = 1, dy = 0;
    } else if (s < w + h) {
        x = x1, y = y0 + (s - w), dx = 0, dy = 1;
    } else if (s < 2 * w + h) {
        x = x1 - (s - w - h), y = y1, dx = -1, dy = 0;
    } else {
        x = x0, y = y1 - (s - 2 * w - h), dx = 0, dy = -1;
    }
}

TankPose TankAt(const PromoStyle& s, int k, float t, int w, int h, const Plaza& plaza) {
    // The pose follows from k and t alone for a given style and frame size, which lets DrawAction
    // ask where a tank was when it fired. The salt 77 keeps these bits apart from the firing
    // phases (91) and the blasts (123).
    const uint32_t th = Hash(static_cast<uint32_t>(k), 77, s.seed);
    TankPose pose{};
    // Tanks beyond the palette's length start again at its first colour. The palette must not be
    // empty, as its size is the divisor.
    pose.color = FromHex(s.tankColors[static_cast<size_t>(k) % s.tankColors.size()]);
    const float speed = s.tankSpeed * (0.7f + 0.6f * Unit(th >> 4));
    if (s.plaza && k < s.tanks / 2) {
        // Half the field circles the plaza, evenly spaced; the first one wears the crown.
        const float loop = 2 * (plaza.x1() - plaza.x0() + plaza.y1() - plaza.y0() + kRoad);
        // `loop` equals the lap length inside OnLoop, 2 * (98 + 98 + 14) = 420 here, so five tanks
        // start 84 pixels apart. If the inset there changes, this formula must change with it or
        // the spacing becomes uneven.
        const float start = loop * static_cast<float>(k) / static_cast<float>(s.tanks / 2);
        // Uses the style's common speed rather than the tank's own, so the circling tanks keep
        // their distances.
        OnLoop(plaza, start + s.tankSpeed * t, pose.x, pose.y, pose.dx, pose.dy);
        pose.king = k == 0;
        return pose;
    }
    // The others drive a street that crosses the view, on their side of the road.
    const bool horizontal = (th & 1) != 0;
    const int dir = (th & 2) ? 1 : -1;
    const float viewX = s.scrollX * t, viewY = s.scrollY * t;
    const float span = horizontal ? static_cast<float>(w) : static_cast<float>(h);
    const float across = horizontal ? static_cast<float>(h) : static_cast<float>(w);
    const int lanes = std::max(1, static_cast<int>(across / kCell));
    // Lane numbers start at 1, so lane 0, the street on the world's edge, stays free. With 180
    // pixels across there are 3 lanes, at 56, 112 and 168.
    const int lane = 1 + static_cast<int>((th >> 8) % static_cast<uint32_t>(lanes));
    // The direction's sign puts opposing traffic about 3 pixels to either side of the centre line.
    const float laneAt = static_cast<float>(lane) * kCell + static_cast<float>(dir) * kRoad * 0.22f;
    const float start = Unit(th >> 12) * (span + 60) - 30;
    const float along = start + static_cast<float>(dir) * speed * t;
    if (horizontal) {
        // Half of the view's drift along the street is added to the tank's own movement, so it
        // keeps up partly with the scrolling picture.
        pose.x = along + viewX * 0.5f, pose.y = laneAt, pose.dx = dir, pose.dy = 0;
    } else {
        pose.x = laneAt, pose.y = along + viewY * 0.5f, pose.dx = 0, pose.dy = dir;
    }
    return pose;
}

/// An axis-aligned box in tank space (forward f, right r from the centre) drawn in screen space.
void TankBox(Canvas& c, const TankPose& p, const View& v, float f0, float f1, float r0, float r1,
             Rgb col) {
    const float cx = p.x - v.ox, cy = p.y - v.oy;
    float x0, x1, y0, y1;
    // Reversed headings swap the bounds as well as negate them, so that x0 < x1 and y0 < y1 still
    // hold for Rect. Heading left with f from 2 to 11, the box runs from cx - 11 to cx - 2.
    // Callers pass f0 < f1 and r0 < r1.
    if (p.dx != 0) {
        x0 = cx + static_cast<float>(p.dx) * (p.dx > 0 ? f0 : f1);
        x1 = cx + static_cast<float>(p.dx) * (p.dx > 0 ? f1 : f0);
        y0 = cy + static_cast<float>(p.dx) * (p.dx > 0 ? r0 : r1);
        y1 = cy + static_cast<float>(p.dx) * (p.dx > 0 ? r1 : r0);
    } else {
        y0 = cy + static_cast<float>(p.dy) * (p.dy > 0 ? f0 : f1);
        y1 = cy + static_cast<float>(p.dy) * (p.dy > 0 ? f1 : f0);
        x0 = cx - static_cast<float>(p.dy) * (p.dy > 0 ? r1 : r0);
        x1 = cx - static_cast<float>(p.dy) * (p.dy > 0 ? r0 : r1);
    }
    c.Rect(x0, y0, x1, y1, col);
}

void DrawTank(Canvas& c, const TankPose& p, const View& v) {
    const Rgb track = FromHex(0x15171C);
    constexpr float k = 1.35f;  // tank size in street pixels
    // Painted from the bottom up: tracks, hull, turret, barrel. The barrel's tip is at 8.5 * 1.35
    // = 11.5 pixels, just short of the 12 at which DrawAction starts its shells.
    TankBox(c, p, v, -6.5f * k, 6.5f * k, -4.5f * k, 4.5f * k, track);
    TankBox(c, p, v, -5.5f * k, 5.5f * k, -3.2f * k, 3.2f * k, p.color);
    TankBox(c, p, v, -3.0f * k, 2.0f * k, -2.3f * k, 2.3f * k, Scale(p.color, 1.25f));
    TankBox(c, p, v, 1.5f * k, 8.5f * k, -0.8f * k, 0.8f * k, Scale(p.color, 0.55f));
    if (p.king) {
        // A crown floating above the leader.
        const float x = p.x - v.ox, y = p.y - v.oy - 15;
        const Rgb gold = FromHex(0xFFD23C);
        c.Rect(x - 5, y, x + 5, y + 3, gold);
        // Three points, 4 pixels apart. The crown is drawn straight in screen space, so it stays
        // upright whichever way the tank faces.
        for (int k = -1; k <= 1; ++k)
            c.Rect(x + static_cast<float>(k) * 4 - 1, y - 3, x + static_cast<float>(k) * 4 + 1, y,
                   gold);
    }
}

void DrawBlast(Canvas& c, float x, float y, float u, float size) {
    // u is the blast's progress. Values outside 0..1 draw nothing, so callers can pass the raw
    // elapsed time for blasts that have not begun or are over.
    if (u < 0 || u >= 1) return;
    // Grows from 0.3 of the size and reaches full size at u = 0.625; after that the blast merely
    // fades.
    const float r = size * (0.3f + 0.7f * Smooth(u * 1.6f));
    const float fade = 1 - u;
    c.Disc(x, y, r * 1.25f, FromHex(0x3A3A40), 0.5f * fade);
    c.Disc(x, y, r, Mix(FromHex(0xFFE08A), FromHex(0xD8401C), u), 0.95f * fade);
    // The squared fade makes the white core die sooner than the fireball: halfway through it is at
    // 0.25, while the fade itself is at 0.5.
    c.Disc(x, y, r * 0.45f, FromHex(0xFFFBE8), fade * fade);
}

void DrawAction(Canvas& c, const PromoStyle& s, const View& v, const Plaza& plaza) {
    const int w = c.width(), h = c.height();
    for (int k = 0; k < s.tanks; ++k)
        DrawTank(c, TankAt(s, k, v.t, w, h, plaza), v);
    // Each tank fires once a second at its own moment: the shell flies ahead, then bursts.
    constexpr float kFlight = 0.3f, kShellSpeed = 150, kBurst = 0.45f;
    for (int k = 0; k < s.tanks; ++k) {
        const float phase = Unit(Hash(static_cast<uint32_t>(k), 91, s.seed));
        // The time since the tank's latest shot. Adding 1 keeps the argument positive, because
        // phase is below 1. At t = 1.5 with phase 0.7 it is 0.8, so the shot was fired at 0.7.
        const float since = std::fmod(v.t + 1 - phase, 1.0f);
        const float fired = v.t - since;
        // The latest shot would lie before the clip's start, so this tank has not fired yet.
        if (fired < 0) continue;
        // Takes the pose at the moment of firing, not the present one. Otherwise the shell would
        // move along with the tank and swing round when it turns a plaza corner.
        const TankPose at = TankAt(s, k, fired, w, h, plaza);
        const float fx = static_cast<float>(at.dx), fy = static_cast<float>(at.dy);
        if (since < kFlight) {
            const float d = 12 + kShellSpeed * since;
            c.Disc(at.x + fx * d - v.ox, at.y + fy * d - v.oy, 1.4f, FromHex(0xFFF2A0));
        } else {
            const float d = 12 + kShellSpeed * kFlight;
            // The burst stays at the point the shell reached, 12 + 150 * 0.3 = 57 pixels from
            // where the tank fired. Flight and burst take 0.75 seconds together, so they finish
            // before the next shot.
            DrawBlast(c, at.x + fx * d - v.ox, at.y + fy * d - v.oy, (since - kFlight) / kBurst, 7);
        }
    }
    // Bigger blasts on rooftops, and where crumbling buildings fall.
    const int blasts = static_cast<int>(s.explosionsPerSecond * kClipSeconds);
    for (int e = 0; e < blasts; ++e) {
        const uint32_t eh = Hash(static_cast<uint32_t>(e), 123, s.seed);
        const float at = Unit(eh) * kClipSeconds;
        // These are screen positions taken from the frame's size, without the view offset, so a
        // blast stays put on screen while the city scrolls.
        const float x = static_cast<float>(w) * (0.1f + 0.8f * Unit(eh >> 6));
        const float y = static_cast<float>(h) * (0.1f + 0.8f * Unit(eh >> 12));
        DrawBlast(c, x, y, (v.t - at) / 0.7f, 13);
    }
    if (s.crumblingBlocks) {
        // The same block range and layout calls as in DrawCity, so blasts sit on the buildings
        // that fall. They start with the orange flash and last 0.8 seconds, which hides the switch
        // to rubble at 0.25. Standing buildings get a negative progress and draw nothing.
        const int i0 = FloorDiv(v.ox, kCell) - 1, i1 = FloorDiv(v.ox + w, kCell) + 1;
        const int j0 = FloorDiv(v.oy, kCell) - 1, j1 = FloorDiv(v.oy + h, kCell) + 1;
        for (int i = i0; i <= i1; ++i)
            for (int j = j0; j <= j1; ++j) {
                Building b[4];
                const int n = BlockBuildings(i, j, s.seed, b);
                for (int k = 0; k < n; ++k)
                    DrawBlast(c, (b[k].x0 + b[k].x1) * 0.5f - v.ox,
                              (b[k].y0 + b[k].y1) * 0.5f - v.oy, (v.t - FallTime(b[k])) / 0.8f,
                              std::min(b[k].x1 - b[k].x0, b[k].y1 - b[k].y0) * 0.7f);
            }
    }
}

// --- Title ---------------------------------------------------------------------------------------

/// Widens a coverage mask by `radius` pixels (the title's outline).
std::vector<float> Dilate(const std::vector<float>& mask, int w, int h, int radius) {
    std::vector<float> out(mask.size(), 0.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float m = 0;
            for (int dy = -radius; dy <= radius; ++dy)
                for (int dx = -radius; dx <= radius; ++dx) {
                    // The extra 1 rounds the shape: with radius 2 it admits (2, 1), whose squares
                    // sum to 5, but not the corner (2, 2) with 8.
                    if (dx * dx + dy * dy > radius * radius + 1) continue;
                    const int sx = x + dx, sy = y + dy;
                    if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
                    // Taking the maximum instead of a sum keeps values within 0..1 and carries the
                    // glyphs' soft edges over to the outline.
                    m = std::max(m, mask[static_cast<size_t>(sy) * w + sx]);
                }
            out[static_cast<size_t>(y) * w + x] = m;
        }
    return out;
}

void DrawTitle(Canvas& c, const PromoStyle& s, const Font& font, float t) {
    const int w = c.width(), h = c.height();
    const float appear = Smooth(t / 0.45f);
    // Text width grows in proportion to its height, so dividing by the width at height 1 gives the
    // size at which the title fills 84% of the frame. The height limit wins for short titles, and
    // the floor of 1 avoids dividing by zero for an empty one.
    const float size =
        std::min(static_cast<float>(h) * 0.27f,
                 static_cast<float>(w) * 0.84f / std::max(1.0f, font.Measure(s.title, 1.0f)));
    // The title starts 18 pixels too high and settles as it fades in; at appear = 0.5 it is 4.5
    // pixels above its place. The dark band does not move with it.
    const float cy = static_cast<float>(h) * 0.42f - (1 - appear) * (1 - appear) * 18;
    c.Band(static_cast<float>(h) * 0.42f, size * 1.1f, 0.55f * appear);
    std::vector<float> mask(static_cast<size_t>(w) * h, 0.0f);
    font.Draw(s.title, size, static_cast<float>(w) * 0.5f, cy, w, h, mask);
    // The widened mask serves twice, as an offset shadow and as the coloured rim. The unwidened
    // letters must come last, or the rim would cover them.
    const std::vector<float> outline = Dilate(mask, w, h, 2);
    c.Mask(outline, FromHex(0x000000), 0.5f * appear, 2, 3);
    c.Mask(outline, Scale(FromHex(s.accent), 0.55f), appear);
    c.Mask(mask, Mix(FromHex(0xFFFFFF), FromHex(s.accent), 0.15f), appear);
    // The tagline comes in after a second and pulses gently.
    if (!s.tagline.empty() && t > 1.0f) {
        const float in = Smooth((t - 1.0f) / 0.35f);
        const float beat = std::fmod(t, 0.8f) / 0.8f;
        // A triangle wave between 0.8 and 1.0 that repeats every 0.8 seconds. It affects the
        // lettering; the plate behind it just fades in.
        const float pulse = 0.8f + 0.2f * (1 - std::fabs(beat * 2 - 1));
        std::vector<float> tag(static_cast<size_t>(w) * h, 0.0f);
        const float tagSize = static_cast<float>(h) * 0.1f;
        font.Draw(s.tagline, tagSize, static_cast<float>(w) * 0.5f, static_cast<float>(h) * 0.8f, w,
                  h, tag);
        // Half the text's width plus 10 pixels of padding, since the plate is laid out from the
        // centre.
        const float tw = font.Measure(s.tagline, tagSize) * 0.5f + 10;
        c.Rect(static_cast<float>(w) * 0.5f - tw, static_cast<float>(h) * 0.8f - tagSize * 0.75f,
               static_cast<float>(w) * 0.5f + tw, static_cast<float>(h) * 0.8f + tagSize * 0.75f,
               Scale(FromHex(s.accent), 0.8f), 0.9f * in);
        c.Mask(tag, Scale(FromHex(0x101014), 1.0f), in * pulse);
    }
}

}  // namespace

// --- Font
// ------------------------------------------------------------------------------------------

bool Font::Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // stb_truetype keeps a pointer to these bytes instead of copying them, so m_data must stay
    // alive and unchanged for as long as m_info is used.
    m_data.assign(std::istreambuf_iterator<char>(in), {});
    m_info.assign(sizeof(stbtt_fontinfo), 0);
    auto* info = reinterpret_cast<stbtt_fontinfo*>(m_info.data());
    // The emptiness test must come first, because the stb calls read the data straight away. Index
    // 0 selects the first font if the file is a collection.
    return !m_data.empty() &&
           stbtt_InitFont(info, m_data.data(), stbtt_GetFontOffsetForIndex(m_data.data(), 0)) != 0;
}

float Font::Measure(const std::string& text, float pixelHeight) const {
    const auto* info = reinterpret_cast<const stbtt_fontinfo*>(m_info.data());
    const float scale = stbtt_ScaleForPixelHeight(info, pixelHeight);
    float width = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        int advance = 0, bearing = 0;
        // Each byte is taken as one code point, so multi-byte UTF-8 characters would come out as
        // several glyphs. The unsigned cast keeps bytes above 127 from becoming negative.
        stbtt_GetCodepointHMetrics(info, static_cast<unsigned char>(text[i]), &advance, &bearing);
        width += static_cast<float>(advance) * scale;
        if (i + 1 < text.size())
            width += static_cast<float>(
                         stbtt_GetCodepointKernAdvance(info, static_cast<unsigned char>(text[i]),
                                                       static_cast<unsigned char>(text[i + 1]))) *
                     scale;
    }
    return width;
}

void Font::Draw(const std::string& text, float pixelHeight, float cx, float cy, int width,
                int height, std::vector<float>& mask) const {
    const auto* info = reinterpret_cast<const stbtt_fontinfo*>(m_info.data());
    const float scale = stbtt_ScaleForPixelHeight(info, pixelHeight);
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(info, &ascent, &descent, &gap);
    // Capital letters centred: the box from the baseline to the cap height.
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetCodepointBox(info, 'H', &x0, &y0, &x1, &y1);
    // y1 is the height of 'H' above the baseline in font units. Placing the baseline half of that
    // below cy centres capitals: with 40 pixel capitals it lies 20 pixels lower.
    const float baseline = cy + static_cast<float>(y1) * scale * 0.5f;
    // Centring works because Measure adds up the same advances and kerning as the loop below; the
    // two must be changed together.
    float pen = cx - Measure(text, pixelHeight) * 0.5f;
    std::vector<unsigned char> glyph;
    for (size_t i = 0; i < text.size(); ++i) {
        const int cp = static_cast<unsigned char>(text[i]);
        // The fractions go to the rasteriser and the whole parts are added to the bitmap's
        // position further down. This places letters at sub-pixel positions, so spacing stays even
        // and the sliding title moves smoothly.
        const float fx = pen - std::floor(pen), fy = baseline - std::floor(baseline);
        int gx0 = 0, gy0 = 0, gx1 = 0, gy1 = 0;
        stbtt_GetCodepointBitmapBoxSubpixel(info, cp, scale, scale, fx, fy, &gx0, &gy0, &gx1, &gy1);
        const int gw = gx1 - gx0, gh = gy1 - gy0;
        // Glyphs without a picture, such as the space, skip the drawing but still move the pen
        // below.
        if (gw > 0 && gh > 0) {
            glyph.assign(static_cast<size_t>(gw) * gh, 0);
            stbtt_MakeCodepointBitmapSubpixel(info, glyph.data(), gw, gh, gw, scale, scale, fx, fy,
                                              cp);
            const int ox = static_cast<int>(std::floor(pen)) + gx0;
            const int oy = static_cast<int>(std::floor(baseline)) + gy0;
            for (int y = 0; y < gh; ++y)
                for (int x = 0; x < gw; ++x) {
                    const int px = ox + x, py = oy + y;
                    if (px < 0 || py < 0 || px >= width || py >= height) continue;
                    float& m = mask[static_cast<size_t>(py) * width + px];
                    // Adds to what is already there, so neighbouring letters that share an edge
                    // pixel combine, capped at full coverage. The caller must supply a mask of
                    // width * height values, cleared if nothing else should show.
                    m = std::min(
                        1.0f,
                        m + static_cast<float>(glyph[static_cast<size_t>(y) * gw + x]) / 255.0f);
                }
        }
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(info, cp, &advance, &bearing);
        pen += static_cast<float>(advance) * scale;
        if (i + 1 < text.size())
            pen += static_cast<float>(stbtt_GetCodepointKernAdvance(
                       info, cp, static_cast<unsigned char>(text[i + 1]))) *
                   scale;
    }
}

// --- Clips
// -----------------------------------------------------------------------------------------

const std::vector<PromoStyle>& HouseClipStyles() {
    // Built once, on the first call, so the returned reference stays valid and its contents do not
    // change between calls.
    static const std::vector<PromoStyle> styles = [] {
        std::vector<PromoStyle> v(3);
        v[0].id = v[0].title = "CityCrush";
        v[0].tagline = "SMASH THE CITY";
        v[0].seed = 11;
        v[0].ground = 0x0E1118, v[0].road = 0x1E2129, v[0].block = 0x39405A;
        v[0].accent = 0xFF7A2E;
        v[0].tankColors = {0xE8463A, 0xF2B33D, 0x3FA7E8};
        v[0].tanks = 6, v[0].tankSpeed = 28, v[0].scrollX = 14, v[0].scrollY = 8;
        v[0].explosionsPerSecond = 1.5f;
        v[0].crumblingBlocks = true;

        v[1].id = v[1].title = "TankRush";
        v[1].tagline = "PLAY NOW";
        v[1].seed = 23;
        v[1].ground = 0x0D1410, v[1].road = 0x1B221E, v[1].block = 0x2F4A3C;
        v[1].accent = 0x7CE85A;
        v[1].tankColors = {0x7CE85A, 0xE8E85A, 0x5AD2E8, 0xE85AB4, 0xF29A3D};
        v[1].tanks = 14, v[1].tankSpeed = 70, v[1].scrollX = 30, v[1].scrollY = 0;
        v[1].explosionsPerSecond = 1;

        v[2].id = v[2].title = "ArenaKing";
        v[2].tagline = "RULE THE ARENA";
        v[2].seed = 37;
        v[2].ground = 0x120F18, v[2].road = 0x221E2A, v[2].block = 0x3D3452;
        v[2].accent = 0xFFD23C;
        v[2].tankColors = {0xFFD23C, 0xE8463A, 0x3FA7E8, 0x8FE85A, 0xC86EF0, 0xF2F2F2};
        v[2].tanks = 10, v[2].tankSpeed = 45, v[2].scrollX = 6, v[2].scrollY = 4;
        v[2].explosionsPerSecond = 2;
        // Half of the ten tanks, k = 0 to 4, circle the plaza; the rest drive the streets.
        v[2].plaza = true;
        return v;
    }();
    return styles;
}

void PaintPromoFrame(const PromoStyle& style, const Font& font, int index, int fps, int width,
                     int height, std::vector<uint8_t>& rgba) {
    Canvas c(width, height);
    // fps must be above zero. The time comes from the index rather than from adding up steps, so
    // no rounding error builds up over the clip.
    const float t = static_cast<float>(index) / static_cast<float>(fps);
    const View v{style.scrollX * t, style.scrollY * t, t};
    // Depends on the style and the frame size but not on t, so the plaza keeps its place in the
    // world while the view drifts over it.
    const Plaza plaza = PlazaOf(style, width, height);
    DrawCity(c, style, v, plaza);
    DrawAction(c, style, v, plaza);
    DrawTitle(c, style, font, t);
    c.ToRgba(rgba);
}

}  // namespace vorx::clipgen
