// The prefs fuzz target's corpus, replayed as a test (its checks abort on a violation).

#define VORX_FUZZ_ENTRY PrefsFuzzEntry
#include "fuzz/prefs_fuzz.cpp"

#include "engine/core/application.h"
#include "fixtures/fuzz_corpus.h"

namespace vorx {
namespace {

TEST(FuzzReplay, PrefsDecryptAndNumberParsing) {
    const std::string previous = Application::persistentDataPath();
    EXPECT_GT(test::ReplayFuzzCorpus("prefs", PrefsFuzzEntry), 0);
    Application::SetPersistentDataPath(previous);
}

}  // namespace
}  // namespace vorx
