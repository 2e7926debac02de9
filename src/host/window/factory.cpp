/*
 * Gives the program plain functions over the window host and SDL, so that its callers need no SDL
 * types of their own.
 */
#include "host/window/factory.hpp"
#include "host/window/window_host.hpp"

#include <SDL.h>

namespace velvetreel::host {

std::unique_ptr<CaptureSession> make_window_host(const Options& options, std::string& error) {
    return window::WindowHost::open(options, error);
}

void show_start_failure(const std::string& message) {
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "velvetreel cannot start", message.c_str(),
                             nullptr);
}

std::string window_library_version() {
    const auto text = [](const SDL_version& v) {
        return std::to_string(v.major) + "." + std::to_string(v.minor) + "." +
               std::to_string(v.patch);
    };
    SDL_version built;
    SDL_VERSION(&built);
    SDL_version running;
    SDL_GetVersion(&running);
    std::string version = "SDL " + text(running);
    // SDL_VERSION gives the headers' version at compile time, SDL_GetVersion the loaded library's.
    // Built with 2.26.5 and running 2.28.0, the text is "SDL 2.28.0 (built with 2.26.5)".
    if (text(running) != text(built)) version += " (built with " + text(built) + ")";
    return version;
}

}  // namespace velvetreel::host
