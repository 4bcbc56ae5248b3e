#include "engine/render/renderer.h"

#include <gtest/gtest.h>

#include "engine/core/application.h"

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
