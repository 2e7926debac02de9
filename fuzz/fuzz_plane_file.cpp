// libFuzzer entry for fuzzing::plane_file.
#include <cstddef>
#include <cstdint>

#include "fuzz_inputs.hpp"

// Views the fuzzer's bytes in place; a zero return accepts even malformed files.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velvetreel::fuzzing::plane_file({data, size});
    return 0;
}
