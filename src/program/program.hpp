// The program's shared state: every piece of program-wide state, from the start to the exit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/keys.hpp"
#include "display/screen.hpp"
#include "display/sprites.hpp"
#include "pc/machine.hpp"
#include "program/random.hpp"
#include "program/scene_state.hpp"
#include "program/text_screen.hpp"

namespace velvetreel::program {

enum class ErrorHandler { none, quick_exit, show_display_error, retry };

struct ProgramConfig {
    std::string command_tail;  // the text after the program name
    // Where the plane files are looked for, in order; the first that holds a file wins.
    std::vector<std::string> data_directories{"."};
    // How long a plane file may keep failing to load before the file-error screen.
    std::int64_t load_retry_limit_ns = 2'000'000'000;
};

// Thrown by quick_exit (and the file-error screen) once the screen is back in the text mode;
// the start-up sequence catches it and returns the status. Nothing else may catch it.
struct ProgramEnd {
    int exit_status = 0;
};

// All state lives here from the start to the exit; nothing is created while the show runs.
struct Program : pc::AttentionHandler {
    Program(pc::Machine& machine, ProgramConfig config);
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    ~Program() override;

    pc::Machine& machine;
    ProgramConfig config;
    display::Screen screen;
    TextScreen text;
    display::Keys keys;
    SceneState state;
    Random random;
    display::SpriteTable sprites;
    FlameColours flame;
    display::KeyBytes command_key;
    ErrorHandler error_handler = ErrorHandler::none;
    bool handling_fault = false;
    bool leaving = false;  // the quick exit has begun: the trap and quit requests no longer act
    int frame = 0;  // frames of the show begun so far (the first pass of the frame loop is 1)

    // A step boundary: a pending F1 (once armed) or a quit request acts here.
    void boundary() { machine.boundary(); }
    // A pass of a loop that does no screen work of its own: a boundary, and a little time.
    void step() {
        boundary();
        machine.spend(machine.costs().step_ns);
    }
    // One fresh random real, r in [0, 1).
    double random_real() {
        machine.spend(machine.costs().random_ns);
        return random.random_real();
    }

    // pc::AttentionHandler: the F1 trap and the hosts' quit requests.
    void attend(pc::Machine& machine) override;
};

}  // namespace velvetreel::program
