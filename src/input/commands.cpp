/*
 * Binds three function keys to letters and turns one key press per pass into changes of the
 * program's state. The key travels through command_key: read_command_key fills it and
 * apply_command_key tests it, so the read has to come first.
 */
#include "input/commands.hpp"

#include "input/help_box.hpp"

namespace velvetreel::input {

namespace {

constexpr char escape = 27;

// Turns 1 into -1 and back. A flag at 0 would stay 0, so a toggle needs its flag to start
// non-zero.
std::int16_t negated(std::int16_t flag) {
    return static_cast<std::int16_t>(-flag);
}

}  // namespace

void assign_soft_keys(program::Program& program) {
    program.boundary();
    program.keys.assign_soft_key(9, "Z");
    program.keys.assign_soft_key(10, "X");
    program.keys.assign_soft_key(7, "C");
}

void read_command_key(program::Program& program) {
    display::KeyBytes key = program.keys.read_key();
    // Every byte, the scan code of a two-byte key included.
    for (int i = 0; i < key.length(); ++i)
        if (key[i] >= 'a' && key[i] <= 'z') key[i] = static_cast<std::uint8_t>(key[i] - 'a' + 'A');
    // Stored even when empty, so that the previous key does not act a second time.
    program.command_key = key;
    if (!key.empty()) program.keys.discard_waiting_keys();
}

void apply_command_key(program::Program& program) {
    // Every test runs; a later one sees what an earlier one left in command_key.
    auto& state = program.state;
    program.boundary();
    if (program.command_key.is('?') || program.command_key.is('/')) show_help_box(program);
    program.boundary();
    if (program.command_key.is(' ')) {
        state.singing = -1;
        state.playing = -1;
    }
    program.boundary();
    if (program.command_key.is('Z')) state.singing = negated(state.singing);
    program.boundary();
    if (program.command_key.is('X')) {
        state.playing = negated(state.playing);
        state.caption_armed = 1;
    }
    program.boundary();
    // Set afresh on every call, so any key but C, or no key, drops it back to 0. It also needs
    // singing at exactly 1.
    state.long_note = program.command_key.is('C') && state.singing == 1 ? 1 : 0;
    program.boundary();
    if (program.command_key.is(escape)) {
        state.singing = -1;
        state.playing = -1;
        state.ending_count = 1;
    }
}

}  // namespace velvetreel::input
