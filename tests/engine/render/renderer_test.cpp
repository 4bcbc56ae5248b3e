#include "engine/render/renderer.h"

#include <gtest/gtest.h>

#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/render/mesh_renderer.h"
#include "fixtures/game_fixture.h"
#include "scene/game_runtime.h"

namespace vorx {
namespace {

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

}  // namespace
}  // namespace vorx

namespace vorx {
namespace {

// The city is drawn instanced: falling buildings shrink the instance lists, never add draws.
TEST(Renderer, DrawCallsStayConstantAsBuildingsFall) {
    std::string error;
    auto context = OffscreenContext::Create(&error);
    std::unique_ptr<RenderBackend> backend = context ? CreateGlesBackend(context->loader(), true, &error) : nullptr;
    if (!backend) GTEST_SKIP() << "no offscreen GL here: " << error;
    test::TempDataDir data;
    Renderer renderer(std::move(backend));
    renderer.SetDrawEveryFrame(false);
    GameRuntime runtime;
    for (int i = 0; i < 10; ++i) runtime.Step(0.02);
    Scene& scene = runtime.engine().scene();
    renderer.DrawNow(scene);
    const RenderStats full = renderer.stats();
    EXPECT_LE(full.drawCalls, 40);
    EXPECT_GT(full.instances, 1206);

    int n = 0;
    for (const auto& go : scene.objects()) {
        auto* mr = go ? go->GetComponent<MeshRenderer>() : nullptr;
        if (mr && (mr->mesh == MeshKind::Block || mr->mesh == MeshKind::Tower || mr->mesh == MeshKind::Prop) && n++ % 2 == 0)
            go->SetActive(false);
    }
    renderer.DrawNow(scene);
    EXPECT_EQ(renderer.stats().drawCalls, full.drawCalls);
    EXPECT_LT(renderer.stats().instances, full.instances - 500);
}

}  // namespace
}  // namespace vorx
