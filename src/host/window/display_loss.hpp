// The window system lost under the window: the window destroyed by another program, the
// connection to the display broken or the display gone. Xlib would print its error and end the
// process there, recordings unfinished and the session unsaved; instead the loss is noted, and
// the window host ends the show as a quitting signal would.
#pragma once

#include <SDL.h>

#include <string>

namespace velvetreel::host::window {

// From now on a loss of `window`'s display is noted rather than fatal (on X11; elsewhere SDL
// reports what it can).
void watch_for_lost_display(SDL_Window* window);

// Empty while the display stands; else what was lost, in words ("the window was destroyed by
// another program"). Once it says something, nothing more may be asked of the window system.
const std::string& display_loss();

}  // namespace velvetreel::host::window
