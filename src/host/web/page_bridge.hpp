// What the host asks of the page's script. Only page_bridge.cpp sees Emscripten.
#pragma once

#include <cstdint>
#include <string_view>

namespace velvetreel::host::web::page {

// Wall time in nanoseconds, from the page's monotonic clock.
std::int64_t wall_ns();
// The canvas goes at (`x`, `y`) of the picture's box, `width` x `height` device pixels.
void place_picture(int x, int y, int width, int height);
// Shows the picture of `width` x `height` pixels of RGBA bytes on the canvas, drawing the
// rectangle at (`x`, `y`) of it that changed.
void show_picture(const std::uint8_t* rgba, int width, int height, int x, int y, int changed_width,
                  int changed_height);
// Gives the page its turn for `milliseconds`, or until a key comes if that is sooner. The
// program's stack waits meanwhile.
void wait(double milliseconds);
// The console bell, once.
void ring_bell(int frequency_hz, int duration_ms);
// The `count`-th wait for a key of the run begins (1: the notice is on the screen).
void key_wait_starting(int count);
// One line of the program's for the error stream.
void error_line(std::string_view line);
// The browser's local time of day, in hundredths of a second since midnight.
std::int64_t local_hundredths_since_midnight();
// The program has ended with this status.
void program_ended(int exit_status);
// What the page's controls show: the filter ("sharp"), the 4:3 shape, a pause, a
// fast-forward.
void controls_changed(std::string_view filter, bool aspect, bool paused, bool fast_forward);
// The show's first frame is on the canvas.
void first_frame_shown();

}  // namespace velvetreel::host::web::page
