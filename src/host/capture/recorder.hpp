// Recording what the screen shows: an animated GIF (gif_recorder.hpp), or an MP4/WebM through
// an ffmpeg process (movie_recorder.hpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/capture/screen_sampler.hpp"
#include "host/system/output_file.hpp"
#include "pc/machine.hpp"

namespace velvetreel::host {

// Recordings are 4:3 pictures of this size, where the 320 x 200 screen's pixels, 1.2 times as
// tall as wide, are exact: each one 5 pixels wide and 6 tall (the text picture's 640 x 200
// pixels are 2 or 3 wide and 6 tall).
inline constexpr int recording_width = 1600;
inline constexpr int recording_height = 1200;

// Where each row and column of a picture lands in a recording: first[i] to first[i + 1] - 1.
struct ScaleMap {
    std::vector<int> first_column;  // width + 1 entries
    std::vector<int> first_row;     // height + 1 entries
};
const ScaleMap& recording_scale(bool text);
// The map of a picture `width` x `height` pixels onto the recording.
ScaleMap make_scale_map(int width, int height);

class Recorder {
  public:
    // Starts a recording into `file` (.gif, .mp4 or .webm) whose time runs from emulated time
    // `start_ns`. Nothing is written to `file` itself until finish(): the recording goes into a
    // temporary file beside it. Null with a one-line `error` when it cannot start (a file that
    // cannot be created, no ffmpeg for a movie).
    // With `next_name` it takes a name nobody has when it is put in place (OutputFile's).
    static std::unique_ptr<Recorder> start(const std::filesystem::path& file, std::int64_t start_ns,
                                           std::string& error, NextName next_name = {});
    // Whether a recording into `file` could start: false with `error` when the name is not a
    // recording's or a program it needs is missing.
    static bool can_record(const std::filesystem::path& file, std::string& error);

    // Unfinished, the recording is thrown away and `file` left as it was.
    virtual ~Recorder() = default;
    // The recording's name; once finished, the name it took.
    const std::filesystem::path& file() const { return file_; }

    // A refresh of the display has passed.
    virtual void refresh(const pc::Machine& machine) = 0;
    // A moment whose screen belongs in the recording (a wait for a key begins, the graphics
    // mode is about to end).
    virtual void mark(const pc::Machine& machine) = 0;
    // Ends the recording with the screen as it is now and puts the file in place. True on
    // success, with a one-line summary (frames and emulated duration) in `message`; false with
    // the error in `message`, `file` then left as it was.
    virtual bool finish(const pc::Machine& machine, std::string& message) = 0;

  protected:
    explicit Recorder(std::filesystem::path file) : file_(std::move(file)) {}
    void took_name(std::filesystem::path file) { file_ = std::move(file); }

  private:
    std::filesystem::path file_;
};

// "recorded FILE: N frames, S seconds of emulated time".
std::string recording_summary(const std::filesystem::path& file, std::int64_t frames,
                              std::int64_t ns);

// The executable `name` found on PATH, if any.
std::optional<std::filesystem::path> find_on_path(const std::string& name);

}  // namespace velvetreel::host
