// velvetreel: the command line over the program's libraries.
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "host/launch/command_line.hpp"
#include "host/system/signals.hpp"
#include "host/system/standard_streams.hpp"
#ifdef VELVETREEL_HAS_WINDOW
#include "host/window/factory.hpp"
#endif

int main(int argc, char** argv) {
    velvetreel::host::open_missing_standard_descriptors();
    velvetreel::host::use_descriptor_buffers();
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
#ifdef VELVETREEL_HAS_WINDOW
    const velvetreel::host::WindowFactory window = &velvetreel::host::make_window_host;
    const std::string window_library = velvetreel::host::window_library_version();
    const velvetreel::host::StartFailureShower show_failure = &velvetreel::host::show_start_failure;
#else
    const velvetreel::host::WindowFactory window = nullptr;
    const std::string window_library;
    const velvetreel::host::StartFailureShower show_failure = nullptr;
#endif
    return velvetreel::host::run_command_line(args, std::cout, std::cerr, window, window_library,
                                              show_failure);
}
