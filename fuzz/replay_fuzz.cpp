// libFuzzer target: a recording as `vorx replay` reads it — the container's checks, the start
// record, then every frame's records fed into an engine with an empty scene (input, screen and
// pause changes, low-memory signals, web responses, clock readings, hashes).
//
// Each input is played twice: as a whole file, and as the records of a file whose header and
// checksum are right, so mutations reach the records behind the checksum. Checks beyond "no
// crash, no sanitizer report": a refused file says why, and the clock never goes back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/replay.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/engine.h"
#include "engine/io/replay_file.h"
#include "engine/ui/input.h"

#ifndef VORX_FUZZ_ENTRY
#define VORX_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

namespace {

void Require(bool ok) {
    if (!ok) std::abort();
}

/// `records` inside a version-1 header and a right trailer.
std::vector<uint8_t> Wrapped(const uint8_t* records, size_t size) {
    std::vector<uint8_t> bytes = {'V', 'O', 'R', 'X', 'R', 'P', 'L', 0, 1, 0, 0, 0};
    bytes.insert(bytes.end(), records, records + size);
    bytes.push_back(vorx::ReplayWriter::kEndTag);
    const uint64_t sum = vorx::Fnv1a(bytes.data(), bytes.size());
    for (int i = 0; i < 8; ++i)
        bytes.push_back(static_cast<uint8_t>(sum >> (8 * i)));
    return bytes;
}

void Play(std::vector<uint8_t> bytes) {
    using namespace vorx;
    ReplayPlayer player;
    std::string error;
    if (!player.Parse(std::move(bytes), &error)) {
        Require(!error.empty());
        return;
    }
    auto clock = std::make_unique<FedClock>();
    FedClock& fed = *clock;
    Engine engine(std::move(clock));
    int64_t last = 0;
    for (int frame = 0; frame < 20000 && player.NextFrame(engine, fed); ++frame) {
        Require(fed.NowNs() >= last);
        last = fed.NowNs();
        engine.Tick();
        player.AfterFrame(engine.scene());
    }
    Require(!player.damaged() || !player.damage().empty());
    Input::Reset();
    Input::simulateTouchWithMouse = true;
}

}  // namespace

extern "C" int VORX_FUZZ_ENTRY(const uint8_t* data, size_t size) {
    using namespace vorx;
    static const bool ready = [] {
        Application::SetPersistentDataPath("/nonexistent/vorx-fuzz");
        Debug::SetSink({});
        return true;
    }();
    (void)ready;
    Play(std::vector<uint8_t>(data, data + size));
    Play(Wrapped(data, size));
    return 0;
}
