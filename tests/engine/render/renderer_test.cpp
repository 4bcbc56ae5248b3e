#include "engine/render/renderer.h"

#include <gtest/gtest.h>

#include "app/autopilot.h"
#include "engine/render/gles_internal.h"
#include "game/match/game_mode.h"
#include "game/match/global.h"
#include "game/match/level_manager.h"

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_system.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "fixtures/game_fixture.h"
#include "fixtures/offscreen.h"
#include "scene/game_runtime.h"

namespace vorx {
namespace {

using test::Offscreen;

/// The main camera at `pos` looking at `target`.
Camera* AddCamera(Scene& scene, Vec3 pos, Vec3 target, float fieldOfView = 60) {
    GameObject* go = scene.CreateGameObject("Camera");
    go->tag = Camera::kMainCameraTag;
    go->transform()->SetPositionAndRotation(pos, Quat::LookRotation(target - pos));
    auto* camera = go->AddComponent<Camera>();
    camera->fieldOfView = fieldOfView;
    return camera;
}

/// An interface root covering the screen.
GameObject* AddCanvas(Scene& scene) {
    GameObject* canvas = scene.CreateGameObject("Canvas");
    canvas->AddComponent<RectTransform>();
    canvas->AddComponent<Canvas>();
    return canvas;
}

/// Draws `scene` and reads the frame back (RGBA, top row first).
std::vector<uint8_t> Frame(Renderer& renderer, Scene& scene, int& w, int& h) {
    renderer.DrawNow(scene);
    std::vector<uint8_t> rgba;
    EXPECT_TRUE(renderer.ReadPixels(w, h, rgba));
    return rgba;
}

/// Sum of the channel differences at screen point `p` (pixels, origin bottom-left).
int DiffAt(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int w, int h, Vec3 p) {
    const int x = std::clamp(static_cast<int>(p.x), 0, w - 1);
    const int y = std::clamp(h - 1 - static_cast<int>(p.y), 0, h - 1);
    const size_t i = (static_cast<size_t>(y) * w + x) * 4;
    return std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]);
}

TEST(Renderer, HeadlessDrawsNothingAndReadsNoPixels) {
    Renderer renderer;
    EXPECT_TRUE(renderer.headless());
    renderer.Render();
    EXPECT_EQ(renderer.stats().drawCalls, 0);
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    EXPECT_FALSE(renderer.ReadPixels(w, h, rgba));
}

TEST(Renderer, QualityLevelsChangeRealSettings) {
    Renderer renderer;
    const int before = QualitySettings::GetQualityLevel();
    QualitySettings::SetQualityLevel(0);
    const RenderSettings low = renderer.settings();
    QualitySettings::SetQualityLevel(2);
    const RenderSettings high = renderer.settings();
    QualitySettings::SetQualityLevel(before);
    EXPECT_LT(low.renderScale, high.renderScale);
    EXPECT_LT(low.particleBudget, high.particleBudget);
    EXPECT_FALSE(low.fog);
    EXPECT_TRUE(high.fog);
}

// The city is drawn instanced: falling buildings shrink the instance lists, never add draws.
TEST(Renderer, DrawCallsStayConstantAsBuildingsFall) {
    Offscreen gl;
    if (!gl.renderer) GTEST_SKIP() << "no offscreen GL here: " << gl.error;
    Renderer& renderer = *gl.renderer;
    test::TempDataDir data;
    GameRuntime runtime;
    for (int i = 0; i < 10; ++i)
        runtime.Step(0.02);
    Scene& scene = runtime.engine().scene();
    renderer.DrawNow(scene);
    const RenderStats full = renderer.stats();
    EXPECT_LE(full.drawCalls, 40);
    // Every building is gathered; only those in view are drawn.
    EXPECT_GT(full.instances + full.culled, 1206);
    EXPECT_GT(full.culled, 0);
    EXPECT_GT(full.instances, 0);

    int n = 0;
    for (const auto& go : scene.objects()) {
        auto* mr = go ? go->GetComponent<MeshRenderer>() : nullptr;
        if (mr &&
            (mr->mesh == MeshKind::Block || mr->mesh == MeshKind::Tower ||
             mr->mesh == MeshKind::Prop) &&
            n++ % 2 == 0)
            go->SetActive(false);
    }
    renderer.DrawNow(scene);
    EXPECT_EQ(renderer.stats().drawCalls, full.drawCalls);
    EXPECT_LT(renderer.stats().instances + renderer.stats().culled,
              full.instances + full.culled - 500);
    EXPECT_LT(renderer.stats().instances, full.instances);
}

// Every shader is built before the first scene is drawn: a played stretch of a match, with the
// quality level (and so the render scale) changing on the way and a reload for the next match,
// builds none.
TEST(Renderer, NoShaderIsBuiltAfterTheSceneLoads) {
    Screen::SetSize(360, 640);  // the size changes nothing here but the time the test takes
    const int level = QualitySettings::GetQualityLevel();
    Offscreen gl;
    if (!gl.renderer) GTEST_SKIP() << "no offscreen GL here: " << gl.error;
    Renderer& renderer = *gl.renderer;
    test::TempDataDir data;
    Global::set_gameMode(static_cast<int>(GameMode::Classic));
    GameRuntime runtime;
    runtime.engine().AddSystem(&renderer);
    renderer.SceneLoaded(runtime.engine().scene());
    renderer.SetDrawEveryFrame(true);
    for (int i = 0; i < 50; ++i)
        runtime.Step(0.02);
    const int built = renderer.stats().shaderBuilds;
    EXPECT_GT(built, 0);

    auto play = [&](double seconds) {
        LevelManager* lm = LevelManager::Instance.get();
        ASSERT_NE(lm, nullptr);
        lm->GameStart();
        Autopilot pilot(runtime.scene());
        for (int i = 0; i < static_cast<int>(seconds / 0.02); ++i) {
            if (i % 100 == 50) QualitySettings::SetQualityLevel(i / 100 % 3);
            pilot.BeforeFrame();
            runtime.Step(0.02);
            ASSERT_EQ(renderer.stats().shaderBuilds, built) << "frame " << i;
            ASSERT_LE(renderer.stats().drawCalls, 40);
        }
    };
    play(8);
    LevelManager::Instance->NextGame();
    runtime.Step(0.02);
    play(4);
    QualitySettings::SetQualityLevel(level);
    runtime.engine().RemoveSystem(&renderer);
}

// Particles go to the GPU only when on the screen, and when they would cover more than the
// limit, an even spread of them is drawn that covers about the limit.
TEST(Renderer, ParticlesDrawnAreTheVisibleOnesWithinTheCoverageLimit) {
    using gles::ParticleGpu;
    const float vp[16] = {};
    // The camera at the origin looking down +z, 60 degrees high, a 9:16 screen.
    const float ty = 1.0f / std::tan(30 * kDeg2Rad);
    const gles::ViewFrame view{vp,           {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0.3f,
                               9.0f / 16.0f, ty,        720,       1280};
    auto at = [](float x, float y, float z, float size) {
        return ParticleGpu{{x, y, z, size}, {1, 1, 1, 1}};
    };
    struct Case {
        const char* what;
        std::vector<ParticleGpu> all;
        float limit;
        size_t drawnMin, drawnMax;
    };
    std::vector<ParticleGpu> many;
    for (int i = 0; i < 400; ++i)
        many.push_back(at(0, 0, 10, 4));  // each a fifth of the screen
    const Case cases[] = {
        {"in view", {at(0, 0, 10, 1), at(1, 1, 20, 1)}, 3, 2, 2},
        {"behind the camera", {at(0, 0, -5, 1)}, 3, 0, 0},
        {"beside the view", {at(40, 0, 10, 1), at(0, -40, 10, 1)}, 3, 0, 0},
        {"straddling the edge", {at(3.4f, 0, 10, 1)}, 3, 1, 1},
        {"a stack over the limit", many, 3, 10, 20},
        {"a stack with no limit to speak of", many, 1000, 400, 400},
    };
    for (const Case& c : cases) {
        std::vector<ParticleGpu> kept;
        float covered = 0;
        const auto& drawn =
            gles::LimitParticleCoverage(c.all, {0, 0, 0}, view, c.limit, kept, covered);
        EXPECT_GE(drawn.size(), c.drawnMin) << c.what;
        EXPECT_LE(drawn.size(), c.drawnMax) << c.what;
    }
}

// A long name in a narrow box: with best fit its glyphs stay inside the box, without it they
// run past both sides.
TEST(Renderer, BestFitTextStaysInsideItsBox) {
    Screen::SetSize(720, 1280);
    Offscreen gl;
    if (!gl.renderer) GTEST_SKIP() << "no offscreen GL here: " << gl.error;
    Renderer& renderer = *gl.renderer;
    Engine engine(std::make_unique<ManualClock>());
    Scene& scene = engine.scene();
    GameObject* canvas = AddCanvas(scene);
    GameObject* label = scene.CreateGameObject("Label", canvas->transform());
    auto* rect = label->AddComponent<RectTransform>();
    rect->sizeDelta = {160, 60};
    auto* text = label->AddComponent<Text>();
    text->text = "Professor Ferret the Third";
    text->fontSize = 40;
    text->alignment = TextAnchor::MiddleCenter;

    UiFrame frame;
    ASSERT_TRUE(RectTransformUtility::FrameOf(rect, frame));
    const Rect box = frame.ScreenRect();
    // Lit pixels left or right of the box (with a few pixels for the drop shadow).
    auto outside = [&] {
        renderer.DrawNow(scene);
        int w = 0, h = 0;
        std::vector<uint8_t> rgba;
        EXPECT_TRUE(renderer.ReadPixels(w, h, rgba));
        const float sx = static_cast<float>(w) / 720.0f, sy = static_cast<float>(h) / 1280.0f;
        int lit = 0;
        for (int y = static_cast<int>(box.y * sy); y < static_cast<int>((box.y + box.height) * sy);
             ++y)
            for (int x = 0; x < w; ++x) {
                const float px = static_cast<float>(x) / sx;
                if (px > box.x - 4 && px < box.x + box.width + 4) continue;
                const uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
                if (p[0] > 200 && p[1] > 200 && p[2] > 200) ++lit;
            }
        return lit;
    };
    EXPECT_GT(outside(), 0) << "the name must be too long for the box at its own size";
    text->bestFit = true;
    text->minFontSize = 8;
    EXPECT_EQ(outside(), 0);
}

// A radial fill runs clockwise from the top: a quarter shows the top right, three quarters all
// but the top left, each corner drawn or not by whether its direction is within the fill.
TEST(Renderer, RadialFillRunsClockwiseFromTheTop) {
    Screen::SetSize(720, 1280);
    Offscreen gl;
    if (!gl.renderer) GTEST_SKIP() << "no offscreen GL here: " << gl.error;
    Engine engine(std::make_unique<ManualClock>());
    Scene& scene = engine.scene();
    GameObject* canvas = AddCanvas(scene);
    GameObject* dial = scene.CreateGameObject("Dial", canvas->transform());
    dial->AddComponent<RectTransform>()->sizeDelta = {400, 400};
    auto* image = dial->AddComponent<Image>();
    image->fillMethod = FillMethod::Radial360;
    // Directions from the centre, clockwise from the top, 100 pixels out.
    const struct {
        float fill;
        float degrees;
        bool drawn;
    } cases[] = {
        {0.25f, 20, true},  {0.25f, 80, true},   {0.25f, 100, false}, {0.25f, 340, false},
        {0.75f, 260, true}, {0.75f, 280, false}, {0.5f, 170, true},   {0.5f, 190, false},
        {1.0f, 359, true},  {0.0f, 45, false},
    };
    for (const auto& c : cases) {
        image->SetFillAmount(c.fill);
        gl.renderer->DrawNow(scene);
        int w = 0, h = 0;
        std::vector<uint8_t> rgba;
        ASSERT_TRUE(gl.renderer->ReadPixels(w, h, rgba));
        const float a = c.degrees * kDeg2Rad;
        const int x = w / 2 + static_cast<int>(100 * std::sin(a));
        const int y = h / 2 - static_cast<int>(100 * std::cos(a));  // rows run top down
        const uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
        EXPECT_EQ(p[0] > 200 && p[1] > 200 && p[2] > 200, c.drawn)
            << "fill " << c.fill << " at " << c.degrees << " degrees";
    }
}

// Names outside ASCII draw their own letters (Latin-1, Latin Extended-A) or one '?' per code
// point the font lacks, so each is as wide as its ASCII look-alike; malformed bytes draw '?'.
TEST(Renderer, NonAsciiNamesDrawAsWideAsTheirLookAlikes) {
    Screen::SetSize(720, 1280);
    Offscreen gl;
    if (!gl.renderer) GTEST_SKIP() << "no offscreen GL here: " << gl.error;
    Engine engine(std::make_unique<ManualClock>());
    Scene& scene = engine.scene();
    GameObject* canvas = AddCanvas(scene);
    GameObject* label = scene.CreateGameObject("Label", canvas->transform());
    label->AddComponent<RectTransform>()->sizeDelta = {700, 120};
    auto* text = label->AddComponent<Text>();
    text->fontSize = 60;
    text->alignment = TextAnchor::MiddleCenter;

    // Columns holding white ink (the drop shadow is dark), or 0 when nothing is drawn.
    auto inkWidth = [&](const char* name) {
        text->text = name;
        gl.renderer->DrawNow(scene);
        int w = 0, h = 0;
        std::vector<uint8_t> rgba;
        EXPECT_TRUE(gl.renderer->ReadPixels(w, h, rgba));
        int lo = w, hi = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
                if (p[0] > 200 && p[1] > 200 && p[2] > 200)
                    lo = std::min(lo, x), hi = std::max(hi, x);
            }
        return hi < lo ? 0 : hi - lo + 1;
    };
    const std::pair<const char*, const char*> cases[] = {
        {"Zo\xC3\xAB \xC3\x87"
         "a\xC4\x9Fr\xC4\xB1",
         "Zoe Cagri"},
        {"\xC5\x81ukasz \xC5\xBB\xC3\xB3\xC5\x82\xC4\x87", "Lukasz Zolc"},
        {"\xE5\x90\x8D\xE5\x89\x8D", "??"},  // CJK
        {"\xFF\xC3", "??"},                  // malformed
    };
    for (const auto& [name, lookAlike] : cases) {
        const int ascii = inkWidth(lookAlike), wide = inkWidth(name);
        ASSERT_GT(ascii, 30) << lookAlike;
        EXPECT_NEAR(wide, ascii, ascii * 0.06 + 2) << name;
    }
}

// An explosion between the camera and its focus is drawn faint over the focus; one beside the
// line of sight is drawn as before.
TEST(Renderer, ParticlesInFrontOfTheFocusFade) {
    Screen::SetSize(720, 1280);
    Offscreen gl;
    if (!gl.renderer) GTEST_SKIP() << "no offscreen GL here: " << gl.error;
    Engine engine(std::make_unique<ManualClock>());
    Scene& scene = engine.scene();
    const Vec3 tankAt{0, 0.6f, 0};
    Camera* camera = AddCamera(scene, {0, 11, -11}, tankAt);
    GameObject* tank = scene.CreateGameObject("Tank");
    tank->AddComponent<MeshRenderer>()->mesh = MeshKind::Cube;
    GameObject* effects = scene.CreateGameObject("Effects");
    // Halfway to the tank, and as far again off to the side, up the screen.
    const Vec3 inFront = Vec3::Lerp({0, 11, -11}, tankAt, 0.5f);
    const Vec3 beside = inFront + camera->transform()->rotation() * Vec3{0, 4, 0};
    for (Vec3 at : {inFront, beside}) {
        GameObject* go = scene.CreateGameObject("Explosion", effects->transform());
        go->transform()->SetPosition(at);
        auto* ps = go->AddComponent<ParticleSystem>();
        ps->startSize = 4;
        ps->startColor = {1, 0.45f, 0.05f, 1};
    }
    int w = 0, h = 0;
    effects->SetActive(false);
    const std::vector<uint8_t> bare = Frame(*gl.renderer, scene, w, h);
    effects->SetActive(true);
    const std::vector<uint8_t> covered = Frame(*gl.renderer, scene, w, h);
    camera->focus = tank->transform();
    const std::vector<uint8_t> cleared = Frame(*gl.renderer, scene, w, h);

    const Vec3 tankOnScreen = camera->WorldToScreenPoint(tankAt);
    const int hidden = DiffAt(covered, bare, w, h, tankOnScreen);
    ASSERT_GT(hidden, 120) << "the explosion must cover the tank when nothing is kept clear";
    EXPECT_LT(DiffAt(cleared, bare, w, h, tankOnScreen), hidden / 3);
    const Vec3 besideOnScreen = camera->WorldToScreenPoint(beside);
    EXPECT_GT(DiffAt(covered, bare, w, h, besideOnScreen), 120);
    EXPECT_LE(DiffAt(cleared, covered, w, h, besideOnScreen), 6);
}

// The ground, two crossing roads and their markings, seen from far off at a shallow angle (where
// the depth buffer cannot tell a few hundredths of a unit apart): a tiny camera move changes
// only the odd edge pixel, never patches of one layer showing through another.
TEST(Renderer, GroundLayersHoldStillAsTheCameraMoves) {
    Screen::SetSize(720, 1280);
    const int level = QualitySettings::GetQualityLevel();
    QualitySettings::SetQualityLevel(2);
    Offscreen gl;
    if (!gl.renderer) GTEST_SKIP() << "no offscreen GL here: " << gl.error;
    Engine engine(std::make_unique<ManualClock>());
    Scene& scene = engine.scene();
    auto* ground = scene.CreateGameObject("Ground")->AddComponent<MeshRenderer>();
    ground->mesh = MeshKind::Ground;
    ground->localBounds = {{0, 0, 0}, {400, 0, 400}};
    gl.renderer->SetGroundStrips({{{0, 0, 0}, 200, 10}, {{0, 0, 0}, 10, 200}});
    Camera* camera = AddCamera(scene, {0, 30, -150}, {0, 0, 0}, 8);
    camera->farClipPlane = 1000;
    int w = 0, h = 0;
    const std::vector<uint8_t> a = Frame(*gl.renderer, scene, w, h);
    camera->transform()->SetPosition({0.003f, 30, -150});
    const std::vector<uint8_t> b = Frame(*gl.renderer, scene, w, h);
    QualitySettings::SetQualityLevel(level);
    int changed = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (DiffAt(a, b, w, h, {static_cast<float>(x), static_cast<float>(y), 0}) > 40)
                ++changed;
    EXPECT_LT(changed, w * h / 500) << changed << " pixels changed";
}

}  // namespace
}  // namespace vorx
