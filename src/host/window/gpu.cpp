/*
 * Answers two questions about a window from the operating system and, on X11, from SDL's native
 * display handle, with no renderer created.
 */
#include "host/window/gpu.hpp"

#include <filesystem>

#if VELVETREEL_WINDOW_X11
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#endif

namespace velvetreel::host::window {

bool gpu_renders(SDL_Window* window) {
#if defined(__linux__)
    bool render_node = false;
    std::error_code ec;
    // With `ec` given, a /dev/dri that cannot be opened yields an empty range instead of an
    // exception, which counts as no render node.
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec))
        render_node = render_node || entry.path().filename().string().starts_with("renderD");
    if (!render_node) return false;
#endif
#if VELVETREEL_WINDOW_X11
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
        int opcode = 0, event = 0, error = 0;
        Display* display = info.info.x11.display;
        return XQueryExtension(display, "DRI3", &opcode, &event, &error) == True ||
               XQueryExtension(display, "DRI2", &opcode, &event, &error) == True;
    }
#else
    (void)window;
#endif
    // Reached when the window is not an X11 one: no extension can be asked about, so the render
    // node check, where there is one, decides alone.
    return true;
}

int event_descriptor(SDL_Window* window) {
#if VELVETREEL_WINDOW_X11
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11)
        return ConnectionNumber(info.info.x11.display);
#else
    (void)window;
#endif
    return -1;
}

}  // namespace velvetreel::host::window
