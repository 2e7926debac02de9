/*
 * Decodes PNG and GIF files through libpng and giflib into plain structs, so that tests can
 * compare pixels instead of compressed bytes. For a PNG, read_png owns the file handle and throws,
 * while read_png_stream works under libpng's jump-based error handling and answers only true or
 * false. A GIF is decoded whole, then its frames are replayed in order over one canvas, which
 * keeps both the composed and the stored form of each. Palette pixels stay indices throughout.
 */
#include "support/picture_files.hpp"

#include <gif_lib.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace velvetreel::testing {

namespace {

// unique_ptr does not call its deleter on null, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// On false, `picture` may already hold fields read before the error, so the caller must discard
// it.
bool read_png_stream(std::FILE* f, PngPicture& picture) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // Returns 0 when first reached; a later libpng error jumps back here with a nonzero value. It
    // has to precede the first reading call, and `png` and `info` must not be reassigned after it,
    // since the cleanup uses them.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    picture.width = static_cast<int>(png_get_image_width(png, info));
    picture.height = static_cast<int>(png_get_image_height(png, info));
    picture.bit_depth = png_get_bit_depth(png, info);
    picture.palette_image = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE;
    png_colorp colours = nullptr;
    int count = 0;
    // Tested apart from the colour type, because an RGB file may carry a suggested palette too.
    // The entries belong to `info`, so they are copied before it is destroyed.
    if (png_get_PLTE(png, info, &colours, &count))
        for (int i = 0; i < count; ++i)
            picture.palette.push_back(pc::Rgb{colours[i].red, colours[i].green, colours[i].blue});
    png_uint_32 x_ppu = 0, y_ppu = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &x_ppu, &y_ppu, &unit))
        picture.pixels_per_unit = std::array<std::uint32_t, 2>{x_ppu, y_ppu};
    // At 8 bits an index fills one byte, so libpng can write each row straight into its place in
    // `pixels`. Smaller depths pack several indices into a byte and are not unpacked here.
    if (picture.palette_image && picture.bit_depth == 8) {
        picture.pixels.resize(static_cast<std::size_t>(picture.width) *
                              static_cast<std::size_t>(picture.height));
        for (int y = 0; y < picture.height; ++y)
            png_read_row(png,
                         picture.pixels.data() +
                             static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width),
                         nullptr);
        // Reads on to the end chunk, so a file cut off after its last row still counts as
        // unreadable.
        png_read_end(png, nullptr);
    } else if (png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB && picture.bit_depth == 8) {
        std::vector<png_byte> row(static_cast<std::size_t>(picture.width) * 3);
        for (int y = 0; y < picture.height; ++y) {
            png_read_row(png, row.data(), nullptr);
            for (int x = 0; x < picture.width; ++x)
                picture.rgb.push_back(pc::Rgb{row[static_cast<std::size_t>(3 * x)],
                                              row[static_cast<std::size_t>(3 * x + 1)],
                                              row[static_cast<std::size_t>(3 * x + 2)]});
        }
        png_read_end(png, nullptr);
    }
    // Other formats also arrive here and succeed, with the header fields set but `pixels` and
    // `rgb` empty.
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

PngPicture read_png(const std::filesystem::path& file) {
    std::unique_ptr<std::FILE, FileCloser> f{std::fopen(file.c_str(), "rb")};
    if (!f) throw std::runtime_error("no file " + file.string());
    PngPicture picture;
    if (!read_png_stream(f.get(), picture)) throw std::runtime_error("not a PNG: " + file.string());
    return picture;
}

GifAnimation read_gif(const std::filesystem::path& file) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(file.c_str(), &error);
    if (!gif) throw std::runtime_error("cannot open GIF " + file.string());
    if (DGifSlurp(gif) != GIF_OK) {
        DGifCloseFile(gif, &error);
        throw std::runtime_error("not a whole GIF: " + file.string());
    }
    GifAnimation animation;
    animation.width = gif->SWidth;
    animation.height = gif->SHeight;
    if (gif->SColorMap)
        for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
            const auto& c = gif->SColorMap->Colors[i];
            animation.global_palette.push_back(pc::Rgb{c.Red, c.Green, c.Blue});
        }
    // One canvas serves the whole animation and starts filled with the background index; what a
    // frame doesn't cover keeps its earlier value.
    std::vector<std::uint8_t> canvas(static_cast<std::size_t>(gif->SWidth * gif->SHeight),
                                     static_cast<std::uint8_t>(gif->SBackGroundColor));
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        const GifImageDesc& desc = image.ImageDesc;
        GraphicsControlBlock control{};
        // Without a control block this stays -1, which no pixel from 0 to 255 equals. Left at
        // zero, it would make index 0 transparent.
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        const bool has_control = DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK;
        for (int y = 0; y < desc.Height; ++y)
            for (int x = 0; x < desc.Width; ++x) {
                const std::uint8_t pixel = image.RasterBits[y * desc.Width + x];
                if (pixel == control.TransparentColor) continue;
                // Frame coordinates are shifted to screen coordinates: on a 320-wide screen, pixel
                // (2, 1) of a frame at left 10, top 5 lands at 6 * 320 + 12 = 1932.
                canvas[static_cast<std::size_t>((desc.Top + y) * gif->SWidth + desc.Left + x)] =
                    pixel;
            }
        // -1 tells a missing control block from a stored delay of 0.
        animation.delays.push_back(has_control ? control.DelayTime : -1);
        animation.frame_info.push_back(
            {desc.Left, desc.Top, desc.Width, desc.Height, control.TransparentColor,
             desc.ColorMap != nullptr, has_control ? control.DisposalMode : -1,
             std::vector<std::uint8_t>(
                 image.RasterBits, image.RasterBits + static_cast<std::size_t>(desc.Width) *
                                                          static_cast<std::size_t>(desc.Height))});
        // Stores a copy, so later frames drawn on the canvas don't alter this one. The disposal
        // mode is only recorded, not applied to the canvas.
        animation.frames.push_back(canvas);
    }
    DGifCloseFile(gif, &error);
    return animation;
}

}  // namespace velvetreel::testing
