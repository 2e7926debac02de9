// What every host does alike with a run: types the key script at the moments it names (frame
// starts, refreshes for time items, waits for a key), types the viewer's keys at moments a key
// script can name, ends the run at the frame limit, keeps what was typed as a session, and says
// what of the script was never typed. The native hosts add the files they write
// (capture/capture_session.hpp); the page takes it as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/options/options.hpp"
#include "host/options/session_file.hpp"
#include "pc/host.hpp"
#include "pc/machine.hpp"

namespace velvetreel::host {

class KeyScript;

class Session : public pc::Host {
  public:
    // How long a key the viewer typed waits for the next frame to begin before it is typed at a
    // refresh instead, in emulated time (the ending, the start-up, a long frame).
    static constexpr std::int64_t key_hold_ns = 250'000'000;
    // Keys waiting to be typed; more are dropped, as the PC's buffer would drop them.
    static constexpr std::size_t most_held_keys = 64;

    // What the session keeps of the keys typed: nothing unless asked, as a run may type keys
    // for hours (--save-keys asks; the page always does, to share the run).
    enum class KeptKeys { when_saved, always };

    // Throws std::runtime_error with a one-line message for a bad key script.
    explicit Session(const Options& options, KeptKeys kept = KeptKeys::when_saved);
    ~Session() override;

    // Types the script's frame items due, and the viewer's keys held for the frame.
    void frame_starting(pc::Machine& machine, int frame) override;
    // Ends the run at the frame limit.
    void frame_finished(pc::Machine& machine, int frame) override;
    void program_ended(pc::Machine& machine, int exit_status) override;
    // The program's lines name files from the command line: shown escaped.
    void error_line(std::string_view line) override;

    // Ends the run: the capture ended (end_capture), the script items never typed named, the
    // session saved (save_session). Runs once; program_ended calls it, and the host's owner
    // again in case the program ended some other way.
    void finish(pc::Machine& machine);

    // The run so far as a session file would hold it: the clock it started at, the settings it
    // depends on, the frame it ran to, the program's argument and the keys typed.
    SessionFile kept_session(const pc::Machine& machine) const;
    // How many items the keys typed so far make.
    std::size_t kept_items() const { return key_log_.items(); }

    const Options& options() const { return options_; }
    // False when something asked of the run did not happen (a shot never taken, a script item
    // never reached, a file not written); the reasons were warned of.
    bool all_done() const { return all_done_; }

  protected:
    // Where the session's lines go, without the program's name: what was done, and what was
    // not.
    virtual void note(std::string_view line) = 0;
    virtual void warn(std::string_view line) = 0;
    // A short message for whoever watches, such as where a capture went: the window shows it on
    // its screen; elsewhere it goes nowhere.
    virtual void tell(const std::string& message) { (void)message; }
    // From finish(), before the script's untyped items are named: recordings and shots closed.
    virtual void end_capture(pc::Machine& machine) { (void)machine; }
    // From finish(), last: the kept session written where it was asked for.
    virtual void save_session(pc::Machine& machine) { (void)machine; }

    // From idle(): types the next script item if it is a `wait` item. False when the next item
    // is not a `wait` item (or none is left); `why` then says which item could not be reached
    // (empty when none is left).
    bool type_wait_item(pc::Machine& machine, std::string& why);
    // From refresh(): types the script's time items that are due.
    void type_due_time_items(pc::Machine& machine);
    // Whether the script's next item is a time item or a wait item.
    bool next_item_is_time() const;
    bool next_item_is_wait() const;
    // Types `keys`, kept in the session at `moment`.
    void type_keys(pc::Machine& machine, KeyMoment moment, const std::vector<pc::Keystroke>& keys);
    // The moment of a wait for a key being answered now (each answer its own).
    KeyMoment wait_moment() { return {KeyMoment::Kind::wait, 0, ++waits_answered_}; }
    // Headless: the script cannot go on (`why` from type_wait_item); warned of.
    void report_stuck_script(const std::string& why);

    // The viewer's keys. A key typed while the show runs is held for the start of the next
    // frame; one typed while the program waits answers the wait; any other waits at most
    // key_hold_ns of emulated time for a refresh. So the kept session says when each was taken.
    void hold_key(const pc::Machine& machine, pc::Keystroke key);
    // The viewer left with the F1 trap armed: leaves as F1 does, typed where a key typed now
    // would be, so that the session can say when.
    void hold_quit(const pc::Machine& machine);
    bool keys_held() const { return !held_keys_.empty(); }
    bool quit_held() const { return quit_held_; }
    // A held quit is taken by a wait for a key, which ends the run at once instead.
    void drop_held_quit() { quit_held_ = false; }
    // Types the held keys (and a held quit) as the items of `moment`.
    void type_held_keys(pc::Machine& machine, KeyMoment moment);
    // At a refresh outside a wait: the held keys that have waited too long for a frame (in the
    // start-up after the notice, they wait for the first frame however long it takes).
    void type_overdue_keys(pc::Machine& machine);
    // Whether frames are being run now: a frame began or ended within key_hold_ns.
    bool in_the_show(const pc::Machine& machine) const;
    // Whether the program is in its start-up, between the notice and the first frame: it loads
    // the picture under a black palette, reads no key and has not armed F1 yet.
    bool in_start_up(const pc::Machine& machine) const;

    void mark_failure() { all_done_ = false; }
    // The viewer ended the run: keys of the script left untyped were theirs to leave, as after
    // a quitting signal.
    void stopped_by_user() { stopped_by_user_ = true; }
    int last_frame_started() const { return last_frame_started_; }

  private:
    Options options_;
    std::unique_ptr<KeyScript> script_;
    bool keeps_keys_;
    KeyLog key_log_;
    int waits_answered_ = 0;
    bool all_done_ = true;
    bool finished_ = false;
    bool stopped_by_user_ = false;
    bool script_stuck_reported_ = false;
    int last_frame_started_ = 0;
    int last_frame_finished_ = 0;
    std::int64_t last_frame_mark_ns_ = -1;

    std::vector<pc::Keystroke> held_keys_;
    std::int64_t held_since_ns_ = 0;  // emulated time the oldest came
    bool quit_held_ = false;
};

}  // namespace velvetreel::host
