// The site's icons for a home screen, made once by the picture tool and kept in the site folder
// (the web build has no native tool to run): they must stay what the tool makes of the drawing.
//   scripts/picture icon packaging/icons/candle-64.png 192 src/host/web/site/icons/candle-192.png
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "icon.hpp"
#include "picture_format.hpp"

namespace velvetreel::picture {
namespace {

namespace fs = std::filesystem;

TEST(SiteIcons, AreTheToolsEnlargementsOfTheDrawing) {
    const fs::path source = fs::path(VELVETREEL_SOURCE_DIR);
    const fs::path drawing_file = source / "packaging" / "icons" / "candle-64.png";
    const Icon drawing = decode_icon(read_file_bytes(drawing_file), drawing_file.string());
    for (const int size : {192, 512}) {
        const fs::path file = source / "src" / "host" / "web" / "site" / "icons" /
                              ("candle-" + std::to_string(size) + ".png");
        const Icon icon = decode_icon(read_file_bytes(file), file.string());
        EXPECT_EQ(icon.size, size) << file;
        EXPECT_EQ(icon.rgba, enlarge_icon(drawing, size).rgba) << file;
    }
}

}  // namespace
}  // namespace velvetreel::picture
