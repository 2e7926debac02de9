// Recording what the screen shows: an animated GIF, or an MP4/WebM through an ffmpeg process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <vector>

#include "pc/machine.hpp"
#include "pc/render.hpp"

namespace velvetreel::host {

// Recordings are aspect-correct 4:3 pictures of this size: the 320 x 200 screen with every
// column doubled and every 5 rows made 12, the 640 x 200 text picture with every 5 rows made 12.
inline constexpr int recording_width = 640;
inline constexpr int recording_height = 480;
// Movies are enlarged once more by ffmpeg, pixel for pixel.
inline constexpr int movie_width = 1280;
inline constexpr int movie_height = 960;
inline constexpr int movie_frames_per_second = 70;

class Recorder {
  public:
    // Starts a recording into `file` (.gif, .mp4 or .webm) whose time runs from emulated time
    // `start_ns`. Null with a one-line `error` when it cannot start (a file that cannot be
    // created, no ffmpeg for a movie).
    static std::unique_ptr<Recorder> start(const std::filesystem::path& file, std::int64_t start_ns,
                                           std::string& error);
    // Whether a recording into `file` could start: false with `error` when a program it needs
    // is missing.
    static bool can_record(const std::filesystem::path& file, std::string& error);

    virtual ~Recorder() = default;
    const std::filesystem::path& file() const { return file_; }

    // A refresh of the display has passed.
    virtual void refresh(const pc::Machine& machine) = 0;
    // A moment whose screen belongs in the recording (a wait for a key begins, the graphics
    // mode is about to end).
    virtual void mark(const pc::Machine& machine) = 0;
    // Ends the recording with the screen as it is now. True on success, with a one-line summary
    // (frames and emulated duration) in `message`; false with the error in `message`.
    virtual bool finish(const pc::Machine& machine, std::string& message) = 0;

  protected:
    explicit Recorder(std::filesystem::path file) : file_(std::move(file)) {}

  private:
    std::filesystem::path file_;
};

// The screen as a recording frame: recording_width x recording_height colour numbers (0-15 of
// the standard colours), so that a palette change is a change of pixels.
std::vector<std::uint8_t> recording_frame(const pc::ScreenImage& image);

// The executable `name` found on PATH, if any.
std::optional<std::filesystem::path> find_on_path(const std::string& name);

}  // namespace velvetreel::host
