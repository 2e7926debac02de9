// libFuzzer entry for fuzzing::scene_picture.
#include <cstddef>
#include <cstdint>

#include "fuzz_inputs.hpp"

// Hands the whole input over unsplit; the four lengths are read behind this call.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velvetreel::fuzzing::scene_picture({data, size});
    return 0;
}
