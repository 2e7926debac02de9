// Every way out: the quick exit, the display-error screen and the file-error screen.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "display/run_time_error.hpp"
#include "flow/program.hpp"

namespace velvetreel::flow {

// Text mode, grey on black, cleared; ends the program (throws ProgramEnd) with `exit_status`.
[[noreturn]] void quick_exit(Program& program, int exit_status = 0);

// The display check failed: the explanation in text mode, one beep, a key, the quick exit.
[[noreturn]] void show_display_error(Program& program);

// A plane file stayed missing, unreadable or too short: a screen in the manner of the
// display-error screen naming the file and what is wrong, the same line on standard error,
// a key, and the quick exit with status 1.
[[noreturn]] void show_file_error(Program& program, const std::filesystem::path& file,
                                  const display::RunTimeError& error);

// What is wrong with one plane file, in plain words ("not found", "no permission to read it",
// ...); nothing when it looks loadable.
std::optional<std::string> plane_file_fault(const std::filesystem::path& path);

}  // namespace velvetreel::flow
