#include "host/options/options.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <stdexcept>

#include "host/options/key_script.hpp"
#include "host/options/session_file.hpp"
#include "host/system/system_services.hpp"
#include "host/system/text_util.hpp"

namespace velvetreel::host {

namespace {

struct Failure {
    std::string message;
};

// Limits on values that come from the command line.
constexpr long long max_frames_limit = 1'000'000'000;
constexpr long long max_shot_number = 1'000'000'000;
constexpr int max_scale = 16;
constexpr double min_machine_speed = 0.01;
constexpr double max_machine_speed = 10'000.0;
// DOS keeps at most 126 characters of a command tail.
constexpr std::size_t max_command_tail = 126;

std::string extension_of(const std::filesystem::path& file) {
    return lower_case(file.extension().string());
}

// A file name given on the command line: not empty, not a directory, with one of `extensions`.
std::filesystem::path checked_file(std::string_view option, std::string_view value,
                                   std::initializer_list<std::string_view> extensions) {
    std::string list;
    for (const auto ext : extensions)
        list += (list.empty() ? "" : ", ") + std::string(ext);
    if (value.empty()) throw Failure{std::string(option) + " needs a file name ending in " + list};
    if (value.find('\0') != std::string_view::npos)
        throw Failure{std::string(option) + ": the file name holds a zero byte"};
    const std::filesystem::path file{std::string(value)};
    if (value.back() == '/' || file.filename().empty() || file.stem().empty() ||
        file.filename() == "." || file.filename() == "..")
        throw Failure{std::string(option) + ": " + shown(value) + " is not a file name"};
    const std::string ext = extension_of(file);
    for (const auto allowed : extensions) {
        if (ext == allowed) return file;
        if (lower_case(file.filename().string()) == allowed)
            throw Failure{std::string(option) + ": " + shown(value) +
                          " is not a file name (only an extension)"};
    }
    throw Failure{std::string(option) + ": " + shown(value) + " must end in " + list};
}

ShotMoment parse_shot_moment(std::string_view when) {
    if (when == "final") return {ShotMoment::Kind::final, 0};
    if (when == "exit") return {ShotMoment::Kind::exit, 0};
    if (when.starts_with("t") && when.size() > 1) {
        if (const auto hundredths = parse_hundredths(when.substr(1), max_shot_number / 100))
            return {ShotMoment::Kind::time, *hundredths};
    } else if (when.starts_with("wait")) {
        if (const auto k = parse_count(when.substr(4), max_shot_number); k && *k >= 1)
            return {ShotMoment::Kind::wait, static_cast<int>(*k)};
    } else if (const auto n = parse_count(when, max_shot_number); n && *n >= 1) {
        return {ShotMoment::Kind::frame, static_cast<int>(*n)};
    }
    throw Failure{"--shot: " + shown(when) +
                  " is not a moment (a frame number N, waitK, tSECONDS, final or exit)"};
}

ShotRequest parse_shot(std::string_view value) {
    const std::size_t equals = value.find('=');
    if (equals == std::string_view::npos)
        throw Failure{"--shot needs WHEN=FILE (e.g. 100=scene.png, wait1=notice.txt), not " +
                      shown(value)};
    ShotRequest shot;
    shot.moment = parse_shot_moment(value.substr(0, equals));
    shot.file = checked_file("--shot", value.substr(equals + 1), {".png", ".txt"});
    return shot;
}

double parse_speed(std::string_view value) {
    const auto parsed = parse_fixed_decimal(value);
    const double speed = parsed.value_or(0);
    if (!parsed || !std::isfinite(speed) || speed < min_machine_speed || speed > max_machine_speed)
        throw Failure{"--machine-speed must be a number from 0.01 to 10000, or max (not " +
                      shown(value) + ")"};
    return speed;
}

template <typename T>
T choose(std::string_view option, std::string_view value,
         std::initializer_list<std::pair<std::string_view, T>> choices) {
    std::string list;
    for (const auto& [name, v] : choices) {
        if (value == name) return v;
        list += (list.empty() ? "" : "|") + std::string(name);
    }
    throw Failure{std::string(option) + " must be " + list + " (not " + shown(value) + ")"};
}

std::filesystem::path directory_value(std::string_view option, std::string_view value) {
    if (value.empty()) throw Failure{std::string(option) + " needs a directory"};
    if (value.find('\0') != std::string_view::npos)
        throw Failure{std::string(option) + ": the directory name holds a zero byte"};
    return std::filesystem::path{std::string(value)};
}

void set_clock(Options& options, std::string_view value) {
    options.clock = parse_clock(value);
    if (!options.clock)
        throw Failure{"--clock must be HH:MM:SS.hh, from 00:00:00.00 to 23:59:59.99 (not " +
                      shown(value) + ")"};
}

// A file named on the command line that is read or written whole: not empty, not a directory.
std::filesystem::path file_value(std::string_view option, std::string_view value) {
    if (value.empty()) throw Failure{std::string(option) + " needs a file name"};
    if (value.find('\0') != std::string_view::npos)
        throw Failure{std::string(option) + ": the file name holds a zero byte"};
    const std::filesystem::path file{std::string(value)};
    if (value.back() == '/' || file.filename().empty() || file.filename() == "." ||
        file.filename() == "..")
        throw Failure{std::string(option) + ": " + shown(value) + " is not a file name"};
    return file;
}

SessionFile session_from(std::string_view option, std::string_view value) {
    try {
        return read_session_file(file_value(option, value));
    } catch (const std::runtime_error& error) {
        throw Failure{std::string(option) + ": " + error.what()};
    }
}

void set_keys(Options& options, std::string_view value) {
    if (!options.keys.empty()) throw Failure{"--keys: the keys are given twice"};
    // @FILE: the key script of a file (a session file's settings are left out).
    const std::string script =
        value.starts_with("@") ? session_from("--keys", value.substr(1)).keys : std::string(value);
    const auto parsed = parse_key_script(script);
    if (const auto* error = std::get_if<KeyScriptError>(&parsed))
        throw Failure{"--keys: " + error->message};
    options.keys = script;
}

const OptionInfo* find_option(std::string_view word);

void replay(Options& options, std::string_view value) {
    const SessionFile session = session_from("--replay", value);
    for (const auto& [name, setting] : session.settings) {
        try {
            find_option(name)->apply(options, setting);
        } catch (const Failure& failure) {
            throw Failure{"--replay: " + shown(value) + ": " + failure.message};
        }
    }
    if (!options.keys.empty()) throw Failure{"--replay: the keys are given twice (by --keys too)"};
    const auto parsed = parse_key_script(session.keys);
    if (const auto* error = std::get_if<KeyScriptError>(&parsed))
        throw Failure{"--replay: " + shown(value) + ": " + error->message};
    options.keys = session.keys;
    if (!session.argument.empty()) options.replay_argument = session.argument;
}

// One name for a file however it is spelled: "s.png", "./s.png" and "dir/../s.png" are one,
// and so are two names through a symbolic link.
std::filesystem::path same_file_key(const std::filesystem::path& file) {
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(file, ec);
    if (ec) return file.lexically_normal();
    auto key = std::filesystem::weakly_canonical(absolute, ec);
    return ec ? absolute.lexically_normal() : key;
}

void add_shot(Options& options, std::string_view value) {
    ShotRequest shot = parse_shot(value);
    const auto key = same_file_key(shot.file);
    for (const auto& other : options.shots)
        if (same_file_key(other.file) == key)
            throw Failure{"--shot: two shots would write one file: " + shown(other.file.string()) +
                          (other.file == shot.file ? "" : " and " + shown(shot.file.string()))};
    options.shots.push_back(std::move(shot));
}

void set_record(Options& options, std::string_view value) {
    const std::filesystem::path file{std::string(value)};
    const std::string ext = extension_of(file);
    if (ext == ".png" || ext == ".txt" || ext == ".apng")
        throw Failure{"--record: " + shown(value) +
                      " is not a recording's name: a recording is .gif, .mp4 or .webm (a still "
                      "picture of one moment is --shot WHEN=FILE)"};
    options.record = checked_file("--record", value, {".gif", ".mp4", ".webm"});
}

void set_max_frames(Options& options, std::string_view value) {
    const auto n = parse_count(value, max_frames_limit);
    if (!n || *n < 1)
        throw Failure{"--max-frames must be a whole number from 1 to 1000000000 (not " +
                      shown(value) + ")"};
    options.max_frames = static_cast<int>(*n);
}

void set_machine_speed(Options& options, std::string_view value) {
    options.machine_speed_max = value == "max";
    options.machine_speed = options.machine_speed_max ? 1.0 : parse_speed(value);
}

void set_scale(Options& options, std::string_view value) {
    const auto n = parse_count(value, max_scale);
    if (!n || *n < 1)
        throw Failure{"--scale must be a whole number from 1 to 16 (not " + shown(value) + ")"};
    options.scale = static_cast<int>(*n);
}

// A flag's value: "" (given bare on the command line) or on turn it on, off turns it off.
bool flag_value(std::string_view option, std::string_view value) {
    if (value.empty() || value == "on") return true;
    if (value == "off") return false;
    throw Failure{std::string(option) + " must be on or off (not " + shown(value) + ")"};
}

std::string on_off(bool on) {
    return on ? "on" : "off";
}

using G = OptionGroup;
constexpr bool config = true;  // the option may stand in the configuration file

// Every option, once: the parser, --help and the manual page are made from this table.
// clang-format off
const std::array<OptionInfo, 26> options_table = {{
    {"--aspect", "on|off", G::display, "", "on",
     "show pixels 1.2 times as tall as wide, as a 4:3 monitor did; off: square pixels",
     [](Options& o, std::string_view v) {
         o.aspect = choose<bool>("--aspect", v, {{"on", true}, {"off", false}});
     },
     config, [](const Options& o) { return on_off(o.aspect); }},
    {"--filter", "nearest|sharp|linear|crt", G::display, "", "sharp",
     "how the picture is scaled: nearest repeats whole pixels; sharp enlarges by whole pixels, "
     "then fits smoothly; linear blends throughout; crt draws a colour monitor of the time, "
     "with scanlines (from 3 window rows a screen row), a glow on bright colours and a faint "
     "aperture mask. Ctrl+F12 goes to the next; the enlarged Ctrl+F5 screenshot uses the "
     "filter in force",
     [](Options& o, std::string_view v) {
         o.filter = choose<Filter>("--filter", v, {{"nearest", Filter::nearest},
                                                   {"sharp", Filter::sharp},
                                                   {"linear", Filter::linear},
                                                   {"crt", Filter::crt}});
     },
     config, [](const Options& o) { return std::string(filter_name(o.filter)); }},
    {"--integer-scale", "", G::display, "", "off",
     "a whole number of window rows for each screen row, and the width the 4:3 shape needs "
     "(whole pixels across too with --aspect off); the rest of the window stays black",
     [](Options& o, std::string_view v) { o.integer_scale = flag_value("--integer-scale", v); },
     config, [](const Options& o) { return on_off(o.integer_scale); }},
    {"--scale", "N", G::display, "", "3",
     "open the window at N times the screen, 1-16, made smaller where the desktop is smaller",
     set_scale, config, [](const Options& o) { return std::to_string(o.scale); }},
    {"--fullscreen", "", G::display, "", "off",
     "start in desktop fullscreen; Alt+Enter toggles",
     [](Options& o, std::string_view v) { o.fullscreen = flag_value("--fullscreen", v); },
     config, [](const Options& o) { return on_off(o.fullscreen); }},
    {"--vsync", "", G::display, "", "off",
     "pace refreshes by the monitor's vertical sync",
     [](Options& o, std::string_view v) { o.vsync = flag_value("--vsync", v); },
     config, [](const Options& o) { return on_off(o.vsync); }},
    {"--nosound", "", G::display, "", "sound on",
     "silence the console bell",
     [](Options& o, std::string_view v) { o.sound = !flag_value("--nosound", v); },
     config, [](const Options& o) { return on_off(!o.sound); }},
    {"--pause-on-focus-loss", "", G::display, "", "off",
     "pause while the window does not have the keyboard",
     [](Options& o, std::string_view v) {
         o.pause_on_focus_loss = flag_value("--pause-on-focus-loss", v);
     },
     config, [](const Options& o) { return on_off(o.pause_on_focus_loss); }},
    {"--no-messages", "", G::display, "", "messages on",
     "draw no messages over the picture (the line of window keys at the start, screenshots "
     "saved, the recording mark, pause, fast-forward, mute, shape and filter)",
     [](Options& o, std::string_view v) { o.messages = !flag_value("--no-messages", v); },
     config, [](const Options& o) { return on_off(!o.messages); }},

    {"--shot", "WHEN=FILE", G::capture, "", "none",
     "write the screen to FILE (.png or .txt) at WHEN; repeatable. WHEN: N (the end of frame N), "
     "waitK (the K-th wait for a key begins; wait1 is the notice), tS (S seconds of emulated "
     "time into the run, to the hundredth: t31.5), final (just before the last switch back to "
     "the text mode), exit (the text screen as the program leaves it). A .png is the raw "
     "320 x 200 picture, pixel value = attribute. A .txt of the graphics mode: 200 lines of 320 "
     "hexadecimal attributes, then one line of 16 hexadecimal digits, the colours attributes "
     "0-15 show; of the text mode: the 25 rows of 80 characters",
     add_shot},
    {"--record", "FILE", G::capture, "", "none",
     "record the whole run to FILE: .gif, or .mp4 or .webm through an installed ffmpeg; at "
     "most once. The file appears when the run ends, whole",
     set_record, false, nullptr, true},
    {"--capture-dir", "DIR", G::capture, "",
     "a velvetreel folder in the pictures directory, ~/Pictures or as xdg-user-dir names it, "
     "made at the first capture",
     "where Ctrl+F5 screenshots and Ctrl+F7 recordings go; each file's name is printed",
     [](Options& o, std::string_view v) { o.capture_dir = directory_value("--capture-dir", v); },
     config,
     [](const Options& o) { return o.capture_dir ? o.capture_dir->string() : std::string(); }},

    {"--headless", "", G::run_control, "", "off: a window",
     "run without a window or sound, on emulated time, as fast as the machine can, "
     "deterministically",
     [](Options& o, std::string_view) { o.headless = true; }},
    {"--keys", "SCRIPT|@FILE", G::run_control, "", "none",
     "keys to type: items WHEN:KEY separated by spaces. WHEN: a frame number (typed just before "
     "that frame begins), wait (typed when the program next waits for a key) or tS (typed at "
     "the first refresh of the display S seconds of emulated time into the run or later, to "
     "the hundredth: t31.5). KEY: a printable character, or Space, Enter, Esc, Tab, Shift+Tab, "
     "Backspace, F1-F12 (also with Shift+, Ctrl+ or Alt+), Up, Down, Left, Right, Home, End, "
     "PgUp, PgDn, Ins, Del; several at once: 30:Z,X. @FILE reads the items from FILE (of a "
     "--save-keys file, only its keys). At most once: one script for the run",
     set_keys, false, nullptr, true},
    {"--save-keys", "FILE", G::run_control, "", "none",
     "when the run ends, write what was typed to FILE as a key script, as the program took the "
     "keys (frame numbers in the show, wait items for keys that ended a wait, tS items at other "
     "times; closing the window or Ctrl+C is written as the F1 that leaves the same way), with "
     "the clock the run started at, the machine speed, the frame it ran to and the program's "
     "argument",
     [](Options& o, std::string_view v) { o.save_keys = file_value("--save-keys", v); }, false,
     nullptr, true},
    {"--replay", "FILE", G::run_control, "", "none",
     "run a session written by --save-keys: its keys, clock, machine speed, frame limit and "
     "argument (options after it, and an argument on the command line, override them); "
     "headless, the screens are those the window showed, byte for byte",
     replay, false, nullptr, true},
    {"--max-frames", "N", G::run_control, "", "headless: 100000; window: no limit",
     "end through the quick exit after frame N",
     set_max_frames},
    {"--data", "DIR", G::run_control, "", "none",
     "read the plane files from DIR and from nowhere else. Without it they are looked for in "
     "each directory of $VELVETREEL_DATA, the current directory, ../share/velvetreel and "
     "../share/games/velvetreel from the program's directory, $XDG_DATA_HOME/velvetreel, "
     "each of $XDG_DATA_DIRS with /velvetreel, and the program's directory, in this order",
     [](Options& o, std::string_view v) { o.data_dir = directory_value("--data", v); }},
    {"--clock", "HH:MM:SS.hh", G::run_control, "", "the real time of day; headless: 12:00:00.00",
     "what the emulated clock reads first",
     set_clock, false, nullptr, true},
    {"--config", "FILE", G::run_control, "",
     "~/.config/velvetreel/velvetreel.conf, or under $XDG_CONFIG_HOME, when it exists; "
     "headless: none",
     "read the settings from FILE: lines KEY = VALUE, each KEY an option of the display and "
     "capture groups without its dashes (scale = 4, nosound = on), # starting a comment line. "
     "The command line overrides the file; a flag there takes on or off (--fullscreen=off)",
     nullptr},
    {"--print-config", "", G::run_control, "", "",
     "write the settings in force, the file's and the command line's, as a commented "
     "configuration file to standard output, and exit",
     nullptr},
    {"--help", "", G::run_control, "-h", "",
     "show this help and exit", nullptr},
    {"--version", "", G::run_control, "-V, -v", "",
     "show the version, the build's git commit and the libraries' versions, and exit", nullptr},

    {"--adapter", "ega|vga|cga|mda", G::machine, "", "vga",
     "the display adapter; a CGA or MDA cannot show the scene",
     [](Options& o, std::string_view v) {
         o.adapter = choose<pc::AdapterKind>("--adapter", v, {{"ega", pc::AdapterKind::ega},
                                                              {"vga", pc::AdapterKind::vga},
                                                              {"cga", pc::AdapterKind::cga},
                                                              {"mda", pc::AdapterKind::mda}});
     }},
    {"--video-memory", "64|128|192|256", G::machine, "", "256",
     "display memory in KB; the show needs 256",
     [](Options& o, std::string_view v) {
         o.video_memory_kb =
             choose<int>("--video-memory", v, {{"64", 64}, {"128", 128}, {"192", 192}, {"256", 256}});
     }},
    {"--machine-speed", "X|max", G::machine, "", "1",
     "how many times as fast as the 1989 PC, 0.01-10000; max: no pacing to wall time",
     set_machine_speed},
}};
// clang-format on

const std::array<ExitStatusInfo, 3> exit_status_table = {{
    {0,
     "the show ended: by its own keys, the window closed, the frame limit, or a signal. "
     "SIGINT (Ctrl+C), SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM and SIGPIPE end "
     "the show through its quick exit, as F1 does, with every recording and shot written in "
     "full: a show stopped so, or by closing the window, has ended as it should, and keys of "
     "the key script left untyped do not count"},
    {1, "the plane files cannot be read"},
    {2,
     "an option is wrong, no window can be opened, something asked for was not done (a "
     "shot, a recording, a key of the key script never typed), standard output could not be "
     "written, or memory ran out. A file that could not be written in full is not left "
     "behind, and a file of that name already there is kept as it was"},
}};

// `short_names` lists the short forms as --help shows them: "-V, -v".
bool is_short_form(std::string_view word, std::string_view short_names) {
    while (!short_names.empty()) {
        const std::size_t comma = short_names.find(", ");
        if (word == short_names.substr(0, comma)) return true;
        if (comma == std::string_view::npos) break;
        short_names.remove_prefix(comma + 2);
    }
    return false;
}

const OptionInfo* find_option(std::string_view word) {
    for (const OptionInfo& option : options_table)
        if (word == option.name || is_short_form(word, option.short_name)) return &option;
    return nullptr;
}

// `text` as comment lines of at most 98 characters.
std::string comment(const std::string& text) {
    return "# " + wrapped(text, 96, 0, 96, "# ") + "\n";
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// A file name for a message: control bytes shown as '?'.
std::string printable(const std::filesystem::path& file) {
    std::string name = file.string();
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return name;
}

// Sets what the configuration file `file` says. A file that is not there is an error only
// when it was asked for.
void apply_config_file(Options& options, const std::filesystem::path& file, bool asked_for) {
    constexpr std::size_t largest_config_bytes = 64 * 1024;
    const std::string name = printable(file);
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    if (!std::filesystem::exists(status)) {
        if (!asked_for && (!ec || ec == std::errc::no_such_file_or_directory)) return;
        throw Failure{"--config: " + name +
                      (ec && ec != std::errc::no_such_file_or_directory
                           ? " cannot be read (" + ec.message() + ")"
                           : " does not exist")};
    }
    if (!std::filesystem::is_regular_file(status))
        throw Failure{"the configuration file " + name + " is not a file"};
    const WholeFile read = read_whole_file(file.string(), largest_config_bytes);
    if (read.error != 0)
        throw Failure{"the configuration file " + name + " cannot be read (" +
                      std::strerror(read.error) + ")"};
    if (read.text.size() > largest_config_bytes)
        throw Failure{"the configuration file " + name + " is too large to be one"};
    std::map<std::string, int, std::less<>> set_on_line;
    int number = 0;
    for (std::size_t start = 0; start < read.text.size();) {
        const std::size_t end = std::min(read.text.find('\n', start), read.text.size());
        std::string_view line = std::string_view(read.text).substr(start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string where = name + ":" + std::to_string(number) + ": ";
        const std::string_view text = trimmed(line);
        if (text.empty() || text.front() == '#') continue;
        const std::size_t equals = text.find('=');
        if (equals == std::string_view::npos)
            throw Failure{where + "not a line KEY = VALUE: " + shown(text)};
        const std::string key(trimmed(text.substr(0, equals)));
        std::string_view value = trimmed(text.substr(equals + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        const OptionInfo* option = key.empty() ? nullptr : find_option("--" + key);
        if (option == nullptr || key.starts_with("-"))
            throw Failure{where + "unknown key " + shown(key) + " (see velvetreel --help)"};
        if (!option->in_config_file)
            throw Failure{where + key + ": only on the command line, as " +
                          std::string(option->name)};
        if (const auto [at, fresh] = set_on_line.emplace(key, number); !fresh)
            throw Failure{where + key + ": set again (first on line " + std::to_string(at->second) +
                          ")"};
        try {
            option->apply(options, value);
        } catch (const Failure& failure) {
            throw Failure{where + key + ": " + failure.message};
        }
    }
}

}  // namespace

std::optional<pc::TimeOfDay> parse_clock(std::string_view text) {
    // Exactly HH:MM:SS.hh.
    if (text.size() != 11 || text[2] != ':' || text[5] != ':' || text[8] != '.')
        return std::nullopt;
    const auto two = [&](std::size_t at) { return parse_count(text.substr(at, 2), 99); };
    const auto h = two(0), m = two(3), s = two(6), hh = two(9);
    if (!h || !m || !s || !hh || *h > 23 || *m > 59 || *s > 59) return std::nullopt;
    return pc::TimeOfDay{static_cast<int>(*h), static_cast<int>(*m), static_cast<int>(*s),
                         static_cast<int>(*hh)};
}

ParseResult parse_options(std::span<const std::string_view> args,
                          const std::optional<std::filesystem::path>& default_config) {
    // Each value is applied as it comes, so that the first wrong one is the one reported; the
    // settings are then made again, the configuration file's first.
    Options command_line;
    std::vector<std::pair<const OptionInfo*, std::string_view>> given;
    std::optional<std::filesystem::path> config_file;
    bool print_config = false;
    std::set<std::string_view> given_once;
    std::size_t i = 0;
    try {
        for (; i < args.size(); ++i) {
            const std::string_view word = args[i];
            if (word == "--") {
                ++i;
                break;
            }
            if (word.size() < 2 || word[0] != '-') break;  // the command tail begins
            const bool long_form = word[1] == '-';
            const std::size_t equals = long_form ? word.find('=') : std::string_view::npos;
            const std::string_view name = word.substr(0, equals);
            const OptionInfo* option = find_option(name);
            if (option == nullptr && !long_form)
                throw Failure{"unknown option " + shown(word) +
                              " (to pass it to the program, put -- before it)"};
            if (option == nullptr) throw Failure{"unknown option " + shown(name) + " (see --help)"};
            if (option->once && !given_once.insert(option->name).second)
                throw Failure{std::string(option->name) +
                              " is given twice; it may be given once (see --help)"};
            std::string_view value;
            if (option->value.empty()) {
                // A flag of the configuration file may be turned off again: --vsync=off.
                if (equals != std::string_view::npos && !option->in_config_file)
                    throw Failure{std::string(name) + " takes no value"};
                if (equals != std::string_view::npos) value = word.substr(equals + 1);
                if (option->name == "--help") return ShowHelp{};
                if (option->name == "--version") return ShowVersion{};
                if (option->name == "--print-config") {
                    print_config = true;
                    continue;
                }
            } else if (equals != std::string_view::npos) {
                value = word.substr(equals + 1);
            } else if (i + 1 < args.size()) {
                value = args[++i];
            } else {
                throw Failure{std::string(name) + " needs a value (see --help)"};
            }
            if (option->name == "--config") {
                if (config_file) throw Failure{"--config is given twice"};
                config_file = directory_value("--config", value);
                continue;
            }
            option->apply(command_line, value);
            given.emplace_back(option, value);
        }
        Options options;
        if (config_file)
            apply_config_file(options, *config_file, true);
        else if (default_config && !command_line.headless)
            apply_config_file(options, *default_config, false);
        for (const auto& [option, value] : given)
            option->apply(options, value);
        for (; i < args.size(); ++i) {
            if (!options.command_tail.empty()) options.command_tail += ' ';
            options.command_tail += args[i];
        }
        if (options.command_tail.empty() && options.replay_argument)
            options.command_tail = *options.replay_argument;
        if (options.command_tail.size() > max_command_tail)
            return OptionError{"the program's command tail is longer than DOS allows (" +
                               std::to_string(max_command_tail) + " characters)"};
        if (print_config) return PrintConfig{std::move(options)};
        return options;
    } catch (const Failure& failure) {
        return OptionError{failure.message};
    }
}

std::string config_text(const Options& options) {
    std::string text = comment(
        "velvetreel's settings: lines KEY = VALUE, each KEY an option of velvetreel --help "
        "without its dashes; a flag takes on or off; a line starting with # is a comment. The "
        "window reads $XDG_CONFIG_HOME/velvetreel/velvetreel.conf "
        "(~/.config/velvetreel/velvetreel.conf), a headless run only the file --config names; "
        "the command line overrides what is set here.");
    for (const OptionGroup group : option_groups) {
        bool titled = false;
        for (const OptionInfo& option : options_table) {
            if (option.group != group || !option.in_config_file) continue;
            if (!titled) text += "\n" + comment(std::string(group_title(group)));
            titled = true;
            const std::string key(option.name.substr(2));
            std::string about = key + ": " + std::string(option.text) + ". Values: " +
                                std::string(option.value.empty() ? "on|off" : option.value);
            if (!option.default_value.empty())
                about += "; default: " + std::string(option.default_value);
            text += "\n" + comment(about + ".");
            const std::string value = option.current(options);
            if (value.find_first_of("\n\r") != std::string::npos)
                throw std::runtime_error(option.name.substr(2).data() +
                                         std::string(": a value with a line break cannot be "
                                                     "written to a configuration file"));
            if (value.empty()) {
                text += "# " + key + " = " + std::string(option.value) + "\n";
                continue;
            }
            const bool quoted = value.front() == '"' || value.front() == ' ' ||
                                value.front() == '\t' || value.back() == ' ' ||
                                value.back() == '\t';
            text += key + " = " + (quoted ? "\"" + value + "\"" : value) + "\n";
        }
    }
    return text;
}

std::string_view filter_name(Filter filter) {
    switch (filter) {
        case Filter::nearest:
            return "nearest";
        case Filter::sharp:
            return "sharp";
        case Filter::linear:
            return "linear";
        case Filter::crt:
            return "crt";
    }
    return "";
}

std::span<const OptionInfo> option_table() {
    return options_table;
}

std::span<const ExitStatusInfo> exit_statuses() {
    return exit_status_table;
}

std::string_view group_title(OptionGroup group) {
    switch (group) {
        case OptionGroup::display:
            return "Display";
        case OptionGroup::capture:
            return "Capture";
        case OptionGroup::run_control:
            return "Run control";
        case OptionGroup::machine:
            return "Emulated machine";
    }
    return "";
}

std::string help_text() {
    constexpr std::size_t width = 98, indent = 26;
    std::string help =
        "Usage: velvetreel [OPTION]... [--] [SPEED]\n"
        "A self-running animated music video for the 1989 PC, on an emulated EGA/VGA PC.\n"
        "SPEED, the program's own argument, is the number of delay page copies per frame.\n";
    for (const OptionGroup group : option_groups) {
        help += '\n';
        help += group_title(group);
        help += ":\n";
        for (const OptionInfo& option : options_table) {
            if (option.group != group) continue;
            std::string left = "  " + std::string(option.name);
            if (!option.short_name.empty())
                left = "  " + std::string(option.short_name) + ", " + std::string(option.name);
            if (!option.value.empty()) left += " " + std::string(option.value);
            help += left;
            if (left.size() + 1 >= indent) {
                help += '\n';
                help.append(indent, ' ');
            } else {
                help.append(indent - left.size(), ' ');
            }
            std::string text(option.text);
            if (!option.default_value.empty())
                text += " (" + std::string(option.default_value) + ")";
            help += wrapped(text, width - indent, indent, width);
            help += '\n';
        }
    }
    help += R"(
Keys of the window, never seen by the program: Alt+Enter fullscreen, Ctrl+F5 screenshot,
Ctrl+F7 start/stop recording, Pause or Alt+Pause pause/resume (keys typed while paused are kept
and typed on resume), Alt+F12 held fast-forward, Ctrl+F8 mute, Ctrl+F11 the 4:3 shape on/off,
Ctrl+F12 the next filter.
)";
    help += "\nExit status:\n";
    constexpr std::size_t status_indent = 6;
    for (const ExitStatusInfo& exit : exit_status_table) {
        const std::string left = "  " + std::to_string(exit.status);
        help += left;
        help.append(status_indent - left.size(), ' ');
        help += wrapped(exit.text, width - status_indent, status_indent, width);
        help += '\n';
    }
    return help;
}

}  // namespace velvetreel::host
