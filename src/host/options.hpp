// The host options: what the command line asks of the hosts, and the program's command tail.
#pragma once

#include <array>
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
    int scale = 3;  // made smaller where the desktop is smaller
    bool fullscreen = false;
    bool vsync = false;
    bool sound = true;
    // Capture
    std::filesystem::path capture_dir = ".";
    std::optional<std::filesystem::path> record;
    // The program's own command tail: the words after the options, joined with single spaces.
    std::string command_tail;
};

// One option as the command line, --help and the manual page know it.
enum class OptionGroup { display, capture, run_control, machine };
inline constexpr std::array<OptionGroup, 4> option_groups = {
    OptionGroup::display, OptionGroup::capture, OptionGroup::run_control, OptionGroup::machine};

struct OptionInfo {
    std::string_view name;   // "--filter"
    std::string_view value;  // what it takes, e.g. "nearest|sharp|linear"; "" for a flag
    OptionGroup group;
    std::string_view short_name;     // "-h", or ""
    std::string_view default_value;  // what holds without it, as --help shows it; "" for none
    std::string_view text;           // what it does, one paragraph
    // Sets the option from its value (a flag gets ""); throws the parser's one-line failure.
    // None for the options that are answered at once (--help, --version).
    void (*apply)(Options&, std::string_view value);
};

struct ShowHelp {};
struct ShowVersion {};
struct OptionError {
    std::string message;  // one line, without the program name
};
using ParseResult = std::variant<Options, ShowHelp, ShowVersion, OptionError>;

// `args` excludes the program name.
ParseResult parse_options(std::span<const std::string_view> args);

// Every option, in the order --help shows them.
std::span<const OptionInfo> option_table();
std::string_view group_title(OptionGroup group);

std::string help_text();
std::string version_text();

// Parses "HH:MM:SS.hh".
std::optional<pc::TimeOfDay> parse_clock(std::string_view text);

}  // namespace velvetreel::host
