#include "flow/start_up.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "display/picture.hpp"
#include "display/run_time_error.hpp"
#include "ending/blow_out.hpp"
#include "ending/closing_titles.hpp"
#include "ending/countdown.hpp"
#include "flow/notice.hpp"
#include "flow/speed_argument.hpp"
#include "input/commands.hpp"
#include "program/exits.hpp"
#include "program/time_of_day.hpp"
#include "scene/frame_loop.hpp"

namespace velvetreel::flow {

namespace {

using program::ErrorHandler;
using program::Program;
using program::ProgramEnd;

// A failed step of the picture load waits this long before it runs again, so the retries
// pass refreshes (a window stays live) without hammering the disk.
constexpr std::int64_t retry_pause_ns = 10'000'000;

// The picture load kept failing: the first of the four plane files (they load in order) that
// is missing, unreadable or too short now is the one the file-error screen names.
[[noreturn]] void give_up_loading(Program& program, const std::string& directory,
                                  const display::RunTimeError& error) {
    for (const auto& file : display::plane_files)
        if (const auto fault = display::plane_file_fault(program.machine, directory, file.name))
            program::show_file_error(program, directory, file.name, fault->words);
    const std::string what =
        error.detail.empty() ? std::string(display::error_text(error.code)) : error.detail;
    program::show_file_error(program, directory, display::plane_files.front().name, what);
}

// Runs one step under the error handler in force. A handler never goes on with the step after
// the failed one: it runs the step again, or leaves. `load_directory` is where a retried step
// reads the plane files from.
template <typename Step>
void run_step(Program& program, Step&& step, const std::string* load_directory = nullptr) {
    std::optional<std::int64_t> failing_since;
    for (;;) {
        program.boundary();
        try {
            step();
            return;
        } catch (display::RunTimeError& error) {
            switch (program.error_handler) {
                case ErrorHandler::none:
                    // Only steps that cannot fail run without a handler; end as the PC would.
                    throw ProgramEnd{1};
                case ErrorHandler::quick_exit:
                    program.handling_fault = true;
                    program::quick_exit(program);
                case ErrorHandler::show_display_error:
                    program::show_display_error(program);
                case ErrorHandler::retry:
                    break;
            }
            const std::int64_t now = program.machine.now_ns();
            if (!failing_since) failing_since = now;
            if (now - *failing_since >= program.config.load_retry_limit_ns)
                give_up_loading(program, load_directory != nullptr ? *load_directory : ".", error);
            program.machine.spend(retry_pause_ns);
        }
    }
}

void set_up_text_screen(Program& program) {
    // Bright white on black, cleared; the cursor goes to row 24 under the quick exit.
    program.error_handler = ErrorHandler::none;
    run_step(program, [&] {
        program.screen.set_screen_mode(0, 0, 0);
        program.text.set_width(80);
        program.text.set_colours(15, 0, 0);
        program.text.clear();
    });
    program.error_handler = ErrorHandler::quick_exit;
    run_step(program, [&] { program.text.move_cursor(24, std::nullopt); });
}

// The graphics mode with page 7 active and visible fails without 256 KB of display memory.
void check_display(Program& program) {
    program.error_handler = ErrorHandler::show_display_error;
    run_step(program, [&] { program.screen.set_screen_mode(7, 7, 7); });
    run_step(program, [&] {
        program.screen.set_screen_mode(7, 0, 0);
        program.screen.clear_page();
    });
}

// Every variable zero or empty. The random generator is not a variable of the reset.
void reset_variables(Program& program) {
    program.state = {};
    program.command_key = {};
    program.sprites.clear();
    program.flame = {};
    program.keys.forget_soft_keys();
    program.machine.forget_key_traps();
    program.error_handler = ErrorHandler::none;
}

// The picture and its sprites; every step of it is retried while a plane file fails.
void load_picture(Program& program) {
    program.error_handler = ErrorHandler::retry;
    const std::string directory =
        display::choose_data_directory(program.machine, program.config.data_directories);
    run_step(
        program,
        [&] {
            display::load_scene_picture(
                program.screen, program.sprites, directory,
                [&](const std::function<void()>& step) { run_step(program, step, &directory); });
        },
        &directory);
}

void arm_the_show(Program& program) {
    run_step(program, [&] { input::assign_soft_keys(program); });
    run_step(program, [&] { program.machine.arm_key_trap(); });
    run_step(program, [&] { program.flame.cursor = 0; });
    run_step(program, [&] { program::set_initial_scene_state(program.state); });
}

// From the speed argument on, every fault leaves through the quick exit. The frame loop
// returns when the ending countdown hands over; the ending then runs to the exit.
[[noreturn]] void play_the_show(Program& program) {
    program.error_handler = ErrorHandler::quick_exit;
    run_step(program, [&] { read_speed_argument(program); });
    run_step(program, [&] { scene::run_frame_loop(program, ending::ending_countdown_step); });
    run_step(program, [&] { ending::play_blow_out(program); });
    run_step(program, [&] { ending::play_closing_titles(program); });
    // The closing titles end in the quick exit.
    throw ProgramEnd{0};
}

[[noreturn]] void start_up(Program& program) {
    set_up_text_screen(program);
    run_step(program, [&] { show_notice(program); });
    check_display(program);
    run_step(program, [&] { reset_variables(program); });
    run_step(program, [&] { program::seed_random(program); });
    run_step(program, [&] { program.machine.register_key_trap(pc::scan::f1); });
    load_picture(program);
    arm_the_show(program);
    play_the_show(program);
}

}  // namespace

int run_program(pc::Machine& machine, const program::ProgramConfig& config) {
    auto program = std::make_unique<Program>(machine, config);
    return run_program(*program);
}

int run_program(Program& program) {
    int exit_status = 0;
    try {
        start_up(program);
    } catch (const ProgramEnd& end) {
        exit_status = end.exit_status;
    } catch (const display::RunTimeError&) {
        // A fault inside the display-error screen or the quick exit: the program ends at once.
        exit_status = 1;
    }
    program.machine.mark_program_ended(exit_status);
    return exit_status;
}

}  // namespace velvetreel::flow
