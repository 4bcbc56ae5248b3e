#pragma once
// An offscreen GL context and a renderer that draws on demand, for the benchmarks that draw;
// the benchmark is skipped with the reason where there is no GL.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/render/renderer.h"

namespace vorx {

/// Replaces `context` and `renderer` with fresh ones (the old ones go first).
inline bool StartOffscreenRenderer(benchmark::State& state,
                                   std::unique_ptr<OffscreenContext>& context,
                                   std::unique_ptr<Renderer>& renderer) {
    renderer.reset();
    context.reset();
    std::string error;
    context = OffscreenContext::Create(&error);
    std::unique_ptr<RenderBackend> backend =
        context ? CreateGlesBackend(context->loader(), true, &error) : nullptr;
    if (!backend) {
        state.SkipWithError(error.c_str());
        return false;
    }
    renderer = std::make_unique<Renderer>(std::move(backend));
    renderer->SetDrawEveryFrame(false);
    return true;
}

}  // namespace vorx
