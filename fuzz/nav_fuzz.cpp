// libFuzzer entry for the nav-mesh loader and its queries (see fuzz_inputs.h).

#include "engine/core/debug.h"
#include "fuzz/fuzz_inputs.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The loader logs each refusal; a fuzzer's output is no place for them.
    vorx::Debug::SetSink({});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vorx::fuzz::NavInput(data, size);
    return 0;
}
