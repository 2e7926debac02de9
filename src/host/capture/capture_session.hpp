// The session of a native host: the shared session (run/session.hpp) with what it writes to
// files: the --shot shots, the whole run's recording (--record) and Ctrl+F7's, the Ctrl+F5
// screenshots and the session file (--save-keys). The plane files come from the system's disk,
// the clock's start from its wall clock.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/capture/images.hpp"
#include "host/run/session.hpp"

namespace velvetreel::host {

class ShotTaker;
class Recorder;

inline constexpr int screenshot_width = 1600;
inline constexpr int screenshot_height = 1200;

class CaptureSession : public Session {
  public:
    // Throws std::runtime_error with a one-line message for a bad key script. Nothing is
    // written, nor any file created, until the run begins.
    explicit CaptureSession(const Options& options);
    // The same, with messages to `out` (what was written) and `err` (what did not happen).
    CaptureSession(const Options& options, std::ostream& out, std::ostream& err);
    ~CaptureSession() override;

    pc::FileContents read_file(std::string_view directory, std::string_view name,
                               std::size_t limit) override;
    pc::TimeOfDay wall_clock() override;
    void frame_finished(pc::Machine& machine, int frame) override;
    void key_wait_starting(pc::Machine& machine, int count) override;
    void leaving_graphics_mode(pc::Machine& machine) override;
    void program_ended(pc::Machine& machine, int exit_status) override;

    // The run begins: the whole-run recording (--record) starts. False, with the reason
    // warned of, when it cannot. Called by the command line before the program runs; a session
    // that is not told starts its recording at the first refresh or mark.
    bool begin_run(pc::Machine& machine);

    // True when a shot, a screenshot, a recording or the session file was not written.
    bool capture_failed() const { return capture_failed_; }

  protected:
    void note(std::string_view line) override;
    void warn(std::string_view line) override;
    void end_capture(pc::Machine& machine) override;
    void save_session(pc::Machine& machine) override;

    // From refresh(): the recorders take the screen as it is now.
    void record_refresh(pc::Machine& machine);
    // Starts or stops a recording into the capture directory (Ctrl+F7), apart from the whole
    // run's (--record), which goes on; true while it records. Stopping notes the recording's
    // summary.
    bool toggle_recording(pc::Machine& machine);
    // Whether any recording is under way: the whole run's or Ctrl+F7's.
    bool recording() const;
    // Whether Ctrl+F7's recording is under way.
    bool toggled_recording() const { return toggled_ != nullptr; }
    // Writes the two screenshot files into the capture directory (Ctrl+F5): the raw picture,
    // and the 1600 x 1200 enlargement, `enlarged` when given (the window's filter), else by
    // whole pixels. Returns their paths (empty, with the reason warned of, when they could not
    // be written).
    std::vector<std::filesystem::path> take_screenshot(pc::Machine& machine,
                                                       const ArgbPicture* enlarged = nullptr);
    // Headless: the run ends at a wait for a key with no key left to type. When that is the
    // notice and the whole run is recorded, says that the recording holds only the notice;
    // otherwise says where the run stopped, and what to add, with the shots it leaves untaken.
    void report_run_out_of_keys(const pc::Machine& machine);
    std::ostream& out() { return *out_; }

  private:
    // The capture directory: --capture-dir's, else the user's pictures folder, made at the
    // first capture. Throws std::runtime_error when it cannot be made.
    const std::filesystem::path& capture_directory();
    std::filesystem::path capture_name(int number, const std::string& suffix);
    std::filesystem::path next_capture_name(const std::string& suffix);
    // What a capture whose name was taken at the last moment tries next.
    NextName name_taken(const std::string& suffix);
    // Finishes a recording and says so; false when its file was not written.
    bool end_recording(pc::Machine& machine, std::unique_ptr<Recorder>& recorder);
    void start_whole_run_recording(pc::Machine& machine);

    std::ostream* out_;
    std::ostream* err_;
    std::unique_ptr<ShotTaker> shots_;
    std::unique_ptr<Recorder> whole_run_;  // --record
    std::unique_ptr<Recorder> toggled_;    // Ctrl+F7
    bool run_begun_ = false;
    bool capture_failed_ = false;
    int capture_number_ = 1;
    std::optional<std::filesystem::path> capture_directory_;
    std::optional<std::string> out_of_keys_;  // why the run ended early, from idle()
};

}  // namespace velvetreel::host
