// libFuzzer entry for fuzzing::host_options.
#include <cstddef>
#include <cstdint>

#include "fuzz_inputs.hpp"

// NUL bytes in the input separate the arguments; a broken promise aborts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velvetreel::fuzzing::host_options({data, size});
    return 0;
}
