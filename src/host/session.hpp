// What both hosts do alike: type the key script, take the shots, record, end at the last frame.
#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "host/images.hpp"
#include "host/options.hpp"
#include "host/session_file.hpp"
#include "host/system_services.hpp"
#include "pc/host.hpp"
#include "pc/machine.hpp"

namespace velvetreel::host {

class KeyScript;
class ShotTaker;
class Recorder;

inline constexpr int screenshot_width = 1600;
inline constexpr int screenshot_height = 1200;

class Session : public SystemHost {
  public:
    // Throws std::runtime_error with a one-line message for a bad key script. Nothing is
    // written, nor any file created, until the run begins.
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

    // The run begins: the whole-run recording (--record) starts. False, with the reason on
    // `err`, when it cannot. Called by the command line before the program runs; a session
    // that is not told starts its recording at the first refresh or mark.
    bool begin_run(pc::Machine& machine);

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
    // From refresh(): the recorders take the screen as it is now.
    void record_refresh(pc::Machine& machine);
    // From refresh(): types the script's time items that are due.
    void type_due_time_items(pc::Machine& machine);
    // Whether the script's next item is a time item or a wait item.
    bool next_item_is_time() const;
    bool next_item_is_wait() const;
    // Types `keys` (written into the session file at `moment`, when --save-keys is given).
    void type_keys(pc::Machine& machine, KeyMoment moment, const std::vector<pc::Keystroke>& keys);
    // The moment of a wait for a key being answered now (each answer its own).
    KeyMoment wait_moment() { return {KeyMoment::Kind::wait, 0, ++waits_answered_}; }
    // Starts or stops a recording into the capture directory (Ctrl+F7), apart from the whole
    // run's (--record), which goes on; true while it records. Stopping prints the recording's
    // summary on `out`.
    bool toggle_recording(pc::Machine& machine);
    // Whether any recording is under way: the whole run's or Ctrl+F7's.
    bool recording() const;
    // Whether Ctrl+F7's recording is under way.
    bool toggled_recording() const { return toggled_ != nullptr; }
    // Writes the two screenshot files into the capture directory (Ctrl+F5): the raw picture,
    // and the 1600 x 1200 enlargement, `enlarged` when given (the window's filter), else by
    // whole pixels. Returns their paths (empty, with the reason on `err`, when they could not
    // be written).
    std::vector<std::filesystem::path> take_screenshot(pc::Machine& machine,
                                                       const ArgbPicture* enlarged = nullptr);
    // Headless: the script cannot go on (`why` from type_wait_item); named on `err`.
    void report_stuck_script(const std::string& why);
    // Headless: the run ends at a wait for a key with no key left to type. When that is the
    // notice and the whole run is recorded, says that the recording holds only the notice.
    void report_run_out_of_keys(const pc::Machine& machine);
    void mark_failure() { all_done_ = false; }
    // The user ended the run (closed the window): keys of the script left untyped were theirs
    // to leave, as after a quitting signal.
    void stopped_by_user() { stopped_by_user_ = true; }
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
    void save_session(pc::Machine& machine);
    // Finishes a recording and says so; false when its file was not written.
    bool end_recording(pc::Machine& machine, std::unique_ptr<Recorder>& recorder);
    void start_whole_run_recording(pc::Machine& machine);

    Options options_;
    std::ostream* out_;
    std::ostream* err_;
    std::unique_ptr<KeyScript> script_;
    std::unique_ptr<ShotTaker> shots_;
    std::unique_ptr<Recorder> whole_run_;  // --record
    std::unique_ptr<Recorder> toggled_;    // Ctrl+F7
    bool run_begun_ = false;
    bool stopped_by_user_ = false;
    KeyLog key_log_;
    int waits_answered_ = 0;
    bool all_done_ = true;
    bool capture_failed_ = false;
    bool finished_ = false;
    bool script_stuck_reported_ = false;
    int last_frame_started_ = 0;
    int last_frame_finished_ = 0;
    int capture_number_ = 1;
    std::optional<std::filesystem::path> capture_directory_;
};

}  // namespace velvetreel::host
