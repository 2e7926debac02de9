// The window's picture without a window: the scalers redoing one rectangle, the CRT look, what
// the screen picture says changed, the compositor's redraws against a redraw from nothing, and
// the messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "host/picture/compositor.hpp"
#include "host/picture/crt_filter.hpp"
#include "host/picture/messages.hpp"
#include "host/picture/scaler.hpp"
#include "host/picture/screen_picture.hpp"
#include "host/system/system_services.hpp"
#include "pc/font.hpp"
#include "pc/machine.hpp"
#include "pc/render.hpp"
#include "support/display_memory.hpp"
#include "support/geometry_printing.hpp"

namespace velvetreel::host::window {

namespace {

// Gives the machine the host it must be built with. The tests here use the machine for its video
// alone, so refresh and beep do nothing, and idle asks the machine to quit.
class QuietHost : public host::SystemHost {
  public:
    void refresh(pc::Machine&) override {}
    void idle(pc::Machine& machine) override { machine.request_quit(); }
    void beep(pc::Machine&) override {}
};

using Pixels = std::vector<std::uint32_t>;

// A seed gives the same picture on every run, since the standard fixes what mt19937 produces, so a
// failure can be repeated. Neighbouring pixels nearly always differ, which makes a read from the
// wrong source pixel show up.
Pixels noise(Size size, std::uint32_t seed) {
    Pixels picture(static_cast<std::size_t>(size.width * size.height));
    std::mt19937 random(seed);
    for (auto& pixel : picture)
        pixel = 0xFF000000u | (random() & 0xFFFFFFu);
    return picture;
}

// The returned scaler has no sizes yet: prepare must be called before anything is scaled. The null
// at the end is reached only by a value outside the four cases, and the callers use the result
// without checking it.
std::unique_ptr<PictureScaler> make_scaler(Filter filter) {
    switch (filter) {
        case Filter::nearest:
            return std::make_unique<Scaler>(Smoothing::nearest);
        case Filter::sharp:
            return std::make_unique<Scaler>(Smoothing::sharp);
        case Filter::linear:
            return std::make_unique<Scaler>(Smoothing::linear);
        case Filter::crt:
            return std::make_unique<CrtFilter>();
    }
    return nullptr;
}

// Call prepare first, because the buffer is sized from the scaler's own output size. The last
// argument of scale is the row length in pixels, here the width with no padding; giving no area
// means the whole picture.
Pixels scaled(PictureScaler& scaler, const Pixels& in) {
    Pixels out(static_cast<std::size_t>(scaler.output().width * scaler.output().height));
    scaler.scale(in.data(), out.data(), scaler.output().width);
    return out;
}

// The rectangle is never empty and never leaves the picture. With a width of 960 and x0 = 900, w
// is drawn from 1 to 60; the cap of 1 + 960 / 3 = 321 can only shorten it. The cap keeps much of
// the picture outside the rectangle, where stray writes are looked for.
Rect random_rect(std::mt19937& random, Size size) {
    const int x0 = static_cast<int>(random() % static_cast<unsigned>(size.width));
    const int y0 = static_cast<int>(random() % static_cast<unsigned>(size.height));
    const int w = 1 + static_cast<int>(random() % static_cast<unsigned>(size.width - x0));
    const int h = 1 + static_cast<int>(random() % static_cast<unsigned>(size.height - y0));
    return {x0, y0, std::min(w, 1 + size.width / 3), std::min(h, 1 + size.height / 3)};
}

// One scaler with its sizes. The name also becomes the end of the test's name, so it has to be
// unique and made of letters, digits and underscores.
struct ScaleCase {
    const char* name;
    Filter filter;
    Size source;
    Size output;
};

// GoogleTest prints the parameter through this when a test fails; without it the message would
// show the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const ScaleCase& c) {
    return out << c.name;
}

class Scalers : public ::testing::TestWithParam<ScaleCase> {};

// Scales the whole picture once, then 25 random rectangles of it, each into a fresh buffer. Inside
// the rectangle the pixels must equal the whole picture's exactly, so a scaler may not let the
// place where an area starts affect its rounding or its neighbours.
TEST_P(Scalers, ARectangleAloneIsAsTheWholePictureHasIt) {
    const ScaleCase& c = GetParam();
    auto scaler = make_scaler(c.filter);
    scaler->prepare(c.source, c.output);
    const Pixels in = noise(c.source, 7);
    const Pixels whole = scaled(*scaler, in);
    std::mt19937 random(11);
    for (int round = 0; round < 25; ++round) {
        const Rect area = random_rect(random, c.output);
        // The filler marks pixels not written: outside the area it must still be there afterwards.
        Pixels out(whole.size(), 0x12345678u);
        // The buffer pointer is that of the whole output and the row length is the full width; the
        // area alone says where the pixels go. Its corner is not moved to the start of the buffer.
        scaler->scale(in.data(), out.data(), c.output.width, area);
        for (int y = 0; y < c.output.height; ++y)
            for (int x = 0; x < c.output.width; ++x) {
                const auto i = static_cast<std::size_t>(y * c.output.width + x);
                const bool inside = x >= area.x && x < area.x + area.width && y >= area.y &&
                                    y < area.y + area.height;
                ASSERT_EQ(out[i], inside ? whole[i] : 0x12345678u)
                    << "area " << area << " at " << x << ", " << y;
            }
    }
}

// Changes one source pixel, scales everything again and checks that each output pixel that differs
// lies within the spans the scaler names for that source pixel. A span too narrow would leave old
// pixels behind wherever a redraw is limited to it.
TEST_P(Scalers, ASourcePixelReachesOnlyTheSpansItTouches) {
    const ScaleCase& c = GetParam();
    auto scaler = make_scaler(c.filter);
    scaler->prepare(c.source, c.output);
    Pixels in = noise(c.source, 3);
    const Pixels before = scaled(*scaler, in);
    std::mt19937 random(5);
    for (int round = 0; round < 12; ++round) {
        const int sx = static_cast<int>(random() % static_cast<unsigned>(c.source.width));
        const int sy = static_cast<int>(random() % static_cast<unsigned>(c.source.height));
        // Corners and edges too.
        const int x = round == 0 ? 0 : round == 1 ? c.source.width - 1 : sx;
        // Round 0 takes the top left corner and round 1 the bottom right, where a filter's reach
        // is cut off by the edge. The other ten rounds take the random place.
        const int y = round == 0 ? 0 : round == 1 ? c.source.height - 1 : sy;
        Pixels changed = in;
        // Each colour channel c becomes 255 - c and the alpha stays. The difference is odd, so it
        // is never zero: the smallest change is 0x7F to 0x80.
        changed[static_cast<std::size_t>(y * c.source.width + x)] ^= 0x00FFFFFFu;
        const Pixels after = scaled(*scaler, changed);
        // Spans include both ends, so {y, y} is a single source row, and the check below compares
        // with <= last.
        const Span rows = scaler->rows_touching({y, y});
        const Span columns = scaler->columns_touching({x, x});
        int differing = 0;
        for (int oy = 0; oy < c.output.height; ++oy)
            for (int ox = 0; ox < c.output.width; ++ox) {
                const auto i = static_cast<std::size_t>(oy * c.output.width + ox);
                if (after[i] == before[i]) continue;
                ++differing;
                ASSERT_TRUE(oy >= rows.first && oy <= rows.last && ox >= columns.first &&
                            ox <= columns.last)
                    << "source " << x << ", " << y << " changed output " << ox << ", " << oy;
            }
        // A pixel some output reads (shrunk with nearest, some are read by none).
        if (!rows.empty() && !columns.empty()) {
            // This holds the spans to account from the other side: if both name something, some
            // output must really change. Nearest from 320 columns to 200 reads at most 200 of
            // them, so for a pixel nobody reads at least one span has to be empty.
            EXPECT_GT(differing, 0) << x << ", " << y;
        }
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, Scalers, ::testing::Values(
    ScaleCase{"nearest_960x720",     Filter::nearest, {320, 200}, {960, 720}},
    ScaleCase{"nearest_333x250",     Filter::nearest, {320, 200}, {333, 250}},
    ScaleCase{"nearest_smaller",     Filter::nearest, {320, 200}, {200, 150}},
    ScaleCase{"sharp_960x720",       Filter::sharp,   {320, 200}, {960, 720}},
    ScaleCase{"sharp_1440x1080",     Filter::sharp,   {320, 200}, {1440, 1080}},
    ScaleCase{"sharp_text",          Filter::sharp,   {640, 200}, {960, 720}},
    ScaleCase{"sharp_smaller",       Filter::sharp,   {320, 200}, {200, 150}},
    ScaleCase{"linear_960x720",      Filter::linear,  {320, 200}, {960, 720}},
    ScaleCase{"linear_1067x800",     Filter::linear,  {320, 200}, {1067, 800}},
    ScaleCase{"crt_960x720",         Filter::crt,     {320, 200}, {960, 720}},
    ScaleCase{"crt_1440x1080",       Filter::crt,     {320, 200}, {1440, 1080}},
    ScaleCase{"crt_text",            Filter::crt,     {640, 200}, {960, 720}},
    ScaleCase{"crt_no_scanlines",    Filter::crt,     {320, 200}, {640, 480}},
    ScaleCase{"crt_odd",             Filter::crt,     {320, 200}, {1001, 613}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(NearestScaler, TakesTheSourcePixelEachCentreFallsInAsSdlStepsIt) {
    // Works out the source pixel for each output pixel separately and demands an exact match. A
    // formula in floating point or with a rounded step would differ in a few columns.
    Scaler scaler(Smoothing::nearest);
    const Size source{320, 200}, output{800, 600};
    scaler.prepare(source, output);
    const Pixels in = noise(source, 9);
    const Pixels out = scaled(scaler, in);
    for (int y = 0; y < output.height; ++y)
        for (int x = 0; x < output.width; ++x) {
            // 16.16 fixed point, the step rounded down: the centre falls a little short.
            const int step_x = (source.width << 16) / output.width;
            const int step_y = (source.height << 16) / output.height;
            // From 320 to 800 the step is 26214, not 26214.4. Column 2 then lands at 13107 + 52428
            // = 65535, one short of 65536, and takes source column 0, although its exact centre,
            // 2.5 * 0.4 = 1.0, would give column 1.
            const int sx = (step_x / 2 + x * step_x) >> 16;
            const int sy = (step_y / 2 + y * step_y) >> 16;
            ASSERT_EQ(out[static_cast<std::size_t>(y * output.width + x)],
                      in[static_cast<std::size_t>(sy * source.width + sx)])
                << x << ", " << y;
        }
}

// Computes every output pixel a second time with plain integer arithmetic and compares all four
// bytes. The sizes cover enlarging both ways and shrinking both ways, the latter with a step of
// more than one source pixel.
TEST(LinearScaler, BlendsDownThenAcrossRoundingOnlyAtTheEndAsSdlDoes) {
    for (const auto& [source_size, output_size] :
         {std::pair{Size{640, 200}, Size{960, 720}}, std::pair{Size{320, 200}, Size{1067, 800}},
          std::pair{Size{320, 200}, Size{250, 170}}}) {
        // Named copies: clang 14 cannot capture a structured binding in a lambda.
        const Size source = source_size, output = output_size;
        Scaler scaler(Smoothing::linear);
        scaler.prepare(source, output);
        const Pixels in = noise(source, 31);
        const Pixels out = scaled(scaler, in);
        // Each axis: the centres stepped in 16.16 fixed point from half a step less half a
        // pixel; the edges held; the fraction in 1/128.
        const auto axis = [](int from, int to, int o, int& first, int& second, int& weight) {
            const long long step = (static_cast<long long>(from) << 16) / to;
            // From 200 rows to 720 the step is 18204. Row 0 lands at 9102 - 32768 = -23666, before
            // the first centre. Row 2 lands at 12742, which is source row 0 with weight 12742 >> 9
            // = 24, so 104 parts of row 0 and 24 of row 1.
            const long long at = (step + 1) / 2 - 0x8000 + step * o;
            first = static_cast<int>(at >> 16), second = first + 1;
            weight = static_cast<int>((at >> 9) & 127);
            // Before the first centre both neighbours are pixel 0. This also replaces the values
            // just taken from a negative position.
            if (at < 0) first = second = 0, weight = 0;
            // From the last pixel on, second would be one past the end. With 200 rows, first = 198
            // still blends with 199, while first = 199 makes both 199.
            if (at >= 0 && first > from - 2) first = second = from - 1, weight = 0;
        };
        for (int y = 0; y < output.height; ++y) {
            int r0 = 0, r1 = 0, fy = 0;
            axis(source.height, output.height, y, r0, r1, fy);
            for (int x = 0; x < output.width; ++x) {
                int c0 = 0, c1 = 0, fx = 0;
                axis(source.width, output.width, x, c0, c1, fx);
                std::uint32_t expected = 0;
                for (int shift = 0; shift < 32; shift += 8) {
                    const auto at = [&](int r, int c) {
                        return static_cast<int>(
                            (in[static_cast<std::size_t>(r * source.width + c)] >> shift) & 0xFF);
                    };
                    // left and right stay 128 times too large on purpose. Dividing here would
                    // round twice and could change the last bit of the result.
                    const int left = (128 - fy) * at(r0, c0) + fy * at(r1, c0);
                    const int right = (128 - fy) * at(r0, c1) + fy * at(r1, c1);
                    // The weights of both axes multiply to 128 * 128 = 1 << 14, so one shift takes
                    // them out again, rounding down. The largest sum, 255 * 16384, fits an int,
                    // and an alpha of 255 comes back as 255.
                    expected |= static_cast<std::uint32_t>(((128 - fx) * left + fx * right) >> 14)
                                << shift;
                }
                ASSERT_EQ(out[static_cast<std::size_t>(y * output.width + x)], expected)
                    << source << " to " << output << " at " << x << ", " << y;
            }
        }
    }
}

// Light of one channel averaged over output rows y0..y1-1 of a picture.
double row_light(const Pixels& picture, Size size, int y, int shift) {
    // Averages the single row y over its columns. A shift of 16 takes red, 8 green and 0 blue.
    double sum = 0;
    for (int x = 0; x < size.width; ++x)
        sum += (picture[static_cast<std::size_t>(y * size.width + x)] >> shift) & 0xFF;
    return sum / size.width;
}

// A field of one colour: any variation in the scaled picture then comes from the filter and not
// from the source.
Pixels uniform(Size size, std::uint32_t colour) {
    return Pixels(static_cast<std::size_t>(size.width * size.height), colour);
}

// Two filters prepared alike, one held to the plain path, must agree to the bit. If they did not,
// the picture would depend on the processor, and rectangles redrawn by one path would not fit the
// other's.
TEST(CrtFilter, TheVectorPathGivesThePlainPathsPixels) {
    if (!CrtFilter::vector_path_available()) GTEST_SKIP() << "no vector path on this processor";
    // Widths 960 and 1440 divide by four; 641 and 1003 leave one and three pixels over, so the end
    // of a row is tried as well.
    for (const Size output : {Size{960, 720}, Size{1440, 1080}, Size{641, 333}, Size{1003, 777}}) {
        CrtFilter vector, plain;
        plain.use_vector_path(false);
        vector.prepare({320, 200}, output);
        plain.prepare({320, 200}, output);
        const Pixels in = noise({320, 200}, 21);
        EXPECT_EQ(scaled(vector, in), scaled(plain, in)) << output;
        // Rectangles starting on every column of the stripes, and narrower than four.
        for (const Rect area : {Rect{1, 3, 7, 9}, Rect{2, 0, 3, 5}, Rect{5, 7, 1, 1}}) {
            // Both buffers start as zeros and are compared whole, so a write by one path outside
            // the rectangle fails the test too.
            Pixels a(static_cast<std::size_t>(output.width * output.height), 0);
            Pixels b = a;
            vector.scale(in.data(), a.data(), output.width, area);
            plain.scale(in.data(), b.data(), output.width, area);
            EXPECT_EQ(a, b) << output << " " << area;
        }
    }
}

TEST(CrtFilter, ScanlinesFollowTheRowsFromThreeTimesUp) {
    for (const int height : {600, 720, 1080}) {
        CrtFilter crt;
        const Size output{960, height};
        crt.prepare({320, 200}, output);
        // 600 rows over 200 source rows is exactly three, so the limit itself already has
        // scanlines.
        ASSERT_TRUE(crt.scanlines()) << height;
        const Pixels out = scaled(crt, uniform({320, 200}, 0xFFAAAAAA));
        // Through each source row: light at its middle, dark between it and the next.
        const double rows_per_row = height / 200.0;
        int darker_gaps = 0;
        // The first and last 20 source rows are left out. At 1080 rows, source row 20 has its
        // middle at output row 110 (20.5 * 5.4 = 110.7) and its gap at 113 (21 * 5.4 = 113.4).
        for (int r = 20; r < 180; ++r) {
            const auto middle = static_cast<int>((r + 0.5) * rows_per_row);
            const auto gap = static_cast<int>((r + 1) * rows_per_row);
            const double centre = row_light(out, output, middle, 8);
            const double between = row_light(out, output, std::min(gap, height - 1), 8);
            darker_gaps += between < 0.8 * centre;
        }
        // Of the 160 source rows looked at, more than 150 must have a gap under 80% of the
        // middle's light. The few allowed to miss leave room for heights like 720, where 3.6
        // output rows per source row put the samples at varying distances from the true middle and
        // gap.
        EXPECT_GT(darker_gaps, 150) << height;
    }
}

TEST(CrtFilter, NoScanlinesBelowThreeTimesWhereTheyWouldBeat) {
    CrtFilter crt;
    const Size output{800, 500};  // 2.5 rows a source row
    crt.prepare({320, 200}, output);
    EXPECT_FALSE(crt.scanlines());
    const Pixels out = scaled(crt, uniform({320, 200}, 0xFFAAAAAA));
    double lowest = 255, highest = 0;
    for (int y = 0; y < output.height; ++y) {
        lowest = std::min(lowest, row_light(out, output, y, 8));
        highest = std::max(highest, row_light(out, output, y, 8));
    }
    // Averaging across each row leaves only the differences between rows. Less than two levels of
    // 255 is room for rounding but not for visible bands.
    EXPECT_LT(highest - lowest, 2.0);
}

TEST(CrtFilter, BrightColoursGlowIntoTheGaps) {
    CrtFilter crt;
    const Size output{1440, 1080};
    crt.prepare({320, 200}, output);
    // Adds up the green light at the middles and at the gaps of 100 source rows. Taking the ratio
    // cancels the colour's own brightness, so a bright and a dark field can be compared by how far
    // their gaps are filled.
    const auto gap_share = [&](std::uint32_t colour) {
        const Pixels out = scaled(crt, uniform({320, 200}, colour));
        const double rows_per_row = output.height / 200.0;
        double centre = 0, gap = 0;
        for (int r = 50; r < 150; ++r) {
            centre += row_light(out, output, static_cast<int>((r + 0.5) * rows_per_row), 8);
            gap += row_light(out, output, static_cast<int>((r + 1) * rows_per_row), 8);
        }
        return gap / centre;
    };
    // White's gaps must be fuller than dark grey's by at least a tenth of the light at the line's
    // middle; being merely brighter overall would not pass.
    EXPECT_GT(gap_share(0xFFFFFFFF), gap_share(0xFF555555) + 0.1);
}

TEST(CrtFilter, KeepsAFieldsBrightnessOnAverage) {
    CrtFilter crt;
    const Size output{1440, 1080};
    crt.prepare({320, 200}, output);
    for (const std::uint32_t grey : {0x55u, 0xAAu}) {
        // The multiplication copies the grey into red, green and blue. Only green is measured,
        // averaged over all rows, lines and gaps together: 0x55 is 85 and may be off by 10.2, 0xAA
        // is 170 and may be off by 20.4.
        const Pixels out = scaled(crt, uniform({320, 200}, 0xFF000000u | grey * 0x010101u));
        double sum = 0;
        for (int y = 0; y < output.height; ++y)
            sum += row_light(out, output, y, 8);
        EXPECT_NEAR(sum / output.height, grey, grey * 0.12) << grey;
    }
}

TEST(CrtFilter, AFaintMaskOfStripesOnWidePictures) {
    CrtFilter wide, narrow;
    wide.prepare({320, 200}, {960, 720});
    narrow.prepare({320, 200}, {800, 600});
    EXPECT_TRUE(wide.mask());
    EXPECT_FALSE(narrow.mask());
    const Pixels out = scaled(wide, uniform({320, 200}, 0xFFAAAAAA));
    // Output row 361 (100.5 * 3.6 = 361.8) runs through the middle of source row 100, where the
    // light is strong, and not through a gap.
    const int y = static_cast<int>(100.5 * 3.6);
    // Column 3k is the red stripe, 3k + 1 green, 3k + 2 blue: each its own colour brightest.
    for (int x = 30; x < 60; ++x) {
        const std::uint32_t p = out[static_cast<std::size_t>(y * 960 + x)];
        const int red = (p >> 16) & 0xFF, green = (p >> 8) & 0xFF, blue = p & 0xFF;
        const int own = x % 3 == 0 ? red : x % 3 == 1 ? green : blue;
        // One foreign channel is enough for the comparison: green on a red stripe, red on the
        // other two. The stripe's own channel must lead, but by less than a quarter of itself.
        const int other = x % 3 == 0 ? green : red;
        EXPECT_GT(own, other) << x;
        EXPECT_LT(own - other, own / 4) << x;  // faint
    }
}

// --- The screen picture as the compositor takes it -----------------------------------------

struct ScreenFixture {
    // The order of these members matters: they are built as declared, the machine is given the
    // host, and video is a reference into the machine.
    QuietHost host;
    pc::Machine machine{pc::MachineConfig{}, host};
    pc::Video& video = machine.video();
    // The tests set pixels by coordinates up to 320 by 200, so graphics mode is entered before any
    // of them can do so.
    ScreenFixture() { video.enter_graphics_mode(); }
    void set_attribute(int x, int y, int attribute) {
        // Writes go to the page being shown; a change on another page would not be one in the
        // picture.
        testing::set_attribute_at(video, video.visible_page(), x, y, attribute);
    }
};

// Right and bottom edges are outside: a rectangle at x = 10 with width 5 covers 10 to 14. An empty
// list covers nothing.
bool covered(const std::vector<Rect>& rects, int x, int y) {
    return std::any_of(rects.begin(), rects.end(), [&](const Rect& r) {
        return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
    });
}

// --- The compositor -----------------------------------------------------------------------

struct Layout {
    const char* name;
    Filter filter;
    Size window;
    // Where the scaled picture lies in the window; the rest is border, which must also be drawn.
    // With 1440 columns at x = 240 in a window of 1920, 240 are left on either side.
    Rect picture;
};

std::ostream& operator<<(std::ostream& out, const Layout& l) {
    return out << l.name;
}

class CompositorRedraws : public ::testing::TestWithParam<Layout> {};

// One compositor keeps drawing changes into the same frame for 30 rounds, while in each round a
// new one draws everything into an empty frame. The two must be equal, so anything forgotten in a
// partial redraw shows, at the latest, in the round that leaves it out.
TEST_P(CompositorRedraws, TheChangesDrawnAreARedrawFromNothing) {
    const Layout& layout = GetParam();
    ScreenFixture screen;
    std::mt19937 random(23);
    // Tiles of 9 by 7 pixels using all 16 attributes, so a palette entry changed later has pixels
    // that depend on it.
    for (int x = 0; x < 320; ++x)
        for (int y = 0; y < 200; ++y)
            screen.set_attribute(x, y, static_cast<int>((x / 9 + y / 7) % 16));
    ScreenPicture picture;
    Compositor compositor;
    compositor.set_layout(layout.window, layout.picture, layout.filter);
    Pixels frame(static_cast<std::size_t>(layout.window.width * layout.window.height), 0x1);
    const Frame target{frame.data(), layout.window.width, layout.window};
    Messages messages;
    std::int64_t now = 0;
    messages.say(Messages::Kind::capture, "Screenshot saved: velvetreel-0001.png", now);
    // The first draw passes true as its last argument to draw everything, since the frame holds
    // nothing yet that could be kept.
    compositor.draw(target, picture, picture.update(screen.video, true),
                    messages.layout(layout.window, layout.picture, now), true);
    for (int round = 0; round < 30; ++round) {
        now += 400'000'000;  // the message fades, others come
        if (round % 4 == 0) messages.say(Messages::Kind::filter, "Filter: crt", now);
        if (round % 7 == 3)
            messages.set_status(Messages::Lasting::pause, round % 2 ? "Paused" : "");
        // At rounds 5, 11, 17, 23 and 29 the palette changes instead of the pixels: the colours on
        // screen alter though no pixel was set.
        if (round % 6 == 5) {
            screen.video.set_palette_entry(static_cast<int>(random() % 16),
                                           static_cast<int>(random() % 16));
        } else {
            // The offsets below add at most 16 and 12, so the pixels reach x = 315 and y = 191 and
            // stay within 320 by 200.
            const int x = static_cast<int>(random() % 300), y = static_cast<int>(random() % 180);
            for (int i = 0; i < 20; ++i)
                screen.set_attribute(x + i % 17, y + i % 13, static_cast<int>(random() % 16));
        }
        const Pixels before = frame;
        // Laid out once and given to both compositors, so that their messages have the same place
        // and opacity.
        const auto boxes = messages.layout(layout.window, layout.picture, now);
        const std::vector<Rect> areas =
            compositor.draw(target, picture, picture.update(screen.video, true), boxes, false);
        Compositor fresh;
        fresh.set_layout(layout.window, layout.picture, layout.filter);
        // Filled with 2 where the kept frame began with 1: a pixel that neither compositor draws
        // differs and fails the comparison.
        Pixels expected(frame.size(), 0x2);
        // This has to come after the draw above, whose call to update brought the picture up to
        // date. No changes are passed; the last argument makes it draw everything.
        fresh.draw({expected.data(), layout.window.width, layout.window}, picture, {}, boxes, true);
        ASSERT_EQ(frame, expected) << "round " << round;
        // Outside what was drawn nothing was touched.
        for (int y = 0; y < layout.window.height; ++y)
            for (int x = 0; x < layout.window.width; ++x) {
                const auto i = static_cast<std::size_t>(y * layout.window.width + x);
                // The areas returned must name each pixel that changed, because a window sent only
                // those areas would otherwise keep old pixels. They may also cover pixels that
                // came out the same.
                if (frame[i] != before[i]) {
                    ASSERT_TRUE(covered(areas, x, y)) << x << ", " << y;
                }
            }
        // What is sent holds all that was drawn, in a few rectangles.
        const std::vector<Rect> sent = rectangles_to_send(areas, 16);
        EXPECT_LE(sent.size(), 16u);
        // Checks the corners of each area. For {10, 20, 5, 3} these are rows 20 and 22 with
        // columns 10 and 14.
        for (const Rect& area : areas)
            for (const int y : {area.y, area.y + area.height - 1})
                for (const int x : {area.x, area.x + area.width - 1})
                    ASSERT_TRUE(covered(sent, x, y));
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, CompositorRedraws, ::testing::Values(
    Layout{"nearest_window",    Filter::nearest, {960, 720},  {0, 0, 960, 720}},
    Layout{"sharp_window",      Filter::sharp,   {960, 720},  {0, 0, 960, 720}},
    Layout{"sharp_pillarboxed", Filter::sharp,   {1920, 1080}, {240, 0, 1440, 1080}},
    Layout{"linear_letterbox",  Filter::linear,  {800, 700},  {0, 50, 800, 600}},
    Layout{"crt_window",        Filter::crt,     {960, 720},  {0, 0, 960, 720}},
    Layout{"crt_integer_rows",  Filter::crt,     {1280, 1024}, {106, 112, 1067, 800}},
    Layout{"sharp_small",       Filter::sharp,   {300, 200},  {25, 25, 250, 150}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(CompositorRedraws, NothingChangedNothingDrawn) {
    ScreenFixture screen;
    ScreenPicture picture;
    Compositor compositor;
    compositor.set_layout({960, 720}, {0, 0, 960, 720}, Filter::sharp);
    Pixels frame(960 * 720);
    const Frame target{frame.data(), 960, {960, 720}};
    // The last argument is false, yet the first draw must still return something: a new compositor
    // may not take the frame as already holding its picture.
    EXPECT_FALSE(compositor.draw(target, picture, picture.update(screen.video, true), {}, false)
                     .empty());  // the first picture
    EXPECT_TRUE(
        compositor.draw(target, picture, picture.update(screen.video, true), {}, false).empty());
    // Size and place stay the same, so only the filter can tell the compositor that its old pixels
    // no longer hold; the draw below passes no changes and does not ask for a full redraw.
    compositor.set_layout({960, 720}, {0, 0, 960, 720}, Filter::crt);
    EXPECT_EQ(compositor.draw(target, picture, {}, {}, false),
              (std::vector<Rect>{{0, 0, 960, 720}}));  // the filter changed: all of it
}

// --- The messages -------------------------------------------------------------------------

TEST(Messages, StatesTopLeftTheMarkTopRightMessagesBottomLeftNewestLowest) {
    Messages messages;
    const Rect picture{0, 0, 960, 720};
    messages.say(Messages::Kind::sound, "first", 0);
    messages.say(Messages::Kind::filter, "second", 1);
    messages.set_status(Messages::Lasting::pause, "Paused");
    messages.set_status(Messages::Lasting::recording, "REC 0:12");
    // The boxes come in a fixed order that the indexes below rely on: first the lasting states,
    // then the passing messages from newest to oldest.
    const auto boxes = messages.layout({960, 720}, picture, 2);
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0].text, "Paused");
    EXPECT_EQ(boxes[1].text, "REC 0:12");
    // The text was given as "second": layout returns it with a capital.
    EXPECT_EQ(boxes[2].text, "Second");
    EXPECT_EQ(boxes[3].text, "First");
    EXPECT_LT(boxes[0].box.y, 100);
    EXPECT_LT(boxes[0].box.x, 100);
    EXPECT_GT(boxes[1].box.x, 800);
    EXPECT_LE(boxes[1].box.x + boxes[1].box.width, 960);
    EXPECT_GT(boxes[2].box.y, boxes[3].box.y);  // newest lowest
    EXPECT_GT(boxes[2].box.y, 600);
    EXPECT_EQ(boxes[2].glyph_scale, 2);  // 720 rows: the font at twice its size
}

TEST(Messages, FadeInAFewStepsAndGo) {
    Messages messages;
    messages.say(Messages::Kind::sound, "Muted", 0);
    const Rect picture{0, 0, 960, 720};
    EXPECT_EQ(messages.next_change_ns(0), Messages::shown_ns);
    std::vector<int> opacities;
    std::int64_t now = 0;
    // Jumps from one change to the next, as a window that sleeps in between would. The limit of 40
    // ends the loop if next_change_ns never answers never.
    for (int i = 0; i < 40 && now != Messages::never; ++i) {
        const auto boxes = messages.layout({960, 720}, picture, now);
        opacities.push_back(boxes.empty() ? 0 : boxes[0].opacity);
        now = messages.next_change_ns(now);
    }
    EXPECT_EQ(opacities.front(), 256);
    EXPECT_EQ(opacities.back(), 0);
    // Read backwards the opacities must not fall, so a message never grows brighter again while it
    // fades.
    EXPECT_TRUE(std::is_sorted(opacities.rbegin(), opacities.rend()));
    // One entry for full strength, one for gone, and fade_steps between them.
    EXPECT_EQ(static_cast<int>(opacities.size()), Messages::fade_steps + 2);
    EXPECT_TRUE(
        messages.layout({960, 720}, picture, Messages::shown_ns + Messages::fade_ns).empty());
}

TEST(Messages, OffMeansNothingIsEverShown) {
    Messages messages(false);
    messages.say(Messages::Kind::sound, "Muted", 0);
    messages.set_status(Messages::Lasting::pause, "Paused");
    EXPECT_TRUE(messages.layout({960, 720}, {0, 0, 960, 720}, 0).empty());
    // With nothing to show there is no later moment to wake up for either.
    EXPECT_EQ(messages.next_change_ns(0), Messages::never);
}

// Ctrl+F12 three times, a screenshot, Ctrl+F12 again: one line of each kind, the newest in place
// of the last of its kind, every line in the one size of the font the picture has, each
// beginning with a capital.
TEST(Messages, OneLineOfEachKindInOneSizeAndOneStyle) {
    Messages messages;
    const Rect picture{0, 0, 960, 720};
    messages.say(Messages::Kind::filter, "Filter: linear", 0);
    messages.say(Messages::Kind::filter, "Filter: crt", 10);
    messages.say(Messages::Kind::filter, "Filter: nearest", 20);
    const std::string saved =
        "screenshot saved: /home/someone/Pictures/velvetreel/velvetreel-0001.png, "
        "/home/someone/Pictures/velvetreel/velvetreel-0001-4x3.png";
    messages.say(Messages::Kind::capture, saved, 30);
    messages.say(Messages::Kind::sound, "Muted", 40);
    messages.say(Messages::Kind::filter, "Filter: sharp", 50);
    const auto boxes = messages.layout({960, 720}, picture, 60);
    std::vector<std::string> texts;
    for (const MessageBox& box : boxes) {
        texts.push_back(box.text);
        EXPECT_EQ(box.glyph_scale, 2) << box.text;  // 720 rows: the font at twice its size
        EXPECT_LE(box.box.x + box.box.width, 960) << box.text;
    }
    // A new message of a kind replaces the old one and also moves to the newest place: "Filter:
    // sharp" leads, though the first filter message was the oldest of all.
    EXPECT_EQ(texts, (std::vector<std::string>{"Filter: sharp", "Muted", "S" + saved.substr(1)}));
    // The long one folded at its spaces into rows that fit, none of the text lost.
    const MessageBox& long_box = boxes[2];
    // A row holds 58 characters here. The heading has 17, the first path with its comma 54 and the
    // second path 57, so no two of them fit in one row.
    ASSERT_EQ(long_box.rows.size(), 3u);
    EXPECT_EQ(long_box.rows[0], "Screenshot saved:");
    std::string joined;
    for (const std::string& row : long_box.rows) {
        // A character is 8 pixels wide at twice its size, 16, and the box adds 4 on each side: 57
        // characters take 57 * 16 + 8 = 920 pixels.
        EXPECT_LE(row.size() * 16 + 8, 960u) << row;
        joined += (joined.empty() ? "" : " ") + row;
    }
    EXPECT_EQ(joined, "S" + saved.substr(1));
    EXPECT_EQ(long_box.box.height, 3 * 16 + 8);
    EXPECT_LT(long_box.box.y + long_box.box.height, boxes[1].box.y) << "above the newer lines";
    // A word longer than the picture is cut where the row ends.
    messages.say(Messages::Kind::capture, std::string(70, '7'), 70);
    const auto cut = messages.layout({960, 720}, picture, 80);
    // Still three boxes, since this capture message replaces the long one; being the newest it is
    // now the first. A digit has no capital, so the text comes back as given.
    ASSERT_EQ(cut.size(), 3u);
    EXPECT_EQ(cut[0].text, std::string(70, '7'));
    EXPECT_EQ(cut[0].rows, (std::vector<std::string>{std::string(58, '7'), std::string(12, '7')}));
}

// The keys line breaks between its entries, two spaces apart, not inside one.
TEST(Messages, TheKeysLineBreaksBetweenItsEntries) {
    Messages messages;
    messages.say(Messages::Kind::keys, "Alt+Enter fullscreen  Ctrl+F5 shot  Ctrl+F7 record", 0);
    const auto boxes = messages.layout({400, 300}, {0, 0, 400, 300}, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].glyph_scale, 1);
    // The whole line has 50 characters, 400 pixels without any margin, and cannot fit. Breaking at
    // the last space that fits would put "Ctrl+F7" in the first row, 43 characters or 344 pixels;
    // the break must come at the double space before it.
    EXPECT_EQ(boxes[0].rows,
              (std::vector<std::string>{"Alt+Enter fullscreen  Ctrl+F5 shot", "Ctrl+F7 record"}));
}

TEST(Messages, AreDrawnInTheFontOverADarkenedPicture) {
    MessageBox box;
    box.text = "A";
    box.rows = {"A"};
    box.glyph_scale = 2;
    // The letter takes 16 pixels each way with 4 around it, so the box is 24 square and the letter
    // starts at 14, 14.
    box.box = {10, 10, 8 * 2 + 8, 8 * 2 + 8};
    const Size size{40, 40};
    Pixels frame(40 * 40, 0xFF808080u);
    draw_message(box, frame.data(), size.width, {0, 0, 40, 40});
    const pc::Glyph& glyph = pc::glyph('A');
    // A dot of the glyph is two by two frame pixels, and the top left one is looked at: gx = 7, gy
    // = 0 is read at x = 28, y = 14. The highest bit of a glyph row is its leftmost dot.
    for (int gy = 0; gy < 8; ++gy)
        for (int gx = 0; gx < 8; ++gx) {
            const bool lit = (glyph[static_cast<std::size_t>(gy)] & (0x80 >> gx)) != 0;
            const std::uint32_t p =
                frame[static_cast<std::size_t>((14 + 2 * gy) * 40 + 14 + 2 * gx)];
            const std::uint32_t darkened = blend(0xFF808080u, 0xFF000000u, 176);
            EXPECT_EQ(p, lit ? 0xFFFFFFFFu : darkened) << gx << ", " << gy;
        }
    EXPECT_EQ(frame[0], 0xFF808080u);  // outside the box
    // Cut where drawn: only the clip is touched.
    Pixels cut(40 * 40, 0xFF808080u);
    // The clip ends at x = 20, inside the letter, which runs from 14 to 29. The part left of it
    // must match the uncut drawing, so clipping may not shift the dots.
    draw_message(box, cut.data(), size.width, {0, 0, 20, 40});
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(cut[static_cast<std::size_t>(y * 40 + x)],
                      x < 20 ? frame[static_cast<std::size_t>(y * 40 + x)] : 0xFF808080u);
}

}  // namespace
}  // namespace velvetreel::host::window
