/*
 * Encodes an image as PNG, pulling rows from one callback and pushing the encoded bytes to another
 * as libpng produces them. Errors raised inside libpng jump back to the setjmp in write_png, which
 * frees the structures and returns false.
 */
#include "host/png/png_writer.hpp"

#include <png.h>

#include <csetjmp>

namespace velvetreel::host {

namespace {

// libpng leaves a failing call through longjmp: from here to the caller's setjmp only libpng's
// frames and write_png's, which holds no object with a destructor.
[[noreturn]] void failed(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void warned(png_structp, png_const_charp) {}

// The I/O pointer is the caller's PngBytes, handed over in png_set_write_fn.
void bytes_out(png_structp png, png_bytep bytes, png_size_t count) {
    (*static_cast<const PngBytes*>(png_get_io_ptr(png)))(bytes, count);
}
void flush_nothing(png_structp) {}

}  // namespace

bool write_png(const PngLayout& layout, const PngRows& row, const PngBytes& out) {
    png_color palette[PNG_MAX_PALETTE_LENGTH];
    const std::size_t colours = layout.palette.size();
    // Checked before the copy below, as the array has a fixed size.
    if (colours > PNG_MAX_PALETTE_LENGTH) return false;
    for (std::size_t i = 0; i < colours; ++i)
        palette[i] = {layout.palette[i].red, layout.palette[i].green, layout.palette[i].blue};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, failed, warned);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    // A later libpng error lands here a second time. png and info are not assigned between setjmp
    // and such a jump, so both still hold what must be destroyed.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, const_cast<PngBytes*>(&out), bytes_out, flush_nothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(layout.width),
                 static_cast<png_uint_32>(layout.height), colours > 0 ? layout.bit_depth : 8,
                 colours > 0 ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (colours > 0) png_set_PLTE(png, info, palette, static_cast<int>(colours));
    if (layout.x_per_unit > 0 && layout.y_per_unit > 0)
        png_set_pHYs(png, info, static_cast<png_uint_32>(layout.x_per_unit),
                     static_cast<png_uint_32>(layout.y_per_unit), PNG_RESOLUTION_UNKNOWN);
    png_write_info(png, info);
    // Rows arrive with a byte per pixel; libpng packs them, eight pixels to a byte at a depth of
    // 1.
    if (colours > 0 && layout.bit_depth < 8) png_set_packing(png);
    for (int y = 0; y < layout.height; ++y)
        png_write_row(png, row(y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace velvetreel::host
