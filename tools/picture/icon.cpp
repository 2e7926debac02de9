/*
 * Turns PNG bytes into 8-bit RGBA pixels, enlarges them by whole blocks and turns them back into
 * PNG bytes, with libpng's simplified interface at both ends. An Icon carries the pixels between
 * the steps, four bytes each with no padding between rows, and the enlarging and encoding rely on
 * rgba holding size x size x 4 bytes. Failures libpng reports and sizes that break the rules leave
 * as PictureError.
 */
#include "icon.hpp"

#include <png.h>

#include "picture_format.hpp"

namespace velvetreel::picture {

namespace {

// Releases what libpng holds when a check below throws; after a finished read there is nothing
// left and the call does no harm.
struct ImageFreer {
    png_image* image;
    ~ImageFreer() { png_image_free(image); }
};

}  // namespace

Icon decode_icon(std::span<const std::uint8_t> bytes, const std::string& name) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    const ImageFreer freer{&image};
    if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0)
        throw PictureError(name + ": not a PNG file (" + image.message + ")");
    // Only the header has been read so far, so a wrong shape or size is refused before any pixel
    // memory is taken.
    if (image.width != image.height)
        throw PictureError(name + ": an icon must be square, not " + std::to_string(image.width) +
                           " x " + std::to_string(image.height));
    if (image.width > static_cast<png_uint_32>(largest_icon))
        throw PictureError(name + ": larger than " + std::to_string(largest_icon) +
                           " pixels a side");
    // Asks libpng to convert whatever the file holds. It must come before PNG_IMAGE_SIZE, which
    // works out the buffer from the format.
    image.format = PNG_FORMAT_RGBA;
    Icon icon;
    icon.size = static_cast<int>(image.width);
    icon.rgba.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, icon.rgba.data(), 0, nullptr) == 0)
        throw PictureError(name + ": cannot be read (" + image.message + ")");
    return icon;
}

Icon enlarge_icon(const Icon& icon, int size) {
    // The test for a size below 1 comes first and keeps the remainder from dividing by zero. From
    // 16 pixels, 48 passes with factor 3, while 40 leaves 8 over and is refused.
    if (icon.size < 1 || size < icon.size || size > largest_icon || size % icon.size != 0)
        throw PictureError("an icon of " + std::to_string(icon.size) + " pixels cannot be made " +
                           std::to_string(size) + " pixels: the size must be a whole multiple " +
                           "of it, at most " + std::to_string(largest_icon));
    const int factor = size / icon.size;
    Icon large;
    large.size = size;
    large.rgba.resize(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // From 16 to 48 pixels, x = 5, y = 7 reads column 1 of row 2, byte (2 * 16 + 1) * 4 =
            // 132, and writes byte (7 * 48 + 5) * 4 = 1364.
            const auto from = (static_cast<std::size_t>(y / factor) * icon.size + x / factor) * 4;
            const auto to = (static_cast<std::size_t>(y) * size + x) * 4;
            for (int channel = 0; channel < 4; ++channel)
                large.rgba[to + channel] = icon.rgba[from + channel];
        }
    return large;
}

std::vector<std::uint8_t> encode_icon(const Icon& icon) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(icon.size);
    image.height = static_cast<png_uint_32>(icon.size);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t length = 0;
    // With no buffer given, this call only works out the length; the second one writes, taking
    // length as the room it has and setting it to the bytes used.
    if (png_image_write_to_memory(&image, nullptr, &length, 0, icon.rgba.data(), 0, nullptr) == 0)
        throw PictureError(std::string("the icon cannot be encoded (") + image.message + ")");
    std::vector<std::uint8_t> png(length);
    if (png_image_write_to_memory(&image, png.data(), &length, 0, icon.rgba.data(), 0, nullptr) ==
        0)
        throw PictureError(std::string("the icon cannot be encoded (") + image.message + ")");
    png.resize(length);
    png_image_free(&image);
    return png;
}

}  // namespace velvetreel::picture
