/*
 * Feeds a run its keys: at frame starts, and at the refreshes and key waits a derived host passes
 * on, it types the script items that are due and the viewer's held keys. Both kinds go through
 * type_keys, which also logs them when keys are kept, and the log becomes the kept session. The
 * script is taken strictly in order, so an item whose moment has not come blocks those behind it.
 * The emulated time of the last frame mark decides how long held keys wait, and finish closes
 * everything once.
 */
#include "host/run/session.hpp"

#include <cstdio>
#include <stdexcept>

#include "host/options/key_script.hpp"
#include "host/system/signals.hpp"
#include "host/system/text_util.hpp"

namespace velvetreel::host {

namespace {

std::string clock_text(const pc::TimeOfDay& t) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%02d", t.hours, t.minutes, t.seconds,
                  t.hundredths);
    return text;
}

std::string speed_text(double speed) {
    char text[32];
    // Trailing zeros are dropped, so 2.0 is written as 2.
    std::snprintf(text, sizeof text, "%g", speed);
    return text;
}

std::string_view adapter_name(pc::AdapterKind adapter) {
    switch (adapter) {
        case pc::AdapterKind::ega:
            return "ega";
        case pc::AdapterKind::cga:
            return "cga";
        case pc::AdapterKind::mda:
            return "mda";
        case pc::AdapterKind::vga:
            break;
    }
    return "vga";
}

}  // namespace

Session::Session(const Options& options, KeptKeys kept)
    : options_(options), keeps_keys_(kept == KeptKeys::always || options.save_keys) {
    // A bad script throws before the run begins, so script_ is never null in a constructed
    // session.
    auto items = parse_key_script(options_.keys);
    if (const auto* error = std::get_if<KeyScriptError>(&items))
        throw std::runtime_error("--keys: " + error->message);
    script_ = std::make_unique<KeyScript>(std::get<std::vector<KeyScriptItem>>(std::move(items)));
}

// Defined here because the header only declares KeyScript, and unique_ptr needs the complete type
// to delete it.
Session::~Session() = default;

void Session::type_keys(pc::Machine& machine, KeyMoment moment,
                        const std::vector<pc::Keystroke>& keys) {
    for (const auto key : keys) {
        if (keeps_keys_) key_log_.add(moment, key);
        machine.type_key(key);
    }
}

void Session::frame_starting(pc::Machine& machine, int frame) {
    last_frame_started_ = frame;
    last_frame_mark_ns_ = machine.now_ns();
    while (const KeyScriptItem* item = script_->next()) {
        // An item whose frame has passed is typed late rather than skipped: at frame 12, one for
        // frame 10 still goes in, logged under frame 12. A time or wait item ends the loop even if
        // a later item names this frame.
        if (!item->is_frame() || item->frame > frame) break;
        type_keys(machine, {KeyMoment::Kind::frame, frame, 0}, item->keys);
        script_->advance();
    }
    // The viewer's keys follow the script's when both fall on the same frame.
    if (keys_held() || quit_held_) type_held_keys(machine, {KeyMoment::Kind::frame, frame, 0});
}

void Session::frame_finished(pc::Machine& machine, int frame) {
    last_frame_finished_ = frame;
    last_frame_mark_ns_ = machine.now_ns();
    // Tested when a frame ends, so the frame at the limit runs in full.
    if (options_.max_frames && frame >= *options_.max_frames) machine.request_quit();
}

void Session::program_ended(pc::Machine& machine, int) {
    finish(machine);
}

void Session::error_line(std::string_view line) {
    warn(escaped(line));
}

void Session::type_due_time_items(pc::Machine& machine) {
    while (const KeyScriptItem* item = script_->next()) {
        if (!item->is_time() || !time_item_due(item->time, machine.now_ns())) break;
        // The log gets a time worked out from this refresh, when the key really went in, not the
        // time the script asked for.
        type_keys(machine, {KeyMoment::Kind::time, time_item_for_refresh(machine.now_ns()), 0},
                  item->keys);
        script_->advance();
    }
}

bool Session::next_item_is_time() const {
    const KeyScriptItem* item = script_->next();
    return item != nullptr && item->is_time();
}

bool Session::next_item_is_wait() const {
    const KeyScriptItem* item = script_->next();
    return item != nullptr && item->is_wait();
}

void Session::finish(pc::Machine& machine) {
    if (finished_) return;
    finished_ = true;
    end_capture(machine);
    // A script already reported as stuck is not warned of a second time, though it still counts as
    // a failure below.
    if (!script_->done() && !script_stuck_reported_) {
        std::string line = "the run ended before the key script's item " +
                           std::to_string(script_->next_index() + 1) + " `" +
                           script_->next()->text + "`";
        // With 5 items and next index 2, 3 are left: the line names item 3 and adds "and 2 more".
        const std::size_t left = script_->items().size() - script_->next_index();
        if (left > 1) line += " and " + std::to_string(left - 1) + " more";
        warn(line + " could be typed");
    }
    save_session(machine);
    // Keys left untyped when the viewer stopped the run (a quitting signal, the window closed)
    // were theirs to leave.
    const bool stopped = stopped_by_user_ || quit_signalled();
    if (!script_->done() && !stopped) mark_failure();
}

SessionFile Session::kept_session(const pc::Machine& machine) const {
    SessionFile session;
    // The machine's own first clock reading comes before the option; with neither, no clock
    // setting is written.
    if (const auto clock = machine.clock_first_reading())
        session.settings.emplace_back("--clock", clock_text(*clock));
    else if (options_.clock)
        session.settings.emplace_back("--clock", clock_text(*options_.clock));
    if (!options_.machine_speed_max && options_.machine_speed != 1.0)
        session.settings.emplace_back("--machine-speed", speed_text(options_.machine_speed));
    // Adapter and video memory are written only when they differ from a default-constructed
    // Options.
    if (options_.adapter != Options{}.adapter)
        session.settings.emplace_back("--adapter", std::string(adapter_name(options_.adapter)));
    if (options_.video_memory_kb != Options{}.video_memory_kb)
        session.settings.emplace_back("--video-memory", std::to_string(options_.video_memory_kb));
    // The frame limit the run stopped at, or one past its last frame: a replay is not cut
    // short by the headless runner's own limit, and goes no further than the run went.
    if (options_.max_frames && last_frame_finished_ >= *options_.max_frames)
        session.settings.emplace_back("--max-frames", std::to_string(*options_.max_frames));
    else if (last_frame_started_ > 0)
        session.settings.emplace_back("--max-frames", std::to_string(last_frame_started_ + 1));
    session.argument = options_.command_tail;
    session.keys = key_log_.script();
    return session;
}

bool Session::type_wait_item(pc::Machine& machine, std::string& why) {
    why.clear();
    const KeyScriptItem* item = script_->next();
    if (!item) return false;
    if (item->is_wait()) {
        type_keys(machine, wait_moment(), item->keys);
        script_->advance();
        return true;
    }
    why = "the key script's item " + std::to_string(script_->next_index() + 1) + " `" + item->text +
          "` waits for frame " + std::to_string(item->frame) + ", but the program waits for a key";
    // With no frame started, the count of key waits tells the notice's wait from a later one
    // before the show.
    if (last_frame_started_ == 0 && machine.key_waits() <= 1)
        why += " first: the notice waits for a key (begin the script with wait:Enter)";
    else if (last_frame_started_ == 0)
        why += " before the show begins (put a wait item such as wait:Enter before it)";
    else
        why += " in frame " + std::to_string(last_frame_started_) +
               " (put a wait item such as wait:Enter before it)";
    return false;
}

void Session::report_stuck_script(const std::string& why) {
    warn(why);
    script_stuck_reported_ = true;
    mark_failure();
}

bool Session::in_start_up(const pc::Machine& machine) const {
    return machine.key_waits() >= 1 && last_frame_started_ == 0 && !machine.key_trap_armed();
}

bool Session::in_the_show(const pc::Machine& machine) const {
    // The mark is -1 until a first frame begins, so this is false before then. With a mark at 1.00
    // s it holds up to, but not including, 1.25 s.
    return last_frame_mark_ns_ >= 0 && machine.now_ns() - last_frame_mark_ns_ < key_hold_ns;
}

void Session::hold_key(const pc::Machine& machine, pc::Keystroke key) {
    // When the list is full the newest key is lost and the older ones stay.
    if (held_keys_.size() >= most_held_keys) return;
    // The time is set only when nothing is held yet, so later keys do not prolong the wait of the
    // oldest.
    if (held_keys_.empty() && !quit_held_) held_since_ns_ = machine.now_ns();
    held_keys_.push_back(key);
}

void Session::hold_quit(const pc::Machine& machine) {
    if (!quit_held_ && held_keys_.empty()) held_since_ns_ = machine.now_ns();
    quit_held_ = true;
}

void Session::type_held_keys(pc::Machine& machine, KeyMoment moment) {
    std::vector<pc::Keystroke> keys;
    // The swap leaves held_keys_ empty, so the next key typed starts a new hold with its own time.
    keys.swap(held_keys_);
    // F1 goes last, after the keys typed before it, and is logged like them, so the kept session
    // shows where the viewer left; the quit request follows once all are typed.
    if (quit_held_) keys.push_back({0, pc::scan::f1});
    type_keys(machine, moment, keys);
    if (quit_held_) {
        quit_held_ = false;
        machine.request_quit();
    }
}

void Session::type_overdue_keys(pc::Machine& machine) {
    if (held_keys_.empty() && !quit_held_) return;
    // During the show, a key held at 2.00 s is left for a frame start until 2.25 s. Outside the
    // show it is not held back for its age.
    if (in_the_show(machine) && machine.now_ns() - held_since_ns_ < key_hold_ns) return;
    // A key typed in the start-up would be taken by the show's first key read as nothing, F1
    // too (the viewer's way out, lost): the keys wait for the first frame, or a wait for a key.
    if (in_start_up(machine)) return;
    type_held_keys(machine, {KeyMoment::Kind::time, time_item_for_refresh(machine.now_ns()), 0});
}

}  // namespace velvetreel::host
