/*
 * Converts between one-byte attributes and the packed bits of the plane files, and judges a PNG's
 * header and colours. Encoding and decoding mirror each other: encode_plane_file sets a bit where
 * the attribute has the plane's mask, and decode_plane_files puts that mask back where the bit is
 * set, so an attribute is complete only after all four planes. For the header, read_png_header
 * extracts the fields and check_png_header decides whether they suit a scene. Refusals are thrown
 * as PictureError under the name the caller passed in.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "display/picture.hpp"
#include "picture_format.hpp"

// The parts of the picture's formats that need neither libpng nor the file system, so that the
// page's scene converter (WebAssembly, where the browser decodes the PNG's pixels) has them
// too: the PNG's header, the colours as attributes, the plane files.

namespace velvetreel::picture {

namespace {

constexpr std::size_t signature_bytes = 8;
constexpr int indexed_colour_type = 3;

std::uint32_t big_endian_32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

std::string position_name(int x, int y) {
    return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

std::string colour_name(const pc::Rgb& colour) {
    // Room for the # sign, six digits and the closing zero.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", colour.r, colour.g, colour.b);
    return text;
}

PictureError not_a_standard_colour(const std::string& name, int x, int y, const pc::Rgb& colour) {
    return PictureError(name + ": pixel " + position_name(x, y) + " is " + colour_name(colour) +
                        ", which is none of the 16 standard colours");
}

std::optional<PngHeader> read_png_header(std::span<const std::uint8_t> bytes) {
    constexpr std::size_t ihdr_bytes = 12 + 13;  // length, type, CRC and the header's fields
    const std::uint8_t* ihdr = bytes.data() + signature_bytes;
    // The size test comes first, so nothing is read from fewer than 8 + 25 = 33 bytes. The header
    // must be the first chunk, with exactly 13 bytes of data. Its CRC is not compared here.
    if (bytes.size() < signature_bytes + ihdr_bytes || big_endian_32(ihdr) != 13 ||
        std::memcmp(ihdr + 4, "IHDR", 4) != 0)
        return std::nullopt;
    // Counted from the chunk's start, the data begin at 8: width, height, then bit depth at 16 and
    // colour type at 17. Bytes 18 and 19, the compression and filter methods, are passed over.
    return PngHeader{big_endian_32(ihdr + 8), big_endian_32(ihdr + 12), ihdr[16], ihdr[17],
                     ihdr[20]};
}

void check_png_header(std::span<const std::uint8_t> bytes, const std::string& name) {
    static constexpr std::uint8_t signature[signature_bytes] = {0x89, 'P',  'N',  'G',
                                                                '\r', '\n', 0x1A, '\n'};
    if (bytes.size() < signature_bytes || std::memcmp(bytes.data(), signature, 8) != 0)
        throw PictureError(name + ": not a PNG file");
    const auto header = read_png_header(bytes);
    // Returning normally therefore does not promise a header, and decode_png tests for one again.
    if (!header) return;  // the decoder names the damage
    if (header->colour_type != indexed_colour_type)
        throw PictureError(name +
                           ": not an indexed-colour PNG (save it with a palette of the 16 "
                           "standard colours)");
    if (header->width != width || header->height != height)
        throw PictureError(name + ": is " + std::to_string(header->width) + " x " +
                           std::to_string(header->height) + ", the scene must be 320 x 200");
}

Picture picture_of_colours(std::span<const pc::Rgb> colours, const std::string& name) {
    // The loop below indexes by y * width + x, so the count must be exactly 64,000.
    if (colours.size() != static_cast<std::size_t>(width * height))
        throw PictureError(name + ": not a 320 x 200 picture");
    Picture picture;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const pc::Rgb& colour = colours[static_cast<std::size_t>(y * width + x)];
            const auto found =
                std::find(pc::standard_colours.begin(), pc::standard_colours.end(), colour);
            if (found == pc::standard_colours.end())
                throw not_a_standard_colour(name, x, y, colour);
            picture.at(x, y) = static_cast<std::uint8_t>(found - pc::standard_colours.begin());
        }
    return picture;
}

std::vector<std::uint8_t> encode_plane_file(const Picture& picture, int plane) {
    using display::plane_file_header_bytes;
    // Starts as zeros, so the loop only has to set bits.
    std::vector<std::uint8_t> file(plane_file_header_bytes + plane_data_bytes, 0);
    file[0] = display::plane_file_kind;
    file[1] = display::plane_file_segment & 0xFF;
    file[2] = display::plane_file_segment >> 8;
    file[3] = 0;
    file[4] = 0;
    // Two-byte fields are stored low byte first: 8,000 is 1F40h, written as 40h, 1Fh.
    file[5] = plane_data_bytes & 0xFF;
    file[6] = plane_data_bytes >> 8;
    const int mask = display::plane_files[static_cast<std::size_t>(plane)].write_mask;
    // The leftmost pixel of a byte is its top bit. Pixel (10, 2) goes to data byte 2 * 40 + 1 =
    // 81, under 80h >> 2 = 20h.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (picture.at(x, y) & mask)
                file[plane_file_header_bytes +
                     static_cast<std::size_t>(y * pc::bytes_per_row + x / 8)] |=
                    static_cast<std::uint8_t>(0x80 >> (x % 8));
    return file;
}

Picture decode_plane_files(const std::array<std::vector<std::uint8_t>, 4>& files,
                           const std::array<std::string, 4>& names) {
    Picture picture;
    for (int plane = 0; plane < 4; ++plane) {
        const auto& file = files[static_cast<std::size_t>(plane)];
        const auto& name = names[static_cast<std::size_t>(plane)];
        const auto mask = static_cast<std::uint8_t>(
            display::plane_files[static_cast<std::size_t>(plane)].write_mask);
        const display::PlaneFileBytes bytes = display::read_plane_file_bytes(file);
        // Checked before the data are used, so a file that falls short is refused under its own
        // name.
        if (bytes.shortfall) throw PictureError(name + ": " + bytes.shortfall->words);
        const std::size_t shown = std::min(bytes.data.size(), plane_data_bytes);
        for (std::size_t i = 0; i < shown; ++i) {
            const std::uint8_t byte = bytes.data[i];
            // Undoes the encoder's placing: byte 81 gives row 2 and first column 1 * 8 = 8, so its
            // bit 2 is pixel (10, 2).
            const int y = static_cast<int>(i) / pc::bytes_per_row;
            const int x0 = static_cast<int>(i) % pc::bytes_per_row * 8;
            // The planes add up by OR on a picture that starts at 0: a pixel set under masks 1 and
            // 4 ends as attribute 5.
            for (int bit = 0; bit < 8; ++bit)
                if (byte & (0x80 >> bit)) picture.at(x0 + bit, y) |= mask;
        }
    }
    return picture;
}

}  // namespace velvetreel::picture
