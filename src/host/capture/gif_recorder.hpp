// The recorder's GIF side: the pictures that changed, as frames of an animated GIF by our own
// encoder (gif_writer.hpp), each frame the rectangle that changed with the pixels that stayed
// transparent.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "host/capture/recorder.hpp"

namespace velvetreel::host {

// Throws std::runtime_error with a one-line message when the file cannot be made.
std::unique_ptr<Recorder> start_gif_recording(const std::filesystem::path& file,
                                              std::int64_t start_ns, NextName next_name = {});

}  // namespace velvetreel::host
