#include "host/capture/images.hpp"

#include <png.h>

#include <csetjmp>
#include <stdexcept>

#include "host/system/output_file.hpp"
#include "host/system/text_util.hpp"

namespace velvetreel::host {

pc::ScreenImage shot_image(const pc::Video& video) {
    pc::ScreenImage image;
    pc::render_screen(video, image);
    if (image.text_mode) image = enlarge(image, image.width, image.height * 2);
    return image;
}

pc::ScreenImage enlarge(const pc::ScreenImage& image, int width, int height) {
    pc::ScreenImage out;
    out.width = width;
    out.height = height;
    out.palette = image.palette;
    out.text_mode = image.text_mode;
    out.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    std::vector<int> source_x(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x)
        source_x[static_cast<std::size_t>(x)] =
            static_cast<int>(static_cast<long long>(x) * image.width / width);
    for (int y = 0; y < height; ++y) {
        const int sy = static_cast<int>(static_cast<long long>(y) * image.height / height);
        const std::uint8_t* from = image.pixels.data() + static_cast<std::size_t>(sy) *
                                                             static_cast<std::size_t>(image.width);
        std::uint8_t* to =
            out.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (int x = 0; x < width; ++x)
            to[x] = from[source_x[static_cast<std::size_t>(x)]];
    }
    return out;
}

namespace {

[[noreturn]] void png_failed(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void png_warned(png_structp, png_const_charp) {}
void png_write_to_sink(png_structp png, png_bytep bytes, png_size_t count) {
    static_cast<ByteSink*>(png_get_io_ptr(png))->write(bytes, count);
}
void png_flush_nothing(png_structp) {}

// Kept apart from the function holding the setjmp, so no object with a destructor lives there.
bool write_png_stream(ByteSink& sink, const pc::ScreenImage& image, const PixelShape* shape) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_failed, png_warned);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    png_color palette[pc::colour_count];
    for (int i = 0; i < pc::colour_count; ++i) {
        const auto& c = image.palette[static_cast<std::size_t>(i)];
        palette[i] = png_color{c.r, c.g, c.b};
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &sink, png_write_to_sink, png_flush_nothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette, pc::colour_count);
    if (shape)
        png_set_pHYs(png, info, static_cast<png_uint_32>(shape->x_per_unit),
                     static_cast<png_uint_32>(shape->y_per_unit), PNG_RESOLUTION_UNKNOWN);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y)
        png_write_row(png, image.pixels.data() +
                               static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool write_rgb_png_stream(ByteSink& sink, const ArgbPicture& picture, png_bytep row) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_failed, png_warned);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &sink, png_write_to_sink, png_flush_nothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
                 static_cast<png_uint_32>(picture.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < picture.height; ++y) {
        const std::uint32_t* pixels =
            picture.pixels.data() +
            static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width);
        for (int x = 0; x < picture.width; ++x) {
            row[3 * x] = static_cast<png_byte>(pixels[x] >> 16);
            row[3 * x + 1] = static_cast<png_byte>(pixels[x] >> 8);
            row[3 * x + 2] = static_cast<png_byte>(pixels[x]);
        }
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::filesystem::path write_rgb_png(const std::filesystem::path& file, const ArgbPicture& picture,
                                    NextName next_name) {
    std::vector<png_byte> row(static_cast<std::size_t>(picture.width) * 3);
    OutputFile out(file, std::move(next_name));
    if (!write_rgb_png_stream(out, picture, row.data()))
        throw std::runtime_error("cannot write " + shown_name(file) +
                                 ": the PNG could not be made");
    out.commit();
    return out.file();
}

std::filesystem::path write_palette_png(const std::filesystem::path& file,
                                        const pc::ScreenImage& image, const PixelShape* shape,
                                        NextName next_name) {
    OutputFile out(file, std::move(next_name));
    if (!write_png_stream(out, image, shape))
        throw std::runtime_error("cannot write " + shown_name(file) +
                                 ": the PNG could not be made");
    out.commit();
    return out.file();
}

void write_text_file(const std::filesystem::path& file, const std::string& text) {
    write_whole_file(file, text);
}

}  // namespace velvetreel::host
