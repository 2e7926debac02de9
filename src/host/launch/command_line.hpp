// The whole program as the command line runs it: options, machine, host, program, capture.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "flow/start_up.hpp"
#include "host/capture/capture_session.hpp"
#include "host/options/options.hpp"
#include "host/system/places.hpp"
#include "pc/machine.hpp"
#include "program/program.hpp"

namespace velvetreel::host {

// Opens the window host: null, with a one-line `error`, when no window can be opened.
using WindowFactory = std::unique_ptr<CaptureSession> (*)(const Options& options,
                                                          std::string& error);

// What --version says of the window's library ("SDL 2.26.5"), asked only for --version.
using WindowLibraryVersion = std::string (*)();

// Exit status for a wrong option, no window, or a capture that was not written.
inline constexpr int usage_exit_status = 2;

// Shows why a window run could not start where its user sees it (a message box), besides
// standard error, which nobody reads when the window was started from the desktop.
using StartFailureShower = void (*)(const std::string& message);

// `args` excludes the program name. Messages of the hosts go to `out` and `err`. Without
// `--headless` the window comes from `window_factory`; none means this build has no window.
// `window_library` is what --version says of the window's library; `show_start_failure`, when
// given, shows what keeps a window run from starting before its window is there.
int run_command_line(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                     WindowFactory window_factory, WindowLibraryVersion window_library = nullptr,
                     StartFailureShower show_start_failure = nullptr);

// What can be checked before anything is shown: directories that must exist, outputs that
// can be written (regular files or new names) and are neither a file the run reads nor another
// output, programs a recording needs. The one-line reason when the run cannot begin.
std::optional<std::string> check_before_running(const Options& options);

// What the emulated PC is made of, from the options.
pc::MachineConfig machine_config(const Options& options);
// The program's command tail and the places it looks in for its plane files (data_places).
program::ProgramConfig program_config(const Options& options, const Environment& environment);

}  // namespace velvetreel::host
