// Run-time errors: numbered faults that abandon the failing operation and pass control to the
// error handler in force.
#pragma once

#include <string>

namespace velvetreel::display {

enum class ErrorCode : int {
    illegal_function_call = 5,
    file_not_found = 53,
    bad_file_mode = 54,
    path_not_found = 76,
};

// The fixed text of an error, e.g. "Illegal function call".
const char* error_text(ErrorCode code);

// Thrown by a failing operation. `detail` says in plain words what went wrong (for the
// picture load's file-error screen); the program's handlers never show the number or the text.
struct RunTimeError {
    ErrorCode code;
    std::string detail;
};

}  // namespace velvetreel::display
