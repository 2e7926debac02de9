#include "scene/frame_loop.hpp"

#include <cctype>
#include <string>

#include "ending/blow_out.hpp"
#include "input/commands.hpp"
#include "scene/candle.hpp"
#include "scene/performer.hpp"
#include "scene/twinkle.hpp"

namespace velvetreel::scene {

namespace {

// The command tail as the speed reader sees it: leading spaces gone, a-z upper-cased.
std::string normalised_tail(std::string_view command_tail) {
    std::size_t start = 0;
    while (start < command_tail.size() && command_tail[start] == ' ')
        ++start;
    std::string tail(command_tail.substr(start));
    for (char& c : tail)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return tail;
}

bool ignored_in_number(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Reads a decimal number the way the BASIC runtime's VAL does: blanks, tabs and line feeds are
// skipped wherever they stand; an optional sign, digits, an optional point and fraction digits;
// reading stops at the first character that cannot continue the number. No number reads as 0.
double read_decimal(std::string_view text) {
    double value = 0;
    double scale = 0;  // 0 before the point, then 0.1, 0.01, ...
    bool negative = false;
    bool sign_allowed = true;
    bool point_seen = false;
    for (char c : text) {
        if (ignored_in_number(c)) continue;
        if (sign_allowed && (c == '+' || c == '-')) {
            negative = c == '-';
            sign_allowed = false;
        } else if (is_digit(c)) {
            sign_allowed = false;
            if (point_seen) {
                value += (c - '0') * scale;
                scale /= 10;
            } else {
                value = value * 10 + (c - '0');
            }
        } else if (c == '.' && !point_seen) {
            sign_allowed = false;
            point_seen = true;
            scale = 0.1;
        } else {
            break;
        }
    }
    return negative ? -value : value;
}

void performer_steps(flow::Program& program) {
    eyes_step(program);
    mouth_step(program);
    hands_step(program);
    if (program.state.playing == 1) foot_step(program);
}

}  // namespace

std::int16_t parse_speed_argument(std::string_view command_tail) {
    const std::string tail = normalised_tail(command_tail);
    if (tail.empty()) return -1;
    const std::string_view first_two = std::string_view(tail).substr(0, 2);
    return static_cast<std::int16_t>(flow::round_half_even(read_decimal(first_two) - 1));
}

void read_speed_argument(flow::Program& program) {
    program.step();
    if (normalised_tail(program.config.command_tail).empty()) return;  // frame_delay stays
    program.state.frame_delay = parse_speed_argument(program.config.command_tail);
}

void run_frame_loop(flow::Program& program) {
    flow::SceneState& state = program.state;
    for (;;) {
        program.step();
        ++program.frame;
        program.machine.mark_frame_starting(program.frame);

        for (int copy = 0; copy <= state.frame_delay; ++copy)
            program.screen.copy_page(0, 7);

        if (state.twinkle_stage < 1)
            twinkle_start(program);
        else
            twinkle_step(program);
        burn_down_step(program);

        program.boundary();
        ++state.flicker_count;
        if (state.flicker_count >= 3) {
            flicker_step(program);
            draw_flame(program);
            mouth_hold_step(program);
            if (state.ending_count != 0) {
                ending_countdown_step(program);
            } else {
                input::read_command_key(program);
                input::apply_command_key(program);
            }
            performer_steps(program);
        }

        program.screen.copy_page(0, 1);
        caption_step(program);
        program.machine.mark_frame_finished(program.frame);
    }
}

void ending_countdown_step(flow::Program& program) {
    flow::SceneState& state = program.state;
    program.boundary();
    state.caption_timer = 301;
    ++state.ending_count;
    if (state.ending_count == 5) {
        put_at_place(program, display::Sprite::banner);
        state.singing = 1;
    }
    put_at_place(program, display::Sprite::mouth_rest);
    put_at_place(program, display::Sprite::hands_1);
    put_at_place(program, display::Sprite::eyes_open);
    program.boundary();
    if (state.ending_count == 15)
        state.singing = -1;
    else if (state.ending_count == 30)
        ending::play_blow_out(program);
    input::read_command_key(program);
}

}  // namespace velvetreel::scene
