// libFuzzer entry for fuzzing::picture_png.
#include <cstddef>
#include <cstdint>

#include "fuzz_inputs.hpp"

// The span borrows libFuzzer's bytes; returning 0 lets the input join the corpus.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velvetreel::fuzzing::picture_png({data, size});
    return 0;
}
