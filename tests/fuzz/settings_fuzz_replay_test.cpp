// The settings.json fuzz target's corpus, replayed as a test (its checks abort on a violation).

#define VORX_FUZZ_ENTRY SettingsFuzzEntry
#include "fuzz/settings_fuzz.cpp"

#include "fixtures/fuzz_corpus.h"

namespace vorx {
namespace {

TEST(FuzzReplay, SettingsJson) {
    EXPECT_GT(test::ReplayFuzzCorpus("settings", SettingsFuzzEntry), 0);
}

}  // namespace
}  // namespace vorx
