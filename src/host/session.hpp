// What both hosts do alike: type the key script, take the shots, record, end at the last frame.
#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "host/options.hpp"
#include "host/system_services.hpp"
#include "pc/host.hpp"
#include "pc/machine.hpp"

namespace velvetreel::host {

class KeyScript;
class ShotTaker;
class Recorder;

class Session : public SystemHost {
  public:
    // Throws std::runtime_error with a one-line message for a bad key script, or a recording
    // that cannot start (a file that cannot be created, no ffmpeg for a movie).
    explicit Session(const Options& options);
    // The same, with messages to `out` (recording summaries) and `err` (what did not happen).
    Session(const Options& options, std::ostream& out, std::ostream& err);
    ~Session() override;

    void frame_starting(pc::Machine& machine, int frame) override;
    void frame_finished(pc::Machine& machine, int frame) override;
    void key_wait_starting(pc::Machine& machine, int count) override;
    void leaving_graphics_mode(pc::Machine& machine) override;
    void program_ended(pc::Machine& machine, int exit_status) override;
    // The program's error lines go to `err`.
    void error_line(std::string_view line) override;

    // Ends the capture: the recording closed (its summary on `out`), the held shots written,
    // the shots and script items that never came named on `err`. Runs once; program_ended
    // calls it, and the command line again in case the program ended some other way.
    void finish(pc::Machine& machine);

    const Options& options() const { return options_; }
    // False when something asked of the run did not happen (a shot never taken, a script item
    // never reached, a file not written); the reasons went to standard error.
    bool all_done() const { return all_done_; }
    // True when a shot, a screenshot or a recording was not written.
    bool capture_failed() const { return capture_failed_; }

  protected:
    // From idle(): types the next script item if it is a `wait` item. False when the next item
    // is not a `wait` item (or none is left); `why` then says which item could not be reached
    // (empty when none is left).
    bool type_wait_item(pc::Machine& machine, std::string& why);
    // From refresh(): the recorder takes the screen as it is now.
    void record_refresh(pc::Machine& machine);
    // Starts or stops a recording into the capture directory (Ctrl+F7); true while recording.
    // Stopping prints the recording's summary on `out`.
    bool toggle_recording(pc::Machine& machine);
    bool recording() const;
    // Writes the two screenshot files into the capture directory (Ctrl+F5); returns their paths
    // (empty, with the reason on `err`, when they could not be written).
    std::vector<std::filesystem::path> take_screenshot(pc::Machine& machine);
    // Headless: the script cannot go on (`why` from type_wait_item); named on `err`.
    void report_stuck_script(const std::string& why);
    void mark_failure() { all_done_ = false; }
    // A short message for whoever watches, such as where a capture went (its path is printed
    // on `out` as well): the window shows it on its screen; elsewhere it goes nowhere.
    virtual void tell(const std::string& message) { (void)message; }
    std::ostream& out() { return *out_; }
    std::ostream& err() { return *err_; }

  private:
    // The capture directory: --capture-dir's, else the user's pictures folder, made at the
    // first capture. Throws std::runtime_error when it cannot be made.
    const std::filesystem::path& capture_directory();
    std::filesystem::path next_capture_name(const std::string& suffix);
    // Finishes the recording under way and says so; false when its file was not written.
    bool end_recording(pc::Machine& machine);

    Options options_;
    std::ostream* out_;
    std::ostream* err_;
    std::unique_ptr<KeyScript> script_;
    std::unique_ptr<ShotTaker> shots_;
    std::unique_ptr<Recorder> recorder_;
    bool all_done_ = true;
    bool capture_failed_ = false;
    bool finished_ = false;
    bool script_stuck_reported_ = false;
    int last_frame_started_ = 0;
    int capture_number_ = 1;
    std::optional<std::filesystem::path> capture_directory_;
};

}  // namespace velvetreel::host
