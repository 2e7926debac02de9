/*
 * Turns the command line's words into an Options value, a request for help or version, or an error
 * message. parse_options walks the words, looks each option name up in one of two sets and hands
 * it to apply or apply_flag; what follows the options becomes the program's command tail. The
 * value parsers report a bad value by throwing Failure, which parse_options catches and returns as
 * an OptionError. Values are checked for form and range here, while whether files and directories
 * exist is not looked at.
 */
#include "host/options.hpp"

#include <cmath>
#include <set>

#include "host/key_script.hpp"
#include "host/text_util.hpp"

#ifndef VELVETREEL_VERSION
// Must be a string literal, as version_text joins it to its neighbours at compile time.
#define VELVETREEL_VERSION "0"
#endif

namespace velvetreel::host {

namespace {

// Thrown by the parsers below and caught in parse_options, so those that can throw it must be
// called inside its try block. It does not derive from std::exception, so a handler for that type
// would miss it.
struct Failure {
    std::string message;
};

// Limits on values that come from the command line.
constexpr long long max_frames_limit = 1'000'000'000;
// Bounds frame and wait numbers, and divided by 100 it bounds whole seconds. It is small enough
// for the casts to a 32-bit int further down.
constexpr long long max_shot_number = 1'000'000'000;
// This limit and the speed limits below are also spelled out in the error messages, and the scale
// again in the help text; change them together.
constexpr int max_scale = 16;
constexpr double min_machine_speed = 0.01;
constexpr double max_machine_speed = 10'000.0;
// DOS keeps at most 126 characters of a command tail.
constexpr std::size_t max_command_tail = 126;

// Lower case lets SCENE.PNG pass for .png. Just the last extension counts: a.txt.png gives .png.
std::string extension_of(const std::filesystem::path& file) {
    return lower_case(file.extension().string());
}

// A file name given on the command line: not empty, not a directory, with one of `extensions`.
std::filesystem::path checked_file(std::string_view option, std::string_view value,
                                   std::initializer_list<std::string_view> extensions) {
    // Builds the list for the messages, such as ".png, .txt".
    std::string list;
    for (const auto ext : extensions)
        list += (list.empty() ? "" : ", ") + std::string(ext);
    // The empty value has to go first, since value.back() below is undefined on an empty view.
    if (value.empty()) throw Failure{std::string(option) + " needs a file name ending in " + list};
    // System calls take a name as ending at its first zero byte, so such a name would open a
    // different file from the one given.
    if (value.find('\0') != std::string_view::npos)
        throw Failure{std::string(option) + ": the file name holds a zero byte"};
    const std::filesystem::path file{std::string(value)};
    // Refuses shots/, which names a directory, and the special names . and .. even at the end of a
    // longer path.
    if (value.back() == '/' || file.filename().empty() || file.stem().empty() ||
        file.filename() == "." || file.filename() == "..")
        throw Failure{std::string(option) + ": " + shown(value) + " is not a file name"};
    const std::string ext = extension_of(file);
    for (const auto allowed : extensions) {
        if (ext == allowed) return file;
        // std::filesystem treats the leading dot of .png as part of the stem and reports no
        // extension. The whole name is therefore compared too, which gives this mistake a message
        // of its own.
        if (lower_case(file.filename().string()) == allowed)
            throw Failure{std::string(option) + ": " + shown(value) +
                          " is not a file name (only an extension)"};
    }
    throw Failure{std::string(option) + ": " + shown(value) + " must end in " + list};
}

// "12", "12.5" or "0.25": seconds of emulated time, to the hundredth, as hundredths.
std::optional<int> parse_hundredths(std::string_view text) {
    // Without a point find gives npos, and substr(0, npos) is then the whole text.
    const auto point = text.find('.');
    // At most 10,000,000 whole seconds, so the largest result is 1,000,000,099 hundredths, which
    // fits a 32-bit int.
    const auto whole = parse_count(text.substr(0, point), max_shot_number / 100);
    if (!whole) return std::nullopt;
    int fraction = 0;
    if (point != std::string_view::npos) {
        const auto digits = text.substr(point + 1);
        // "12." is refused for its missing digits, and "1.234" because it is finer than a
        // hundredth.
        if (digits.empty() || digits.size() > 2) return std::nullopt;
        // Checking the digits first keeps signs and spaces out and means std::stoi has nothing to
        // throw on.
        for (const char c : digits)
            if (c < '0' || c > '9') return std::nullopt;
        // A single digit stands for tenths. "31.5" gives 31 * 100 + 5 * 10 = 3150, while "0.05"
        // gives 5 * 1 = 5.
        fraction = std::stoi(std::string(digits)) * (digits.size() == 1 ? 10 : 1);
    }
    return static_cast<int>(*whole * 100 + fraction);
}

// The prefix picks the form: t31.5 is a time of 3150 hundredths, wait2 the second wait, 100 a
// frame. A form whose number does not parse leaves its branch without returning and reaches the
// shared error at the end. Frames and waits count from 1, so 0 is refused for them; a time has no
// such lower test.
ShotMoment parse_shot_moment(std::string_view when) {
    if (when == "final") return {ShotMoment::Kind::final, 0};
    if (when == "exit") return {ShotMoment::Kind::exit, 0};
    if (when.starts_with("t") && when.size() > 1) {
        if (const auto hundredths = parse_hundredths(when.substr(1)))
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
    // Splits at the first equals sign, so the file name may hold more of them: 100=a=b.png is
    // frame 100 and the file a=b.png.
    const std::size_t equals = value.find('=');
    if (equals == std::string_view::npos)
        throw Failure{"--shot needs WHEN=FILE (e.g. 100=scene.png, wait1=notice.txt), not " +
                      shown(value)};
    ShotRequest shot;
    // The moment is parsed before the file, so when both are wrong the message is about the
    // moment.
    shot.moment = parse_shot_moment(value.substr(0, equals));
    shot.file = checked_file("--shot", value.substr(equals + 1), {".png", ".txt"});
    return shot;
}

double parse_speed(std::string_view value) {
    const auto parsed = parse_fixed_decimal(value);
    // Text that is no number becomes 0, but the test of `parsed` below refuses it in its own
    // right. isfinite is needed because a NaN would pass both range comparisons.
    const double speed = parsed.value_or(0);
    if (!parsed || !std::isfinite(speed) || speed < min_machine_speed || speed > max_machine_speed)
        throw Failure{"--machine-speed must be a number from 0.01 to 10000, or max (not " +
                      shown(value) + ")"};
    return speed;
}

// Matches the value exactly, case included, and returns what is paired with it. The names passed
// over are gathered on the way, so the list is complete when no choice matched: "64|128|192|256"
// for the video memory. Callers name T themselves, as it cannot be deduced from nested braces.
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

// Checks just the form of the name; a directory that does not exist passes here.
std::filesystem::path directory_value(std::string_view option, std::string_view value) {
    if (value.empty()) throw Failure{std::string(option) + " needs a directory"};
    if (value.find('\0') != std::string_view::npos)
        throw Failure{std::string(option) + ": the directory name holds a zero byte"};
    return std::filesystem::path{std::string(value)};
}

// Options that take a value, and those that do not.
const std::set<std::string_view> valued_options = {
    "--clock",        "--keys",        "--shot",          "--max-frames", "--data",
    "--video-memory", "--adapter",     "--machine-speed", "--aspect",     "--filter",
    "--scale",        "--capture-dir", "--record"};
// A name listed here needs a line in apply_flag or a return in parse_options, and one in the set
// above needs a branch in apply. Otherwise the option would be accepted and do nothing.
const std::set<std::string_view> flag_options = {
    "--headless", "--integer-scale", "--fullscreen", "--vsync", "--nosound", "--help", "--version"};

// Expects a name from valued_options. Options are applied in the order given, so a repeated one
// replaces its earlier value, except --shot, which adds to a list.
void apply(Options& options, std::string_view name, std::string_view value) {
    if (name == "--clock") {
        options.clock = parse_clock(value);
        if (!options.clock)
            throw Failure{"--clock must be HH:MM:SS.hh, from 00:00:00.00 to 23:59:59.99 (not " +
                          shown(value) + ")"};
    } else if (name == "--keys") {
        // The script is parsed here to report mistakes before the run. The result is dropped and
        // the text itself is stored.
        const auto script = parse_key_script(value);
        if (const auto* error = std::get_if<KeyScriptError>(&script))
            throw Failure{"--keys: " + error->message};
        options.keys = std::string(value);
    } else if (name == "--shot") {
        ShotRequest shot = parse_shot(value);
        // Compares the paths as written, without asking the file system.
        for (const auto& other : options.shots)
            if (other.file == shot.file)
                throw Failure{"--shot: two shots would write " + shown(shot.file.string())};
        options.shots.push_back(std::move(shot));
    } else if (name == "--max-frames") {
        const auto n = parse_count(value, max_frames_limit);
        if (!n || *n < 1)
            throw Failure{"--max-frames must be a whole number from 1 to 1000000000 (not " +
                          shown(value) + ")"};
        // The limit of 1,000,000,000 makes this narrowing lossless where int has 32 bits.
        options.max_frames = static_cast<int>(*n);
    } else if (name == "--data") {
        options.data_dir = directory_value(name, value);
    } else if (name == "--video-memory") {
        options.video_memory_kb =
            choose<int>(name, value, {{"64", 64}, {"128", 128}, {"192", 192}, {"256", 256}});
    } else if (name == "--adapter") {
        options.adapter = choose<pc::AdapterKind>(name, value,
                                                  {{"ega", pc::AdapterKind::ega},
                                                   {"vga", pc::AdapterKind::vga},
                                                   {"cga", pc::AdapterKind::cga},
                                                   {"mda", pc::AdapterKind::mda}});
    } else if (name == "--machine-speed") {
        if (value == "max") {
            // Both branches set both fields so that the last use wins. "4" and then "max" leaves
            // 1.0 with the flag set; "max" and then "4" leaves 4.0 with it cleared.
            options.machine_speed = 1.0;
            options.machine_speed_max = true;
        } else {
            options.machine_speed = parse_speed(value);
            options.machine_speed_max = false;
        }
    } else if (name == "--aspect") {
        options.aspect = choose<bool>(name, value, {{"on", true}, {"off", false}});
    } else if (name == "--filter") {
        options.filter = choose<Filter>(
            name, value,
            {{"nearest", Filter::nearest}, {"sharp", Filter::sharp}, {"linear", Filter::linear}});
    } else if (name == "--scale") {
        const auto n = parse_count(value, max_scale);
        if (!n || *n < 1)
            throw Failure{"--scale must be a whole number from 1 to 16 (not " + shown(value) + ")"};
        options.scale = static_cast<int>(*n);
    } else if (name == "--capture-dir") {
        options.capture_dir = directory_value(name, value);
    } else if (name == "--record") {
        options.record = checked_file(name, value, {".gif", ".mp4", ".webm"});
    }
}

// Flags can just be switched one way, and repeating one changes nothing. --help and --version do
// not come here, as parse_options returns on them first.
void apply_flag(Options& options, std::string_view name) {
    if (name == "--headless") options.headless = true;
    if (name == "--integer-scale") options.integer_scale = true;
    if (name == "--fullscreen") options.fullscreen = true;
    if (name == "--vsync") options.vsync = true;
    if (name == "--nosound") options.sound = false;
}

}  // namespace

// Takes the fixed form alone: 12:30:05.25 gives 12, 30, 5 and 25, while 9:30:05.25 is refused for
// its length. The length is tested first, which keeps the indexing of the separators inside the
// text.
std::optional<pc::TimeOfDay> parse_clock(std::string_view text) {
    // Exactly HH:MM:SS.hh.
    if (text.size() != 11 || text[2] != ':' || text[5] != ':' || text[8] != '.')
        return std::nullopt;
    const auto two = [&](std::size_t at) { return parse_count(text.substr(at, 2), 99); };
    const auto h = two(0), m = two(3), s = two(6), hh = two(9);
    // Hundredths need no upper test, since two digits cannot exceed 99. A 24th hour and a 60th
    // second are refused.
    if (!h || !m || !s || !hh || *h > 23 || *m > 59 || *s > 59) return std::nullopt;
    return pc::TimeOfDay{static_cast<int>(*h), static_cast<int>(*m), static_cast<int>(*s),
                         static_cast<int>(*hh)};
}

// Stops at the first error or at a request for help or version, so what comes first on the line
// decides: a bad option before --help gives the error, one after it goes unseen.
ParseResult parse_options(std::span<const std::string_view> args) {
    Options options;
    // Lives outside the try block because the loop for the command tail goes on from where the
    // options ended.
    std::size_t i = 0;
    try {
        for (; i < args.size(); ++i) {
            const std::string_view word = args[i];
            if (word == "--") {
                // Steps over the -- itself, so that it does not become part of the tail.
                ++i;
                break;
            }
            if (word == "-h") return ShowHelp{};
            // An empty word, a lone "-" or a word without a leading dash ends the options. In
            // "--headless 5 --vsync" the tail is therefore "5 --vsync", and vsync stays unset.
            if (word.size() < 2 || word[0] != '-') break;  // the command tail begins
            if (word[1] != '-')
                throw Failure{"unknown option " + shown(word) +
                              " (to pass it to the program, put -- before it)"};
            // Both --scale=2 and --scale 2 are understood. Without an equals sign the name is the
            // whole word.
            const std::size_t equals = word.find('=');
            const std::string_view name = word.substr(0, equals);
            if (flag_options.contains(name)) {
                if (equals != std::string_view::npos)
                    throw Failure{std::string(name) + " takes no value"};
                if (name == "--help") return ShowHelp{};
                if (name == "--version") return ShowVersion{};
                apply_flag(options, name);
            } else if (valued_options.contains(name)) {
                std::string_view value;
                if (equals != std::string_view::npos) {
                    // May be empty, as in --data=; the option's own parser then decides about it.
                    value = word.substr(equals + 1);
                } else if (i + 1 < args.size()) {
                    // Takes the next word as the value even when it looks like an option, and
                    // moves past it so that the loop does not read it twice.
                    value = args[++i];
                } else {
                    throw Failure{std::string(name) + " needs a value (see --help)"};
                }
                apply(options, name, value);
            } else {
                throw Failure{"unknown option " + shown(name) + " (see --help)"};
            }
        }
    } catch (const Failure& failure) {
        return OptionError{failure.message};
    }
    // Words are joined by single spaces, so the shell's original spacing is not kept.
    for (; i < args.size(); ++i) {
        if (!options.command_tail.empty()) options.command_tail += ' ';
        options.command_tail += args[i];
    }
    // The joining spaces count too: three words of 42 characters make 3 * 42 + 2 = 128, which is
    // over the limit.
    if (options.command_tail.size() > max_command_tail)
        return OptionError{"the program's command tail is longer than DOS allows (" +
                           std::to_string(max_command_tail) + " characters)"};
    return options;
}

std::string version_text() {
    return "velvetreel " VELVETREEL_VERSION "\n";
}

// Written by hand, defaults and ranges included, so a changed option or limit has to be changed
// here as well. The raw string ends at the first closing parenthesis followed by a double quote,
// so the text must not contain that pair.
std::string help_text() {
    return R"(Usage: velvetreel [OPTION]... [--] [SPEED]
A self-running animated music video for the 1989 PC, on an emulated EGA/VGA PC.
SPEED, the program's own argument, is the number of delay page copies per frame.

Display:
  --aspect on|off         show pixels 1.2 times as tall as wide, as a 4:3 monitor did (on)
  --filter nearest|sharp|linear
                          how the picture is scaled (sharp: whole-pixel enlargement, then a
                          smooth fit)
  --integer-scale         scale by whole multiples only (off)
  --scale N               window size as a multiple of the screen, 1-16 (fit the desktop)
  --fullscreen            start in desktop fullscreen; Alt+Enter toggles (off)
  --vsync                 pace refreshes by the monitor's vertical sync (off)
  --nosound               silence the console bell (sound on)

Capture:
  --shot WHEN=FILE        write the screen to FILE (.png or .txt) at WHEN; repeatable (none).
                          WHEN: N (the end of frame N), waitK (the K-th wait for a key begins;
                          wait1 is the notice), tS (S seconds of emulated time into the run,
                          to the hundredth: t31.5), final (just before the last switch back to
                          the text mode), exit (the text screen as the program leaves it).
                          A .txt of the graphics mode: 200 lines of 320 hexadecimal attributes,
                          then one line of 16 hexadecimal digits, the colours attributes 0-15
                          show. A .txt of the text mode: the 25 rows of 80 characters.
  --record FILE           record the whole run to FILE (.gif; .mp4 or .webm through ffmpeg)
                          (none)
  --capture-dir DIR       where Ctrl+F5 screenshots and Ctrl+F7 recordings go (.)

Run control:
  --headless              run without a window or sound, on emulated time, deterministically
                          (off: a window)
  --keys SCRIPT           keys to type: items WHEN:KEY separated by spaces. WHEN: a frame number
                          (typed just before that frame begins) or wait (typed when the program
                          next waits for a key). KEY: a printable character, or Space, Enter,
                          Esc, Tab, Backspace, F1-F12, Up, Down, Left, Right, Home, End, PgUp,
                          PgDn, Ins, Del; several at once: 30:Z,X. (none)
  --max-frames N          end through the quick exit after frame N (headless: 100000; window:
                          no limit)
  --data DIR              look for the plane files here first, then in the current directory,
                          beside the program and in the installed data directory (none)
  --clock HH:MM:SS.hh     what the emulated clock reads first (the real time of day; headless:
                          12:00:00.00)
  --help                  show this help and exit
  --version               show the version and exit

Emulated machine:
  --adapter ega|vga|cga|mda  the display adapter (vga)
  --video-memory 64|128|192|256
                          display memory in KB (256)
  --machine-speed X|max   how many times as fast as the 1989 PC (1); max: no pacing to wall
                          time

Keys in the window: Alt+Enter fullscreen, Ctrl+F5 screenshot, Ctrl+F7 start/stop recording.
Exit status: 0, or 1 when the plane files cannot be read, or 2 when an option is wrong, no
window can be opened, or something asked for (a shot, a recording) was not written.
)";
}

}  // namespace velvetreel::host
