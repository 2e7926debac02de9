// libFuzzer entry for fuzzing::key_script.
#include <cstddef>
#include <cstdint>

#include "fuzz_inputs.hpp"

// Passes libFuzzer's buffer on as a span, uncopied and valid for this call.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velvetreel::fuzzing::key_script({data, size});
    return 0;
}
