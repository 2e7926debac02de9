// libFuzzer entry for fuzzing::clock.
#include <cstddef>
#include <cstdint>

#include "fuzz_inputs.hpp"

// Needs no other result than 0: a broken promise aborts inside.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velvetreel::fuzzing::clock({data, size});
    return 0;
}
