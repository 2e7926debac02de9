// The window host, made by the window library; the command line sees only this declaration.
#pragma once

#include <memory>
#include <string>

#include "host/options.hpp"
#include "host/session.hpp"

namespace velvetreel::host {

// Opens the window. Null, with a one-line `error`, when no window can be opened.
std::unique_ptr<Session> make_window_host(const Options& options, std::string& error);

using WindowFactory = std::unique_ptr<Session> (*)(const Options& options, std::string& error);

}  // namespace velvetreel::host
