// The sixteen sprites cut from the scene picture: where they are cut, their buffers, where they
// are put.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace velvetreel::display {

enum class Sprite : int {
    banner,
    caption,
    closing_figure,
    hands_1,
    hands_2,
    hands_3,
    hands_4,
    mouth_1,
    mouth_2,
    mouth_wide,
    mouth_rest,
    eyes_open,
    eyes_half,
    eyes_shut,
    foot_1,
    foot_2,
};
inline constexpr int sprite_count = 16;

struct SpriteInfo {
    std::string_view name;
    int x1, y1, x2, y2;  // the rectangle it is cut from, corners included
    int capacity_words;  // its buffer's fixed size in 16-bit words
    int put_x, put_y;    // where the show puts it
};

// clang-format off
inline constexpr std::array<SpriteInfo, sprite_count> sprite_table = {{
    {"banner",         55, 167, 257, 171,  751,  55, 167},
    {"caption",       219,  73, 284, 111, 1001, 219,  73},
    {"closing figure", 48,  16, 101,  51,  701,  69, 102},
    {"hands 1",       105,  34, 141,  51,  301,  79,  90},
    {"hands 2",       145,  34, 181,  51,  301,  79,  90},
    {"hands 3",       185,  34, 221,  51,  301,  79,  90},
    {"hands 4",       225,  34, 261,  51,  301,  79,  90},
    {"mouth 1",       108,  25, 124,  30,   71,  82,  84},
    {"mouth 2",       148,  25, 164,  30,   71,  82,  84},
    {"mouth wide",    188,  25, 204,  30,   71,  82,  84},
    {"mouth rest",    228,  25, 244,  30,   71,  82,  84},
    {"eyes open",     109,  15, 119,  21,   51,  83,  77},
    {"eyes half",     189,  15, 199,  21,   51,  83,  77},
    {"eyes shut",     229,  15, 239,  21,   51,  83,  77},
    {"foot 1",        265,  38, 286,  51,  301, 109, 119},
    {"foot 2",        265,  21, 286,  34,  301, 109, 119},
}};
// clang-format on

inline constexpr const SpriteInfo& info(Sprite s) {
    return sprite_table[static_cast<std::size_t>(s)];
}

// The sixteen buffers, each of its table capacity; filled once at start-up.
class SpriteTable {
  public:
    static constexpr int largest_capacity_words = 1001;

    std::span<std::uint16_t> buffer(Sprite s) {
        return {storage_[static_cast<std::size_t>(s)].data(),
                static_cast<std::size_t>(info(s).capacity_words)};
    }
    std::span<const std::uint16_t> buffer(Sprite s) const {
        return {storage_[static_cast<std::size_t>(s)].data(),
                static_cast<std::size_t>(info(s).capacity_words)};
    }
    void clear() { storage_ = {}; }

  private:
    std::array<std::array<std::uint16_t, largest_capacity_words>, sprite_count> storage_{};
};

}  // namespace velvetreel::display
