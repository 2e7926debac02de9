// Whether a window's picture would be drawn by a GPU, asked without making a renderer.
#pragma once

#include <SDL.h>

namespace velvetreel::host::window {

// Whether SDL's own choice of renderer for `window` would draw on a GPU. A GPU needs a render
// node, and on X11 a server that offers direct rendering (Xvfb and remote displays do not):
// without them the accelerated renderer is OpenGL emulated on the processor, which costs far
// more than drawing into the window's framebuffer, and starts threads and takes memory on top.
bool gpu_renders(SDL_Window* window);

}  // namespace velvetreel::host::window
