// The screen operations: the paged 16-colour display that all drawing goes to.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "display/scene_layout.hpp"
#include "pc/machine.hpp"

namespace velvetreel::display {

// Sprite buffer layout, in bytes (16-bit words hold two bytes each, low byte first):
//
//   bytes   content
//   0-1     w, the width in pixels, least significant byte first
//   2-3     h, the height in rows
//   4 ...   h row records, top row first; each is four plane rows (plane 0, 1, 2, 3) of
//           ceil(w/8) bytes, leftmost pixel in bit 7 of the first byte, unused low bits 0
//
// Size: 4 + ceil(w/8) * 4 * h bytes.
inline constexpr std::size_t sprite_bytes_needed(int width, int height) {
    return 4 + static_cast<std::size_t>((width + 7) / 8) * 4 * static_cast<std::size_t>(height);
}

inline constexpr int graphics_text_columns = 40;
inline constexpr int graphics_text_rows = 25;

// Every operation checks the step boundary before it does anything, spends its cost in emulated
// time, and fails by throwing RunTimeError (error 5) where it is said to.
class Screen {
  public:
    explicit Screen(pc::Machine& machine);

    // mode 7: the 320 x 200 16-colour paged mode; mode 0: the 80-column text mode (page 0).
    void set_screen_mode(int mode, int active_page, int visible_page);
    void clear_page();
    void set_pixel(int x, int y, int attribute);
    void reset_pixel(int x, int y);
    int read_pixel(int x, int y);  // -1 off the screen
    void fill_box(int x1, int y1, int x2, int y2, int attribute);
    void grab_sprite(int x1, int y1, int x2, int y2, std::span<std::uint16_t> buffer);
    void put_sprite(int x, int y, std::span<const std::uint16_t> buffer);
    void copy_page(int source, int target);
    void set_palette(int attribute, int colour);
    void set_text_colour(int attribute);
    void move_text_cursor(int row, int column);  // graphics mode: row 1-25, column 1-40
    void print_text(std::string_view text, bool line_end);
    void select_write_planes(int mask);
    // A direct store of one byte at display offset `offset`, through the plane write mask.
    void store_byte(std::uint32_t offset, std::uint8_t value);

    int active_page() const { return active_page_; }
    int text_colour() const { return text_colour_; }
    int cursor_row() const { return cursors_[static_cast<std::size_t>(active_page_)].row; }
    int cursor_column() const { return cursors_[static_cast<std::size_t>(active_page_)].column; }
    pc::Machine& machine() { return machine_; }

  private:
    struct Cursor {
        int row = 1, column = 1;
    };
    void line_end();
    std::uint8_t* page_plane(int k);  // plane k of the active page
    void require_graphics_mode();
    [[noreturn]] void fail(const char* what);

    pc::Machine& machine_;
    int mode_ = 0;
    int active_page_ = 0;
    int text_colour_ = 15;
    std::array<Cursor, pc::max_pages> cursors_{};
};

// fill_box over one of the scene's areas.
inline void fill(Screen& screen, const Box& box, int attribute) {
    screen.fill_box(box.x1, box.y1, box.x2, box.y2, attribute);
}

}  // namespace velvetreel::display
