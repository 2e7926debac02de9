// What a host (the window, or the headless runner) does for the emulated PC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pc/clock.hpp"
#include "pc/files.hpp"

namespace velvetreel::pc {

class Machine;

// The machine calls its host on one thread, from inside the program's operations. A host never
// throws into the program: to end the run it calls Machine::request_quit().
class Host {
  public:
    virtual ~Host() = default;

    // Emulated time has passed a refresh of the display (70 a second): show the screen if it
    // changed, take the keys typed since, and hold emulated time to wall time if the host does.
    virtual void refresh(Machine& machine) = 0;
    // The program waits for a keystroke and none is buffered: let time pass (at least until the
    // next refresh), type keys or request quit.
    virtual void idle(Machine& machine) = 0;
    // The console bell, once.
    virtual void beep(Machine& machine) = 0;

    // The program's only ways out of the machine. At most `limit` bytes of the file `name` in
    // `directory`, the name matched without regard to case as on the PC's disk.
    virtual FileContents read_file(std::string_view directory, std::string_view name,
                                   std::size_t limit) = 0;
    // One line of the program's for the host's error stream (no line end).
    virtual void error_line(std::string_view line) = 0;
    // The real local time of day, where the clock was given no start.
    virtual TimeOfDay wall_clock() = 0;

    // Marks for the key script, the shots and the recorder.
    virtual void frame_starting(Machine&, int /*frame*/) {}
    virtual void frame_finished(Machine&, int /*frame*/) {}
    // The `count`-th waiting key read of the run begins to wait (1 is the first).
    virtual void key_wait_starting(Machine&, int /*count*/) {}
    // The display is about to switch from the graphics mode back to the text mode.
    virtual void leaving_graphics_mode(Machine&) {}
    // The program has ended with this status; the text screen is as it leaves it.
    virtual void program_ended(Machine&, int /*exit_status*/) {}
};

}  // namespace velvetreel::pc
