// What the window system is asked about the window without going through a renderer: whether
// its picture would be drawn by a GPU, and where its events arrive.
#pragma once

#include <SDL.h>

namespace velvetreel::host::window {

// Whether SDL's own choice of renderer for `window` would draw on a GPU. A GPU needs a render
// node, and on X11 a server that offers direct rendering (Xvfb and remote displays do not):
// without them the accelerated renderer is OpenGL emulated on the processor, which costs far
// more than drawing into the window's framebuffer, and starts threads and takes memory on top.
bool gpu_renders(SDL_Window* window);

// The file descriptor that becomes readable when the window system has events for `window`
// (the X11 connection), or -1 where there is none to wait on.
int event_descriptor(SDL_Window* window);

}  // namespace velvetreel::host::window
