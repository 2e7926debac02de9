/*
 * Turns the events of a run into shots, screenshots and recordings. The hooks pass them on to the
 * shot taker and to up to two recorders, one over the whole run and one toggled during it; several
 * hooks try to open the whole-run recording, and the first to come does. At the end,
 * report_run_out_of_keys must come before end_capture, which prints its stored message and closes
 * the recorders. save_session must come after both, since it turns the failures gathered in
 * capture_failed_ into the failure mark.
 */
#include "host/capture/capture_session.hpp"

#include <cstdio>
#include <iostream>
#include <stdexcept>

#include "host/capture/images.hpp"
#include "host/capture/recorder.hpp"
#include "host/capture/shots.hpp"
#include "host/system/places.hpp"
#include "host/system/system_services.hpp"
#include "host/system/text_util.hpp"

namespace velvetreel::host {

CaptureSession::CaptureSession(const Options& options)
    : CaptureSession(options, std::cout, std::cerr) {}

// The streams are kept by address, so they must outlive the session.
CaptureSession::CaptureSession(const Options& options, std::ostream& out, std::ostream& err)
    : Session(options), out_(&out), err_(&err) {
    shots_ = std::make_unique<ShotTaker>(options.shots);
}

// Defined here, where ShotTaker and Recorder are complete types, as deleting them through
// unique_ptr requires.
CaptureSession::~CaptureSession() = default;

pc::FileContents CaptureSession::read_file(std::string_view directory, std::string_view name,
                                           std::size_t limit) {
    return read_disk_file(directory, name, limit);
}

pc::TimeOfDay CaptureSession::wall_clock() {
    return local_time_of_day();
}

void CaptureSession::note(std::string_view line) {
    *out_ << "velvetreel: " << line << '\n';
}

void CaptureSession::warn(std::string_view line) {
    *err_ << "velvetreel: " << line << '\n';
}

bool CaptureSession::begin_run(pc::Machine& machine) {
    start_whole_run_recording(machine);
    return !options().record || whole_run_ != nullptr;
}

void CaptureSession::start_whole_run_recording(pc::Machine& machine) {
    if (run_begun_) return;
    // Set before the attempt, so a file that cannot be opened is warned about once and not again
    // at each later hook.
    run_begun_ = true;
    if (!options().record) return;
    std::string error;
    // Its time runs from the start of the run, whenever the first refresh comes.
    whole_run_ = Recorder::start(*options().record, 0, error);
    if (whole_run_) return;
    warn(error);
    capture_failed_ = true;
    mark_failure();
    // A run that was to be recorded does not go on without its recording.
    machine.request_quit();
}

void CaptureSession::frame_finished(pc::Machine& machine, int frame) {
    shots_->frame_finished(machine.video(), frame);
    Session::frame_finished(machine, frame);
}

void CaptureSession::key_wait_starting(pc::Machine& machine, int count) {
    start_whole_run_recording(machine);
    shots_->key_wait_starting(machine.video(), count);
    for (auto* recorder : {whole_run_.get(), toggled_.get()})
        if (recorder) recorder->mark(machine);
}

void CaptureSession::leaving_graphics_mode(pc::Machine& machine) {
    start_whole_run_recording(machine);
    shots_->leaving_graphics_mode(machine.video());
    for (auto* recorder : {whole_run_.get(), toggled_.get()})
        if (recorder) recorder->mark(machine);
}

void CaptureSession::program_ended(pc::Machine& machine, int exit_status) {
    shots_->program_ended(machine.video());
    Session::program_ended(machine, exit_status);
}

void CaptureSession::end_capture(pc::Machine& machine) {
    // A run that ended before any other hook still gets its recording, or its warning, here.
    start_whole_run_recording(machine);
    if (toggled_) end_recording(machine, toggled_);
    if (whole_run_) end_recording(machine, whole_run_);
    if (!shots_->finish(*err_)) {
        capture_failed_ = true;
        // Held back until now: the lack of keys is reported just when the shots did not finish
        // properly.
        if (out_of_keys_) warn(*out_of_keys_);
    }
}

void CaptureSession::save_session(pc::Machine& machine) {
    if (options().save_keys) {
        try {
            write_text_file(*options().save_keys, session_file_text(kept_session(machine)));
            note("session saved: " + shown_name(*options().save_keys) + " (" +
                 std::to_string(kept_items()) + (kept_items() == 1 ? " item)" : " items)"));
        } catch (const std::runtime_error& error) {
            warn(std::string("session not saved: ") + error.what());
            capture_failed_ = true;
        }
    }
    // end_capture and end_recording set only the flag; the mark is made here, once the session
    // file has had its own chance to fail.
    if (capture_failed_) mark_failure();
}

// No frame started and at most one key wait means the run stopped at the notice. A whole-run
// recording then gets its warning at once; otherwise the text is stored for end_capture. No frame
// but two waits gives "before the show began", and a last frame of 12 gives "in frame 12".
void CaptureSession::report_run_out_of_keys(const pc::Machine& machine) {
    const bool at_notice = last_frame_started() == 0 && machine.key_waits() <= 1;
    if (whole_run_ && at_notice) {
        warn("the run ended at the notice, which waits for a key, so " +
             shown_name(whole_run_->file()) +
             " holds only the notice (begin --keys with wait:Enter to record the show)");
        return;
    }
    // Said with the shots it leaves untaken, if any.
    if (at_notice)
        out_of_keys_ =
            "the run ended at the notice, which waits for a key, and the key script "
            "had none for it (begin --keys with wait:Enter)";
    else
        out_of_keys_ =
            "the run ended " +
            (last_frame_started() == 0 ? std::string("before the show began")
                                       : "in frame " + std::to_string(last_frame_started())) +
            ", where the program waits for a key, and the key script had none left "
            "for it (add a wait item such as wait:Enter to --keys)";
}

void CaptureSession::record_refresh(pc::Machine& machine) {
    start_whole_run_recording(machine);
    shots_->refresh(machine.video(), machine.now_ns());
    for (auto* recorder : {whole_run_.get(), toggled_.get()})
        if (recorder) recorder->refresh(machine);
}

bool CaptureSession::recording() const {
    return whole_run_ != nullptr || toggled_ != nullptr;
}

// The folder is settled on first use and kept. A failure throws and stores nothing, so a later
// capture tries again; a folder given in the options is taken as it stands, without being made
// here.
const std::filesystem::path& CaptureSession::capture_directory() {
    if (capture_directory_) return *capture_directory_;
    if (options().capture_dir) return capture_directory_.emplace(*options().capture_dir);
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

std::filesystem::path CaptureSession::capture_name(int number, const std::string& suffix) {
    char stem[32];
    // Number 7 with .png gives velvetreel-0007.png; numbers above 9999 just grow longer, and the
    // buffer has room for any int.
    std::snprintf(stem, sizeof stem, "velvetreel-%04d", number);
    return capture_directory() / (std::string(stem) + suffix);
}

// Leaves capture_number_ on the number it returns, so the caller has to step past it after use. An
// existing velvetreel-0003-4x3.png rules out 3 for a .gif as well.
std::filesystem::path CaptureSession::next_capture_name(const std::string& suffix) {
    // One number for every capture of the directory, so that a screenshot and a recording do
    // not share one. The number is only a first guess: the file takes its name when it is put
    // in place, and the next free one if another program took it meanwhile (name_taken).
    for (;; ++capture_number_) {
        std::error_code ec;
        bool taken = false;
        for (const char* ending : {".png", "-4x3.png", ".gif", ".mp4", ".webm"})
            taken = taken || std::filesystem::exists(capture_name(capture_number_, ending), ec);
        if (!taken) return capture_name(capture_number_, suffix);
    }
}

NextName CaptureSession::name_taken(const std::string& suffix) {
    // The suffix is copied because the callback outlives this call; it also holds this, so it must
    // not run after the session is gone.
    return [this, suffix] {
        ++capture_number_;
        return next_capture_name(suffix);
    };
}

// The recorder is gone afterwards, written or not. A failure sets just the flag, and the caller
// settles when to mark it: toggle_recording at once, end_capture by way of save_session.
bool CaptureSession::end_recording(pc::Machine& machine, std::unique_ptr<Recorder>& recorder) {
    std::string message;
    const bool written = recorder->finish(machine, message);
    recorder.reset();
    if (written)
        note(message);
    else
        warn(message);
    tell(message);
    if (!written) capture_failed_ = true;
    return written;
}

bool CaptureSession::toggle_recording(pc::Machine& machine) {
    if (toggled_) {
        if (!end_recording(machine, toggled_)) mark_failure();
        return false;
    }
    std::string error;
    std::filesystem::path file;
    try {
        file = next_capture_name(".gif");
        // Stepped on before the recording starts, so a screenshot taken meanwhile gets another
        // number even if the .gif is not yet in place.
        ++capture_number_;
        toggled_ = Recorder::start(file, machine.now_ns(), error, name_taken(".gif"));
    } catch (const std::runtime_error& failure) {
        error = failure.what();
    }
    if (!toggled_) {
        warn(error);
        tell("not recording: " + error);
        capture_failed_ = true;
        mark_failure();
        return false;
    }
    toggled_->mark(machine);
    note("recording into " + shown_name(file));
    out_->flush();
    tell("recording into " + shown_name(file));
    return true;
}

// Returns the raw picture and its enlargement, in that order, or an empty list on failure.
std::vector<std::filesystem::path> CaptureSession::take_screenshot(pc::Machine& machine,
                                                                   const ArgbPicture* enlarged) {
    std::filesystem::path raw_file, large_file;
    try {
        // The raw picture takes the number; the enlargement the same, unless it is taken too.
        const PixelShape shape;
        raw_file = write_palette_png(next_capture_name(".png"), shot_image(machine.video()), &shape,
                                     name_taken(".png"));
        // Named after the raw file is written, because name_taken may have moved the number: if 5
        // was taken meanwhile and the raw file became 6, this one starts from 6 too.
        large_file = capture_name(capture_number_, "-4x3.png");
        if (enlarged != nullptr) {
            large_file = write_rgb_png(large_file, *enlarged, name_taken("-4x3.png"));
        } else {
            pc::ScreenImage screen;
            pc::render_screen(machine.video(), screen);
            large_file =
                write_palette_png(large_file, enlarge(screen, screenshot_width, screenshot_height),
                                  nullptr, name_taken("-4x3.png"));
        }
        ++capture_number_;
    } catch (const std::runtime_error& error) {
        warn(std::string("screenshot not written: ") + error.what());
        tell(std::string("screenshot not written: ") + error.what());
        capture_failed_ = true;
        mark_failure();
        return {};
    }
    tell("Screenshot saved: " + shown_name(raw_file) + ", " + shown_name(large_file));
    return {raw_file, large_file};
}

}  // namespace velvetreel::host
