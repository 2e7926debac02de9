#include "picture_format.hpp"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

namespace velvetreel::picture {
namespace {

// libpng reports errors by longjmp; everything it touches between setjmp and the jump is plain
// data, and the message is copied out before the C++ side throws.
struct ReadState {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t position = 0;
    char message[200] = {};
};

void read_from_memory(png_structp png, png_bytep out, png_size_t count) {
    auto* state = static_cast<ReadState*>(png_get_io_ptr(png));
    if (state->size - state->position < count) png_error(png, "the file ends too soon");
    std::memcpy(out, state->data + state->position, count);
    state->position += count;
}

void record_error(png_structp png, png_const_charp message) {
    auto* state = static_cast<ReadState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message);
    png_longjmp(png, 1);
}

void ignore_warning(png_structp, png_const_charp) {}

enum class Shape { ok, damaged, not_indexed, wrong_size };

struct Header {
    png_uint_32 width = 0, height = 0;
    int bit_depth = 0, colour_type = 0;
};

// Decodes into `pixels` (one byte each) when the header fits; plain C-style so that longjmp
// crosses no destructors.
Shape decode_into(ReadState& state, Header& header, std::uint8_t* pixels) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, record_error, ignore_warning);
    if (png == nullptr) {
        std::snprintf(state.message, sizeof state.message, "out of memory");
        return Shape::damaged;
    }
    png_infop info = png_create_info_struct(png);
    png_bytep rows[height];
    Shape shape = Shape::ok;
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return Shape::damaged;
    }
    png_set_read_fn(png, &state, read_from_memory);
    png_read_info(png, info);
    header.width = png_get_image_width(png, info);
    header.height = png_get_image_height(png, info);
    header.bit_depth = png_get_bit_depth(png, info);
    header.colour_type = png_get_color_type(png, info);
    if (header.colour_type != PNG_COLOR_TYPE_PALETTE) {
        shape = Shape::not_indexed;
    } else if (header.width != width || header.height != height) {
        shape = Shape::wrong_size;
    } else {
        if (header.bit_depth < 8) png_set_packing(png);
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        for (int y = 0; y < height; ++y)
            rows[y] = pixels + y * width;
        png_read_image(png, rows);
        png_read_end(png, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return shape;
}

}  // namespace

std::vector<std::uint8_t> read_file_bytes(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        throw PictureError(file.string() + ": " +
                           (std::filesystem::exists(file, error) ? "not a file" : "not found"));
    // A 320 x 200 picture or a plane file is a few kilobytes; anything this large is not one.
    constexpr std::uintmax_t largest_input_bytes = 16 * 1024 * 1024;
    if (std::filesystem::file_size(file, error) > largest_input_bytes)
        throw PictureError(file.string() + ": too large to be a scene picture or a plane file");
    std::ifstream in(file, std::ios::binary);
    if (!in) throw PictureError(file.string() + ": cannot be read");
    std::vector<std::uint8_t> bytes;
    char chunk[4096];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        bytes.insert(bytes.end(), chunk, chunk + in.gcount());
        if (bytes.size() > largest_input_bytes)
            throw PictureError(file.string() + ": too large to be a scene picture or a plane file");
    }
    return bytes;
}

Picture read_png(const std::filesystem::path& file) {
    return decode_png(read_file_bytes(file), file.string());
}

Picture decode_png(std::span<const std::uint8_t> bytes, const std::string& name) {
    static constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() < 8 || std::memcmp(bytes.data(), signature, 8) != 0)
        throw PictureError(name + ": not a PNG file");
    ReadState state;
    state.data = bytes.data();
    state.size = bytes.size();
    Header header;
    Picture picture;
    switch (decode_into(state, header, picture.pixels.data())) {
        case Shape::ok:
            break;
        case Shape::damaged:
            throw PictureError(name + ": truncated or damaged PNG (" + state.message + ")");
        case Shape::not_indexed:
            throw PictureError(name +
                               ": not an indexed-colour PNG (save it with a 16-colour palette, "
                               "pixel value = attribute)");
        case Shape::wrong_size:
            throw PictureError(name + ": is " + std::to_string(header.width) + " x " +
                               std::to_string(header.height) + ", the scene must be 320 x 200");
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (picture.at(x, y) >= attribute_count)
                throw PictureError(name + ": more than 16 colours (pixel (" + std::to_string(x) +
                                   ", " + std::to_string(y) + ") has value " +
                                   std::to_string(picture.at(x, y)) + ", at most 15 allowed)");
    return picture;
}

namespace {

// libpng's part of the writing, apart from every object with a destructor since a failing call
// leaves through longjmp. False when libpng reported an error.
bool write_png_stream(std::FILE* out, png_uint_32 png_width, png_uint_32 png_height, int bit_depth,
                      png_colorp table, int table_size, png_bytepp rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, png_width, png_height, bit_depth, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, table, table_size);
    png_write_info(png, info);
    if (bit_depth < 8) png_set_packing(png);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

void write_indexed_png(const std::filesystem::path& file, int png_width, int png_height,
                       std::span<const std::uint8_t> pixels, std::span<const pc::Rgb> colours) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(file.string().c_str(), "wb"),
                                                        std::fclose);
    if (!out) throw PictureError(file.string() + ": cannot be written");
    std::vector<png_color> table(colours.size());
    for (std::size_t i = 0; i < colours.size(); ++i)
        table[i] = {colours[i].r, colours[i].g, colours[i].b};
    std::vector<png_bytep> rows(static_cast<std::size_t>(png_height));
    for (int y = 0; y < png_height; ++y)
        rows[static_cast<std::size_t>(y)] =
            const_cast<png_bytep>(pixels.data() + static_cast<std::size_t>(y * png_width));
    const int bit_depth = colours.size() <= 16 ? 4 : 8;
    if (!write_png_stream(out.get(), static_cast<png_uint_32>(png_width),
                          static_cast<png_uint_32>(png_height), bit_depth, table.data(),
                          static_cast<int>(table.size()), rows.data()))
        throw PictureError(file.string() + ": cannot be written");
}

void write_png(const std::filesystem::path& file, const Picture& picture) {
    write_indexed_png(file, width, height, picture.pixels, pc::standard_colours);
}

std::vector<std::uint8_t> encode_plane_file(const Picture& picture, int plane) {
    std::vector<std::uint8_t> file(header_bytes + plane_data_bytes, 0);
    file[0] = kind_byte;
    file[1] = display_segment & 0xFF;
    file[2] = display_segment >> 8;
    file[3] = 0;
    file[4] = 0;
    file[5] = plane_data_bytes & 0xFF;
    file[6] = plane_data_bytes >> 8;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (picture.at(x, y) & (1 << plane))
                file[header_bytes + static_cast<std::size_t>(y * bytes_per_row + x / 8)] |=
                    static_cast<std::uint8_t>(0x80 >> (x % 8));
    return file;
}

Picture decode_plane_files(const std::array<std::vector<std::uint8_t>, 4>& files,
                           const std::array<std::string, 4>& names) {
    Picture picture;
    for (int plane = 0; plane < 4; ++plane) {
        const auto& file = files[static_cast<std::size_t>(plane)];
        const auto& name = names[static_cast<std::size_t>(plane)];
        if (file.size() < header_bytes)
            throw PictureError(name + ": shorter than its 7-byte header");
        std::size_t length = file[5] | (std::size_t{file[6]} << 8);
        if (file.size() - header_bytes < length)
            throw PictureError(name + ": shorter than its header says (" +
                               std::to_string(file.size() - header_bytes) + " of " +
                               std::to_string(length) + " data bytes)");
        std::size_t shown = std::min(length, plane_data_bytes);
        for (std::size_t i = 0; i < shown; ++i) {
            std::uint8_t byte = file[header_bytes + i];
            int y = static_cast<int>(i) / bytes_per_row;
            int x0 = static_cast<int>(i) % bytes_per_row * 8;
            for (int bit = 0; bit < 8; ++bit)
                if (byte & (0x80 >> bit))
                    picture.at(x0 + bit, y) |= static_cast<std::uint8_t>(1 << plane);
        }
    }
    return picture;
}

void write_plane_files(const std::filesystem::path& directory, const Picture& picture) {
    for (int plane = 0; plane < 4; ++plane) {
        auto file = directory / plane_file_names[static_cast<std::size_t>(plane)];
        auto bytes = encode_plane_file(picture, plane);
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out) throw PictureError(file.string() + ": cannot be written");
    }
}

Picture read_plane_files(const std::filesystem::path& directory) {
    std::array<std::vector<std::uint8_t>, 4> files;
    std::array<std::string, 4> names;
    for (std::size_t plane = 0; plane < 4; ++plane) {
        auto file = directory / plane_file_names[plane];
        names[plane] = file.string();
        files[plane] = read_file_bytes(file);
    }
    return decode_plane_files(files, names);
}

void write_preview_png(const std::filesystem::path& file, const Picture& picture,
                       const Palette& palette, int scale) {
    std::array<pc::Rgb, attribute_count> colours{};
    for (int a = 0; a < attribute_count; ++a)
        colours[static_cast<std::size_t>(a)] =
            pc::standard_colours[palette[static_cast<std::size_t>(a)] & 15];
    int out_width = width * scale, out_height = height * scale;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(out_width * out_height));
    for (int y = 0; y < out_height; ++y)
        for (int x = 0; x < out_width; ++x)
            pixels[static_cast<std::size_t>(y * out_width + x)] = picture.at(x / scale, y / scale);
    write_indexed_png(file, out_width, out_height, pixels, colours);
}

}  // namespace velvetreel::picture
