// libFuzzer target: the text of settings.json (a JSON object of strings), as a user or another
// program may leave it. Checks beyond "no crash, no sanitizer report": a refused text leaves no
// values, and an accepted one parses the same the second time.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "engine/core/settings_file.h"

#ifndef VORX_FUZZ_ENTRY
#define VORX_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

extern "C" int VORX_FUZZ_ENTRY(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::map<std::string, std::string, std::less<>> values;
    const bool parsed = vorx::ParseSettingsJson(text, values);
    if (!parsed && !values.empty()) std::abort();
    std::map<std::string, std::string, std::less<>> again;
    if (vorx::ParseSettingsJson(text, again) != parsed || again != values) std::abort();
    return 0;
}
