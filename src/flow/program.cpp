#include "flow/program.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "display/picture.hpp"
#include "flow/exits.hpp"
#include "flow/notice.hpp"
#include "flow/time_of_day.hpp"
#include "input/commands.hpp"
#include "scene/frame_loop.hpp"

namespace velvetreel::flow {

namespace {

// A failed step of the picture load waits this long before it runs again, so the retries
// pass refreshes (a window stays live) without hammering the file system.
constexpr std::int64_t retry_pause_ns = 10'000'000;

// The plane file a load that keeps failing is stuck on: the first of the four (they load in
// order) that is missing, unreadable or too short now.
std::filesystem::path failing_plane_file(const std::filesystem::path& directory,
                                         display::RunTimeError& error) {
    for (const auto& file : display::plane_files) {
        const auto path = directory / file.name;
        if (auto fault = plane_file_fault(path)) {
            error.detail = *fault;
            return path;
        }
    }
    for (const auto& file : display::plane_files)
        if (error.detail.find(file.name) != std::string::npos) return directory / file.name;
    return directory / display::plane_files.front().name;
}

// Runs one step under the error handler in force. A handler never goes on with the step after
// the failed one: it runs the step again, or leaves.
template <typename Step>
void run_step(Program& program, Step&& step,
              const std::filesystem::path* load_directory = nullptr) {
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
                    quick_exit(program);
                case ErrorHandler::show_display_error:
                    show_display_error(program);
                case ErrorHandler::retry:
                    break;
            }
            const std::int64_t now = program.machine.now_ns();
            if (!failing_since) failing_since = now;
            if (now - *failing_since >= program.config.load_retry_limit_ns) {
                const auto directory = load_directory != nullptr ? *load_directory : ".";
                const auto file = failing_plane_file(directory, error);
                show_file_error(program, file, error);
            }
            program.machine.spend(retry_pause_ns);
        }
    }
}

// Step 8: every variable zero or empty. The random generator is not a variable of the reset.
void reset(Program& program) {
    program.state = {};
    program.command_key = {};
    program.sprites.clear();
    program.flame = {};
    program.keys.forget_soft_keys();
    program.machine.forget_key_traps();
    program.error_handler = ErrorHandler::none;
}

[[noreturn]] void start_up(Program& program) {
    // Steps 1-3: the text screen, bright white on black, the cursor on row 24.
    program.error_handler = ErrorHandler::none;
    run_step(program, [&] {
        program.screen.set_screen_mode(0, 0, 0);
        program.text.set_width(80);
        program.text.set_colours(15, 0, 0);
        program.text.clear();
    });
    program.error_handler = ErrorHandler::quick_exit;
    run_step(program, [&] { program.text.move_cursor(24, std::nullopt); });
    // Step 4.
    run_step(program, [&] { show_notice(program); });
    // Steps 5-7: the display check.
    program.error_handler = ErrorHandler::show_display_error;
    run_step(program, [&] { program.screen.set_screen_mode(7, 7, 7); });
    run_step(program, [&] {
        program.screen.set_screen_mode(7, 0, 0);
        program.screen.clear_page();
    });
    // Steps 8-10.
    run_step(program, [&] { reset(program); });
    run_step(program, [&] { seed_random(program); });
    run_step(program, [&] { program.machine.register_key_trap(pc::scan::f1); });
    // Steps 11-16 run under retry.
    program.error_handler = ErrorHandler::retry;
    const std::filesystem::path directory =
        display::choose_data_directory(program.config.data_directories);
    run_step(
        program,
        [&] {
            display::load_scene_picture(
                program.screen, program.sprites, directory,
                [&](const std::function<void()>& step) { run_step(program, step, &directory); });
        },
        &directory);
    run_step(program, [&] { input::assign_soft_keys(program); });
    run_step(program, [&] { program.machine.arm_key_trap(); });
    run_step(program, [&] { program.flame.cursor = 0; });
    run_step(program, [&] { set_initial_scene_state(program.state); });
    // Steps 17-18: from here every fault leaves through the quick exit.
    program.error_handler = ErrorHandler::quick_exit;
    run_step(program, [&] { scene::read_speed_argument(program); });
    run_step(program, [&] { scene::run_frame_loop(program); });
    // The frame loop never returns; the program ends inside the exits.
    throw ProgramEnd{0};
}

}  // namespace

void set_initial_scene_state(SceneState& state) {
    state.frame_delay = -1;
    state.caption_timer = 0;
    state.ending_count = 0;
    state.foot_state = -1;
    state.candle_top = 74;
    state.singing = -1;
    state.playing = -1;
    state.flicker_count = 0;
}

Program::Program(pc::Machine& machine_, ProgramConfig config_)
    : machine(machine_),
      config(std::move(config_)),
      screen(machine_),
      text(machine_),
      keys(machine_) {
    machine.set_attention_handler(this);
}

Program::~Program() {
    machine.set_attention_handler(nullptr);
}

void Program::attend(pc::Machine& m) {
    if (leaving) return;
    if (m.quit_requested()) quick_exit(*this);
    if (m.trapped_key_pending() && m.key_trap_armed() && !handling_fault) {
        m.take_trapped_key();
        quick_exit(*this);
    }
}

int run_program(pc::Machine& machine, const ProgramConfig& config) {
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
