#include "host/window/display_loss.hpp"

#if VELVETREEL_WINDOW_X11
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#endif

namespace velvetreel::host::window {

namespace {

std::string loss;

#if VELVETREEL_WINDOW_X11
Window watched_window = 0;

// Any request the server refused: the window's own gone is a loss of it; anything else is the
// window system failing the program, which cannot go on showing through it either.
int note_error(Display* display, XErrorEvent* error) {
    if (!loss.empty()) return 0;
    if (error->resourceid == watched_window &&
        (error->error_code == BadWindow || error->error_code == BadDrawable)) {
        loss = "the window was destroyed by another program";
        return 0;
    }
    char text[256] = "";
    XGetErrorText(display, error->error_code, text, sizeof text);
    loss = "the window system refused a request (" + std::string(text) + ")";
    return 0;
}

// Xlib calls it, then the exit handler, when the connection breaks: nothing printed here.
int note_connection_lost(Display*) {
    return 0;
}

// Instead of exit(): the connection is marked dead, and Xlib's calls on it return at once.
void note_connection_gone(Display* display, void*) {
    if (loss.empty())
        loss = "the connection to the display " + std::string(DisplayString(display)) + " broke";
}
#endif

}  // namespace

void watch_for_lost_display(SDL_Window* window) {
#if VELVETREEL_WINDOW_X11
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
    watched_window = info.info.x11.window;
    loss.clear();
    XSetErrorHandler(note_error);
    XSetIOErrorHandler(note_connection_lost);
    XSetIOErrorExitHandler(info.info.x11.display, note_connection_gone, nullptr);
#else
    (void)window;
#endif
}

const std::string& display_loss() {
    return loss;
}

}  // namespace velvetreel::host::window
