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

enum class Filter { nearest, sharp, linear, crt };

// When a shot is taken.
struct ShotMoment {
    enum class Kind { frame, wait, final, exit, time } kind = Kind::frame;
    int number = 0;  // the frame N, the K of waitK, or hundredths of emulated seconds of tS
    friend bool operator==(const ShotMoment&, const ShotMoment&) = default;
};

struct ShotRequest {
    ShotMoment moment;
    std::filesystem::path file;  // .png or .txt
    friend bool operator==(const ShotRequest&, const ShotRequest&) = default;
};

struct Options {
    // Run control
    bool headless = false;
    std::optional<pc::TimeOfDay> clock;
    std::string keys;  // the key script, as given (or read from its file)
    std::optional<std::filesystem::path> save_keys;  // where the session is written at the end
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
    bool pause_on_focus_loss = false;
    bool messages = true;           // messages drawn over the window's picture
    int fast_forward = 8;           // Alt+F12 held: this many times the normal pace
    bool fast_forward_max = false;  // ... or as fast as the machine goes
    // Capture. Without a capture directory, captures go to the user's pictures folder.
    std::optional<std::filesystem::path> capture_dir;
    std::optional<std::filesystem::path> record;
    // The program's own command tail: the words after the options, joined with single spaces.
    std::string command_tail;
    // The command tail of a --replay file, given when the command line gives none.
    std::optional<std::string> replay_argument;
    // --print-link: the run of its session as a link's `run` value, printed instead of a run,
    // after --site's address.
    std::optional<std::string> print_link;
    std::optional<std::string> site;
    // The files the options were read from, each after what names it in messages ("--replay ",
    // "--keys @", "--config ", "the configuration file "): no output may be one of them.
    std::vector<std::pair<std::string, std::filesystem::path>> read_from;
    friend bool operator==(const Options&, const Options&) = default;
};

// One option as the command line, --help and the manual page know it.
enum class OptionGroup { display, capture, run_control, machine };
inline constexpr std::array<OptionGroup, 4> option_groups = {
    OptionGroup::display, OptionGroup::capture, OptionGroup::run_control, OptionGroup::machine};

// What an option is to the parser.
enum class OptionKind {
    setting,       // sets its part of the options; given again, the later value wins
    setting_once,  // the same, but given twice is an error: one of a kind, where the later
                   // silently winning would hide a mistake
    file_setting,  // a setting that may stand in the configuration file too, as
                   // `name-without-dashes = value`; a flag there takes on|off, and so may it on
                   // the command line (--fullscreen=off), to undo the file
    config_file,   // --config FILE: the configuration file read first, at most once
    print_config,  // --print-config: the settings in force written out instead of a run
    help,          // --help: the help instead of anything else
    version,       // --version: the version instead of anything else
};

struct OptionInfo {
    std::string_view name;   // "--filter"
    std::string_view value;  // what it takes, e.g. "nearest|sharp|linear"; "" for a flag
    OptionGroup group;
    std::string_view short_name;     // "-h", "-V, -v", or ""
    std::string_view default_value;  // what holds without it, as --help shows it; "" for none
    std::string_view text;           // what it does, one paragraph
    OptionKind kind;
    // Sets a setting from its value (a flag gets "", or on|off); throws the parser's one-line
    // failure. None for the options the parser answers itself.
    void (*apply)(Options&, std::string_view value) = nullptr;
    // The value in force, as the option takes it (a flag: on|off); "" when unset. Only for the
    // file settings.
    std::string (*current)(const Options&) = nullptr;

    bool in_config_file() const { return kind == OptionKind::file_setting; }
    bool is_setting() const {
        return kind == OptionKind::setting || kind == OptionKind::setting_once ||
               kind == OptionKind::file_setting;
    }
};

struct ShowHelp {};
struct ShowVersion {};
// --print-config: the settings in force, to be written out as a configuration file.
struct PrintConfig {
    Options options;
};
struct OptionError {
    std::string message;  // one line, without the program name
};
using ParseResult = std::variant<Options, ShowHelp, ShowVersion, PrintConfig, OptionError>;

// `args` excludes the program name. The settings of the configuration file come first and the
// command line's over them: the file --config names, else `default_config` when it exists,
// except in a headless run (which stays independent of the user's settings).
ParseResult parse_options(std::span<const std::string_view> args,
                          const std::optional<std::filesystem::path>& default_config = {});

// The settings of the configuration file's options as a commented configuration file, which
// reads back to the same settings. Throws std::runtime_error for a value no file can hold (a
// directory name with a line break).
std::string config_text(const Options& options);

// Every option, in the order --help shows them.
std::span<const OptionInfo> option_table();
// The option a word of the command line names (--filter, or a short form such as -h); null
// for none.
const OptionInfo* find_option(std::string_view word);
std::string_view group_title(OptionGroup group);
// "nearest", "sharp", "linear" or "crt", as the option takes it.
std::string_view filter_name(Filter filter);
// The filter after `filter` in the window's cycle: nearest, sharp, linear, CRT.
Filter next_filter(Filter filter);

// What each exit status means, as --help and the manual page say it.
struct ExitStatusInfo {
    int status;
    std::string_view text;
};
std::span<const ExitStatusInfo> exit_statuses();

// The show's own keys, which the program reads, as --help and the manual page list them.
struct ShowKeyInfo {
    std::string_view keys;  // "Z or F9"
    std::string_view text;
};
std::span<const ShowKeyInfo> show_keys();

// --help, folded to lines of at most `columns` characters (taken between 60 and 100).
std::string help_text(std::size_t columns = 80);

// Parses "HH:MM:SS.hh".
std::optional<pc::TimeOfDay> parse_clock(std::string_view text);

}  // namespace velvetreel::host
