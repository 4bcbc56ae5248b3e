// libFuzzer target: the text of device.json, as a crash, a full disk or a hand edit may leave
// it. Checks beyond "no crash, no sanitizer report": whatever is accepted is written back as text
// that reads again as the very same values, with nothing refused.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/io/settings_store.h"

#ifndef VORX_FUZZ_ENTRY
#define VORX_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

extern "C" int VORX_FUZZ_ENTRY(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    vorx::DeviceSettings read;
    if (!vorx::SettingsStore::Parse(text, read)) {
        if (!(read == vorx::DeviceSettings{})) std::abort();  // refused: nothing taken
        return 0;
    }
    const std::string written = vorx::SettingsStore::Serialize(read);
    vorx::DeviceSettings again;
    std::vector<std::string> rejected;
    if (!vorx::SettingsStore::Parse(written, again, &rejected) || !rejected.empty() ||
        !(again == read))
        std::abort();
    return 0;
}
