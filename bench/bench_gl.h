#pragma once
// An offscreen GL context and a renderer that draws on demand, for the benchmarks that draw;
// the benchmark is skipped with the reason where there is no GL.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <optional>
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

/// Sets an environment variable for the life of the object (unless it is set already, so the
/// command line's choice wins), restoring the previous state after. Mesa reads its variables
/// when the GL context is created.
class ScopedEnvDefault {
public:
    ScopedEnvDefault(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
            return;
        }
        setenv(name, value, 0);
    }
    ~ScopedEnvDefault() {
        if (m_old) return;
        unsetenv(m_name);
    }
    ScopedEnvDefault(const ScopedEnvDefault&) = delete;
    ScopedEnvDefault& operator=(const ScopedEnvDefault&) = delete;
    /// The value in force.
    std::string value() const { return std::getenv(m_name) ? std::getenv(m_name) : ""; }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

/// Waits until the GL work issued so far is finished, as a buffer swap would (the software
/// rasteriser draws on its own threads).
inline void FinishGl(const OffscreenContext& context) {
    using FinishFn = void (*)();
    static const auto finish = reinterpret_cast<FinishFn>(context.loader()("glFinish"));
    if (finish) finish();
}

}  // namespace vorx
