// libFuzzer entry for downloaded promotion clips: the checks and decoding of VideoSource (see
// fuzz_inputs.h).

#include "fuzz/fuzz_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vorx::fuzz::VideoInput(data, size);
    return 0;
}
