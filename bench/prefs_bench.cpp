// Cost of the encrypted profile: a SecuredPrefs SetLong + GetLong round trip (what a coin
// update and the menu refresh after it cost), with the parts it is made of for comparison.
// Runs in a temporary data folder; report the median of the repetitions.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/io/prefs_store.h"
#include "game/match/global.h"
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

// The profile calls of one match end (name, best score, bank) while another process holds the
// whole database locked: the first call waits the store's bounded time, the rest fail at once,
// and the earned coins are kept for later. Each iteration is a fresh boundary (the store's pause
// after the lock is ended by hand).
void BM_MatchEndWhileLocked(benchmark::State& state) {
    ScratchFolder folder;
    Global::set_coin(100000);
    PrefsStore::Close();
    int ready[2];
    if (pipe(ready) != 0) return state.SkipWithError("no pipe");
    const pid_t holder = fork();
    if (holder == 0) {
        // Every lock byte of the database, held for writing: nothing gets through.
        const int fd = open(PrefsStore::Path().c_str(), O_RDWR);
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0x40000000;
        lock.l_len = 512;
        const char ok = fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0 ? '1' : '0';
        (void)!write(ready[1], &ok, 1);
        pause();
        _exit(0);
    }
    char ok = 0;
    if (read(ready[0], &ok, 1) != 1 || ok != '1') state.SkipWithError("no lock");
    close(ready[0]);
    close(ready[1]);
    Debug::Sink sink = Debug::SetSink({});
    for (auto _ : state) {
        PrefsStore::RetryNow();
        benchmark::DoNotOptimize(Global::username());
        benchmark::DoNotOptimize(Global::bestScore());
        Global::RecordBestScore(10);
        Global::BankCoins(421);
        benchmark::DoNotOptimize(Global::coin());
        benchmark::DoNotOptimize(Global::gameMode());
    }
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    Global::DiscardPendingProfile();
    Debug::SetSink(std::move(sink));
}
BENCHMARK(BM_MatchEndWhileLocked)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorx
