// Opens the SDL2 window host; kept apart so that nothing but the window library sees SDL.
#pragma once

#include <memory>
#include <string>

#include "host/options.hpp"
#include "host/session.hpp"

namespace velvetreel::host {

// Null when no window can be opened; `error` then says why in one line.
std::unique_ptr<Session> make_window_host(const Options& options, std::string& error);

}  // namespace velvetreel::host
