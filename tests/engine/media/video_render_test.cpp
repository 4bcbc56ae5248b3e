// The picture of a playing video in its target image, drawn by the GLES backend offscreen.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/render/renderer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "fixtures/offscreen.h"
#include "tests/engine/media/media_fixture.h"

namespace vorx::mediatest {
namespace {

using test::Offscreen;

struct Pixel {
    int r, g, b;
};

/// Draws `scene` and reads the pixel at the middle of the screen.
Pixel DrawAndReadMiddle(Renderer& renderer, Scene& scene) {
    renderer.DrawNow(scene);
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    EXPECT_TRUE(renderer.ReadPixels(w, h, rgba));
    if (rgba.empty()) return {-1, -1, -1};
    const uint8_t* p = &rgba[(static_cast<size_t>(h / 2) * w + w / 2) * 4];
    return {p[0], p[1], p[2]};
}

void ExpectNear(Pixel got, Pixel want) {
    EXPECT_NEAR(got.r, want.r, 10);
    EXPECT_NEAR(got.g, want.g, 10);
    EXPECT_NEAR(got.b, want.b, 10);
}

TEST_F(MediaTest, TheTargetImageShowsThePlayingPictureTintedByItsColour) {
    Screen::SetSize(720, 1280);
    Offscreen gl;
    if (!gl.renderer) GTEST_SKIP() << "no offscreen GL here: " << gl.error;
    ASSERT_TRUE(Application::drawsFrames());  // a drawing renderer: players decode

    // Four pictures of one colour each, 0.1 s apart.
    TempFolder dir;
    clipgen::ClipSettings settings;
    settings.width = 64, settings.height = 36, settings.fps = 10;
    const Pixel colours[] = {{230, 30, 30}, {30, 220, 40}, {40, 40, 230}, {240, 240, 240}};
    WriteClip(dir.File("colours.mp4"), settings, 4, [&](int i, std::vector<uint8_t>& rgba) {
        FillRgb(rgba, static_cast<uint8_t>(colours[i].r), static_cast<uint8_t>(colours[i].g),
                static_cast<uint8_t>(colours[i].b));
    });

    Scene& scene = engine.scene();
    GameObject* canvas = scene.CreateGameObject("Canvas");
    canvas->AddComponent<RectTransform>();
    canvas->AddComponent<Canvas>();
    GameObject* panel = scene.CreateGameObject("Promo", canvas->transform());
    panel->AddComponent<RectTransform>()->sizeDelta = {320, 180};
    auto* image = panel->AddComponent<Image>();
    VideoPlayer* player = MakePlayer(dir.File("colours.mp4"));
    player->targetImage = image;

    const Pixel background = DrawAndReadMiddle(*gl.renderer, scene);
    ExpectNear(DrawAndReadMiddle(*gl.renderer, scene), background);  // no picture yet: nothing
    player->Play();
    DecodedFrames(*player, 1, 0.05);
    ExpectNear(DrawAndReadMiddle(*gl.renderer, scene), colours[0]);
    EXPECT_EQ(gl.renderer->stats().videoUploads, 1);
    // The same picture again: drawn from its texture, not uploaded again.
    DrawAndReadMiddle(*gl.renderer, scene);
    EXPECT_EQ(gl.renderer->stats().videoUploads, 0);

    image->color = Color{0.5f, 0.5f, 0.5f, 1};
    DecodedFrames(*player, 1, 0.1);
    const Pixel tinted = DrawAndReadMiddle(*gl.renderer, scene);
    ExpectNear(tinted, {colours[1].r / 2, colours[1].g / 2, colours[1].b / 2});
    EXPECT_EQ(gl.renderer->stats().videoUploads, 1);

    player->Stop();
    ExpectNear(DrawAndReadMiddle(*gl.renderer, scene), background);
    EXPECT_EQ(errors, 0);
}

}  // namespace
}  // namespace vorx::mediatest
