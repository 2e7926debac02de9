// The headless runner: no window and no sound, emulated time only, as fast as the host goes.
#pragma once

#include "host/capture/capture_session.hpp"

namespace velvetreel::host {

// Runs without a window: the same options always give the same screens, byte for byte.
class HeadlessHost final : public CaptureSession {
  public:
    static constexpr int default_max_frames = 100'000;
    // Without --clock the emulated clock starts here, so that runs repeat exactly.
    static constexpr pc::TimeOfDay default_clock{12, 0, 0, 0};

    HeadlessHost(const Options& options, std::ostream& out, std::ostream& err);

    void refresh(pc::Machine& machine) override;
    // Spends one refresh period, then types the next `wait` item of the script; while the next
    // is a time item, the wait goes on until a refresh types it; when there is neither the run
    // ends (with a line on standard error when items were left).
    void idle(pc::Machine& machine) override;
    void beep(pc::Machine&) override { ++beeps_; }

    int beeps() const { return beeps_; }

  private:
    int beeps_ = 0;
};

// The options as the headless runner uses them: a frame limit when none was given.
Options with_headless_defaults(Options options);

}  // namespace velvetreel::host
