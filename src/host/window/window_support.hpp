// What the window host's parts share: its title and class, the wall clock it paces by, SDL's
// error text.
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

inline std::string sdl_error() {
    const char* text = SDL_GetError();
    return (text != nullptr && *text != '\0') ? text : "unknown reason";
}

}  // namespace velvetreel::host::window
