// What the window host's parts share: its title and class, the wall clock it paces by, SDL's
// error text, the start-up's moments for the benchmark.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace velvetreel::host::window {

inline constexpr const char* window_title = "velvetreel";
// The window's class, the desktop entry's StartupWMClass.
inline constexpr const char* window_class = VELVETREEL_APP_ID;

inline std::int64_t wall_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Prints, when VELVETREEL_TIMES is set, the wall clock of a moment of the start-up for
// scripts/bench-window, and the emulated time at it when one is given (0 or more).
void report_time(const char* what, std::int64_t emulated_ns = -1);

inline std::string sdl_error() {
    const char* text = SDL_GetError();
    return (text != nullptr && *text != '\0') ? text : "unknown reason";
}

}  // namespace velvetreel::host::window
