// The fuzz target (libFuzzer): every input runs the headless viewer over a key script and a file.
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    runFuzzInput(data, size);
    return 0;
}
