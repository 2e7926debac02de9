/*
 * Picks the encoder for a recording from its file name's extension and provides the pixel map, the
 * summary line and the PATH search. start() runs can_record() first, so a movie is begun only
 * after an ffmpeg executable has been found. A start that fails ends as null with text in `error`,
 * whether the reason came as a return value or as a runtime_error from the GIF side.
 */
#include "host/capture/recorder.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "host/capture/gif_recorder.hpp"
#include "host/capture/movie_recorder.hpp"
#include "host/system/text_util.hpp"

namespace velvetreel::host {

namespace {

std::string seconds_text(std::int64_t ns) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(ns) / 1e9);
    return text;
}

}  // namespace

std::string recording_summary(const std::filesystem::path& file, std::int64_t frames,
                              std::int64_t ns) {
    return "recorded " + shown_name(file) + ": " + std::to_string(frames) + " frames, " +
           seconds_text(ns) + " seconds of emulated time";
}

// Each pixel of the recording takes the picture's pixel it falls in, as screenshots do: the
// first column of picture column x is the smallest X with X * width / recording_width == x.
ScaleMap make_scale_map(int width, int height) {
    // Both sizes must be at least 1, as they are divisors. Adding width - 1 rounds the division
    // up: for 640 columns the entries begin 0, 3, 5, so column 0 is 3 wide and column 1 is 2. The
    // extra last entry comes out as the recording's full size, which closes the last column or
    // row.
    ScaleMap map;
    map.first_column.resize(static_cast<std::size_t>(width) + 1);
    map.first_row.resize(static_cast<std::size_t>(height) + 1);
    for (int x = 0; x <= width; ++x)
        map.first_column[static_cast<std::size_t>(x)] = (x * recording_width + width - 1) / width;
    for (int y = 0; y <= height; ++y)
        map.first_row[static_cast<std::size_t>(y)] = (y * recording_height + height - 1) / height;
    return map;
}

const ScaleMap& recording_scale(bool text) {
    // Each map is built once, on the first call, and the returned reference stays valid from then
    // on.
    static const ScaleMap graphics = make_scale_map(pc::screen_width, pc::screen_height);
    static const ScaleMap text_picture =
        make_scale_map(pc::text_image_width, pc::text_image_height);
    return text ? text_picture : graphics;
}

std::optional<std::filesystem::path> find_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return std::nullopt;
    std::string_view rest = path;
    while (true) {
        const std::size_t colon = rest.find(':');
        // With no colon left, substr() takes the whole remainder, so the last directory is tried
        // before the loop ends.
        const std::string_view dir = rest.substr(0, colon);
        if (!dir.empty()) {
            const std::filesystem::path candidate = std::filesystem::path(std::string(dir)) / name;
            struct stat info {};
            // Directories usually carry the execute bit too, so access() alone would accept a
            // directory called `name`.
            if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

bool Recorder::can_record(const std::filesystem::path& file, std::string& error) {
    const std::string ext = lower_case(file.extension().string());
    if (ext == ".gif") return true;
    if (ext != ".mp4" && ext != ".webm") {
        error = "cannot record " + shown_name(file) +
                ": a recording is a .gif, .mp4 or .webm (a still picture is --shot WHEN=FILE)";
        return false;
    }
    if (find_on_path("ffmpeg")) return true;
    error = needs_ffmpeg(file);
    return false;
}

std::unique_ptr<Recorder> Recorder::start(const std::filesystem::path& file, std::int64_t start_ns,
                                          std::string& error, NextName next_name) {
    if (!can_record(file, error)) return nullptr;
    // can_record() has let through three extensions, so what is not a GIF here is .mp4 or .webm.
    if (lower_case(file.extension().string()) != ".gif")
        return start_movie(file, start_ns, error, std::move(next_name));
    try {
        return start_gif_recording(file, start_ns, std::move(next_name));
    } catch (const std::runtime_error& failure) {
        error = failure.what();
        return nullptr;
    }
}

}  // namespace velvetreel::host
