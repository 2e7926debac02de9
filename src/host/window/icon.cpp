/*
 * Decodes the built-in PNG to RGBA pixels in memory and hands them to SDL as the window's icon.
 */
#include "host/window/icon.hpp"

#include <png.h>

#include <cstdint>
#include <span>
#include <vector>

namespace velvetreel::host::window {

// The drawing's PNG bytes, written into the build from packaging/icons/candle-48.png.
extern const std::span<const std::uint8_t> window_icon_png;

void set_window_icon(SDL_Window* window) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, window_icon_png.data(), window_icon_png.size()) ==
        0)
        return;
    image.format = PNG_FORMAT_RGBA;
    // The size follows from the format set just above, so that must come first: 48 x 48 pixels at
    // 4 bytes each take 9,216 bytes.
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return;
    }
    // The surface borrows `pixels` without copying, so the vector must outlive it; freeing the
    // surface leaves the pixels to the vector.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        pixels.data(), static_cast<int>(image.width), static_cast<int>(image.height), 32,
        static_cast<int>(PNG_IMAGE_ROW_STRIDE(image)), SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) return;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

}  // namespace velvetreel::host::window
