// The help box: its lines over the scene, the wait for Enter, the blanked strip.
#include "input/help_box.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/commands.hpp"
#include "support/program_rig.hpp"

namespace velvetreel::input {
namespace {

using display::KeyBytes;

using testing::function_key;
using testing::ProgramRig;
using testing::typed;

constexpr int scene_attribute = 9;

// Graphics mode, page 0 filled with one attribute to stand for the scene.
void set_up_scene(ProgramRig& rig) {
    rig.program.screen.set_screen_mode(7, 0, 0);
    rig.program.screen.fill_box(0, 0, 319, 199, scene_attribute);
    assign_soft_keys(rig.program);
}

// The same page with the box's lines printed on it by hand.
std::vector<std::uint8_t> expected_box() {
    ProgramRig reference;
    set_up_scene(reference);
    auto& screen = reference.program.screen;
    screen.set_text_colour(15);
    screen.move_text_cursor(1, 1);
    screen.print_text("VELVETREEL HELP            [press ENTER]", true);
    screen.set_text_colour(7);
    screen.move_text_cursor(3, 1);
    screen.print_text("F1 Quick DOS exit     F7 Hold long note", true);
    screen.move_text_cursor(4, 1);
    screen.print_text("F9 Toggle singing    F10 Toggle playing", true);
    screen.move_text_cursor(5, 1);
    screen.print_text(" ? This menu         ESC End the session", true);
    screen.set_text_colour(3);
    screen.move_text_cursor(7, 1);
    screen.print_text(help_credit_line(), true);
    return testing::page_attributes(reference.machine.video(), 0);
}

class HelpBox : public ::testing::Test {
  protected:
    HelpBox() {
        set_up_scene(rig);
        rig.host.on_key_wait = [this](pc::Machine& machine) {
            at_waits.push_back(testing::page_attributes(machine.video(), 0));
        };
    }
    ProgramRig rig;
    std::vector<std::vector<std::uint8_t>> at_waits;
};

TEST_F(HelpBox, ShowsItsLinesOverTheSceneUntilEnterThenBlanksRows1To7) {
    // Esc, Space, "?", Z and F9 (which arrives as "Z") are read and thrown away.
    rig.host.keys_for_waits = {typed(27),  typed(' '),      typed('?'),
                               typed('z'), function_key(9), testing::enter_key()};
    show_help_box(rig.program);
    EXPECT_TRUE(rig.host.keys_for_waits.empty());
    ASSERT_EQ(at_waits.size(), 6u);
    const auto box = expected_box();
    for (const auto& shot : at_waits)
        EXPECT_TRUE(shot == box);
    EXPECT_EQ(at_waits[0][12 * 320 + 100], scene_attribute);  // row 2 keeps the scene
    EXPECT_EQ(at_waits[0][44 * 320 + 100], scene_attribute);  // and row 6

    const auto after = testing::page_attributes(rig.machine.video(), 0);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(after[static_cast<std::size_t>(y * 320 + x)], y <= 55 ? 0 : scene_attribute)
                << "at " << x << ", " << y;
    EXPECT_EQ(rig.program.command_key, KeyBytes::character(13));
    EXPECT_EQ(rig.program.screen.text_colour(), 3);
}

TEST_F(HelpBox, ASecondOpeningDrawsTheSameAndLeavesTheSameStrip) {
    rig.host.keys_for_waits = {testing::enter_key(), testing::enter_key()};
    show_help_box(rig.program);
    const auto after_first = testing::page_attributes(rig.machine.video(), 0);
    show_help_box(rig.program);
    ASSERT_EQ(at_waits.size(), 2u);
    // The same lines; where the first box still showed the scene (rows 2 and 6, the cells
    // after the shorter lines), the second shows the blank strip the first one left.
    for (std::size_t i = 0; i < at_waits[0].size(); ++i) {
        const auto y = i / 320;
        const bool scene_in_strip = y <= 55 && at_waits[0][i] == scene_attribute;
        ASSERT_EQ(at_waits[1][i], scene_in_strip ? 0 : at_waits[0][i])
            << "at " << i % 320 << ", " << y;
    }
    EXPECT_TRUE(testing::page_attributes(rig.machine.video(), 0) == after_first);
}

TEST(HelpCredit, FitsTheRowAndNamesNoOneInvented) {
    EXPECT_LE(help_credit_line().size(), 40u);
    EXPECT_NE(help_credit_line().find("contributors"), std::string::npos);
}

TEST_F(HelpBox, F1DuringTheWaitActsOnlyAfterTheNextKeyAndBeforeTheBoxIsCleared) {
    rig.machine.register_key_trap(pc::scan::f1);
    rig.machine.arm_key_trap();
    rig.host.keys_for_waits = {testing::f1_key(), typed('a'), testing::enter_key()};
    EXPECT_THROW(show_help_box(rig.program), program::ProgramEnd);
    // F1 gave the wait nothing; the 'a' ended that read and the next step boundary left.
    ASSERT_EQ(rig.host.keys_for_waits.size(), 1u);
    EXPECT_TRUE(rig.host.left_graphics);
    EXPECT_TRUE(rig.host.page_0_when_leaving_graphics == expected_box());
    EXPECT_EQ(rig.machine.video().mode(), pc::VideoMode::text);
}

}  // namespace
}  // namespace velvetreel::input
