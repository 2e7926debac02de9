// The plane-file layout and the previews' colours, without running the tool.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <random>

#include "picture_format.hpp"
#include "scene_places.hpp"

namespace velvetreel::picture {
namespace {

TEST(PlaneFiles, HeaderAndBitsLieWhereTheProgramReadsThem) {
    Picture picture;
    picture.at(9, 1) = 5;       // blue and red
    picture.at(319, 199) = 10;  // green and intensity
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
        EXPECT_EQ(file[7 + 41], expected_bits[0][static_cast<std::size_t>(k)] ? 0x40 : 0);
        EXPECT_EQ(file[7 + 7999], expected_bits[1][static_cast<std::size_t>(k)] ? 0x01 : 0);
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
    const Picture short_intensity = decode_plane_files(files, names);
    for (int x = 0; x < width; ++x)
        EXPECT_EQ(short_intensity.at(x, 0), picture.at(x, 0));
    for (int x = 0; x < width; ++x)
        EXPECT_EQ(short_intensity.at(x, 1), picture.at(x, 1) & 7);
}

// Paint programs may save with interlacing or with a 256-entry colour table; both are fine as
// long as every pixel value is an attribute.
TEST(ScenePng, InterlacedAndEightBitIndexedPicturesReadTheSame) {
    Picture picture;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.at(x, y) = static_cast<std::uint8_t>((x / 5 + y / 3 + x * y) % 16);
    const auto file = std::filesystem::temp_directory_path() /
                      ("velvetreel-interlaced-" + std::to_string(::getpid()) + ".png");
    std::FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, out);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_ADAM7,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> table(256, png_color{1, 2, 3});
    png_set_PLTE(png, info, table.data(), 256);
    png_write_info(png, info);
    std::vector<png_bytep> rows;
    for (int y = 0; y < height; ++y)
        rows.push_back(picture.pixels.data() + static_cast<std::size_t>(y * width));
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
    EXPECT_EQ(read_png(file), picture);
    std::filesystem::remove(file);
}

TEST(Previews, EachPixelShowsTheColourItsPaletteGivesIt) {
    Picture picture;
    for (int a = 0; a < 16; ++a)
        picture.at(a, 0) = static_cast<std::uint8_t>(a);
    const auto file = std::filesystem::temp_directory_path() /
                      ("velvetreel-preview-" + std::to_string(::getpid()) + ".png");
    for (const Palette* palette :
         {&default_palette, &flicker_palette_a, &flicker_palette_b, &dark_room_palette}) {
        write_preview_png(file, picture, *palette, 2);
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&image, file.c_str()));
        image.format = PNG_FORMAT_RGB;
        ASSERT_EQ(image.width, 640u);
        ASSERT_EQ(image.height, 400u);
        std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
        for (int a = 0; a < 16; ++a)
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const std::size_t i = static_cast<std::size_t>((dy * 640 + a * 2 + dx) * 3);
                    const pc::Rgb& want =
                        pc::standard_colours[(*palette)[static_cast<std::size_t>(a)]];
                    EXPECT_EQ((pc::Rgb{rgb[i], rgb[i + 1], rgb[i + 2]}), want) << "attribute " << a;
                }
    }
    std::filesystem::remove(file);
}

TEST(Previews, TheFlickerPairingsSwapTheTwoLightAttributes) {
    EXPECT_EQ(flicker_palette_a[13], 14);
    EXPECT_EQ(flicker_palette_a[5], 7);
    EXPECT_EQ(flicker_palette_b[13], 7);
    EXPECT_EQ(flicker_palette_b[5], 14);
    for (int a = 0; a < 16; ++a) {
        if (a == 5 || a == 13) continue;
        EXPECT_EQ(flicker_palette_a[static_cast<std::size_t>(a)], a);
        EXPECT_EQ(flicker_palette_b[static_cast<std::size_t>(a)], a);
    }
}

}  // namespace
}  // namespace velvetreel::picture
