// Every way out: the quick exit, the display-error screen and the file-error screen.
#pragma once

#include <string>
#include <string_view>

#include "program/program.hpp"

namespace velvetreel::program {

// Text mode, grey on black, cleared; ends the program (throws ProgramEnd) with `exit_status`.
[[noreturn]] void quick_exit(Program& program, int exit_status = 0);

// The display check failed: the explanation in text mode, one beep, a key, the quick exit.
[[noreturn]] void show_display_error(Program& program);

// A plane file stayed missing, unreadable or too short: a screen in the manner of the
// display-error screen naming the file, what is wrong and every place it was looked for in, the
// same in one line to the host's error stream, a key, and the quick exit with status 1.
// `directory` is the one it was loaded from; `what` says what is wrong, in plain words.
[[noreturn]] void show_file_error(Program& program, std::string_view directory,
                                  std::string_view name, std::string_view what);

}  // namespace velvetreel::program
