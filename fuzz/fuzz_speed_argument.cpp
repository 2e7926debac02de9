// libFuzzer entry for fuzzing::speed_argument.
#include <cstddef>
#include <cstdint>

#include "fuzz_inputs.hpp"

// Size bounds the text, since libFuzzer's data has no terminating NUL.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velvetreel::fuzzing::speed_argument({data, size});
    return 0;
}
