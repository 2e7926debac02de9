/*
 * Turns PNG files into pictures of attributes and back, and gathers a directory's four plane files
 * into one picture. On the way in, decode_png checks the header, bounds what the image data
 * inflates to, lets libpng write palette indices into the picture, and then replaces each index
 * with the number of the standard colour it shows. That order matters, because the row loop around
 * libpng relies on the 320 x 200 size being settled first. On the way out, both PNG encoders go
 * through encode_indexed_png. Damage found inside libpng travels by longjmp as far as
 * decode_indices, and decode_png turns it into a PictureError.
 */
#include "picture_format.hpp"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <optional>

#include "host/png/png_writer.hpp"

namespace velvetreel::picture {
namespace {

namespace fs = std::filesystem;

// What follows an input's name when it cannot be read: the system's reason in its own words.
std::string unreadable(int error) {
    if (error == ENOENT) return ": not found";
    return std::string(": cannot be read (") + std::strerror(error) + ")";
}

// ---------------------------------------------------------------- reading a PNG

std::uint32_t big_endian_32(const std::uint8_t* p) {
    // PNG puts the most significant byte first: 00 00 01 40 gives 320. Bytes are widened before
    // shifting, since a plain byte would become a signed int and 0x80 shifted by 24 does not fit
    // one.
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

constexpr std::size_t signature_bytes = 8;
constexpr std::size_t chunk_frame_bytes = 12;  // length, type, CRC

// The bytes a 320 x 200 picture of this bit depth inflates to: one filter byte and the packed
// pixels for each row of each pass.
std::size_t image_data_bytes(const PngHeader& header) {
    // Pixels are packed into whole bytes, so the bits are rounded up. At 4 bits, 320 columns take
    // (1280 + 7) / 8 = 160 bytes; with the filter byte that is 161, and 200 rows come to 32,200.
    const auto row_bytes = [&](std::size_t columns) {
        return 1 + (columns * static_cast<std::size_t>(header.bit_depth) + 7) / 8;
    };
    if (header.interlace == PNG_INTERLACE_NONE) return height * row_bytes(width);
    std::size_t total = 0;
    // Interlaced data is seven smaller images, each with its own rows and filter bytes. Pass 0 has
    // 40 columns and 25 rows, which at 4 bits adds 25 * 21 = 525 bytes.
    for (int pass = 0; pass < 7; ++pass) {
        const std::size_t columns = PNG_PASS_COLS(std::size_t{width}, pass);
        const std::size_t rows = PNG_PASS_ROWS(std::size_t{height}, pass);
        if (columns > 0) total += rows * row_bytes(columns);
    }
    return total;
}

// Whether the image data, inflated, stays within `limit` bytes. It stops at the first byte past
// the limit, so a small file that would inflate to gigabytes costs next to nothing; libpng
// would inflate all of it before it says there was too much. A damaged stream counts as within:
// libpng names the damage.
bool image_data_within(std::span<const std::uint8_t> bytes, std::size_t limit) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return true;
    std::uint8_t sink[4096];
    bool within = true, done = false;
    // `at` is the start of a chunk. The subtraction is unsigned, so `at` must never pass the size:
    // decode_png calls this only after finding a full header, and the length test below keeps each
    // step inside the bytes.
    for (std::size_t at = signature_bytes; !done && bytes.size() - at >= chunk_frame_bytes;) {
        const std::size_t length = big_endian_32(bytes.data() + at);
        const std::uint8_t* type = bytes.data() + at + 4;
        // The length comes from the file, so it is compared with what remains rather than added to
        // `at`, which could overflow.
        if (length > bytes.size() - at - chunk_frame_bytes) break;
        if (std::memcmp(type, "IEND", 4) == 0) break;
        // One zlib stream may be split over several IDAT chunks, so the inflater's state carries
        // on from one to the next.
        if (std::memcmp(type, "IDAT", 4) == 0) {
            stream.next_in = const_cast<Bytef*>(type + 4);
            stream.avail_in = static_cast<uInt>(length);
            while (stream.avail_in > 0 && !done) {
                // The output is only counted, so each round overwrites the same 4,096 bytes and
                // memory use stays flat.
                stream.next_out = sink;
                stream.avail_out = sizeof sink;
                const int result = inflate(&stream, Z_NO_FLUSH);
                if (stream.total_out > limit) within = false, done = true;
                // Both the stream's proper end and damage stop the count here, and leave `within`
                // as it stood.
                if (result != Z_OK) done = true;
            }
        }
        at += chunk_frame_bytes + length;
    }
    inflateEnd(&stream);
    return within;
}

// libpng reports errors by longjmp; everything it touches between setjmp and the jump is plain
// data, and the message is copied out before the C++ side throws.
struct ReadState {
    // The bytes are borrowed from decode_png's caller and must outlive the decoding.
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t position = 0;
    char message[200] = {};
    // A copy, because libpng's own palette goes when decode_indices destroys its structures, and
    // decode_png needs the colours afterwards.
    png_color palette[PNG_MAX_PALETTE_LENGTH] = {};
    int palette_size = 0;
};

void read_from_memory(png_structp png, png_bytep out, png_size_t count) {
    auto* state = static_cast<ReadState*>(png_get_io_ptr(png));
    // The position never passes the size, so the subtraction cannot wrap. png_error does not
    // return, so the copy below runs only when all the bytes asked for are there.
    if (state->size - state->position < count) png_error(png, "the file ends too soon");
    std::memcpy(out, state->data + state->position, count);
    state->position += count;
}

void record_error(png_structp png, png_const_charp message) {
    auto* state = static_cast<ReadState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message);
    // libpng requires that an error handler not return; this lands in the setjmp branch of
    // decode_indices.
    png_longjmp(png, 1);
}

void ignore_warning(png_structp, png_const_charp) {}

// The palette's indices into `pixels`, one byte each; false when libpng found the file damaged.
// Plain C-style so that longjmp crosses no destructors.
bool decode_indices(ReadState& state, std::uint8_t* pixels) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, record_error, ignore_warning);
    if (png == nullptr) {
        std::snprintf(state.message, sizeof state.message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // An error in a libpng call below comes back here with setjmp non-zero, so this one branch
    // cleans up for them all. It also serves when creating `info` failed and it is still null.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // A scene is 320 x 200 and needs only the header, the palette and the image data: every
    // other chunk is skipped unread, and none may make libpng hold more than a palette's worth.
    png_set_user_limits(png, width, height);
    png_set_chunk_malloc_max(png, 64 * 1024);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_read_fn(png, &state, read_from_memory);
    png_read_info(png, info);
    png_colorp palette = nullptr;
    if (png_get_PLTE(png, info, &palette, &state.palette_size) != 0)
        std::memcpy(state.palette, palette,
                    sizeof(png_color) * static_cast<std::size_t>(state.palette_size));
    // Indices of 1, 2 or 4 bits are spread to one byte each, so that a row is 320 bytes at every
    // depth.
    if (png_get_bit_depth(png, info) < 8) png_set_packing(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // png_read_row writes as many bytes as libpng counts in a row, so any other length would not
    // match the picture's rows.
    if (png_get_rowbytes(png, info) != width) png_error(png, "unexpected row length");
    // An interlaced picture takes seven passes over the same rows, each filling in more pixels, so
    // the buffer must keep its contents between them. Otherwise there is one pass.
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < height; ++y)
            png_read_row(png, pixels + y * width, nullptr);
    // Reads on to the end chunk, so a file cut off after its last pixel still counts as damaged.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

std::vector<std::uint8_t> read_file_bytes(const fs::path& file) {
    // Opened without waiting, so a FIFO named as an input is refused rather than waited on.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw PictureError(file.string() + unreadable(errno));
    // Closes the descriptor on every way out, including the throws below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat status {};
    // Asks about the open descriptor rather than the path, so the file examined is the one that is
    // read.
    if (::fstat(fd, &status) != 0) throw PictureError(file.string() + unreadable(errno));
    if (!S_ISREG(status.st_mode)) throw PictureError(file.string() + ": not a file");
    // A 320 x 200 picture or a plane file is a few kilobytes; anything this large is not one.
    constexpr std::size_t largest_input_bytes = 16 * 1024 * 1024;
    const auto too_large = [&] {
        return PictureError(file.string() + ": too large to be a scene picture or a plane file");
    };
    if (static_cast<std::uintmax_t>(status.st_size) > largest_input_bytes) throw too_large();
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw PictureError(file.string() + unreadable(errno));
        if (n == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + n);
        // The file may grow after fstat, so the limit is held while reading too.
        if (bytes.size() > largest_input_bytes) throw too_large();
    }
    return bytes;
}

Picture read_png(const fs::path& file) {
    return decode_png(read_file_bytes(file), file.string());
}

Picture decode_png(std::span<const std::uint8_t> bytes, const std::string& name) {
    check_png_header(bytes, name);
    if (const auto header = read_png_header(bytes)) {
        if (header->bit_depth >= 1 && header->bit_depth <= 8 &&
            !image_data_within(bytes, image_data_bytes(*header)))
            throw PictureError(name + ": its image data inflates to more than the " +
                               std::to_string(image_data_bytes(*header)) +
                               " bytes a 320 x 200 picture holds");
    }
    ReadState state;
    state.data = bytes.data();
    state.size = bytes.size();
    Picture picture;
    if (!decode_indices(state, picture.pixels.data()))
        throw PictureError(name + ": truncated or damaged PNG (" + state.message + ")");

    // Each palette entry's attribute: the standard colour it shows, or none.
    constexpr int beyond_palette = -2, not_standard = -1;
    // There is a slot for each value a byte can take, so every index looks up in bounds. Those
    // past the palette keep beyond_palette, which gives them an error of their own.
    std::array<int, PNG_MAX_PALETTE_LENGTH> attribute_of;
    attribute_of.fill(beyond_palette);
    // If entry 0 shows standard colour 7, each pixel 0 becomes attribute 7, and two entries of one
    // colour give the same attribute. An entry of any other colour is refused only when a pixel
    // uses it.
    for (int entry = 0; entry < state.palette_size; ++entry) {
        const png_color& c = state.palette[entry];
        const auto found = std::find(pc::standard_colours.begin(), pc::standard_colours.end(),
                                     pc::Rgb{c.red, c.green, c.blue});
        attribute_of[static_cast<std::size_t>(entry)] =
            found == pc::standard_colours.end()
                ? not_standard
                : static_cast<int>(found - pc::standard_colours.begin());
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Copied before its slot is overwritten: the picture holds attributes behind this
            // point and indices ahead of it.
            const std::uint8_t index = picture.at(x, y);
            const int attribute = attribute_of[index];
            if (attribute == beyond_palette)
                throw PictureError(name + ": pixel " + position_name(x, y) + " has palette index " +
                                   std::to_string(index) + ", past the " +
                                   std::to_string(state.palette_size) +
                                   " colours of the PNG's palette");
            if (attribute == not_standard) {
                const png_color& c = state.palette[index];
                throw not_a_standard_colour(name, x, y, {c.red, c.green, c.blue});
            }
            picture.at(x, y) = static_cast<std::uint8_t>(attribute);
        }
    return picture;
}

std::vector<std::uint8_t> encode_indexed_png(int png_width, int png_height,
                                             std::span<const std::uint8_t> pixels,
                                             std::span<const pc::Rgb> colours) {
    std::vector<host::PngColour> palette;
    for (const pc::Rgb& colour : colours)
        palette.push_back({colour.r, colour.g, colour.b});
    host::PngLayout layout;
    layout.width = png_width;
    layout.height = png_height;
    layout.palette = palette;
    // Sixteen colours have the indices 0 to 15, which fit in 4 bits; a seventeenth needs 8. The
    // rows are handed over at one byte a pixel either way.
    layout.bit_depth = colours.size() <= 16 ? 4 : 8;
    std::vector<std::uint8_t> out;
    const auto row = [&](int y) {
        return pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(png_width);
    };
    if (!host::write_png(layout, row, [&](const std::uint8_t* bytes, std::size_t count) {
            out.insert(out.end(), bytes, bytes + count);
        }))
        throw PictureError("the PNG could not be encoded");
    return out;
}

std::vector<std::uint8_t> encode_png(const Picture& picture) {
    return encode_indexed_png(width, height, picture.pixels, pc::standard_colours);
}

std::vector<std::uint8_t> encode_preview_png(const Picture& picture,
                                             const display::Palette& palette, int scale) {
    // The pixels stay attributes and only the colours they index change, so the palette is applied
    // once per attribute instead of once per pixel. The mask keeps the lookup within the sixteen
    // standard colours.
    std::array<pc::Rgb, attribute_count> colours{};
    for (int a = 0; a < attribute_count; ++a)
        colours[static_cast<std::size_t>(a)] =
            pc::standard_colours[palette[static_cast<std::size_t>(a)] & 15];
    const int out_width = width * scale, out_height = height * scale;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(out_width * out_height));
    // Integer division repeats the pixels: at scale 4 the output is 1280 x 800, and its columns 0
    // to 3 all show column 0. The scale must be at least 1.
    for (int y = 0; y < out_height; ++y)
        for (int x = 0; x < out_width; ++x)
            pixels[static_cast<std::size_t>(y * out_width + x)] = picture.at(x / scale, y / scale);
    return encode_indexed_png(out_width, out_height, pixels, colours);
}

std::array<fs::path, 4> plane_file_paths(const fs::path& directory) {
    std::array<fs::path, 4> paths;
    for (std::size_t plane = 0; plane < 4; ++plane) {
        const std::string_view name = display::plane_files[plane].name;
        paths[plane] = directory / name;
        std::error_code error;
        // An exact name wins, and the directory is searched only without one. If nothing matches,
        // the path stays as spelled, so reading it reports that name as not found.
        if (fs::exists(paths[plane], error)) continue;
        for (const auto& entry : fs::directory_iterator(directory, error)) {
            const std::string found = entry.path().filename().string();
            if (std::equal(found.begin(), found.end(), name.begin(), name.end(),
                           [](unsigned char a, unsigned char b) {
                               return std::toupper(a) == std::toupper(b);
                           })) {
                paths[plane] = entry.path();
                break;
            }
        }
    }
    return paths;
}

Picture read_plane_files(const fs::path& directory) {
    struct stat status {};
    // Examined first, so that a missing directory is reported under its own name and not as a
    // missing plane file.
    if (::stat(directory.c_str(), &status) != 0)
        throw PictureError(directory.string() + unreadable(errno));
    if (!S_ISDIR(status.st_mode)) throw PictureError(directory.string() + ": not a directory");
    const auto paths = plane_file_paths(directory);
    std::array<std::vector<std::uint8_t>, 4> files;
    std::array<std::string, 4> names;
    for (std::size_t plane = 0; plane < 4; ++plane) {
        names[plane] = paths[plane].string();
        files[plane] = read_file_bytes(paths[plane]);
    }
    return decode_plane_files(files, names);
}

}  // namespace velvetreel::picture
