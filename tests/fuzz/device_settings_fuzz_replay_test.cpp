// The device.json fuzz target's corpus, replayed as a test (its checks abort on a violation).

#define VORX_FUZZ_ENTRY DeviceSettingsFuzzEntry
#include "fuzz/device_settings_fuzz.cpp"

#include "fixtures/fuzz_corpus.h"

namespace vorx {
namespace {

TEST(FuzzReplay, DeviceSettingsJson) {
    EXPECT_GT(test::ReplayFuzzCorpus("device_settings_fuzz", DeviceSettingsFuzzEntry), 0);
}

}  // namespace
}  // namespace vorx
