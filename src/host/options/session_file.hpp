// A session as a file (--save-keys writes it; --replay and --keys @FILE read it): a key script
// of what was typed and when the program took it, with the settings the run started from, so
// that the headless runner shows the same screens again.
//
//   # comment lines
//   clock 14:03:22.17        the options the run depends on, without their dashes
//   machine-speed 2
//   max-frames 5279          where the run stopped, or one past the last frame it began
//   argument 3               the program's own argument (its command tail); quoted with
//                            \\, \", \n, \t and \xHH escapes when a line cannot hold it as it is
//   wait:Enter               key script items, any number to a line
//   412:X
//   t52.31:F1
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/keyboard.hpp"

namespace velvetreel::host {

struct SessionFile {
    // Options as the command line takes them ("--clock", "14:03:22.17"), in the file's order.
    std::vector<std::pair<std::string, std::string>> settings;
    std::string argument;  // empty: none
    std::string keys;      // the key script, items separated by spaces
};

// The options a session file may set.
inline constexpr std::string_view session_settings[] = {"--clock", "--machine-speed", "--adapter",
                                                        "--video-memory", "--max-frames"};

// The largest key script or session file read: a day of keys typed ten a second makes about
// 10 MB. Past it a file is refused unread.
inline constexpr std::size_t largest_session_bytes = 16 * 1024 * 1024;

// Throws std::runtime_error with a one-line message (naming the line) for a file that is not a
// session file; the key script itself is checked by its own parser.
SessionFile parse_session_file(std::string_view text);
// Reads and parses `file`; the message names the file.
SessionFile read_session_file(const std::filesystem::path& file);
std::string session_file_text(const SessionFile& session);

// When keys were typed: before frame `number`, at a wait for a key, or at the refresh of
// `number` hundredths of emulated seconds. Keys of one moment make one item; `instance` tells
// two waits apart.
struct KeyMoment {
    enum class Kind { frame, wait, time } kind = Kind::frame;
    int number = 0;
    int instance = 0;
    friend bool operator==(const KeyMoment&, const KeyMoment&) = default;
};

// The keys of a run as they were typed, as a key script.
class KeyLog {
  public:
    void add(const KeyMoment& moment, pc::Keystroke key);
    std::size_t items() const { return items_.size(); }
    // One item a line.
    std::string script() const;

  private:
    struct Item {
        KeyMoment moment;
        std::vector<pc::Keystroke> keys;
    };
    std::vector<Item> items_;
};

}  // namespace velvetreel::host
