// velvetreel: the command line over the program's libraries.
#include <iostream>
#include <string_view>
#include <vector>

#include "host/launch/command_line.hpp"
#include "host/system/signals.hpp"
#include "host/system/standard_streams.hpp"
#ifdef VELVETREEL_HAS_WINDOW
#include "host/window/window_module.hpp"
#endif

// Gathers the arguments and the window's entry points, then leaves the whole run to
// run_command_line, whose result becomes the exit status.
int main(int argc, char** argv) {
    velvetreel::host::open_missing_standard_descriptors();
    velvetreel::host::use_descriptor_buffers();
    // Skips the program's name. With argc at 0 both ends are argv, which gives an empty list. The
    // views point into argv and copy no text.
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
#ifdef VELVETREEL_HAS_WINDOW
    // The window's libraries are loaded only when a window opens.
    const velvetreel::host::WindowFactory window = &velvetreel::host::open_window_from_module;
    const velvetreel::host::WindowLibraryVersion window_library =
        &velvetreel::host::window_module_version;
    const velvetreel::host::StartFailureShower show_failure =
        &velvetreel::host::show_start_failure_through_module;
#else
    // The same three names exist in both branches, so the call below serves either build; null
    // pointers stand for a build without a window.
    const velvetreel::host::WindowFactory window = nullptr;
    const velvetreel::host::WindowLibraryVersion window_library = nullptr;
    const velvetreel::host::StartFailureShower show_failure = nullptr;
#endif
    return velvetreel::host::run_command_line(args, std::cout, std::cerr, window, window_library,
                                              show_failure);
}
