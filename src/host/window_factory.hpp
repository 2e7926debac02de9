// The window host, made by the window library; the command line sees only this declaration.
#pragma once

#include <memory>
#include <string>

#include "host/options.hpp"
#include "host/session.hpp"

namespace velvetreel::host {

// Opens the window. Null, with a one-line `error`, when no window can be opened.
std::unique_ptr<Session> make_window_host(const Options& options, std::string& error);

// The window library's versions for --version: "SDL 2.26.5", with the version built against
// when the one running differs.
std::string window_library_version();

using WindowFactory = std::unique_ptr<Session> (*)(const Options& options, std::string& error);

}  // namespace velvetreel::host
