// A machine in the graphics mode, page 0 active and shown, and plain readers of its memory.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "display/run_time_error.hpp"
#include "display/screen.hpp"
#include "pc/machine.hpp"
#include "support/display_memory.hpp"
#include "support/test_host.hpp"

namespace velvetreel::display {

using testing::attribute_at;

// Every attribute of a page, row-major.
inline std::vector<int> page_picture(const pc::Video& video, int page) {
    std::vector<int> picture;
    picture.reserve(pc::screen_width * pc::screen_height);
    for (int y = 0; y < pc::screen_height; ++y)
        for (int x = 0; x < pc::screen_width; ++x)
            picture.push_back(attribute_at(video, page, x, y));
    return picture;
}

// One flat copy of the planes in order, which works because they lie back to back: byte b of plane
// k is at k * 65536 + b.
inline std::vector<std::uint8_t> all_memory(const pc::Video& video) {
    return {video.plane(0), video.plane(0) + pc::plane_count * pc::plane_bytes};
}

// Writes straight into the planes, past the write mask, and so reaches hidden pages and the
// unshown bytes of a page too. The standard fixes the output of this generator, so a seed gives
// the same memory on each run.
inline void fill_random(pc::Video& video, std::uint32_t seed) {
    std::mt19937 random{seed};
    for (std::size_t i = 0; i < pc::plane_count * pc::plane_bytes; ++i)
        video.plane(0)[i] = static_cast<std::uint8_t>(random());
}

// Runs `operation` and expects it to fail with "Illegal function call".
template <typename Operation>
void expect_illegal_function_call(Operation operation, const std::string& what) {
    try {
        operation();
        // Recorded without throwing, so the test goes on. An exception of another type is not
        // caught here and ends the test.
        ADD_FAILURE() << what << ": did not fail";
    } catch (const RunTimeError& error) {
        EXPECT_EQ(error.code, ErrorCode::illegal_function_call) << what;
    }
}

struct ScreenTest : ::testing::Test {
    // The order of these members matters: machine is built with host, screen with machine, and
    // video refers into machine.
    testing::TestHost host;
    pc::Machine machine;
    Screen screen{machine};
    pc::Video& video = machine.video();

    explicit ScreenTest(pc::VideoConfig config = {})
        : machine{pc::MachineConfig{config, {}, 1.0}, host} {}
    void SetUp() override {
        screen.set_screen_mode(7, 0, 0);
        screen.clear_page();
    }
};

}  // namespace velvetreel::display
