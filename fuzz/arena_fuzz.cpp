// libFuzzer entry for the arena loader (see fuzz_inputs.h).

#include "fuzz/fuzz_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vorx::fuzz::ArenaInput(data, size);
    return 0;
}
