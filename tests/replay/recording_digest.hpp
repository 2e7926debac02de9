// What a GIF recording shows, reduced to a digest that does not depend on how it is encoded.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velvetreel::replay {

using Sha256 = std::array<std::uint8_t, 32>;

// One picture as a viewer sees it: every frame up to it composited over the whole logical screen,
// held for its duration. Neighbouring pictures always differ: frames that change nothing (or an
// encoder's split of one delay into several frames) add their time to the picture before them.
struct ShownPicture {
    std::int64_t start_cs = 0;     // hundredths of a second from the first picture
    std::int64_t duration_cs = 0;  // the sum of the delays of the frames it was shown by
    Sha256 pixels{};               // digest of width * height RGBA pixels, row by row
};

struct RecordingDigest {
    int width = 0;
    int height = 0;
    std::vector<ShownPicture> pictures;
    Sha256 whole{};  // over the size and every picture's digest and duration, in order
};

// Decodes the GIF: each frame's own or the global colour map, its transparent index, its
// disposal (none, to the background, to the previous picture) and interlacing. Pixels no frame
// has drawn, and pixels disposed to the background, count as transparent black (alpha 0).
// Throws std::runtime_error when the file is missing or not a whole GIF.
RecordingDigest digest_recording(const std::filesystem::path& gif);

// The digest as the lines of a text file: "WIDTHxHEIGHT, N pictures, S.SS s, sha256 HEX", then
// one line "START DURATION HEX16" (seconds; the first 16 digits of the picture's digest) each.
std::vector<std::string> describe(const RecordingDigest& digest);

}  // namespace velvetreel::replay
