// The window, loaded when it is wanted: the window library is a module beside the program (in a
// build tree) or in the install's library folder, loaded when a window opens or --version names
// its library, so that a headless run loads nothing of SDL or of the window system. Built into
// the program; sees no SDL.
#pragma once

#include <memory>
#include <string>

#include "host/capture/capture_session.hpp"
#include "host/options/options.hpp"

namespace velvetreel::host {

// Loads the module (once) and opens the window through it. Null, with a one-line `error`, when
// the module cannot be loaded or no window can be opened.
std::unique_ptr<CaptureSession> open_window_from_module(const Options& options, std::string& error);

// Shows why a window run cannot start in a message box, through the module, for a user who
// started it from the desktop, where nobody reads standard error: when standard error is a
// terminal it is read there, and without a display there is nowhere to show a box, so then
// nothing is loaded or shown. Returns when the box is closed.
void show_start_failure_through_module(const std::string& message);

// What --version says of the window's library, through the module, or why it is missing.
std::string window_module_version();

}  // namespace velvetreel::host
