/*
 * Draws pixels, boxes, sprites and text straight into the planes of the emulated display memory,
 * where pixel x sits in byte x / 8 of its row and bit k of its attribute sits in plane k. Drawing
 * goes to the active page, which need not be the visible one. Public operations pass the machine's
 * step boundary first and check their arguments before they write, so a refused call leaves the
 * picture as it was. grab_sprite packs a rectangle into a word buffer that put_sprite unpacks
 * elsewhere. The mode, active page, text colour and one cursor per page carry over between calls.
 */
#include "display/screen.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "display/run_time_error.hpp"
#include "pc/font.hpp"

namespace velvetreel::display {

namespace {

constexpr int graphics_mode = 7;
constexpr int text_mode = 0;
constexpr int highest_screen_argument = 255;
constexpr int default_text_colour = 15;
// Text row, counted from 1, at which line_end starts to scroll; row 25 lies below the scrolling
// window.
constexpr int text_window_bottom = 24;
constexpr int glyph_rows = 8;
// A row as wide as the screen needs bytes_per_row bytes; the extra one is spare room.
constexpr int max_sprite_row_bytes = pc::bytes_per_row + 1;

[[noreturn]] void illegal_function_call(const char* what) {
    throw RunTimeError{ErrorCode::illegal_function_call, what};
}

bool on_screen(int x, int y) {
    return x >= 0 && x < pc::screen_width && y >= 0 && y < pc::screen_height;
}

// Attributes above 15 draw 15; the planes hold four bits.
int drawable_attribute(int attribute) {
    // Negative attributes draw 0. Drawing clamps in this way, while set_palette and
    // set_text_colour refuse values outside 0 to 15.
    return std::clamp(attribute, 0, 15);
}

// The bits of byte `x / 8` that pixels `left` to `right` of it cover (both in the same byte).
std::uint8_t span_mask(int left, int right) {
    // Only the low three bits of each argument count, so callers can pass screen x values
    // directly. For left 2 and right 5 the two halves are 0x3F and 0xFC, which leaves 0x3C.
    // Passing 0 or 7 leaves that side of the byte open.
    const unsigned from_left = 0xFFu >> (left & 7);
    const unsigned to_right = (0xFFu << (7 - (right & 7))) & 0xFFu;
    return static_cast<std::uint8_t>(from_left & to_right);
}

// Bits set in `mask` come from `value`, and the others keep what `target` had. Partly covered edge
// bytes go through here so that neighbouring pixels survive.
void merge(std::uint8_t& target, std::uint8_t value, std::uint8_t mask) {
    target = static_cast<std::uint8_t>((target & ~mask) | (value & mask));
}

// Sprite buffers are arrays of 16-bit words; byte 2i is the low byte of word i, whatever the
// host's byte order.
std::uint8_t buffer_byte(std::span<const std::uint16_t> buffer, std::size_t index) {
    return static_cast<std::uint8_t>(buffer[index / 2] >> (8 * (index % 2)));
}

// Replaces one half of a word and keeps the other, so bytes can be written one at a time in any
// order.
void set_buffer_byte(std::span<std::uint16_t> buffer, std::size_t index, std::uint8_t value) {
    std::uint16_t& word = buffer[index / 2];
    if (index % 2 == 0)
        word = static_cast<std::uint16_t>((word & 0xFF00) | value);
    else
        word = static_cast<std::uint16_t>((word & 0x00FF) | (value << 8));
}

struct SortedBox {
    int left, top, right, bottom;
    // Both edges belong to the box, so a box from 10 to 10 is 1 wide and neither size can be 0.
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

SortedBox sorted_box(int x1, int y1, int x2, int y2) {
    return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

// A sprite holds each plane row packed from its first pixel on, (width + 7) / 8 bytes, the bits
// after its last pixel 0. One plane row of `width` pixels of `row` from pixel `left` packed so.
// The row copy of grab_sprite; put_row is its mirror.
void grab_row(const std::uint8_t* row, int left, int width, std::uint8_t* packed) {
    const int row_bytes = (width + 7) / 8;
    const int first_byte = left / 8;
    const int shift = left & 7;
    const auto last_mask = static_cast<std::uint8_t>((0xFFu << (row_bytes * 8 - width)) & 0xFFu);
    for (int i = 0; i < row_bytes; ++i) {
        const int at = first_byte + i;
        const unsigned high = row[at];
        // At the right edge of the screen there is no next byte in this row, so zeros are shifted
        // in instead of pixels from the row below.
        const unsigned low = at + 1 < pc::bytes_per_row ? row[at + 1] : 0;
        packed[i] = static_cast<std::uint8_t>((((high << 8) | low) << shift) >> 8);
    }
    packed[row_bytes - 1] &= last_mask;
}

// A packed plane row of `width` pixels (followed by a 0 byte, for the bits a shift carries past
// its end) put into `row` from pixel `left`, the bits around it left as they were.
void put_row(const std::uint8_t* packed, int left, int width, std::uint8_t* row) {
    const int row_bytes = (width + 7) / 8;
    const int first_byte = left / 8;
    const int last_byte = (left + width - 1) / 8;
    const int shift = left & 7;
    const std::uint8_t first_mask = span_mask(left, 7);
    const std::uint8_t last_mask = span_mask(0, left + width - 1);
    // A shift of 0 gets its own path because the bytes line up and can be copied. With width 12,
    // one byte is copied and the next is merged under 0xF0; with width 16 nothing is left to
    // merge.
    if (shift == 0) {
        // Aligned: whole bytes straight across, then the last one under its mask.
        const int whole = width / 8;
        std::memcpy(row + first_byte, packed, static_cast<std::size_t>(whole));
        if (whole < row_bytes) merge(row[last_byte], packed[whole], last_mask);
        return;
    }
    // Shifted: each screen byte takes the end of one sprite byte and the start of the next;
    // only the first and the last are merged under their masks.
    const auto shifted = [&](int i) {
        const unsigned high = i > 0 ? packed[i - 1] : 0;
        const unsigned low = packed[i];
        return static_cast<std::uint8_t>(((high << 8) | low) >> shift);
    };
    // The row can touch one more screen byte than the sprite has packed bytes. For left 5 and
    // width 8, span is 1: shifted(0) puts three pixels under mask 0x07, and shifted(1) puts the
    // other five under 0xF8, reading the 0 byte after the packed row.
    const int span = last_byte - first_byte;
    // With both ends in the same screen byte, the two masks must be combined; merging them one
    // after the other would overwrite pixels beside the sprite.
    if (span == 0) {
        merge(row[first_byte], shifted(0), first_mask & last_mask);
        return;
    }
    merge(row[first_byte], shifted(0), first_mask);
    for (int i = 1; i < span; ++i)
        row[first_byte + i] = shifted(i);
    merge(row[last_byte], shifted(span), last_mask);
}

}  // namespace

Screen::Screen(pc::Machine& machine) : machine_(machine) {}

// The pointer depends on active_page_, so it must be fetched again after a page change. Pages lie
// page_bytes apart within each plane.
std::uint8_t* Screen::page_plane(int k) {
    return machine_.video().plane(k) + static_cast<std::size_t>(active_page_) * pc::page_bytes;
}

void Screen::require_graphics_mode() {
    if (mode_ != graphics_mode) fail("the display is not in the graphics mode");
}

// Charges one step before it throws, so a refused operation still moves emulated time on.
void Screen::fail(const char* what) {
    machine_.spend(machine_.costs().step_ns);
    illegal_function_call(what);
}

// Checks come before any state changes, so a failed call keeps the old mode, pages and colour.
// Moving between pages within graphics mode keeps the pictures and cursors but sets the text
// colour back to 15.
void Screen::set_screen_mode(int mode, int active_page, int visible_page) {
    machine_.boundary();
    auto& video = machine_.video();
    for (int argument : {mode, active_page, visible_page})
        if (argument < 0 || argument > highest_screen_argument)
            fail("screen argument out of range");
    // Asking for the state already in force costs one step and resets nothing, not even the text
    // colour.
    if (mode == mode_ && active_page == active_page_ && visible_page == video.visible_page()) {
        machine_.spend(machine_.costs().step_ns);
        return;
    }
    if (mode == graphics_mode) {
        if (!video.has_graphics_mode()) fail("the adapter has no 16-colour graphics mode");
        const int highest_page = video.page_count() - 1;
        if (active_page > highest_page || visible_page > highest_page)
            fail("page beyond the display memory");
        text_colour_ = default_text_colour;
        // Only a real change into graphics mode enters it afresh and sends the cursors home. A
        // page change skips this, so callers can draw on one page while another is shown.
        if (mode_ != graphics_mode) {
            video.enter_graphics_mode();
            cursors_.fill(Cursor{});
            mode_ = graphics_mode;
        }
        active_page_ = active_page;
        video.set_visible_page(visible_page);
    } else if (mode == text_mode) {
        text_colour_ = default_text_colour;
        if (mode_ != text_mode) {
            machine_.mark_leaving_graphics_mode();
            video.enter_text_mode();
            mode_ = text_mode;
        }
        // Text mode uses page 0 whatever active page was asked for.
        active_page_ = 0;
        cursors_.fill(Cursor{});
    } else {
        fail("no such screen mode");
    }
    // A change of page alone is charged the same as a full mode switch.
    machine_.spend(machine_.costs().mode_switch_ns);
}

void Screen::clear_page() {
    machine_.boundary();
    require_graphics_mode();
    for (int k = 0; k < pc::plane_count; ++k)
        std::memset(page_plane(k), 0, pc::shown_page_bytes);
    // Only the active page's cursor goes home; the other pages keep theirs.
    cursors_[static_cast<std::size_t>(active_page_)] = Cursor{};
    machine_.video().touch_page(active_page_);
    machine_.spend(machine_.costs().clear_page_ns);
}

// A point off the screen is ignored without an error but costs the same as a drawn one. For x 10,
// the byte is 1 within the row and the bit is 0x20, since bit 7 is the leftmost pixel.
void Screen::set_pixel(int x, int y, int attribute) {
    machine_.boundary();
    require_graphics_mode();
    if (on_screen(x, y)) {
        const int value = drawable_attribute(attribute);
        const std::size_t byte = static_cast<std::size_t>(y * pc::bytes_per_row + x / 8);
        const auto bit = static_cast<std::uint8_t>(0x80u >> (x & 7));
        for (int k = 0; k < pc::plane_count; ++k)
            merge(page_plane(k)[byte], (value >> k) & 1 ? 0xFF : 0x00, bit);
        machine_.video().touch_page(active_page_);
    }
    machine_.spend(machine_.costs().pixel_ns);
}

void Screen::reset_pixel(int x, int y) {
    set_pixel(x, y, 0);
}

int Screen::read_pixel(int x, int y) {
    machine_.boundary();
    require_graphics_mode();
    // Charged before the bounds test, so a read that returns -1 costs as much as any other.
    machine_.spend(machine_.costs().pixel_ns);
    if (!on_screen(x, y)) return -1;
    const std::size_t byte = static_cast<std::size_t>(y * pc::bytes_per_row + x / 8);
    const int bit = 7 - (x & 7);
    int attribute = 0;
    for (int k = 0; k < pc::plane_count; ++k)
        attribute |= ((page_plane(k)[byte] >> bit) & 1) << k;
    return attribute;
}

// Corners may come in any order. The box is clipped to the screen, and the charge per pixel counts
// only the clipped area; a box wholly outside pays the base cost alone.
void Screen::fill_box(int x1, int y1, int x2, int y2, int attribute) {
    machine_.boundary();
    require_graphics_mode();
    SortedBox box = sorted_box(x1, y1, x2, y2);
    if (box.right < 0 || box.left >= pc::screen_width || box.bottom < 0 ||
        box.top >= pc::screen_height) {
        machine_.spend(machine_.costs().box_ns);
        return;
    }
    box.left = std::max(box.left, 0);
    box.top = std::max(box.top, 0);
    box.right = std::min(box.right, pc::screen_width - 1);
    box.bottom = std::min(box.bottom, pc::screen_height - 1);

    const int value = drawable_attribute(attribute);
    const int first_byte = box.left / 8;
    const int last_byte = box.right / 8;
    const bool whole_rows = box.left == 0 && box.right == pc::screen_width - 1;
    for (int k = 0; k < pc::plane_count; ++k) {
        const std::uint8_t fill = (value >> k) & 1 ? 0xFF : 0x00;
        std::uint8_t* plane = page_plane(k);
        // Full-width rows follow each other without gaps in the plane, so a single memset covers
        // them all.
        if (whole_rows) {
            std::memset(plane + box.top * pc::bytes_per_row, fill,
                        static_cast<std::size_t>(box.height() * pc::bytes_per_row));
            continue;
        }
        for (int y = box.top; y <= box.bottom; ++y) {
            std::uint8_t* row = plane + y * pc::bytes_per_row;
            if (first_byte == last_byte) {
                merge(row[first_byte], fill, span_mask(box.left, box.right));
                continue;
            }
            // For a box from x 5 to 18, byte 0 is merged under 0x07, byte 1 is filled whole and
            // byte 2 is merged under 0xE0. When the two edge bytes are adjacent, the memset length
            // is 0.
            merge(row[first_byte], fill, span_mask(box.left, 7));
            std::memset(row + first_byte + 1, fill,
                        static_cast<std::size_t>(last_byte - first_byte - 1));
            merge(row[last_byte], fill, span_mask(0, box.right));
        }
    }
    machine_.video().touch_page(active_page_);
    machine_.spend(machine_.costs().box_ns +
                   machine_.costs().box_pixel_ns * box.width() * box.height());
}

// Both checks run before the first write, so a failed grab leaves the buffer unchanged. Testing
// the two sorted corners is enough to prove the whole rectangle is on the screen.
void Screen::grab_sprite(int x1, int y1, int x2, int y2, std::span<std::uint16_t> buffer) {
    machine_.boundary();
    require_graphics_mode();
    const SortedBox box = sorted_box(x1, y1, x2, y2);
    const int width = box.width();
    const int height = box.height();
    if (buffer.size() * 2 < sprite_bytes_needed(width, height)) fail("sprite buffer too small");
    if (!on_screen(box.left, box.top) || !on_screen(box.right, box.bottom))
        fail("sprite rectangle reaches off the screen");

    // Sizes are split into bytes, low one first: a width of 300 is stored as 0x2C and then 0x01.
    set_buffer_byte(buffer, 0, static_cast<std::uint8_t>(width & 0xFF));
    set_buffer_byte(buffer, 1, static_cast<std::uint8_t>(width >> 8));
    set_buffer_byte(buffer, 2, static_cast<std::uint8_t>(height & 0xFF));
    set_buffer_byte(buffer, 3, static_cast<std::uint8_t>(height >> 8));

    const auto row_bytes = static_cast<std::size_t>((width + 7) / 8);
    std::array<std::uint8_t, max_sprite_row_bytes> packed{};
    std::size_t out = 4;
    for (int y = box.top; y <= box.bottom; ++y)
        for (int k = 0; k < pc::plane_count; ++k) {
            grab_row(page_plane(k) + y * pc::bytes_per_row, box.left, width, packed.data());
            for (std::size_t i = 0; i < row_bytes; ++i)
                set_buffer_byte(buffer, out++, packed[i]);
        }
    machine_.spend(machine_.costs().sprite_ns + machine_.costs().sprite_pixel_ns * width * height);
}

// Puts the sprite opaquely: its pixels of attribute 0 also replace what was there. Unlike fill_box
// it never clips, and a sprite that would cross an edge is refused.
void Screen::put_sprite(int x, int y, std::span<const std::uint16_t> buffer) {
    machine_.boundary();
    require_graphics_mode();
    if (buffer.size() * 2 < 4) fail("sprite buffer too small");
    // The size comes from the buffer itself, so both the position and the buffer length are
    // checked against it before any row is read.
    const int width = buffer_byte(buffer, 0) | (buffer_byte(buffer, 1) << 8);
    const int height = buffer_byte(buffer, 2) | (buffer_byte(buffer, 3) << 8);
    if (x < 0 || y < 0 || x + width - 1 >= pc::screen_width || y + height - 1 >= pc::screen_height)
        fail("sprite would not lie wholly on the screen");
    if (buffer.size() * 2 < sprite_bytes_needed(width, height))
        fail("sprite buffer shorter than its rectangle");
    // A zeroed buffer describes a 0 by 0 sprite and ends here, having drawn nothing. put_row
    // relies on this, since it works out the last pixel from a width of at least 1.
    if (width == 0 || height == 0) {
        machine_.spend(machine_.costs().sprite_ns);
        return;
    }

    const auto row_bytes = static_cast<std::size_t>((width + 7) / 8);
    // One plane row of the sprite, and a 0 after it for the bits a shift carries past its end.
    std::array<std::uint8_t, max_sprite_row_bytes + 1> packed{};
    // Starts past the four size bytes. Each pass overwrites only the first row_bytes of `packed`,
    // so the 0 that put_row needs behind them stays in place.
    std::size_t in = 4;
    for (int r = 0; r < height; ++r)
        for (int k = 0; k < pc::plane_count; ++k) {
            if constexpr (std::endian::native == std::endian::little) {
                // The words' low bytes come first in memory: the buffer's bytes are in order.
                std::memcpy(packed.data(),
                            reinterpret_cast<const std::uint8_t*>(buffer.data()) + in, row_bytes);
                in += row_bytes;
            } else {
                for (std::size_t i = 0; i < row_bytes; ++i)
                    packed[i] = buffer_byte(buffer, in++);
            }
            put_row(packed.data(), x, width, page_plane(k) + (y + r) * pc::bytes_per_row);
        }
    machine_.video().touch_page(active_page_);
    machine_.spend(machine_.costs().sprite_ns + machine_.costs().sprite_pixel_ns * width * height);
}

// Works on any two pages, whichever is active, and leaves the cursors alone. It copies page_bytes
// per plane, while clear_page zeroes only shown_page_bytes.
void Screen::copy_page(int source, int target) {
    machine_.boundary();
    require_graphics_mode();
    auto& video = machine_.video();
    const int highest_page = video.page_count() - 1;
    if (source < 0 || target < 0 || source > highest_page || target > highest_page)
        fail("page beyond the display memory");
    // Besides saving work, this keeps memcpy from being given overlapping ranges.
    if (source == target) {
        machine_.spend(machine_.costs().step_ns);
        return;
    }
    const std::size_t from = static_cast<std::size_t>(source) * pc::page_bytes;
    const std::size_t to = static_cast<std::size_t>(target) * pc::page_bytes;
    for (int k = 0; k < pc::plane_count; ++k)
        std::memcpy(video.plane(k) + to, video.plane(k) + from, pc::page_bytes);
    video.touch_page(target);
    machine_.spend(machine_.costs().copy_page_ns);
}

void Screen::set_palette(int attribute, int colour) {
    machine_.boundary();
    // A colour of -1 means no change. It is tested first, so it is accepted with any attribute.
    if (colour == -1) {
        machine_.spend(machine_.costs().step_ns);
        return;
    }
    if (attribute < 0 || attribute > 15 || colour < 0 || colour > 15)
        fail("palette attribute or colour out of range");
    machine_.video().set_palette_entry(attribute, colour);
    machine_.spend(machine_.costs().palette_entry_ns);
}

void Screen::set_text_colour(int attribute) {
    machine_.boundary();
    if (attribute < 0 || attribute > 15) fail("text colour out of range");
    text_colour_ = attribute;
    machine_.spend(machine_.costs().step_ns);
}

void Screen::move_text_cursor(int row, int column) {
    machine_.boundary();
    require_graphics_mode();
    if (row < 1 || row > graphics_text_rows || column < 1 || column > graphics_text_columns)
        fail("text cursor out of range");
    cursors_[static_cast<std::size_t>(active_page_)] = {row, column};
    machine_.spend(machine_.costs().step_ns);
}

// Each character fills its whole cell, with attribute 0 behind the glyph. For colour 12 (binary
// 1100), planes 2 and 3 take the glyph's rows, and planes 0 and 1 are zeroed.
void Screen::print_text(std::string_view text, bool line_end_wanted) {
    machine_.boundary();
    require_graphics_mode();
    Cursor& cursor = cursors_[static_cast<std::size_t>(active_page_)];
    for (const char c : text) {
        // The wrap waits for the next character: after column 40 the cursor rests at 41. A
        // 40-character text with a line end therefore moves down one row, not two.
        if (cursor.column > graphics_text_columns) line_end();
        const pc::Glyph& shape = pc::glyph(static_cast<std::uint8_t>(c));
        const int first_row = (cursor.row - 1) * glyph_rows;
        const int byte = cursor.column - 1;
        for (int k = 0; k < pc::plane_count; ++k) {
            const bool lit = (text_colour_ >> k) & 1;
            std::uint8_t* plane = page_plane(k);
            for (int gy = 0; gy < glyph_rows; ++gy)
                plane[(first_row + gy) * pc::bytes_per_row + byte] =
                    lit ? shape[static_cast<std::size_t>(gy)] : 0;
        }
        ++cursor.column;
        machine_.spend(machine_.costs().glyph_ns);
    }
    if (line_end_wanted) line_end();
    machine_.video().touch_page(active_page_);
    machine_.spend(machine_.costs().step_ns);
}

// From row 24 or 25 the cursor ends on row 24. Row 25 is not part of the scroll, so text printed
// there stays.
void Screen::line_end() {
    Cursor& cursor = cursors_[static_cast<std::size_t>(active_page_)];
    cursor.column = 1;
    if (cursor.row < text_window_bottom) {
        ++cursor.row;
        return;
    }
    // Rows 24 and 25: the text window (pixel rows 0-191) scrolls up one text row.
    constexpr std::size_t text_row_bytes = glyph_rows * pc::bytes_per_row;
    constexpr std::size_t window_bytes = text_window_bottom * text_row_bytes;
    for (int k = 0; k < pc::plane_count; ++k) {
        std::uint8_t* plane = page_plane(k);
        // The source and target overlap by all but one text row, which memmove allows and memcpy
        // does not.
        std::memmove(plane, plane + text_row_bytes, window_bytes - text_row_bytes);
        std::memset(plane + window_bytes - text_row_bytes, 0, text_row_bytes);
    }
    cursor.row = text_window_bottom;
    machine_.video().touch_page(active_page_);
}

void Screen::select_write_planes(int mask) {
    machine_.boundary();
    auto& video = machine_.video();
    // Port 0x3C4 selects a sequencer register and 0x3C5 writes it; register 2 is the map mask. The
    // index must go out first, or the mask would land in whichever register was selected before.
    video.write_port(0x3C4, 2);
    video.write_port(0x3C5, static_cast<std::uint8_t>(mask & 0x0F));
    machine_.spend(machine_.costs().step_ns);
}

// Takes a raw display offset: active_page_ is not added and no graphics mode is required.
void Screen::store_byte(std::uint32_t offset, std::uint8_t value) {
    machine_.boundary();
    machine_.video().store_byte(offset, value);
    machine_.spend(machine_.costs().plane_byte_ns);
}

}  // namespace velvetreel::display
