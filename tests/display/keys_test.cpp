// The program's key reads: soft keys, the two-byte keys, the waiting read and the discard.
#include "display/keys.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "input/commands.hpp"
#include "support/program_rig.hpp"

namespace velvetreel::display {
namespace {

using testing::function_key;
using testing::ProgramRig;
using testing::typed;

// Checks key reads by typing keystrokes into a simulated machine and comparing what the program's
// key reader returns. The table-driven cases pair one keystroke with the bytes expected from a
// single read, and the later tests cover strings, waiting and discarding. The name in each case
// labels it in the test output and forms part of the generated test name.
struct ReadCase {
    const char* name;
    pc::Keystroke typed;
    KeyBytes read;
    friend std::ostream& operator<<(std::ostream& out, const ReadCase& c) { return out << c.name; }
};

class SoftKeyRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(SoftKeyRead, DeliversTheStringOrTheTwoByteKey) {
    ProgramRig rig;
    // The assignments must be in place before the read: the cases for F7, F9 and F10 expect their
    // letters, while the other function keys expect a two-byte code.
    input::assign_soft_keys(rig.program);
    rig.machine.type_key(GetParam().typed);
    EXPECT_EQ(rig.program.keys.read_key(), GetParam().read);
    // The empty second read shows that one read consumed everything the keystroke gave, including
    // both bytes of an extended key.
    EXPECT_TRUE(rig.program.keys.read_key().empty());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, SoftKeyRead, ::testing::Values(
    ReadCase{"f9",  function_key(9),  KeyBytes::character('Z')},
    ReadCase{"f10", function_key(10), KeyBytes::character('X')},
    ReadCase{"f7",  function_key(7),  KeyBytes::character('C')},
    ReadCase{"f1",  function_key(1),  KeyBytes::extended(0x3B)},
    ReadCase{"f2",  function_key(2),  KeyBytes::extended(0x3C)},
    ReadCase{"f8",  function_key(8),  KeyBytes::extended(0x42)},
    ReadCase{"f11", function_key(11), KeyBytes::extended(0x85)},
    ReadCase{"f12", function_key(12), KeyBytes::extended(0x86)},
    ReadCase{"up",  pc::Keystroke{0, pc::scan::up}, KeyBytes::extended(0x48)},
    ReadCase{"lower_case_letter_is_raw", typed('z'), KeyBytes::character('z')},
    ReadCase{"enter", testing::enter_key(), KeyBytes::character(13)}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(SoftKeys, ALongerStringComesOneCharacterPerReadBeforeTheNextKeystroke) {
    ProgramRig rig;
    auto& keys = rig.program.keys;
    keys.assign_soft_key(5, "AB1");
    rig.machine.type_key(function_key(5));
    // The q is typed before any read, so it would show up early if the rest of the soft key's
    // string did not come first.
    rig.machine.type_key(typed('q'));
    EXPECT_EQ(keys.read_key(), KeyBytes::character('A'));
    EXPECT_EQ(keys.wait_key(), 'B');  // the waiting read takes its share too
    EXPECT_EQ(keys.read_key(), KeyBytes::character('1'));
    EXPECT_EQ(keys.read_key(), KeyBytes::character('q'));
    EXPECT_TRUE(keys.read_key().empty());
}

TEST(SoftKeys, AnAssignmentKeepsItsFirst15CharactersAndForgettingEmptiesTheTable) {
    ProgramRig rig;
    auto& keys = rig.program.keys;
    // The string has 26 letters, so the cut after 15 falls behind the letter o.
    keys.assign_soft_key(3, "abcdefghijklmnopqrstuvwxyz");
    rig.machine.type_key(function_key(3));
    std::string delivered;
    // The loop ends at the first empty read, so it collects all that the one keystroke delivers,
    // and any letter beyond the limit would appear in the comparison.
    for (KeyBytes key = keys.read_key(); !key.empty(); key = keys.read_key())
        delivered += static_cast<char>(key[0]);
    EXPECT_EQ(delivered, "abcdefghijklmno");
    keys.forget_soft_keys();
    // The same key is typed again after the table is emptied, and now it has to arrive as its own
    // two-byte code.
    rig.machine.type_key(function_key(3));
    EXPECT_EQ(keys.read_key(), KeyBytes::extended(pc::function_key_scan_code(3)));
}

TEST(WaitKey, ReturnsTheFirstByteOfOneWholeKeystroke) {
    ProgramRig rig;
    auto& keys = rig.program.keys;
    rig.machine.type_key(function_key(2));
    rig.machine.type_key(typed('m'));
    // F2 reads as 0 followed by 0x3C, and wait_key returns just the 0. If the second byte were
    // kept, the next read would return it instead of the m.
    EXPECT_EQ(keys.wait_key(), 0);  // nothing of the two-byte key stays behind
    EXPECT_EQ(keys.read_key(), KeyBytes::character('m'));
    // The queue is empty by now, so this wait can only be met by the key that the host supplies.
    rig.host.keys_for_waits = {typed('w')};
    EXPECT_EQ(keys.wait_key(), 'w');  // waits for the host to type it
    // Both calls of wait_key count as waits, also the first one, which found a keystroke ready.
    EXPECT_EQ(rig.machine.key_waits(), 2);
}

TEST(DiscardWaitingKeys, ThrowsAwayEveryKeystrokeTypedSoFar) {
    ProgramRig rig;
    auto& keys = rig.program.keys;
    for (char c : std::string("abcdef"))
        rig.machine.type_key(typed(c));
    keys.discard_waiting_keys();
    // Two views are checked: the machine holds no keystroke, and the key reader has none left to
    // deliver either.
    EXPECT_FALSE(rig.machine.key_waiting());
    EXPECT_TRUE(keys.read_key().empty());
}

}  // namespace
}  // namespace velvetreel::display
