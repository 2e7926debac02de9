/*
 * Carries calls from the C++ side to the page's script and reads the browser's clocks. The
 * functions of the page namespace pass their arguments to the JavaScript bodies above them, which
 * call methods of Module.page; that object must therefore be in place before the first such call.
 * Text crosses as an address and a length in bytes, truth values as 0 or 1.
 */
#include "host/web/page_bridge.hpp"

#include <emscripten.h>

// The page's script passes itself to the module as `page` (see site/page.js).

// clang-format off
EM_JS(void, velvetreel_place_picture, (int x, int y, int width, int height), {
    Module.page.placePicture(x, y, width, height);
});

// In JavaScript `rgba` is only a number, an address in the module's memory, so the script has to
// read the pixels from there.
EM_JS(void, velvetreel_show_picture, (const std::uint8_t* rgba, int width, int height, int x,
                                      int y, int changed_width, int changed_height), {
    Module.page.showPicture(rgba, width, height, x, y, changed_width, changed_height);
});

// The C++ caller is suspended until the promise settles, and the browser can handle its events
// meanwhile. This needs a build with Emscripten's support for suspending (Asyncify or JSPI).
EM_ASYNC_JS(void, velvetreel_wait, (double milliseconds), {
    await Module.page.wait(milliseconds);
});

EM_JS(void, velvetreel_ring_bell, (int frequency_hz, int duration_ms), {
    Module.page.ringBell(frequency_hz, duration_ms);
});

EM_JS(void, velvetreel_key_wait_starting, (int count), {
    Module.page.keyWaitStarting(count);
});

EM_JS(void, velvetreel_error_line, (const char* text, int length), {
    Module.page.errorLine(UTF8ToString(text, length));
});

// At 01:02:03.456 this gives (62 * 60 + 3) * 100 + 45 = 372345.
EM_JS(double, velvetreel_local_hundredths, (), {
    const now = new Date();
    return ((now.getHours() * 60 + now.getMinutes()) * 60 + now.getSeconds()) * 100 +
           Math.floor(now.getMilliseconds() / 10);
});

EM_JS(void, velvetreel_program_ended, (int exit_status), {
    Module.page.programEnded(exit_status);
});

EM_JS(void, velvetreel_controls_changed, (const char* filter, int length, int aspect, int paused,
                                          int fast_forward), {
    Module.page.controlsChanged(UTF8ToString(filter, length), !!aspect, !!paused,
                                !!fast_forward);
});
EM_JS(void, velvetreel_first_frame_shown, (), {
    Module.page.firstFrameShown();
});
// clang-format on

namespace velvetreel::host::web::page {

std::int64_t wall_ns() {
    // emscripten_get_now() counts milliseconds with a fraction: 1.5 becomes 1,500,000 ns. Use the
    // result for differences, not as a date.
    return static_cast<std::int64_t>(emscripten_get_now() * 1'000'000.0);
}

void place_picture(int x, int y, int width, int height) {
    velvetreel_place_picture(x, y, width, height);
}

void show_picture(const std::uint8_t* rgba, int width, int height, int x, int y, int changed_width,
                  int changed_height) {
    velvetreel_show_picture(rgba, width, height, x, y, changed_width, changed_height);
}

void wait(double milliseconds) {
    velvetreel_wait(milliseconds);
}

void ring_bell(int frequency_hz, int duration_ms) {
    velvetreel_ring_bell(frequency_hz, duration_ms);
}

void key_wait_starting(int count) {
    velvetreel_key_wait_starting(count);
}

void error_line(std::string_view line) {
    velvetreel_error_line(line.data(), static_cast<int>(line.size()));
}

std::int64_t local_hundredths_since_midnight() {
    // The double holds a whole number below 8,640,000, so the conversion loses nothing.
    return static_cast<std::int64_t>(velvetreel_local_hundredths());
}

void program_ended(int exit_status) {
    velvetreel_program_ended(exit_status);
}

void controls_changed(std::string_view filter, bool aspect, bool paused, bool fast_forward) {
    velvetreel_controls_changed(filter.data(), static_cast<int>(filter.size()), aspect ? 1 : 0,
                                paused ? 1 : 0, fast_forward ? 1 : 0);
}

void first_frame_shown() {
    velvetreel_first_frame_shown();
}

}  // namespace velvetreel::host::web::page
