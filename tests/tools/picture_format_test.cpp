// The picture's formats without running the tool: the plane-file layout, the PNG read by colour
// whatever the order of its palette, the bounds on what a PNG may inflate to, and the previews'
// colours.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <random>

#include "display/scene_layout.hpp"
#include "picture_format.hpp"
#include "png_fixtures.hpp"
#include "scene_sheet.hpp"

namespace velvetreel::picture {
namespace {

// The layout checked is the byte 0xFD, three little-endian words (0xA000, 0 and the data length
// 8000), then 200 rows of 40 bytes, each byte holding eight pixels with the leftmost in its
// highest bit.
TEST(PlaneFiles, HeaderAndBitsLieWhereTheProgramReadsThem) {
    Picture picture;
    picture.at(9, 1) = 5;       // blue and red
    picture.at(319, 199) = 10;  // green and intensity
    // One row per dot and one column per plane, where plane k holds bit k of the attribute: 5 is
    // binary 0101, so planes 0 and 2; 10 is 1010, so planes 1 and 3.
    const std::array<std::array<int, 4>, 4> expected_bits = {{
        // byte 7 + 41 (row 1, x 8-15) bit 6; byte 7 + 7999 bit 0
        {1, 0, 1, 0},
        {0, 1, 0, 1},
    }};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const auto file = encode_plane_file(picture, k);
        ASSERT_EQ(file.size(), 8007u);
        EXPECT_EQ(file[0], 0xFD);
        EXPECT_EQ(file[1] | file[2] << 8, 0xA000);
        EXPECT_EQ(file[3] | file[4] << 8, 0);
        EXPECT_EQ(file[5] | file[6] << 8, 8000);
        // For (9, 1), row 1 starts at byte 40, x 9 lies in the row's byte 1, and 9 % 8 = 1 is the
        // second bit from the top, 0x40. For (319, 199), 199 * 40 + 39 = 7999, with the pixel in
        // the lowest bit.
        EXPECT_EQ(file[7 + 41], expected_bits[0][static_cast<std::size_t>(k)] ? 0x40 : 0);
        EXPECT_EQ(file[7 + 7999], expected_bits[1][static_cast<std::size_t>(k)] ? 0x01 : 0);
        // Counting the set bits of the whole plane catches a stray one anywhere, which the two
        // byte checks above would not see.
        int set = 0;
        for (std::size_t i = 7; i < file.size(); ++i)
            set += __builtin_popcount(file[i]);
        EXPECT_EQ(set, expected_bits[0][static_cast<std::size_t>(k)] +
                           expected_bits[1][static_cast<std::size_t>(k)]);
    }
}

TEST(PlaneFiles, DecodingUndoesEncodingAndFollowsTheLengthField) {
    std::mt19937 random{99};
    Picture picture;
    for (auto& p : picture.pixels)
        p = static_cast<std::uint8_t>(random() % 16);
    std::array<std::vector<std::uint8_t>, 4> files;
    const std::array<std::string, 4> names = {"b", "g", "r", "i"};
    for (int k = 0; k < 4; ++k)
        files[static_cast<std::size_t>(k)] = encode_plane_file(picture, k);
    EXPECT_EQ(decode_plane_files(files, names), picture);
    // A shorter length leaves the rest of the plane 0, as the program's load does.
    files[3][5] = 40, files[3][6] = 0;
    // 40 bytes are one row of 320 pixels, so the intensity plane now covers row 0 alone. Row 0
    // must come out unchanged, while row 1 loses bit 3, which is what & 7 works out: 13 becomes 5,
    // and 5 stays 5.
    const Picture short_intensity = decode_plane_files(files, names);
    for (int x = 0; x < width; ++x)
        EXPECT_EQ(short_intensity.at(x, 0), picture.at(x, 0));
    for (int x = 0; x < width; ++x)
        EXPECT_EQ(short_intensity.at(x, 1), picture.at(x, 1) & 7);
}

// ---------------------------------------------------------------- PNG fixtures

void append_to(png_structp png, png_bytep data, png_size_t count) {
    // libpng hands back the pointer that indexed_png gave to png_set_write_fn, the address of its
    // `out`, so the cast must name that same type.
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + count);
}

// An indexed PNG as paint programs write them: `indices` into `palette`, at `bit_depth`,
// interlaced or not.
std::vector<std::uint8_t> indexed_png(const std::vector<std::uint8_t>& indices,
                                      const std::vector<pc::Rgb>& palette, int bit_depth,
                                      bool interlaced, int png_width = width,
                                      int png_height = height) {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, append_to, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(png_width),
                 static_cast<png_uint_32>(png_height), bit_depth, PNG_COLOR_TYPE_PALETTE,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // A PNG palette may hold at most 2 to the power of the bit depth entries: 16 at 4 bits, 256 at
    // 8. Callers have to pick a depth that their palette fits.
    std::vector<png_color> table;
    for (const pc::Rgb& c : palette)
        table.push_back({c.r, c.g, c.b});
    png_set_PLTE(png, info, table.data(), static_cast<int>(table.size()));
    png_write_info(png, info);
    // The rows hold one index a byte at every depth; packing makes libpng squeeze them, two pixels
    // to a byte at 4 bits.
    if (bit_depth < 8) png_set_packing(png);
    std::vector<png_bytep> rows;
    // png_write_image wants pointers to non-const rows, so they point into a copy, which must not
    // be resized until the write is done. `indices` must hold png_width * png_height entries.
    std::vector<std::uint8_t> copy = indices;
    for (int y = 0; y < png_height; ++y)
        rows.push_back(copy.data() + static_cast<std::size_t>(y * png_width));
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

Picture busy_picture() {
    Picture picture;
    // In row 0 the value is x / 5 % 16, so its first 80 pixels already show all sixteen
    // attributes. The x * y term makes the pattern change from row to row, which helps misplaced
    // rows or columns show up.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.at(x, y) = static_cast<std::uint8_t>((x / 5 + y / 3 + x * y) % 16);
    return picture;
}

// `picture` saved with `palette`, which lists every standard colour somewhere: each pixel's
// index is the first entry showing its attribute's colour.
std::vector<std::uint8_t> saved_with_palette(const Picture& picture,
                                             const std::vector<pc::Rgb>& palette, int bit_depth,
                                             bool interlaced) {
    // Turns the palette round: entry_of[a] is where attribute a's colour first stands, for example
    // 15 for attribute 0 in a reversed palette. A colour missing from the palette would give
    // palette.size(), an index past its end, hence the demand that all sixteen be listed.
    std::array<std::uint8_t, 16> entry_of{};
    for (int a = 0; a < 16; ++a)
        entry_of[static_cast<std::size_t>(a)] =
            static_cast<std::uint8_t>(std::find(palette.begin(), palette.end(),
                                                pc::standard_colours[static_cast<std::size_t>(a)]) -
                                      palette.begin());
    std::vector<std::uint8_t> indices;
    for (const std::uint8_t a : picture.pixels)
        indices.push_back(entry_of[a]);
    return indexed_png(indices, palette, bit_depth, interlaced);
}

std::vector<pc::Rgb> standard_order() {
    return {pc::standard_colours.begin(), pc::standard_colours.end()};
}

// ---------------------------------------------------------------- reading by colour

// Paint programs sort, trim, pad and repeat the palette as they please (ImageMagick's convert
// sorts it on any edit); the scene is the colours the pixels show.
TEST(ScenePng, ThePictureIsWhatItsColoursAreWhateverTheOrderOfThePalette) {
    std::vector<pc::Rgb> reversed = standard_order();
    std::reverse(reversed.begin(), reversed.end());
    std::vector<pc::Rgb> shuffled = standard_order();
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937{5});
    // 256 entries: colours of no attribute first, the sixteen from entry 200.
    std::vector<pc::Rgb> padded(200, pc::Rgb{1, 2, 3});
    padded.insert(padded.end(), shuffled.begin(), shuffled.end());
    padded.resize(256, pc::Rgb{250, 250, 250});
    // Every colour twice: the picture uses the second copy of each.
    std::vector<pc::Rgb> repeated = shuffled;
    // The reversed copy goes in front, so entries 0-15 are reversed and 16-31 shuffled.
    // saved_with_palette takes the first copy of a colour, so it never points into the upper half.
    repeated.insert(repeated.begin(), reversed.begin(), reversed.end());
    struct Case {
        const char* name;
        std::vector<pc::Rgb> palette;
        int bit_depth;
        bool interlaced;
    };
    const Case cases[] = {
        {"standard order, 4 bits", standard_order(), 4, false},
        {"standard order, 8 bits, interlaced", standard_order(), 8, true},
        {"reversed", reversed, 4, false},
        {"shuffled, interlaced", shuffled, 4, true},
        {"256 entries, the sixteen at 200", padded, 8, false},
        {"256 entries, interlaced", padded, 8, true},
        {"every colour twice", repeated, 8, false},
    };
    const Picture picture = busy_picture();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = saved_with_palette(picture, c.palette, c.bit_depth, c.interlaced);
        // Comparing palettes picks out the last case alone. Its PNG is built again with indices of
        // 16 plus the colour's place in `shuffled`, replacing the one that pointed into the lower
        // copy.
        if (c.palette == repeated)  // the second copy: entries 16-31
            bytes = [&] {
                std::vector<std::uint8_t> indices;
                for (const std::uint8_t a : picture.pixels)
                    indices.push_back(static_cast<std::uint8_t>(
                        16 + (std::find(shuffled.begin(), shuffled.end(), pc::standard_colours[a]) -
                              shuffled.begin())));
                return indexed_png(indices, c.palette, 8, false);
            }();
        EXPECT_EQ(decode_png(bytes, "scene.png"), picture);
    }
}

TEST(ScenePng, AColourOfNoAttributeOrAnIndexPastThePaletteIsNamedAtItsFirstPixel) {
    const Picture picture = busy_picture();
    std::vector<pc::Rgb> palette = standard_order();
    palette.push_back({0x12, 0x34, 0x56});  // entry 16
    std::vector<std::uint8_t> indices(picture.pixels);
    // Two bad pixels, (20, 10) and (3, 150), share index 16: the message must name the one that
    // comes first when reading row by row.
    indices[static_cast<std::size_t>(10 * width + 20)] = 16;
    indices[static_cast<std::size_t>(150 * width + 3)] = 16;
    std::vector<std::uint8_t> past(picture.pixels);
    // The palette has 17 entries, so 16 is the highest valid index; 40 is past it but still fits
    // in 8 bits, so the file can hold it.
    past[static_cast<std::size_t>(199 * width + 319)] = 40;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> png;
        const char* says;
    };
    const Case cases[] = {
        {"a colour of no attribute", indexed_png(indices, palette, 8, false),
         "scene.png: pixel (20, 10) is #123456, which is none of the 16 standard colours"},
        {"interlaced, the same", indexed_png(indices, palette, 8, true),
         "scene.png: pixel (20, 10) is #123456, which is none of the 16 standard colours"},
        {"an index past the palette", indexed_png(past, palette, 8, false),
         "scene.png: pixel (319, 199) has palette index 40, past the 17 colours of the PNG's "
         "palette"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            decode_png(c.png, "scene.png");
            ADD_FAILURE() << "accepted";
        } catch (const PictureError& error) {
            EXPECT_EQ(std::string(error.what()), c.says);
        }
    }
}

// The page's converter has the browser's decoder give the pixels' colours: the same picture as
// libpng's, and the same words for a colour of no attribute.
TEST(ScenePng, ThePixelsColoursMakeThePictureTheDecoderMakes) {
    const Picture picture = busy_picture();
    std::vector<pc::Rgb> colours(picture.pixels.size());
    for (std::size_t i = 0; i < colours.size(); ++i)
        colours[i] = pc::standard_colours[picture.pixels[i]];
    EXPECT_EQ(picture_of_colours(colours, "scene.png"),
              decode_png(encode_png(picture), "scene.png"));

    // The same wrong colour at the same pixel goes in by both routes: directly among the colours,
    // and as entry 16 of a PNG's palette.
    colours[static_cast<std::size_t>(10 * width + 20)] = {0x12, 0x34, 0x56};
    std::vector<pc::Rgb> palette = standard_order();
    palette.push_back({0x12, 0x34, 0x56});
    std::vector<std::uint8_t> indices(picture.pixels);
    indices[static_cast<std::size_t>(10 * width + 20)] = 16;
    std::string decoder_says, colours_say;
    try {
        decode_png(indexed_png(indices, palette, 8, false), "scene.png");
    } catch (const PictureError& error) {
        decoder_says = error.what();
    }
    try {
        picture_of_colours(colours, "scene.png");
    } catch (const PictureError& error) {
        colours_say = error.what();
    }
    EXPECT_EQ(colours_say, decoder_says);
    // Both strings stay empty if neither route throws, and would then compare equal; this check
    // rules that out.
    EXPECT_NE(colours_say, "");
    EXPECT_THROW(picture_of_colours(std::span(colours).first(100), "scene.png"), PictureError);
}

// ---------------------------------------------------------------- what a PNG may inflate to

TEST(ScenePng, ImageDataBeyondWhatThePictureHoldsIsRefused) {
    struct Case {
        const char* name;
        std::uint64_t extra;
        bool refused;
    };
    // The limit comes from 200 rows of one filter byte and 320 one-byte pixels: 200 * 321 =
    // 64,200. The cases stand on either side of it, at 64,200 and 64,201 bytes, and far beyond.
    const Case cases[] = {
        {"exactly what 320 x 200 needs", 0, false},
        {"one byte more", 1, true},
        {"a gigabyte more", std::uint64_t{1} << 30, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto png = testing::png_with_image_data(c.extra);
        if (c.extra > 1) {
            // Deflate shrinks data by at most about 1,032 to 1, so a gigabyte of extra can come
            // down to roughly 1 MB, below the 2 MiB checked here.
            EXPECT_LT(png.size(), 2u << 20) << "the fixture is a small file";
        }
        if (!c.refused) {
            EXPECT_EQ(decode_png(png, "bomb.png"), Picture{});
            continue;
        }
        try {
            decode_png(png, "bomb.png");
            ADD_FAILURE() << "accepted";
        } catch (const PictureError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "bomb.png: its image data inflates to more than the 64200 bytes a 320 x 200 "
                      "picture holds");
        }
    }
}

// Text, colour profiles and unknown chunks are skipped unread, however large they inflate.
TEST(ScenePng, ChunksBesideTheImageAreSkipped) {
    const Picture picture = busy_picture();
    const auto plain = saved_with_palette(picture, standard_order(), 4, false);
    // A zTXt chunk whose text inflates to 16 MB, put before the image data.
    std::vector<std::uint8_t> text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
    // Before its packed data, a zTXt chunk has a keyword ended by a zero byte and then a
    // compression method, 0 for deflate; `text` starts with those.
    const std::vector<std::uint8_t> spaces(16 << 20, ' ');
    uLongf size = compressBound(static_cast<uLong>(spaces.size()));
    std::vector<std::uint8_t> packed(size);
    // compress takes the capacity in `size` and puts the real length there, so only that many
    // bytes of `packed` are appended.
    compress(packed.data(), &size, spaces.data(), static_cast<uLong>(spaces.size()));
    text.insert(text.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(size));
    const std::vector<std::uint8_t> chunk_bytes = testing::png_of_chunks({{"zTXt", text}});
    // The signature is 8 bytes and the IHDR chunk 25: 4 of length, 4 of type, 13 of data and 4 of
    // checksum. IHDR must come first in a PNG, so the text goes in right after it, without the 8
    // bytes of signature in front of it in `chunk_bytes`.
    std::vector<std::uint8_t> with_text(plain.begin(), plain.begin() + 8 + 25);  // up to IHDR
    with_text.insert(with_text.end(), chunk_bytes.begin() + 8, chunk_bytes.end());
    with_text.insert(with_text.end(), plain.begin() + 8 + 25, plain.end());
    EXPECT_EQ(decode_png(with_text, "text.png"), picture);
}

// ---------------------------------------------------------------- previews

struct Rgba {
    std::vector<std::uint8_t> rgb;
    png_uint_32 width = 0, height = 0;
};

// Reports failure through the result rather than by throwing: if the header cannot be read the
// size is 0 x 0, and if the pixels cannot, the size is set but `rgb` is empty.
Rgba rgb_of(const std::vector<std::uint8_t>& png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Rgba out;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return out;
    // The format is chosen after the header has been read, because that call fills in the file's
    // own, and before PNG_IMAGE_SIZE, which depends on it: 640 x 400 x 3 = 768,000 bytes for a
    // preview.
    image.format = PNG_FORMAT_RGB;
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    out.width = image.width;
    out.height = image.height;
    if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) out.rgb.clear();
    return out;
}

TEST(Previews, EachShowsEveryAttributeInTheColourItsPaletteGivesIt) {
    Picture picture;
    for (int a = 0; a < 16; ++a)
        picture.at(a, 0) = static_cast<std::uint8_t>(a);
    const std::map<std::string, display::Palette> palettes = {
        {"scene-default.png", display::default_palette},
        {"scene-flicker-a.png", display::with_room_light(display::flicker_high)},
        {"scene-flicker-b.png", display::with_room_light(display::flicker_low)},
        {"scene-dark-room.png", display::dark_room_palette},
    };
    const auto files = preview_files(picture);
    for (const auto& [name, palette] : palettes) {
        SCOPED_TRACE(name);
        const auto found =
            std::find_if(files.begin(), files.end(),
                         [&name = name](const OutputFile& f) { return f.name == name; });
        ASSERT_NE(found, files.end());
        const Rgba image = rgb_of(found->bytes);
        ASSERT_EQ(image.width, 640u);
        ASSERT_EQ(image.height, 400u);
        for (int a = 0; a < 16; ++a)
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    // Previews are doubled in both directions, so the pixel (a, 0) fills the 2 x 2
                    // block at (2a, 0). For a = 3, dy = 1 and dx = 0 the byte is (640 + 6) * 3 =
                    // 1938.
                    const std::size_t i = static_cast<std::size_t>((dy * 640 + a * 2 + dx) * 3);
                    const pc::Rgb& want =
                        pc::standard_colours[palette[static_cast<std::size_t>(a)]];
                    EXPECT_EQ((pc::Rgb{image.rgb[i], image.rgb[i + 1], image.rgb[i + 2]}), want)
                        << "attribute " << a;
                }
    }
}

// What the docs promise of the two flicker previews: 13 and 5 trade yellow and light grey, and
// nothing else changes.
TEST(Previews, TheFlickerPairingsSwapTheTwoLightAttributes) {
    const auto a = display::with_room_light(display::flicker_high);
    const auto b = display::with_room_light(display::flicker_low);
    EXPECT_EQ(a[13], 14);
    EXPECT_EQ(a[5], 7);
    EXPECT_EQ(b[13], 7);
    EXPECT_EQ(b[5], 14);
    for (std::size_t k = 0; k < 16; ++k) {
        if (k == 5 || k == 13) continue;
        EXPECT_EQ(a[k], k);
        EXPECT_EQ(b[k], k);
    }
}

TEST(Previews, TheCaptionStandsWhereTheTitleCardShowsIt) {
    Picture scene;
    const auto& caption = display::caption_area;
    // Marks two opposite corners of the caption and, below, a pixel just past its right edge. If
    // the corners arrive on the card and the third pixel does not, x2 and y2 are the last column
    // and row copied, not one past them.
    scene.at(caption.x1, caption.y1) = 14;
    scene.at(caption.x2, caption.y2) = 11;
    scene.at(caption.x2 + 1, caption.y2) = 12;  // beside the caption: not on the card
    const auto files = preview_files(scene);
    const Rgba card = rgb_of(files.back().bytes);
    ASSERT_EQ(files.back().name, "caption-on-black.png");
    const auto colour_at = [&](int x, int y) {
        const std::size_t i = static_cast<std::size_t>((2 * y * 640 + 2 * x) * 3);
        return pc::Rgb{card.rgb[i], card.rgb[i + 1], card.rgb[i + 2]};
    };
    const int dx = display::caption_card_x - caption.x1,
              dy = display::caption_closing_y - caption.y1;
    EXPECT_EQ(colour_at(caption.x1 + dx, caption.y1 + dy), pc::standard_colours[14]);
    EXPECT_EQ(colour_at(caption.x2 + dx, caption.y2 + dy), pc::standard_colours[11]);
    EXPECT_EQ(colour_at(caption.x2 + 1 + dx, caption.y2 + dy), pc::standard_colours[0]);
}

}  // namespace
}  // namespace velvetreel::picture
