// Cost of the encrypted profile: a SecuredPrefs SetLong + GetLong round trip (what a coin
// update and the menu refresh after it cost), with the parts it is made of for comparison.
// Runs in a temporary data folder; report the median of the repetitions.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "engine/core/application.h"
#include "engine/io/prefs_store.h"
#include "game/storage/secured_prefs.h"

namespace vorx {
namespace {

// A fresh data folder for one benchmark, removed afterwards.
class ScratchFolder {
public:
    ScratchFolder() {
        m_previous = Application::persistentDataPath();
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vorx-prefs-bench-XXXXXX").string();
        if (mkdtemp(pattern.data())) m_root = pattern;
        PrefsStore::Close();
        Application::SetPersistentDataPath(m_root);
    }
    ~ScratchFolder() {
        PrefsStore::Close();
        Application::SetPersistentDataPath(m_previous);
        std::error_code ec;
        if (!m_root.empty()) std::filesystem::remove_all(m_root, ec);
    }

private:
    std::string m_root;
    std::string m_previous;
};

void BM_SecuredPrefsSetGetLong(benchmark::State& state) {
    ScratchFolder folder;
    int64_t coins = 500;
    for (auto _ : state) {
        SecuredPrefs::SetLong("coin", ++coins);
        benchmark::DoNotOptimize(SecuredPrefs::GetLong("coin", 500));
    }
    if (SecuredPrefs::GetLong("coin", 500) != coins) state.SkipWithError("round trip lost a value");
}
BENCHMARK(BM_SecuredPrefsSetGetLong)->Repetitions(5)->ReportAggregatesOnly(true);

// The read alone: key encryption, one SELECT, value decryption.
void BM_SecuredPrefsGetLong(benchmark::State& state) {
    ScratchFolder folder;
    SecuredPrefs::SetLong("coin", 123456789);
    for (auto _ : state)
        benchmark::DoNotOptimize(SecuredPrefs::GetLong("coin", 500));
}
BENCHMARK(BM_SecuredPrefsGetLong)->Repetitions(5)->ReportAggregatesOnly(true);

// The crypto alone (no store): one encryption and one decryption, keys cached.
void BM_SecuredPrefsEncryptDecrypt(benchmark::State& state) {
    for (auto _ : state) {
        std::string stored = SecuredPrefs::Encrypt("123456789", "Vorx.io");
        benchmark::DoNotOptimize(SecuredPrefs::Decrypt(stored, "Vorx.io"));
    }
}
BENCHMARK(BM_SecuredPrefsEncryptDecrypt)->Repetitions(5)->ReportAggregatesOnly(true);

// One key derivation: what every call would pay without the key cache.
void BM_SecuredPrefsDeriveKey(benchmark::State& state) {
    const std::vector<uint8_t> salt = SecuredPrefs::GetIV();
    for (auto _ : state)
        benchmark::DoNotOptimize(SecuredPrefs::DeriveKey("Vorx.io", salt));
}
BENCHMARK(BM_SecuredPrefsDeriveKey)->Repetitions(5)->ReportAggregatesOnly(true);

// The plain store: one committed write (fsync included) and one read.
void BM_PrefsStoreSetGet(benchmark::State& state) {
    ScratchFolder folder;
    int64_t n = 0;
    for (auto _ : state) {
        PrefsStore::SetString("coin", std::to_string(++n));
        benchmark::DoNotOptimize(PrefsStore::GetString("coin"));
    }
}
BENCHMARK(BM_PrefsStoreSetGet)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace vorx
