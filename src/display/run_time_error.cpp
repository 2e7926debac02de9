/*
 * Gives each error code its fixed text, as string literals that callers must not free.
 */
#include "display/run_time_error.hpp"

namespace velvetreel::display {

const char* error_text(ErrorCode code) {
    switch (code) {
        case ErrorCode::illegal_function_call:
            return "Illegal function call";
        case ErrorCode::file_not_found:
            return "File not found";
        case ErrorCode::bad_file_mode:
            return "Bad file mode";
        case ErrorCode::path_not_found:
            return "Path not found";
    }
    // Reached by a value outside the enumerators, such as 7 cast to ErrorCode.
    return "Unprintable error";
}

}  // namespace velvetreel::display
