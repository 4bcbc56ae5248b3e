// libFuzzer entry for the cross-promotion list and remote-settings documents (see fuzz_inputs.h).

#include "fuzz/fuzz_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vorx::fuzz::PromoInput(data, size);
    return 0;
}
