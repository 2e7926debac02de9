// The notice screen: its eighteen lines and their widths, and the screen it leaves.
#include "flow/notice.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/program_rig.hpp"

namespace velvetreel::flow {
namespace {

using namespace program;

using testing::ProgramRig;
using testing::row_of;

// clang-format off
constexpr std::array<std::size_t, notice_line_count> widths = {
    68, 63, 68, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 74, 78, 79};
constexpr std::array<bool, notice_line_count> separator_after = {
    true, true, true, false, false, false, false, false, false, true,
    false, false, false, false, false, true, true, false};
// clang-format on

TEST(NoticeText, EveryLineHasItsWidth) {
    for (int n = 1; n <= notice_line_count; ++n)
        EXPECT_EQ(notice_line(n).size(), widths[static_cast<std::size_t>(n - 1)]) << "line " << n;
}

TEST(NoticeText, IsTheLinesJoinedWithTheirSeparatorPairs) {
    std::string expected;
    for (int n = 1; n <= notice_line_count; ++n) {
        expected += notice_line(n);
        if (separator_after[static_cast<std::size_t>(n - 1)]) expected += "\xFF\xFF";
    }
    const std::string text = notice_text();
    EXPECT_EQ(text, expected);
    // 1,390 characters of text and six separator pairs.
    EXPECT_EQ(text.size(), 1'402u);
    EXPECT_EQ(notice_bytes, 1'402u);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\xFF'), 12);
}

TEST(NoticeText, FixedLinesAreVerbatimAndRoleLinesKeepTheirShape) {
    EXPECT_EQ(notice_line(2), "               Program Version 01.00.00,  11-29-89  23:20:04.16");
    EXPECT_EQ(notice_line(18),
              "Thanks again and we are waiting to hear from you!   Press any key when ready...");
    EXPECT_EQ(notice_line(1).substr(0, 27), "          VELVETREEL SERIES");
    EXPECT_EQ(notice_line(3).substr(0, 11), "          W");
    EXPECT_EQ(notice_line(17).substr(0, 2), " Q");
    // A line whose last word goes on on the next line ends with a space.
    for (int n : {4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15})
        EXPECT_EQ(notice_line(n).back(), ' ') << n;
    for (int n = 1; n <= notice_line_count; ++n)
        for (const char c : notice_line(n))
            ASSERT_TRUE(c >= 32 && c < 127) << "line " << n << " holds byte " << int(c);
}

class NoticeScreen : public ::testing::Test {
  protected:
    // The screen as the start-up leaves it for the notice: cleared, white on black, row 24.
    void show() {
        auto& text = rig.program.text;
        text.set_colours(15, 0, 0);
        text.clear();
        text.move_cursor(24, std::nullopt);
        show_notice(rig.program);
    }
    ProgramRig rig;
};

TEST_F(NoticeScreen, ExactlyFillsTheTextWindow) {
    rig.host.keys_for_waits = {testing::enter_key()};
    show();
    ASSERT_EQ(rig.host.at_waits.size(), 1u);
    const auto& shot = rig.host.at_waits[0];
    // clang-format off
    const std::array<int, 25> line_on_row = {
        1, 0, 2, 0, 3, 0, 4, 5, 6, 7, 8, 9, 10, 0, 11, 12, 13, 14, 15, 16, 0, 17, 0, 18, 0};
    // clang-format on
    for (std::size_t row = 0; row < 25; ++row) {
        const int n = line_on_row[row];
        EXPECT_EQ(shot.rows[row], row_of(n == 0 ? "" : std::string(notice_line(n))))
            << "row " << row + 1;
        for (const auto colours : shot.colours[row])
            ASSERT_EQ(colours, 0x0F) << "row " << row + 1;
    }
    EXPECT_EQ(shot.cursor_row, 24);
    EXPECT_EQ(shot.cursor_column, 80);
    EXPECT_TRUE(shot.cursor_shown);
    // It returns with the notice still there and the key taken.
    EXPECT_EQ(testing::snapshot(rig.machine.video()).rows, shot.rows);
    EXPECT_FALSE(rig.machine.key_waiting());
}

TEST_F(NoticeScreen, KeysTypedBeforeItIsShownDoNotEndTheWait) {
    rig.machine.type_key(testing::typed('a'));
    int typed_while_preparing = 0;
    rig.host.on_refresh = [&](pc::Machine& machine) {
        // While the text is made ready the cursor is not shown yet.
        if (!machine.video().cursor_shown() && machine.key_waits() == 0) {
            machine.type_key(testing::typed('p'));
            ++typed_while_preparing;
        }
    };
    rig.host.keys_for_waits = {testing::typed('z')};
    show();
    EXPECT_GT(typed_while_preparing, 0);
    EXPECT_TRUE(rig.host.keys_for_waits.empty());  // the wait took the 'z'
    EXPECT_FALSE(rig.machine.key_waiting());
}

TEST(NoticeWait, AnyKeyEndsItAndNothingIsEchoed) {
    for (const auto key : {testing::f1_key(), testing::typed('\x1b'), testing::function_key(9),
                           testing::typed('x')}) {
        ProgramRig fresh;
        fresh.host.keys_for_waits = {key};
        fresh.program.text.set_colours(15, 0, 0);
        fresh.program.text.clear();
        fresh.program.text.move_cursor(24, std::nullopt);
        show_notice(fresh.program);
        EXPECT_TRUE(fresh.host.keys_for_waits.empty());
        ASSERT_EQ(fresh.host.at_waits.size(), 1u);
        EXPECT_EQ(testing::snapshot(fresh.machine.video()).rows, fresh.host.at_waits[0].rows);
    }
}

}  // namespace
}  // namespace velvetreel::flow
