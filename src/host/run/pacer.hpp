// Holds emulated time to wall time, or to a multiple of it (the window's fast-forward): says how
// long to sleep when the program is ahead, and lets go of time it could never catch up (the
// program was slower, or the host was held up).
#pragma once

#include <cstdint>

namespace velvetreel::host {

class Pacer {
  public:
    // Further behind than this, in wall time, the program does not race to catch up: the clocks
    // are set level again.
    static constexpr std::int64_t max_lag_ns = 100'000'000;

    // How long to wait, in wall nanoseconds, until wall time has caught up with `emulated_ns`
    // at the pace in force (0 when it already has). The first call sets both clocks level.
    std::int64_t wait_ns(std::int64_t emulated_ns, std::int64_t wall_ns);
    // The next call sets the clocks level again: after a pause or a change of pace, time goes
    // on from where both stand, with nothing to wait for and nothing to catch up.
    void reset() { started_ = false; }
    // Emulated time runs `times` as fast as wall time from here (1: the normal pace).
    void set_pace(int times) {
        times_ = times;
        reset();
    }

  private:
    bool started_ = false;
    int times_ = 1;
    std::int64_t emulated_base_ns_ = 0;
    std::int64_t wall_base_ns_ = 0;
};

}  // namespace velvetreel::host
