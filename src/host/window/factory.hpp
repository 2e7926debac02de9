// The window host, made by the window library: what the program's start sees of it (no SDL here).
#pragma once

#include <memory>
#include <string>

#include "host/capture/capture_session.hpp"
#include "host/options/options.hpp"

namespace velvetreel::host {

// Opens the window. Null, with a one-line `error`, when no window can be opened.
std::unique_ptr<CaptureSession> make_window_host(const Options& options, std::string& error);

// The window library's versions for --version: "SDL 2.26.5", with the version built against
// when the one running differs.
std::string window_library_version();

}  // namespace velvetreel::host
