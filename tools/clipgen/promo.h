#pragma once
// The house clips' pictures: a night city seen from above, coloured tanks driving its streets
// and firing, and the game's title in big letters. Everything is computed from the frame index
// with integer hashes and plain arithmetic (no random generator, no trigonometry), so a clip is
// the same on every machine.

#include <cstdint>
#include <string>
#include <vector>

namespace vorx::clipgen {

/// What makes one promo look like its game.
struct PromoStyle {
    std::string id;     // file name: data/clips/<id>.mp4
    std::string title;  // drawn in big letters
    std::string tagline;
    uint32_t seed = 1;
    uint32_t ground = 0x10141C, road = 0x23262E, block = 0x2C3344, accent = 0xFFC83C;
    std::vector<uint32_t> tankColors;
    int tanks = 10;
    float tankSpeed = 40;             // pixels per second
    float scrollX = 12, scrollY = 6;  // view drift, pixels per second
    float explosionsPerSecond = 2;
    /// Buildings flash and fall to rubble (a city-destruction game).
    bool crumblingBlocks = false;
    /// An open plaza in the middle of the view where the tanks circle (an arena game).
    bool plaza = false;
};

/// The three house clips: CityCrush, TankRush, ArenaKing.
const std::vector<PromoStyle>& HouseClipStyles();

/// A TrueType font read from a file (stb_truetype).
class Font {
public:
    /// Reads `path`; false when it cannot be read or is no font.
    bool Load(const std::string& path);
    /// Adds the coverage (0..1) of `text` at `pixelHeight` to `mask` (width x height, top row
    /// first), its box centred on (cx, cy).
    void Draw(const std::string& text, float pixelHeight, float cx, float cy, int width, int height,
              std::vector<float>& mask) const;
    /// Width in pixels of `text` at `pixelHeight`.
    float Measure(const std::string& text, float pixelHeight) const;

private:
    std::vector<unsigned char> m_data;
    std::vector<unsigned char> m_info;  // stbtt_fontinfo, kept opaque here
};

/// Paints frame `index` (at `fps` frames per second) of `style` into `rgba` (width * height * 4,
/// top row first).
void PaintPromoFrame(const PromoStyle& style, const Font& font, int index, int fps, int width,
                     int height, std::vector<uint8_t>& rgba);

}  // namespace vorx::clipgen
