// The shots of --shot: the screen written to a file at a frame, a wait, the last graphics
// screen or the exit.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "host/capture/images.hpp"
#include "host/options/options.hpp"

namespace velvetreel::host {

class ShotTaker {
  public:
    explicit ShotTaker(std::vector<ShotRequest> shots);

    void frame_finished(const pc::Video& video, int frame);
    void key_wait_starting(const pc::Video& video, int count);
    // A refresh of the display at emulated time `now_ns`: the `tS` shots whose time has come.
    void refresh(const pc::Video& video, std::int64_t now_ns);
    // The graphics screen about to be left: the `final` shots keep the last such screen.
    void leaving_graphics_mode(const pc::Video& video);
    void program_ended(const pc::Video& video);

    // Writes what is still held, names on `err` each shot whose moment never came or whose
    // file could not be written. False when any shot is missing.
    bool finish(std::ostream& err);

  private:
    struct Shot {
        ShotRequest request;
        bool taken = false;
        std::optional<std::string> failure;
        // The content a `final` shot holds until the end.
        std::optional<pc::ScreenImage> held_image;
        std::optional<std::string> held_text;
    };
    void take(Shot& shot, const pc::Video& video);
    void capture(Shot& shot, const pc::Video& video);
    void write_held(Shot& shot);

    std::vector<Shot> shots_;
    bool any_frame_shot_ = false;
    bool any_time_shot_ = false;
    bool finished_ = false;
};

// What a shot's moment is called on the command line: "120", "wait2", "t31.5", "final", "exit".
std::string moment_name(const ShotMoment& moment);

// Writes a shot of the screen as it is now: .png (palette PNG with the pixel shape) or .txt.
// Throws std::runtime_error naming the file on failure.
void write_shot(const std::filesystem::path& file, const pc::Video& video);

}  // namespace velvetreel::host
