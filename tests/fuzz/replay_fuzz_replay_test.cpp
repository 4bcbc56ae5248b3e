// The replay fuzz target's corpus, replayed as a test (its checks abort on a violation).

#define VORX_FUZZ_ENTRY ReplayFuzzEntry
#include "fuzz/replay_fuzz.cpp"

#include "engine/core/application.h"
#include "fixtures/fuzz_corpus.h"

namespace vorx {
namespace {

TEST(FuzzReplay, RecordingsFromAnyBytes) {
    const std::string previous = Application::persistentDataPath();
    const Debug::Sink sink = Debug::SetSink({});
    EXPECT_GT(test::ReplayFuzzCorpus("replay", ReplayFuzzEntry), 0);
    Debug::SetSink(sink);
    Application::SetPersistentDataPath(previous);
}

}  // namespace
}  // namespace vorx
