// The window host, made by the window library: what the program's start sees of it (no SDL here).
// The library is a module the program loads at run time (window_module.hpp); this is what the
// module gives.
#pragma once

#include <memory>
#include <string>

#include "host/capture/capture_session.hpp"
#include "host/options/options.hpp"

namespace velvetreel::host {

// Opens the window. Null, with a one-line `error`, when no window can be opened.
std::unique_ptr<CaptureSession> make_window_host(const Options& options, std::string& error);

// Shows why a window run cannot start in a message box, for a user who started it from the
// desktop, where nobody reads standard error. Returns when the box is closed.
void show_start_failure(const std::string& message);

// The window library's versions for --version: "SDL 2.26.5", with the version built against
// when the one running differs.
std::string window_library_version();

// The module's entries, as the program finds them through its one exported symbol.
struct WindowModule {
    std::unique_ptr<CaptureSession> (*open)(const Options& options, std::string& error);
    void (*show_start_failure)(const std::string& message);
    std::string (*library_version)();
};

}  // namespace velvetreel::host

// The module's exported symbol: its entries.
extern "C" const velvetreel::host::WindowModule* velvetreel_window_module();
