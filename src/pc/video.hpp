// The EGA/VGA adapter: four bit planes of display memory, the sequencer's map mask, the
// attribute palette, the display start (visible page) and the 80 x 25 text buffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "pc/colours.hpp"

namespace velvetreel::pc {

enum class AdapterKind { mda, cga, ega, vga };

struct VideoConfig {
    AdapterKind adapter = AdapterKind::vga;
    int memory_kb = 256;  // 64, 128, 192 or 256
};

enum class VideoMode { text, graphics };

// Display memory, as the 320 x 200 16-colour mode lays it out:
//
//   offset          size    content
//   plane k         65,536  bit k of every pixel's attribute (1 blue, 2 green, 4 red, 8 intensity)
//   page p          8,192   bytes p*8192 .. p*8192+8191 of every plane
//   row y           40      bytes y*40 .. y*40+39 of the page
//   pixel x         1 bit   bit 7 - (x mod 8) of byte y*40 + x/8: the leftmost pixel is the MSB
//   8,000 .. 8,191  192     never shown; still copied and filled by direct stores
//
// The four planes are one block aligned to 4,096 bytes, plane k at k * 65,536.
inline constexpr int screen_width = 320;
inline constexpr int screen_height = 200;
inline constexpr int bytes_per_row = 40;
inline constexpr int plane_count = 4;
inline constexpr std::size_t plane_bytes = 65'536;
inline constexpr std::size_t page_bytes = 8'192;
inline constexpr std::size_t shown_page_bytes = 8'000;
inline constexpr int max_pages = 8;

inline constexpr int text_columns = 80;
inline constexpr int text_rows = 25;

// One cell of the text buffer: the character and its colours (foreground 0-15 in bits 0-3,
// background 0-7 in bits 4-6), as in the adapter's text memory at B800h.
struct TextCell {
    std::uint8_t character = ' ';
    std::uint8_t colours = 0x07;
    friend bool operator==(const TextCell&, const TextCell&) = default;
};

class Video {
  public:
    explicit Video(VideoConfig config);

    const VideoConfig& config() const { return config_; }
    // Pages this adapter's memory holds in the 16-colour mode: memory_kb / 32.
    int page_count() const { return config_.memory_kb / 32; }
    // Whether the adapter can drive the 320 x 200 16-colour mode at all.
    bool has_graphics_mode() const;

    VideoMode mode() const { return mode_; }
    // Enters the 16-colour mode: all memory attribute 0, default palette, map mask 15.
    void enter_graphics_mode();
    // Enters the 80 x 25 text mode: every cell blank, light grey on black.
    void enter_text_mode();

    std::uint8_t* plane(int k) { return memory_.get() + static_cast<std::size_t>(k) * plane_bytes; }
    const std::uint8_t* plane(int k) const {
        return memory_.get() + static_cast<std::size_t>(k) * plane_bytes;
    }

    // The page the display shows (its start address register).
    int visible_page() const { return visible_page_; }
    void set_visible_page(int page);

    // Sequencer: port 0x3C4 takes the register index, 0x3C5 its value; index 2 is the map mask.
    void write_port(std::uint16_t port, std::uint8_t value);
    std::uint8_t map_mask() const { return map_mask_; }
    // A byte stored by the CPU at display offset `offset`: goes to every plane enabled in the
    // map mask, replacing the whole byte.
    void store_byte(std::uint32_t offset, std::uint8_t value);

    // Attribute palette: attribute 0-15 -> colour number 0-15.
    const std::array<std::uint8_t, colour_count>& palette() const { return palette_; }
    void set_palette_entry(int attribute, int colour);

    // Text mode.
    std::span<TextCell, text_columns * text_rows> text_cells() { return text_cells_; }
    std::span<const TextCell, text_columns * text_rows> text_cells() const { return text_cells_; }
    TextCell& cell(int row, int column) {  // row 1-25, column 1-80
        return text_cells_[static_cast<std::size_t>((row - 1) * text_columns + (column - 1))];
    }
    const TextCell& cell(int row, int column) const {
        return text_cells_[static_cast<std::size_t>((row - 1) * text_columns + (column - 1))];
    }
    int border_colour() const { return border_colour_; }
    void set_border_colour(int colour);
    // The hardware cursor of the text mode: row 1-25, column 1-80, and whether it is shown.
    int cursor_row() const { return cursor_row_; }
    int cursor_column() const { return cursor_column_; }
    bool cursor_shown() const { return cursor_shown_; }
    void set_cursor(int row, int column, bool shown);

    // Goes up whenever what the screen shows may have changed; the hosts refresh on a change.
    std::uint64_t generation() const { return generation_; }
    // Called by whoever writes page `page`'s memory directly through plane().
    void touch_page(int page) {
        if (mode_ == VideoMode::graphics && page == visible_page_) ++generation_;
    }
    void touch() { ++generation_; }

  private:
    struct FreeAligned {
        void operator()(std::uint8_t* p) const;
    };

    VideoConfig config_;
    VideoMode mode_ = VideoMode::text;
    std::unique_ptr<std::uint8_t[], FreeAligned> memory_;
    int visible_page_ = 0;
    std::uint8_t sequencer_index_ = 0;
    std::uint8_t map_mask_ = 0x0F;
    std::array<std::uint8_t, colour_count> palette_{};
    std::array<TextCell, text_columns * text_rows> text_cells_{};
    int border_colour_ = 0;
    int cursor_row_ = 1;
    int cursor_column_ = 1;
    bool cursor_shown_ = false;
    std::uint64_t generation_ = 1;
};

}  // namespace velvetreel::pc
