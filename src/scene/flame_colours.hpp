// The flame colour list and its read cursor, shared by the show's flame and the blow-out.
#pragma once

#include <array>
#include <cstdint>

namespace velvetreel::scene {

struct FlameColours {
    // clang-format off
    static constexpr std::array<std::int8_t, 5> list = {15, 14, 12, 4, -1};  // -1: end mark
    // clang-format on
    int cursor = 0;  // index of the next entry to read
};

}  // namespace velvetreel::scene
