// The recorder's movie side: the pictures that differ, each at the refresh it appeared, down a
// pipe to an ffmpeg process (started with an argument list, never a shell) as a Matroska stream,
// encoded into an MP4 or WebM at a variable frame rate.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "host/capture/recorder.hpp"

namespace velvetreel::host {

// Null with a one-line `error` when ffmpeg is missing or the file cannot be made.
std::unique_ptr<Recorder> start_movie(const std::filesystem::path& file, std::int64_t start_ns,
                                      std::string& error, NextName next_name = {});
// Why a movie cannot be recorded without ffmpeg.
std::string needs_ffmpeg(const std::filesystem::path& file);

}  // namespace velvetreel::host
