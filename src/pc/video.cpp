/*
 * Keeps the adapter's state and raises a generation count when the picture may have changed. The
 * palette, page, border and cursor setters return early when given the value they already hold, so
 * a repeated call causes no refresh, while a mode switch raises the count even if the mode stays
 * the same. CPU stores depend on earlier port writes: write_port picks a register and sets the map
 * mask, and store_byte then writes to the planes that mask enables.
 */
#include "pc/video.hpp"

#include <cstdlib>
#include <cstring>
#include <new>

namespace velvetreel::pc {

namespace {

constexpr std::size_t memory_alignment = 4'096;
// aligned_alloc needs a size that is a multiple of the alignment: 4 x 65,536 = 262,144, which is
// 64 x 4,096.
constexpr std::size_t memory_bytes = plane_count * plane_bytes;

constexpr std::uint16_t sequencer_index_port = 0x3C4;
constexpr std::uint16_t sequencer_data_port = 0x3C5;
constexpr std::uint8_t map_mask_register = 2;

}  // namespace

void Video::FreeAligned::operator()(std::uint8_t* p) const {
    // Memory from aligned_alloc must go back through free; the delete[] of a default unique_ptr
    // would be undefined behaviour.
    std::free(p);
}

Video::Video(VideoConfig config) : config_(config) {
    // One block for all four planes, so that every page of every plane starts on a 4 KB
    // boundary: page copies then never run into the slow case of a target a few bytes past its
    // source modulo 4 KB.
    void* block = std::aligned_alloc(memory_alignment, memory_bytes);
    if (block == nullptr) throw std::bad_alloc{};
    memory_.reset(static_cast<std::uint8_t*>(block));
    std::memset(memory_.get(), 0, memory_bytes);
    for (int i = 0; i < colour_count; ++i)
        palette_[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
}

bool Video::has_graphics_mode() const {
    return config_.adapter == AdapterKind::ega || config_.adapter == AdapterKind::vga;
}

void Video::enter_graphics_mode() {
    mode_ = VideoMode::graphics;
    std::memset(memory_.get(), 0, memory_bytes);
    for (int i = 0; i < colour_count; ++i)
        palette_[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    map_mask_ = 0x0F;
    visible_page_ = 0;
    ++generation_;
}

void Video::enter_text_mode() {
    mode_ = VideoMode::text;
    text_cells_.fill(TextCell{});
    cursor_row_ = 1;
    cursor_column_ = 1;
    cursor_shown_ = false;
    visible_page_ = 0;
    ++generation_;
}

void Video::set_visible_page(int page) {
    if (page == visible_page_) return;
    visible_page_ = page;
    ++generation_;
}

void Video::write_port(std::uint16_t port, std::uint8_t value) {
    // The index stays selected, so after one 2 to the index port every data write sets the mask
    // until another index is chosen.
    if (port == sequencer_index_port) {
        sequencer_index_ = value;
    } else if (port == sequencer_data_port && sequencer_index_ == map_mask_register) {
        map_mask_ = value & 0x0F;
    }
}

void Video::store_byte(std::uint32_t offset, std::uint8_t value) {
    if (offset >= plane_bytes) return;
    for (int k = 0; k < plane_count; ++k)
        if (map_mask_ & (1u << k)) plane(k)[offset] = value;
    // Offset 8,200 lies in page 1, so it raises the generation only while page 1 is visible in
    // graphics mode.
    if (map_mask_ != 0) touch_page(static_cast<int>(offset / page_bytes));
}

void Video::set_palette_entry(int attribute, int colour) {
    auto& entry = palette_[static_cast<std::size_t>(attribute & 15)];
    const auto value = static_cast<std::uint8_t>(colour & 15);
    if (entry == value) return;
    entry = value;
    ++generation_;
}

void Video::set_border_colour(int colour) {
    if (colour == border_colour_) return;
    border_colour_ = colour;
    ++generation_;
}

void Video::set_cursor(int row, int column, bool shown) {
    if (row == cursor_row_ && column == cursor_column_ && shown == cursor_shown_) return;
    cursor_row_ = row;
    cursor_column_ = column;
    cursor_shown_ = shown;
    ++generation_;
}

}  // namespace velvetreel::pc
