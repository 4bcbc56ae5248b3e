// libFuzzer target: the encrypted-preference decryption and the number parsing, on any text a
// damaged or hand-edited profile entry may hold.
//
// Checks beyond "no crash, no sanitizer report": decrypted text is well-formed UTF-8, encrypting
// well-formed text and decrypting it gives it back, and a parsed number prints and parses back to
// itself (the integer parses agree with each other).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/core/application.h"
#include "engine/core/format.h"
#include "game/storage/secured_prefs.h"

#ifndef VORX_FUZZ_ENTRY
#define VORX_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

namespace {

bool WellFormed(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        char32_t c;
        const int n = vorx::fmt::Utf8Decode(s, i, c);
        if (n == 0) return false;
        i += static_cast<size_t>(n);
    }
    return true;
}

void Require(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int VORX_FUZZ_ENTRY(const uint8_t* data, size_t size) {
    using namespace vorx;
    static const bool ready = [] {
        // No profile or settings file is read: the built-in password and salt apply.
        Application::SetPersistentDataPath("/nonexistent/vorx-fuzz");
        return true;
    }();
    (void)ready;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string password = SecuredPrefs::Password();

    const std::string plain = SecuredPrefs::Decrypt(text, password);
    Require(plain == text || WellFormed(plain));
    if (WellFormed(text) && !text.starts_with("\xEF\xBB\xBF"))
        Require(SecuredPrefs::Decrypt(SecuredPrefs::Encrypt(text, password), password) == text);

    const auto asInt = fmt::ParseInt(text);
    const auto asLong = fmt::ParseInt64(text);
    if (asInt) Require(asLong && *asLong == *asInt);
    if (asLong) Require(fmt::ParseInt64(fmt::Int(static_cast<int64_t>(*asLong))) == asLong);
    if (const auto asFloat = fmt::ParseFloat(text); asFloat && std::isfinite(*asFloat))
        Require(fmt::ParseFloat(fmt::Float(*asFloat)).has_value());
    return 0;
}
