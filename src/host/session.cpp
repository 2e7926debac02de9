/*
 * Carries one run from its first key to its closing report: script items are typed as frames,
 * times and key waits come due, while the shot taker and up to two recorders follow the screen.
 * The script is a queue read at its head, so an item of another kind there holds back those behind
 * it. Key waits, mode changes and refreshes start the whole-run recording if nothing has yet.
 * Failures gather in flags, and finish() closes the recordings before it writes the session file
 * and settles the outcome.
 */
#include "host/session.hpp"

#include <cstdio>
#include <iostream>
#include <stdexcept>

#include "host/images.hpp"
#include "host/key_script.hpp"
#include "host/places.hpp"
#include "host/recorder.hpp"
#include "host/shots.hpp"
#include "host/signals.hpp"
#include "host/text_util.hpp"

namespace velvetreel::host {

namespace {

// Fields are padded to two digits, as in 09:05:00.07, which takes 11 characters and the closing
// null.
std::string clock_text(const pc::TimeOfDay& t) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%02d", t.hours, t.minutes, t.seconds,
                  t.hundredths);
    return text;
}

// %g drops trailing zeros: 2.0 becomes "2" and 0.5 stays "0.5".
std::string speed_text(double speed) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", speed);
    return text;
}

}  // namespace

Session::Session(const Options& options) : Session(options, std::cout, std::cerr) {}

Session::Session(const Options& options, std::ostream& out, std::ostream& err)
    : options_(options), out_(&out), err_(&err) {
    auto items = parse_key_script(options_.keys);
    // A bad script ends construction here, before the script and the shot taker exist.
    if (const auto* error = std::get_if<KeyScriptError>(&items))
        throw std::runtime_error("--keys: " + error->message);
    script_ = std::make_unique<KeyScript>(std::get<std::vector<KeyScriptItem>>(std::move(items)));
    shots_ = std::make_unique<ShotTaker>(options_.shots);
}

bool Session::begin_run(pc::Machine& machine) {
    start_whole_run_recording(machine);
    return !options_.record || whole_run_ != nullptr;
}

void Session::start_whole_run_recording(pc::Machine& machine) {
    if (run_begun_) return;
    // Set before the attempt, so a recording that cannot start is reported once and not tried
    // again at every refresh.
    run_begun_ = true;
    if (!options_.record) return;
    std::string error;
    // Its time runs from the start of the run, whenever the first refresh comes.
    whole_run_ = Recorder::start(*options_.record, 0, error);
    if (whole_run_) return;
    err() << "velvetreel: " << error << '\n';
    capture_failed_ = true;
    mark_failure();
    // A run asked to record is not carried on without its recording.
    machine.request_quit();
}

// Defined here because the header only declares KeyScript, ShotTaker and Recorder, and unique_ptr
// needs the complete types to destroy them.
Session::~Session() = default;

void Session::type_keys(pc::Machine& machine, KeyMoment moment,
                        const std::vector<pc::Keystroke>& keys) {
    for (const auto key : keys) {
        // The keys of one call share one moment, so the log can keep them together as they were
        // typed.
        if (options_.save_keys) key_log_.add(moment, key);
        machine.type_key(key);
    }
}

void Session::frame_starting(pc::Machine& machine, int frame) {
    last_frame_started_ = frame;
    while (const KeyScriptItem* item = script_->next()) {
        // An item for a frame already past is typed now: one for frame 5 that was held back by a
        // wait item until frame 8 goes in at frame 8, and the log records 8. A time or wait item
        // at the head ends the loop, which keeps the script's order.
        if (!item->is_frame() || item->frame > frame) break;
        type_keys(machine, {KeyMoment::Kind::frame, frame, 0}, item->keys);
        script_->advance();
    }
}

void Session::type_due_time_items(pc::Machine& machine) {
    while (const KeyScriptItem* item = script_->next()) {
        if (!item->is_time() || !time_item_due(item->time, machine.now_ns())) break;
        // The moment logged comes from the clock now, not from the item's own time, so the session
        // file tells when the keys really went in.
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

void Session::frame_finished(pc::Machine& machine, int frame) {
    last_frame_finished_ = frame;
    shots_->frame_finished(machine.video(), frame);
    if (options_.max_frames && frame >= *options_.max_frames) machine.request_quit();
}

void Session::key_wait_starting(pc::Machine& machine, int count) {
    start_whole_run_recording(machine);
    shots_->key_wait_starting(machine.video(), count);
    for (auto* recorder : {whole_run_.get(), toggled_.get()})
        if (recorder) recorder->mark(machine);
}

void Session::leaving_graphics_mode(pc::Machine& machine) {
    start_whole_run_recording(machine);
    shots_->leaving_graphics_mode(machine.video());
    for (auto* recorder : {whole_run_.get(), toggled_.get()})
        if (recorder) recorder->mark(machine);
}

void Session::program_ended(pc::Machine& machine, int) {
    // The last screen is offered to the shot taker before finish() closes it.
    shots_->program_ended(machine.video());
    finish(machine);
}

void Session::error_line(std::string_view line) {
    // The program's lines name files from the command line: shown escaped.
    err() << "velvetreel: " << escaped(line) << '\n';
}

// The order matters: closing the recordings, finishing the shots and saving the session can each
// set capture_failed_, which the last line turns into a failed run.
void Session::finish(pc::Machine& machine) {
    if (finished_) return;
    finished_ = true;
    start_whole_run_recording(machine);
    if (toggled_) end_recording(machine, toggled_);
    if (whole_run_) end_recording(machine, whole_run_);
    if (!shots_->finish(err())) capture_failed_ = true;
    // A script already reported as stuck is not named a second time.
    if (!script_->done() && !script_stuck_reported_) {
        err() << "velvetreel: the run ended before the key script's item "
              << script_->next_index() + 1 << " `" << script_->next()->text << "`";
        // With five items and two typed, next_index() is 2: the message names item 3, left is 3,
        // and "and 2 more" follows.
        const std::size_t left = script_->items().size() - script_->next_index();
        if (left > 1) err() << " and " << left - 1 << " more";
        err() << " could be typed\n";
    }
    if (options_.save_keys) save_session(machine);
    // Keys left untyped when the user stopped the run (a quitting signal, the window closed)
    // were theirs to leave: only what the run was to write still counts.
    const bool stopped = stopped_by_user_ || quit_signalled();
    // A stop by the user excuses untyped keys but does not clear a failure marked earlier.
    if ((!script_->done() && !stopped) || capture_failed_) mark_failure();
}

// Called only when --save-keys was given, since the path is dereferenced without a check. Settings
// equal to their defaults are left out.
void Session::save_session(pc::Machine& machine) {
    SessionFile session;
    // The clock the program first read comes before the option, so a run started without --clock
    // can be replayed at the same time of day.
    if (const auto clock = machine.clock_first_reading())
        session.settings.emplace_back("--clock", clock_text(*clock));
    else if (options_.clock)
        session.settings.emplace_back("--clock", clock_text(*options_.clock));
    if (!options_.machine_speed_max && options_.machine_speed != 1.0)
        session.settings.emplace_back("--machine-speed", speed_text(options_.machine_speed));
    if (options_.adapter != Options{}.adapter)
        session.settings.emplace_back("--adapter",
                                      options_.adapter == pc::AdapterKind::ega   ? "ega"
                                      : options_.adapter == pc::AdapterKind::cga ? "cga"
                                      : options_.adapter == pc::AdapterKind::mda ? "mda"
                                                                                 : "vga");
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
    try {
        write_text_file(*options_.save_keys, session_file_text(session));
        out() << "velvetreel: session saved: " << options_.save_keys->string() << " ("
              << key_log_.items() << (key_log_.items() == 1 ? " item" : " items") << ")\n";
    } catch (const std::runtime_error& error) {
        // A failed save is reported and flagged but not thrown, so finish() still reaches its
        // verdict.
        err() << "velvetreel: session not saved: " << error.what() << '\n';
        capture_failed_ = true;
    }
}

// An empty `why` with false means the script is used up; a filled one means that an item is in the
// way.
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
    // No frame has started and this is at most the first key wait, so the advice is to begin the
    // script with a wait item.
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
    err() << "velvetreel: " << why << '\n';
    script_stuck_reported_ = true;
    mark_failure();
}

void Session::report_run_out_of_keys(const pc::Machine& machine) {
    // A second key wait or a started frame means that the run got past the notice, and the message
    // would be untrue.
    if (!whole_run_ || last_frame_started_ != 0 || machine.key_waits() > 1) return;
    err() << "velvetreel: the run ended at the notice, which waits for a key, so "
          << shown_name(whole_run_->file())
          << " holds only the notice (begin --keys with wait:Enter to record the show)\n";
}

void Session::record_refresh(pc::Machine& machine) {
    start_whole_run_recording(machine);
    shots_->refresh(machine.video(), machine.now_ns());
    for (auto* recorder : {whole_run_.get(), toggled_.get()})
        if (recorder) recorder->refresh(machine);
}

bool Session::recording() const {
    return whole_run_ != nullptr || toggled_ != nullptr;
}

// The choice is remembered only on success, so after a failure the next capture tries again.
const std::filesystem::path& Session::capture_directory() {
    if (capture_directory_) return *capture_directory_;
    if (options_.capture_dir) return capture_directory_.emplace(*options_.capture_dir);
    // A launcher starts the program in the home directory: its captures belong in the
    // pictures folder, not among the user's own files.
    const auto dir = default_capture_directory(Environment::of_this_process());
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error)
        throw std::runtime_error("the capture folder " + shown_name(dir) +
                                 " cannot be made: " + error.message());
    return capture_directory_.emplace(dir);
}

// Leaves capture_number_ at the free number it found; the caller raises it. Until then a second
// call with another suffix gives the same number, provided no such file has appeared.
std::filesystem::path Session::next_capture_name(const std::string& suffix) {
    // One number for every capture of the directory, so a screenshot and a recording never
    // share one, and no file already there is overwritten.
    const auto& dir = capture_directory();
    for (;; ++capture_number_) {
        char stem[32];
        std::snprintf(stem, sizeof stem, "velvetreel-%04d", capture_number_);
        std::error_code ec;
        bool taken = false;
        // A number counts as taken when a file with one of these endings has it:
        // velvetreel-0007.gif also rules out velvetreel-0007.png.
        for (const char* ending : {".png", "-4x3.png", ".gif", ".mp4", ".webm"})
            taken = taken || std::filesystem::exists(dir / (std::string(stem) + ending), ec);
        if (!taken) return dir / (std::string(stem) + suffix);
    }
}

// Takes the owning pointer by reference and empties it, so recording() no longer counts this
// recorder. `message` is the summary or the reason for failure, and `written` picks the stream.
bool Session::end_recording(pc::Machine& machine, std::unique_ptr<Recorder>& recorder) {
    std::string message;
    const bool written = recorder->finish(machine, message);
    recorder.reset();
    (written ? out() : err()) << "velvetreel: " << message << '\n';
    tell(message);
    if (!written) capture_failed_ = true;
    return written;
}

bool Session::toggle_recording(pc::Machine& machine) {
    if (toggled_) {
        // Stopping returns false whether or not the file was written, because the result tells
        // only if a recording is now under way.
        if (!end_recording(machine, toggled_)) mark_failure();
        return false;
    }
    std::string error;
    std::filesystem::path file;
    try {
        file = next_capture_name(".gif");
        ++capture_number_;
        toggled_ = Recorder::start(file, machine.now_ns(), error);
    } catch (const std::runtime_error& failure) {
        error = failure.what();
    }
    // Both kinds of failure meet here: start() gave nothing and filled `error`, or an exception
    // left toggled_ empty.
    if (!toggled_) {
        err() << "velvetreel: " << error << '\n';
        tell("not recording: " + error);
        capture_failed_ = true;
        mark_failure();
        return false;
    }
    toggled_->mark(machine);
    out() << "velvetreel: recording into " << shown_name(file) << '\n';
    out().flush();
    tell("recording into " + shown_name(file));
    return true;
}

std::vector<std::filesystem::path> Session::take_screenshot(pc::Machine& machine,
                                                            const ArgbPicture* enlarged) {
    std::filesystem::path raw_file, large_file;
    try {
        raw_file = next_capture_name(".png");
        large_file = next_capture_name("-4x3.png");
        // Raised after both names are drawn, so the pair shares a number, and before writing, so a
        // failed attempt does not use it again.
        ++capture_number_;
        const PixelShape shape;
        write_palette_png(raw_file, shot_image(machine.video()), &shape);
        if (enlarged != nullptr) {
            write_rgb_png(large_file, *enlarged);
        } else {
            pc::ScreenImage screen;
            pc::render_screen(machine.video(), screen);
            write_palette_png(large_file, enlarge(screen, screenshot_width, screenshot_height),
                              nullptr);
        }
    } catch (const std::runtime_error& error) {
        err() << "velvetreel: screenshot not written: " << error.what() << '\n';
        tell(std::string("screenshot not written: ") + error.what());
        capture_failed_ = true;
        mark_failure();
        return {};
    }
    tell("Screenshot saved: " + shown_name(raw_file) + ", " + shown_name(large_file));
    return {raw_file, large_file};
}

}  // namespace velvetreel::host
