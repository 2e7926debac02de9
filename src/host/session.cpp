#include "host/session.hpp"

#include <cstdio>
#include <iostream>
#include <stdexcept>

#include "host/images.hpp"
#include "host/key_script.hpp"
#include "host/recorder.hpp"
#include "host/shots.hpp"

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
    std::snprintf(text, sizeof text, "%g", speed);
    return text;
}

}  // namespace

Session::Session(const Options& options) : Session(options, std::cout, std::cerr) {}

Session::Session(const Options& options, std::ostream& out, std::ostream& err)
    : options_(options), out_(&out), err_(&err) {
    auto items = parse_key_script(options_.keys);
    if (const auto* error = std::get_if<KeyScriptError>(&items))
        throw std::runtime_error("--keys: " + error->message);
    script_ = std::make_unique<KeyScript>(std::get<std::vector<KeyScriptItem>>(std::move(items)));
    shots_ = std::make_unique<ShotTaker>(options_.shots);
    if (options_.record) {
        std::string error;
        recorder_ = Recorder::start(*options_.record, 0, error);
        if (!recorder_) throw std::runtime_error(error);
    }
}

Session::~Session() = default;

void Session::type_keys(pc::Machine& machine, KeyMoment moment,
                        const std::vector<pc::Keystroke>& keys) {
    for (const auto key : keys) {
        if (options_.save_keys) key_log_.add(moment, key);
        machine.type_key(key);
    }
}

void Session::frame_starting(pc::Machine& machine, int frame) {
    last_frame_started_ = frame;
    while (const KeyScriptItem* item = script_->next()) {
        if (!item->is_frame() || item->frame > frame) break;
        type_keys(machine, {KeyMoment::Kind::frame, frame, 0}, item->keys);
        script_->advance();
    }
}

void Session::type_due_time_items(pc::Machine& machine) {
    while (const KeyScriptItem* item = script_->next()) {
        if (!item->is_time() || !time_item_due(item->time, machine.now_ns())) break;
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
    shots_->key_wait_starting(machine.video(), count);
    if (recorder_) recorder_->mark(machine);
}

void Session::leaving_graphics_mode(pc::Machine& machine) {
    shots_->leaving_graphics_mode(machine.video());
    if (recorder_) recorder_->mark(machine);
}

void Session::program_ended(pc::Machine& machine, int) {
    shots_->program_ended(machine.video());
    finish(machine);
}

void Session::error_line(std::string_view line) {
    err() << "velvetreel: " << line << '\n';
}

void Session::finish(pc::Machine& machine) {
    if (finished_) return;
    finished_ = true;
    if (recorder_) end_recording(machine);
    if (!shots_->finish(err())) capture_failed_ = true;
    if (!script_->done() && !script_stuck_reported_) {
        err() << "velvetreel: the run ended before the key script's item "
              << script_->next_index() + 1 << " `" << script_->next()->text << "`";
        const std::size_t left = script_->items().size() - script_->next_index();
        if (left > 1) err() << " and " << left - 1 << " more";
        err() << " could be typed\n";
    }
    if (options_.save_keys) save_session(machine);
    if (!script_->done() || capture_failed_) mark_failure();
}

void Session::save_session(pc::Machine& machine) {
    SessionFile session;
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
        err() << "velvetreel: session not saved: " << error.what() << '\n';
        capture_failed_ = true;
    }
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

void Session::record_refresh(pc::Machine& machine) {
    shots_->refresh(machine.video(), machine.now_ns());
    if (recorder_) recorder_->refresh(machine);
}

bool Session::recording() const {
    return recorder_ != nullptr;
}

std::filesystem::path Session::next_capture_name(const std::string& suffix) {
    // One number for every capture of the directory, so a screenshot and a recording never
    // share one, and no file already there is overwritten.
    for (;; ++capture_number_) {
        char stem[32];
        std::snprintf(stem, sizeof stem, "velvetreel-%04d", capture_number_);
        const auto dir = options_.capture_dir;
        std::error_code ec;
        bool taken = false;
        for (const char* ending : {".png", "-4x3.png", ".gif", ".mp4", ".webm"})
            taken = taken || std::filesystem::exists(dir / (std::string(stem) + ending), ec);
        if (!taken) return dir / (std::string(stem) + suffix);
    }
}

bool Session::end_recording(pc::Machine& machine) {
    std::string message;
    const bool written = recorder_->finish(machine, message);
    recorder_.reset();
    (written ? out() : err()) << "velvetreel: " << message << '\n';
    if (!written) capture_failed_ = true;
    return written;
}

bool Session::toggle_recording(pc::Machine& machine) {
    if (recorder_) {
        if (!end_recording(machine)) mark_failure();
        return false;
    }
    const auto file = next_capture_name(".gif");
    ++capture_number_;
    std::string error;
    recorder_ = Recorder::start(file, machine.now_ns(), error);
    if (!recorder_) {
        err() << "velvetreel: " << error << '\n';
        capture_failed_ = true;
        mark_failure();
        return false;
    }
    recorder_->mark(machine);
    return true;
}

std::vector<std::filesystem::path> Session::take_screenshot(pc::Machine& machine,
                                                            const ArgbPicture* enlarged) {
    const auto raw_file = next_capture_name(".png");
    const auto large_file = next_capture_name("-4x3.png");
    ++capture_number_;
    try {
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
        capture_failed_ = true;
        mark_failure();
        return {};
    }
    return {raw_file, large_file};
}

}  // namespace velvetreel::host
