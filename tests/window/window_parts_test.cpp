// The window's decisions that need no window: layout, keys, the bell's tone, pacing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "host/picture/layout.hpp"
#include "host/picture/scaler.hpp"
#include "host/run/pacer.hpp"
#include "host/window/bell.hpp"
#include "host/window/keys.hpp"
#include "support/geometry_printing.hpp"

namespace velvetreel::host::window {

namespace {

// Checks the window's side decisions by feeding plain values to free functions and to a scaler,
// then comparing the answers with hand-worked ones. Layout, key and scaler tests with many inputs
// are tables of parameters; in the first two, a row's name becomes the name of its test. The
// scaler tests run in a chain: a repeatable source picture is made, scaled by the code under test,
// then held against a slow reference or against the source pixels themselves. Each test builds its
// own data, so they can run in any order.
struct FitCase {
    const char* name;
    bool text;
    bool aspect;
    bool integer_scale;
    Size output;
    Rect expected;
};

// GoogleTest prints a parameter with this operator, so a failure shows the row's name instead of
// the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const FitCase& c) {
    return out << c.name;
}

class FitPicture : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitPicture, LetterboxesAndCentres) {
    const FitCase& c = GetParam();
    const PictureShape shape = c.text ? text_shape(c.aspect) : graphics_shape(c.aspect);
    // For 4:3 in 1920 x 1080 the height limits: 1080 * 4 / 3 = 1440 wide, leaving (1920 - 1440) /
    // 2 = 240 on each side. With whole rows in 1280 x 960, 200 rows go in 4 times, so 800 tall and
    // 1066.67, rounded to 1067, wide; the odd margin of 213 is halved down to 106.
    EXPECT_EQ(fit_picture(c.output, shape, c.integer_scale), c.expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, FitPicture, ::testing::Values(
    FitCase{"graphics_4x3_fills_4x3",        false, true,  false, {960, 720},   {0, 0, 960, 720}},
    FitCase{"graphics_4x3_pillarboxed",      false, true,  false, {1920, 1080}, {240, 0, 1440, 1080}},
    FitCase{"graphics_4x3_letterboxed_tall", false, true,  false, {800, 1200},  {0, 300, 800, 600}},
    FitCase{"graphics_square_pixels",        false, false, false, {960, 720},   {0, 60, 960, 600}},
    FitCase{"text_4x3_same_shape",           true,  true,  false, {960, 720},   {0, 0, 960, 720}},
    FitCase{"text_square_rows_doubled",      true,  false, false, {1280, 800},  {0, 0, 1280, 800}},
    // Whole rows and the width of 4:3: 3 rows a screen row in 960 x 720, 800 across.
    FitCase{"graphics_whole_rows_4x3",       false, true,  true,  {960, 720},   {80, 60, 800, 600}},
    FitCase{"graphics_whole_rows_scale_4",   false, true,  true,  {1280, 960},  {106, 80, 1067, 800}},
    FitCase{"graphics_whole_rows_1080p",     false, true,  true,  {1920, 1080}, {293, 40, 1333, 1000}},
    FitCase{"graphics_whole_rows_tall",      false, true,  true,  {1280, 1024}, {106, 112, 1067, 800}},
    FitCase{"graphics_whole_square",         false, false, true,  {1000, 700},  {20, 50, 960, 600}},
    FitCase{"text_whole_rows_4x3",           true,  true,  true,  {1280, 1024}, {106, 112, 1067, 800}},
    FitCase{"text_whole_square",             true,  false, true,  {1000, 700},  {20, 50, 960, 600}},
    FitCase{"too_small_for_whole_falls_back",false, true,  true,  {200, 150},   {0, 0, 200, 150}},
    FitCase{"empty_output",                  false, true,  false, {0, 0},       {0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(Prescale, IsTheWholeMultipleThatFitsPerAxis) {
    // Each axis is rounded down by itself: 960 / 320 = 3, and 720 / 200 = 3.6 gives 3.
    EXPECT_EQ(prescale_factors({0, 0, 960, 720}, {320, 200}), (Size{3, 3}));
    // The two factors may differ: 1440 / 320 = 4.5 gives 4, while 1080 / 200 = 5.4 gives 5.
    EXPECT_EQ(prescale_factors({0, 0, 1440, 1080}, {320, 200}), (Size{4, 5}));
    EXPECT_EQ(prescale_factors({0, 0, 960, 720}, {640, 200}), (Size{1, 3}));
    // 300 / 320 and 180 / 200 both round down to 0, but a factor is never less than 1.
    EXPECT_EQ(prescale_factors({0, 0, 300, 180}, {320, 200}), (Size{1, 1}));
}

TEST(Prescale, WholeMultipleNeedsNoSmoothing) {
    EXPECT_TRUE(whole_multiple({0, 0, 960, 600}, {320, 200}));
    // Both axes must divide evenly, yet not by the same number: here 4 across and 5 down.
    EXPECT_TRUE(whole_multiple({0, 0, 1280, 1000}, {320, 200}));
    EXPECT_FALSE(whole_multiple({0, 0, 960, 720}, {320, 200}));
    // Half size divides evenly the other way round, but shrinking does not count as a whole
    // multiple.
    EXPECT_FALSE(whole_multiple({0, 0, 160, 100}, {320, 200}));
}

TEST(InitialWindowSize, ThreeTimesTheScreenWhenItFits) {
    // A scale of 0 means none was chosen and gives three times the screen. With the 4:3 shape, 200
    // rows stand 240 tall, hence 720; with square pixels, in the next check, they give 600.
    EXPECT_EQ(initial_window_size(0, true, {1920, 1016}), (Size{960, 720}));
    EXPECT_EQ(initial_window_size(0, false, {1920, 1016}), (Size{960, 600}));
    EXPECT_EQ(initial_window_size(0, true, {0, 0}), (Size{960, 720}));  // desktop unknown
}

TEST(InitialWindowSize, ChosenScaleShrinksToFitTheDesktop) {
    EXPECT_EQ(initial_window_size(2, true, {1920, 1016}), (Size{640, 480}));
    // Five times would be 1200 tall, more than the 1016 available, so it drops to four times, 960
    // tall.
    EXPECT_EQ(initial_window_size(5, true, {1920, 1016}), (Size{1280, 960}));
    // The default shrinks in the same way: 720 does not fit in 560, but 480 does.
    EXPECT_EQ(initial_window_size(0, true, {800, 560}), (Size{640, 480}));
    EXPECT_EQ(initial_window_size(0, true, {300, 200}), (Size{320, 240}));  // never below once
}

// A character of 0 in the expected keystroke marks a key that has no character, such as F1 or an
// arrow; the scan code alone then tells such keys apart.
struct KeyCase {
    const char* name;
    SDL_Keycode key;
    Uint16 modifiers;
    pc::Keystroke expected;
};

std::ostream& operator<<(std::ostream& out, const KeyCase& c) {
    return out << c.name;
}

class KeyMapping : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyMapping, GivesThePcKeystroke) {
    const KeyCase& c = GetParam();
    const auto keystroke = keystroke_for_key(c.key, c.modifiers);
    // This has to stop the test on failure, because the next lines dereference the optional.
    ASSERT_TRUE(keystroke.has_value());
    EXPECT_EQ(keystroke->character, c.expected.character);
    EXPECT_EQ(keystroke->scan_code, c.expected.scan_code);
    // A key that reaches the program must not also trigger a host action, or one press would do
    // two things. This matters most for rows with modifiers, such as Ctrl+F10 and Alt+F11, which
    // sit close to the host's own combinations.
    EXPECT_EQ(host_action_for(c.key, c.modifiers), HostAction::none);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, KeyMapping, ::testing::Values(
    KeyCase{"enter",        SDLK_RETURN,    KMOD_NONE,   {'\r', 0x1C}},
    KeyCase{"keypad_enter", SDLK_KP_ENTER,  KMOD_NONE,   {'\r', 0x1C}},
    KeyCase{"esc",          SDLK_ESCAPE,    KMOD_NONE,   {0x1B, 0x01}},
    KeyCase{"tab",          SDLK_TAB,       KMOD_NONE,   {'\t', 0x0F}},
    KeyCase{"shift_tab",    SDLK_TAB,       KMOD_LSHIFT, {0, 0x0F}},
    KeyCase{"backspace",    SDLK_BACKSPACE, KMOD_NONE,   {'\b', 0x0E}},
    KeyCase{"f1",           SDLK_F1,        KMOD_NONE,   {0, 0x3B}},
    KeyCase{"f7",           SDLK_F7,        KMOD_NONE,   {0, 0x41}},
    KeyCase{"f9",           SDLK_F9,        KMOD_NONE,   {0, 0x43}},
    KeyCase{"f10",          SDLK_F10,       KMOD_NONE,   {0, 0x44}},
    KeyCase{"f11",          SDLK_F11,       KMOD_NONE,   {0, 0x85}},
    KeyCase{"f12",          SDLK_F12,       KMOD_NONE,   {0, 0x86}},
    KeyCase{"shift_f1",     SDLK_F1,        KMOD_RSHIFT, {0, 0x54}},
    KeyCase{"ctrl_f10",     SDLK_F10,       KMOD_LCTRL,  {0, 0x67}},
    KeyCase{"alt_f11",      SDLK_F11,       KMOD_LALT,   {0, 0x8B}},
    KeyCase{"shift_f12",    SDLK_F12,       KMOD_LSHIFT, {0, 0x88}},
    KeyCase{"up",           SDLK_UP,        KMOD_NONE,   {0, 0x48}},
    KeyCase{"down",         SDLK_DOWN,      KMOD_NONE,   {0, 0x50}},
    KeyCase{"left",         SDLK_LEFT,      KMOD_NONE,   {0, 0x4B}},
    KeyCase{"right",        SDLK_RIGHT,     KMOD_NONE,   {0, 0x4D}},
    KeyCase{"home",         SDLK_HOME,      KMOD_NONE,   {0, 0x47}},
    KeyCase{"end",          SDLK_END,       KMOD_NONE,   {0, 0x4F}},
    KeyCase{"page_up",      SDLK_PAGEUP,    KMOD_NONE,   {0, 0x49}},
    KeyCase{"page_down",    SDLK_PAGEDOWN,  KMOD_NONE,   {0, 0x51}},
    KeyCase{"insert",       SDLK_INSERT,    KMOD_NONE,   {0, 0x52}},
    KeyCase{"delete",       SDLK_DELETE,    KMOD_NONE,   {0, 0x53}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(KeyMapping, PrintableKeysComeAsTextNotAsKeyDowns) {
    // These characters get their keystroke from the text path tested below, so giving one for the
    // key-down as well would enter them twice.
    for (const SDL_Keycode key : {SDLK_a, SDLK_z, SDLK_SPACE, SDLK_SLASH, SDLK_1})
        EXPECT_FALSE(keystroke_for_key(key, KMOD_NONE).has_value()) << SDL_GetKeyName(key);
}

TEST(KeyMapping, TextGivesOneKeystrokePerPrintableCharacter) {
    std::vector<pc::Keystroke> typed;
    // After the slash come DEL, a tab and the two UTF-8 bytes of an accented letter, and all of
    // them are dropped. Tab is not lost to the program, since its key-down already gives a
    // keystroke.
    for_each_text_keystroke("Zz? /\x7f\t\xc3\xa9",
                            [&](pc::Keystroke key) { typed.push_back(key); });
    const std::vector<pc::Keystroke> expected = {
        pc::character_keystroke('Z'), pc::character_keystroke('z'), pc::character_keystroke('?'),
        pc::character_keystroke(' '), pc::character_keystroke('/')};
    EXPECT_EQ(typed, expected);
}

TEST(HostKeys, AreTakenOnlyWithTheirModifier) {
    // Either the left or the right modifier is enough, so these checks mix the two sides.
    EXPECT_EQ(host_action_for(SDLK_RETURN, KMOD_LALT), HostAction::toggle_fullscreen);
    EXPECT_EQ(host_action_for(SDLK_KP_ENTER, KMOD_RALT), HostAction::toggle_fullscreen);
    EXPECT_EQ(host_action_for(SDLK_F5, KMOD_LCTRL), HostAction::take_screenshot);
    EXPECT_EQ(host_action_for(SDLK_F7, KMOD_RCTRL), HostAction::toggle_recording);
    // The program's own keys stay the program's.
    EXPECT_EQ(host_action_for(SDLK_RETURN, KMOD_NONE), HostAction::none);
    EXPECT_EQ(host_action_for(SDLK_F5, KMOD_NONE), HostAction::none);
    EXPECT_EQ(host_action_for(SDLK_F7, KMOD_NONE), HostAction::none);
    EXPECT_EQ(host_action_for(SDLK_F7, KMOD_LSHIFT), HostAction::none);
    // Ctrl+Alt+F-keys switch consoles on Linux; leave them alone.
    EXPECT_EQ(host_action_for(SDLK_F5, KMOD_LCTRL | KMOD_LALT), HostAction::none);
}

TEST(HostKeys, ControlsWhileWatching) {
    const std::vector<std::tuple<SDL_Keycode, Uint16, HostAction>> cases = {
        {SDLK_PAUSE, KMOD_NONE, HostAction::toggle_pause},
        {SDLK_PAUSE, KMOD_LALT, HostAction::toggle_pause},
        {SDLK_PAUSE, KMOD_LCTRL, HostAction::none},  // Ctrl+Pause is Break
        {SDLK_F12, KMOD_LALT, HostAction::fast_forward},
        {SDLK_F12, KMOD_RALT, HostAction::fast_forward},
        {SDLK_F8, KMOD_LCTRL, HostAction::toggle_mute},
        {SDLK_F11, KMOD_RCTRL, HostAction::toggle_aspect},
        {SDLK_F12, KMOD_LCTRL, HostAction::next_filter},
        // The program's own: plain, and with Shift.
        {SDLK_F12, KMOD_NONE, HostAction::none},
        {SDLK_F8, KMOD_NONE, HostAction::none},
        {SDLK_F11, KMOD_LSHIFT, HostAction::none},
        {SDLK_F12, KMOD_LCTRL | KMOD_LALT, HostAction::none},
    };
    for (const auto& [key, modifiers, action] : cases)
        EXPECT_EQ(host_action_for(key, modifiers), action)
            << SDL_GetKeyName(key) << " with " << modifiers;
    // Only the key is passed, not the modifiers: Alt+F12 starts fast forward, but letting go of
    // F12 ends it whether or not Alt is still down.
    EXPECT_TRUE(ends_fast_forward(SDLK_F12));
    EXPECT_FALSE(ends_fast_forward(SDLK_LALT));  // Alt let go first: still held
}

// The plainest sharp-bilinear: enlarge by whole pixels, then sample each output pixel's centre
// bilinearly. Doubles throughout.
std::vector<std::uint32_t> reference_sharp(const std::vector<std::uint32_t>& in, Size source,
                                           Size output) {
    // The division gives 0 when the output is smaller than the source, as in 200 / 320. The floor
    // of 1 keeps the enlarged size above zero and avoids dividing by zero in the lookup below.
    const int fx = std::max(1, output.width / source.width);
    const int fy = std::max(1, output.height / source.height);
    const int ew = source.width * fx, eh = source.height * fy;
    // The enlarged picture is never stored. Dividing its coordinates by the factors finds the
    // source pixel, so with a factor of 3, columns 0 to 2 all read source column 0.
    auto enlarged = [&](int x, int y) {
        return in[static_cast<std::size_t>((y / fy) * source.width + x / fx)];
    };
    std::vector<std::uint32_t> out(static_cast<std::size_t>(output.width * output.height));
    for (int oy = 0; oy < output.height; ++oy)
        for (int ox = 0; ox < output.width; ++ox) {
            // The half pixels map centre to centre instead of corner to corner. Near the borders
            // the result can fall outside the enlarged picture, so it is clamped: output row 0 of
            // 720 over 600 enlarged rows lands at -0.083 and becomes 0.
            const double px = std::clamp((ox + 0.5) * ew / output.width - 0.5, 0.0, ew - 1.0);
            // For 200 rows enlarged to 600 and shown on 720, output row 2 lands at 1.58, between
            // enlarged rows 1 and 2, which both come from source row 0, so it is a plain copy. Row
            // 3 lands at 2.42, between enlarged rows 2 and 3, and so blends source rows 0 and 1.
            const double py = std::clamp((oy + 0.5) * eh / output.height - 0.5, 0.0, eh - 1.0);
            const int x0 = static_cast<int>(px), y0 = static_cast<int>(py);
            // On the last column or row the neighbour would lie outside the picture. It is pinned
            // to the edge, where its weight is 0 anyway.
            const int x1 = std::min(x0 + 1, ew - 1), y1 = std::min(y0 + 1, eh - 1);
            const double tx = px - x0, ty = py - y0;
            std::uint32_t pixel = 0;
            // The four 8-bit channels are blended one at a time, so that no channel carries into
            // the next.
            for (int shift = 0; shift < 32; shift += 8) {
                auto c = [&](int x, int y) { return (enlarged(x, y) >> shift) & 0xFF; };
                const double top = c(x0, y0) * (1 - tx) + c(x1, y0) * tx;
                const double bottom = c(x0, y1) * (1 - tx) + c(x1, y1) * tx;
                // The weights add up to 1, so the rounded value stays within 0 to 255 and fits its
                // byte.
                pixel |= static_cast<std::uint32_t>(std::lround(top * (1 - ty) + bottom * ty))
                         << shift;
            }
            out[static_cast<std::size_t>(oy * output.width + ox)] = pixel;
        }
    return out;
}

std::vector<std::uint32_t> test_picture(Size size) {
    std::vector<std::uint32_t> picture(static_cast<std::size_t>(size.width * size.height));
    // The fixed seed gives the same picture on every run, so a failure can be repeated. The
    // unsigned multiplication below wraps modulo 2^32, which is well defined.
    std::uint32_t state = 12345;
    for (auto& pixel : picture) {
        state = state * 1103515245u + 12345u;
        // The shift discards the lowest bits of the state, which repeat after short cycles in this
        // kind of generator. The top byte is always 0xFF, so only the three lower channels vary.
        pixel = 0xFF000000u | (state >> 8);
    }
    return picture;
}

std::vector<std::uint32_t> sharp_scaled(const std::vector<std::uint32_t>& in, Size source,
                                        Size output) {
    Scaler scaler(Smoothing::sharp);
    // This must come before scaling: the scale call gets only pointers and a row length, so the
    // two sizes can reach the scaler only here.
    scaler.prepare(source, output);
    std::vector<std::uint32_t> out(static_cast<std::size_t>(output.width * output.height));
    // The output width is passed as the row length because the rows in this buffer follow each
    // other without gaps.
    scaler.scale(in.data(), out.data(), output.width);
    return out;
}

// Compares channel by channel, since the difference of whole pixels says little: 0x00FF0000 and
// 0x00FE0100 are 0xFF00 apart as numbers, but no channel differs by more than 1. The casts to int
// come before the subtraction, which would wrap around if unsigned.
int largest_channel_difference(std::uint32_t a, std::uint32_t b) {
    int most = 0;
    for (int shift = 0; shift < 32; shift += 8)
        most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                       static_cast<int>((b >> shift) & 0xFF)));
    return most;
}

class SharpScalerSizes : public ::testing::TestWithParam<std::pair<Size, Size>> {};

TEST_P(SharpScalerSizes, MatchesThePlainEnlargeThenBlend) {
    const auto [source, output] = GetParam();
    const std::vector<std::uint32_t> in = test_picture(source);
    const std::vector<std::uint32_t> fast = sharp_scaled(in, source, output);
    const std::vector<std::uint32_t> plain = reference_sharp(in, source, output);
    int worst = 0;
    for (std::size_t i = 0; i < fast.size(); ++i)
        worst = std::max(worst, largest_channel_difference(fast[i], plain[i]));
    // One step per channel is allowed for rounding, as the reference works in doubles. The worst
    // pixel decides, so a single bad one cannot hide in an average.
    EXPECT_LE(worst, 1) << source << " to " << output;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, SharpScalerSizes, ::testing::Values(
    std::pair{Size{320, 200}, Size{960, 720}},    // the default window
    std::pair{Size{320, 200}, Size{1440, 1080}},  // fullscreen on a 1080p desktop
    std::pair{Size{640, 200}, Size{960, 720}},    // the text screen
    std::pair{Size{320, 200}, Size{333, 250}},    // just over once
    std::pair{Size{320, 200}, Size{200, 150}}));  // smaller than the screen
// clang-format on

TEST(SharpScaler, WholeMultiplesAreCopiesOfTheirPixels) {
    const Size source{320, 200}, output{960, 600};
    const std::vector<std::uint32_t> in = test_picture(source);
    const std::vector<std::uint32_t> out = sharp_scaled(in, source, output);
    // Equality is exact here, without the tolerance of one step, because at three times the size
    // nothing is blended. The assertion ends the test at the first wrong pixel instead of
    // reporting up to 576,000 of them.
    for (int y = 0; y < output.height; ++y)
        for (int x = 0; x < output.width; ++x)
            ASSERT_EQ(out[static_cast<std::size_t>(y * output.width + x)],
                      in[static_cast<std::size_t>((y / 3) * source.width + x / 3)])
                << x << ", " << y;
}

TEST(SharpScaler, OnlyRowsAcrossAPixelEdgeAreBlended) {
    // 3 across exactly, 3.6 down: columns never blend, most rows are a copy of one source row.
    const Size source{320, 200}, output{960, 720};
    const std::vector<std::uint32_t> in = test_picture(source);
    const std::vector<std::uint32_t> out = sharp_scaled(in, source, output);
    int copied_rows = 0;
    for (int y = 0; y < output.height; ++y) {
        bool copy_of_a_source_row = false;
        // Tries every source row until one matches the whole output row. The inner loop gives up
        // at the first differing pixel, which keeps the search cheap.
        for (int sy = 0; sy < source.height && !copy_of_a_source_row; ++sy) {
            bool same = true;
            // The columns are exactly three times the source, so output column x must equal source
            // column x / 3 even in rows that are copies only vertically.
            for (int x = 0; x < output.width && same; ++x)
                same = out[static_cast<std::size_t>(y * output.width + x)] ==
                       in[static_cast<std::size_t>(sy * source.width + x / 3)];
            copy_of_a_source_row = same;
        }
        copied_rows += copy_of_a_source_row;
    }
    // By the reference's arithmetic about a third of the 720 rows straddle a source edge, leaving
    // some 480 copies. The bound of 432 leaves some room, yet smoothing straight from the source
    // size would blend nearly every row and fail.
    EXPECT_GE(copied_rows, output.height * 6 / 10);
    // If every row were a copy, nothing would be blended at all, as with nearest-pixel scaling.
    EXPECT_LT(copied_rows, output.height);
}

TEST(Bell, IsAQuarterSecondAt800Hertz) {
    for (const int rate : {22'050, 44'100, 48'000}) {
        const std::vector<std::int16_t> samples = bell_samples(rate);
        // Whole-number division drops any fraction: 22,050 / 4 gives 5,512 samples.
        EXPECT_EQ(static_cast<int>(samples.size()), rate / 4) << rate;
        int sign_changes = 0;
        int previous_sign = 0;
        for (const std::int16_t s : samples) {
            const int sign = (s > 0) - (s < 0);
            // Zero samples are skipped and the last non-zero sign is kept, so going from plus
            // through 0 to minus counts as one change, not two or none.
            if (sign != 0 && previous_sign != 0 && sign != previous_sign) ++sign_changes;
            if (sign != 0) previous_sign = sign;
        }
        // Two changes per period, 200 periods in a quarter second.
        EXPECT_NEAR(sign_changes, 2 * 800 / 4, 2) << rate;
    }
}

TEST(Bell, StartsAndEndsQuietlyWithoutClipping) {
    const std::vector<std::int16_t> samples = bell_samples(48'000);
    // Reading the first or last sample of an empty vector would be undefined, so the test must
    // stop here if there are none.
    ASSERT_FALSE(samples.empty());
    // A tone that starts or stops away from zero makes an audible click.
    EXPECT_EQ(samples.front(), 0);
    EXPECT_EQ(samples.back(), 0);
    const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
    // The peaks must be clearly audible in both directions, so silence fails, while the limits
    // below keep them short of the 16-bit ends at 32,767 and -32,768.
    EXPECT_GT(*high, 1'000);
    EXPECT_LT(*low, -1'000);
    EXPECT_LT(*high, 32'000);
    EXPECT_GT(*low, -32'000);
}

}  // namespace
}  // namespace velvetreel::host::window
