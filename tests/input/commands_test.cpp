// Keyboard commands: the one key read per full frame and its six tests.
#include "input/commands.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/program_rig.hpp"

namespace velvetreel::input {
namespace {

using display::KeyBytes;

using testing::function_key;
using testing::ProgramRig;
using testing::typed;

// A program in graphics mode with its soft keys assigned and nothing going on. `singing` and
// `playing` hold 1 for on and -1 for off, so a toggle is a change of sign. The other flags use 0
// and 1 in these tests.
class Commands : public ::testing::Test {
  protected:
    Commands() {
        rig.program.screen.set_screen_mode(7, 0, 0);
        // Without this, F7, F9 and F10 would arrive as two-byte keys and not as the letters C, Z
        // and X that the commands are tested against.
        assign_soft_keys(rig.program);
        auto& state = rig.program.state;
        state.singing = -1;
        state.playing = -1;
    }
    // One full frame's keyboard work: the read and the six tests.
    void full_frame() {
        // The read comes first because the tests look only at `command_key`. It is replaced even
        // when no key waits, so a command cannot act again in the next frame.
        read_command_key(rig.program);
        apply_command_key(rig.program);
    }
    ProgramRig rig;
};

// One key as it comes from the keyboard and what the read should make of it. The name labels the
// case and is printed in place of its bytes.
struct ReadCase {
    const char* name;
    pc::Keystroke typed;
    KeyBytes command_key;
    friend std::ostream& operator<<(std::ostream& out, const ReadCase& c) { return out << c.name; }
};

class CommandKeyRead : public Commands, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(CommandKeyRead, UpperCasesEveryByteAndDiscardsTheRest) {
    rig.machine.type_key(GetParam().typed);
    rig.machine.type_key(typed('s'));  // typed behind it: lost
    read_command_key(rig.program);
    EXPECT_EQ(rig.program.command_key, GetParam().command_key);
    EXPECT_FALSE(rig.machine.key_waiting());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, CommandKeyRead, ::testing::Values(
    ReadCase{"z",  typed('z'), KeyBytes::character('Z')},
    ReadCase{"Z",  typed('Z'), KeyBytes::character('Z')},
    ReadCase{"f9", function_key(9), KeyBytes::character('Z')},
    ReadCase{"x",  typed('x'), KeyBytes::character('X')},
    ReadCase{"f10", function_key(10), KeyBytes::character('X')},
    ReadCase{"c",  typed('c'), KeyBytes::character('C')},
    ReadCase{"f7", function_key(7), KeyBytes::character('C')},
    ReadCase{"question_mark", typed('?'), KeyBytes::character('?')},
    ReadCase{"byte_above_127_unchanged", pc::Keystroke{0x82, 0x12}, KeyBytes::character(0x82)},
    ReadCase{"f2_two_bytes", function_key(2), KeyBytes::extended(0x3C)},
    // Scan codes 61h-7Ah (Ctrl and Alt function keys) are upper-cased like letters.
    ReadCase{"scan_code_in_a_to_z", pc::Keystroke{0, 0x62}, KeyBytes::extended(0x42)},
    ReadCase{"scan_code_7a", pc::Keystroke{0, 0x7A}, KeyBytes::extended(0x5A)},
    ReadCase{"scan_code_7b_unchanged", pc::Keystroke{0, 0x7B}, KeyBytes::extended(0x7B)}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(Commands, AnEmptyReadGivesAnEmptyKey) {
    // An old command is left in place on purpose: a read that finds no key must clear it, or Z
    // would toggle the singing in each full frame.
    rig.program.command_key = KeyBytes::character('Z');
    read_command_key(rig.program);
    EXPECT_TRUE(rig.program.command_key.empty());
}

// The part of the scene state that commands change. The cases fill it by position, so the order of
// the fields must stay as it is or every row below changes its meaning.
struct Flags {
    int singing, playing, long_note, caption_armed, ending_count;
    friend bool operator==(const Flags&, const Flags&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Flags& f) {
        return out << "singing " << f.singing << " playing " << f.playing << " long_note "
                   << f.long_note << " caption_armed " << f.caption_armed << " ending_count "
                   << f.ending_count;
    }
};

struct ApplyCase {
    const char* name;
    KeyBytes key;
    Flags before, after;
    friend std::ostream& operator<<(std::ostream& out, const ApplyCase& c) { return out << c.name; }
};

class ApplyCommandKey : public Commands, public ::testing::WithParamInterface<ApplyCase> {};

// The key is put straight into `command_key`, past the read and its upper-casing. That way a
// lower-case z or a two-byte key with the code of Z can be shown to match nothing.
TEST_P(ApplyCommandKey, ChangesTheSceneStateAsTheTestsSay) {
    auto& state = rig.program.state;
    const Flags& b = GetParam().before;
    state.singing = static_cast<std::int16_t>(b.singing);
    state.playing = static_cast<std::int16_t>(b.playing);
    state.long_note = static_cast<std::int16_t>(b.long_note);
    state.caption_armed = static_cast<std::int16_t>(b.caption_armed);
    state.ending_count = static_cast<std::int16_t>(b.ending_count);
    rig.program.command_key = GetParam().key;
    apply_command_key(rig.program);
    // All five flags are compared together, so a command that also touches a flag it should leave
    // alone fails its case.
    EXPECT_EQ((Flags{state.singing, state.playing, state.long_note, state.caption_armed,
                     state.ending_count}),
              GetParam().after);
}

// An empty key, as a read leaves it when nothing was typed.
const KeyBytes none{};
// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, ApplyCommandKey, ::testing::Values(
    ApplyCase{"no_key_only_clears_long_note", none,           {1, 1, 1, 1, 0},   {1, 1, 0, 1, 0}},
    ApplyCase{"space_stops_both",      KeyBytes::character(' '), {1, 1, 0, 0, 0},  {-1, -1, 0, 0, 0}},
    ApplyCase{"z_starts_singing",      KeyBytes::character('Z'), {-1, -1, 0, 0, 0}, {1, -1, 0, 0, 0}},
    ApplyCase{"z_stops_singing",       KeyBytes::character('Z'), {1, 1, 1, 0, 0},  {-1, 1, 0, 0, 0}},
    ApplyCase{"x_toggles_and_arms",    KeyBytes::character('X'), {-1, -1, 0, 0, 0}, {-1, 1, 0, 1, 0}},
    ApplyCase{"x_again_keeps_armed",   KeyBytes::character('X'), {-1, 1, 0, 1, 0},  {-1, -1, 0, 1, 0}},
    ApplyCase{"c_while_singing",       KeyBytes::character('C'), {1, -1, 0, 0, 0},  {1, -1, 1, 0, 0}},
    ApplyCase{"c_while_not_singing",   KeyBytes::character('C'), {-1, 1, 0, 0, 0},  {-1, 1, 0, 0, 0}},
    ApplyCase{"esc_ends_the_show",     KeyBytes::character(27),  {1, 1, 1, 1, 0},   {-1, -1, 0, 1, 1}},
    ApplyCase{"lower_case_is_no_command", KeyBytes::character('z'), {-1, -1, 1, 0, 0}, {-1, -1, 0, 0, 0}},
    ApplyCase{"enter_is_no_command",   KeyBytes::character(13),  {1, 1, 1, 0, 0},   {1, 1, 0, 0, 0}},
    ApplyCase{"two_byte_z_matches_nothing", KeyBytes::extended('Z'), {-1, -1, 0, 0, 0}, {-1, -1, 0, 0, 0}},
    ApplyCase{"two_byte_esc_matches_nothing", KeyBytes::extended(27), {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(Commands, OfTwoKeysBetweenFullFramesTheFirstActsAndTheSecondIsLost) {
    rig.machine.type_key(typed('z'));
    rig.machine.type_key(typed('x'));
    // The first frame takes the z and drops the x behind it. The second finds an empty buffer, so
    // `playing` stays off and no caption is armed.
    full_frame();
    full_frame();
    EXPECT_EQ(rig.program.state.singing, 1);
    EXPECT_EQ(rig.program.state.playing, -1);
    EXPECT_EQ(rig.program.state.caption_armed, 0);
}

TEST_F(Commands, ZLowerZAndF9GiveTheSameToggle) {
    for (const auto key : {typed('z'), typed('Z'), function_key(9)}) {
        // The fixture starts at -1, so the three keys give 1, -1 and 1. Comparing with the value
        // before each key keeps the check independent of where it started.
        const auto before = rig.program.state.singing;
        rig.machine.type_key(key);
        full_frame();
        EXPECT_EQ(rig.program.state.singing, -before);
    }
}

TEST_F(Commands, CRightAfterTheZThatStartedSingingHoldsALongNoteForOneFullFrame) {
    std::vector<int> long_note;
    // Z starts the singing and leaves `long_note` at 0. F7 arrives as C and sets it to 1, which
    // works only because the singing is already on. The keyless frame after the loop clears it.
    for (const auto key : {typed('z'), function_key(7)}) {
        rig.machine.type_key(key);
        full_frame();
        long_note.push_back(rig.program.state.long_note);
    }
    full_frame();
    long_note.push_back(rig.program.state.long_note);
    EXPECT_EQ(long_note, (std::vector<int>{0, 1, 0}));
}

TEST_F(Commands, HelpIsTestedFirstAndTheEnterThatClosesItDoesNothingElse) {
    auto& state = rig.program.state;
    state.singing = 1;
    state.long_note = 1;
    // The slash opens the help box as well. The three keys below are handed to its waits: z and
    // the space are thrown away, and Enter closes it.
    rig.machine.type_key(typed('/'));
    rig.host.keys_for_waits = {typed('z'), typed(' '), testing::enter_key()};
    full_frame();
    // The Enter stays behind as the command key, and the tests that follow in the same frame find
    // no command in it. Had the z or the space got through, `singing` would not still be 1.
    EXPECT_EQ(rig.program.command_key, KeyBytes::character(13));
    EXPECT_EQ(state.singing, 1);
    EXPECT_EQ(state.playing, -1);
    EXPECT_EQ(state.long_note, 0);
    EXPECT_EQ(state.ending_count, 0);
    EXPECT_TRUE(rig.host.keys_for_waits.empty());
}

TEST_F(Commands, SoftKeysAreAssignedToF9F10AndF7Only) {
    std::string delivered;
    for (int n = 1; n <= 12; ++n) {
        rig.machine.type_key(function_key(n));
        const KeyBytes key = rig.program.keys.read_key();
        // One-byte keys are shown as their letter and two-byte keys as a dot, so the position in
        // the string is the key's number: C at 7, Z at 9 and X at 10.
        delivered += key.length() == 1 ? static_cast<char>(key[0]) : '.';
    }
    EXPECT_EQ(delivered, "......C.ZX..");
}

}  // namespace
}  // namespace velvetreel::input
