// The host options: what the command line asks of the hosts, and the program's command tail.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "pc/clock.hpp"
#include "pc/video.hpp"

namespace velvetreel::host {

enum class Filter { nearest, sharp, linear };

// When a shot is taken.
struct ShotMoment {
    enum class Kind { frame, wait, final, exit, time } kind = Kind::frame;
    int number = 0;  // the frame N, the K of waitK, or hundredths of emulated seconds of tS
    friend bool operator==(const ShotMoment&, const ShotMoment&) = default;
};

struct ShotRequest {
    ShotMoment moment;
    std::filesystem::path file;  // .png or .txt
};

struct Options {
    // Run control
    bool headless = false;
    std::optional<pc::TimeOfDay> clock;
    std::string keys;  // the key script, as given
    std::vector<ShotRequest> shots;
    std::optional<int> max_frames;  // headless default: 100000
    std::optional<std::filesystem::path> data_dir;
    // Emulated machine
    int video_memory_kb = 256;
    pc::AdapterKind adapter = pc::AdapterKind::vga;
    double machine_speed = 1.0;
    bool machine_speed_max = false;  // no pacing to wall time
    // Display
    bool aspect = true;
    Filter filter = Filter::sharp;
    bool integer_scale = false;
    int scale = 0;  // 0: fit the desktop
    bool fullscreen = false;
    bool vsync = false;
    bool sound = true;
    // Capture
    std::filesystem::path capture_dir = ".";
    std::optional<std::filesystem::path> record;
    // The program's own command tail: the words after the options, joined with single spaces.
    std::string command_tail;
};

struct ShowHelp {};
struct ShowVersion {};
struct OptionError {
    std::string message;  // one line, without the program name
};
using ParseResult = std::variant<Options, ShowHelp, ShowVersion, OptionError>;

// `args` excludes the program name.
ParseResult parse_options(std::span<const std::string_view> args);

std::string help_text();
std::string version_text();

// Parses "HH:MM:SS.hh".
std::optional<pc::TimeOfDay> parse_clock(std::string_view text);

}  // namespace velvetreel::host
