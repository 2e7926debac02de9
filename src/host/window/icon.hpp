// The window's icon: the 48-pixel candle drawing, built into the program so that a window
// shows it wherever the program was installed.
#pragma once

#include <SDL.h>

namespace velvetreel::host::window {

// Sets the icon; a window without it still works, so a failure is ignored.
void set_window_icon(SDL_Window* window);

}  // namespace velvetreel::host::window
