/*
 * Turns the text of an option's value into fields of Options, or throws an OptionFailure whose
 * one-line message parse_options hands back as an OptionError. The setters run in two passes:
 * read_words applies them to a scratch Options as the words arrive, then parse_options applies the
 * same words to a new Options, after any configuration file. A setter may therefore append, or
 * refuse a second value, without tripping over the first pass, but a session file it names is read
 * in both. File names go through file_value and sessions through session_from, so their failures
 * read alike whichever option asked.
 */
#include "host/options/option_values.hpp"

#include <cmath>
#include <stdexcept>
#include <variant>

#include "host/options/key_script.hpp"
#include "host/options/session_file.hpp"
#include "host/options/session_link.hpp"
#include "host/system/text_util.hpp"

namespace velvetreel::host {

namespace {

// Limits on values that come from the command line.
constexpr long long max_frames_limit = 1'000'000'000;
// Small enough that the casts to int in parse_shot_moment cannot overflow.
constexpr long long max_shot_number = 1'000'000'000;
constexpr int max_scale = 16;
constexpr int max_fast_forward = 1000;
constexpr double min_machine_speed = 0.01;
constexpr double max_machine_speed = 10'000.0;

// The result keeps its dot, so SCENE.PNG gives ".png". A name that is nothing but a dot and
// letters, such as .png, has no extension by the rules of std::filesystem and gives "".
std::string extension_of(const std::filesystem::path& file) {
    return lower_case(file.extension().string());
}

// Once a branch is entered by its prefix, a bad number does not try the next one: it falls out of
// the chain to the throw at the end. Zero is refused for frames and waits, which count from 1.
ShotMoment parse_shot_moment(std::string_view when) {
    if (when == "final") return {ShotMoment::Kind::final, 0};
    if (when == "exit") return {ShotMoment::Kind::exit, 0};
    if (when.starts_with("t") && when.size() > 1) {
        // The bound is 10,000,000 seconds, which is 1,000,000,000 in hundredths, the same ceiling
        // the frame numbers have.
        if (const auto hundredths = parse_hundredths(when.substr(1), max_shot_number / 100))
            return {ShotMoment::Kind::time, *hundredths};
    } else if (when.starts_with("wait")) {
        if (const auto k = parse_count(when.substr(4), max_shot_number); k && *k >= 1)
            return {ShotMoment::Kind::wait, static_cast<int>(*k)};
    } else if (const auto n = parse_count(when, max_shot_number); n && *n >= 1) {
        return {ShotMoment::Kind::frame, static_cast<int>(*n)};
    }
    throw OptionFailure{"--shot: " + shown(when) +
                        " is not a moment (a frame number N, waitK, tSECONDS, final or exit)"};
}

ShotRequest parse_shot(std::string_view value) {
    // The first = splits the value, so a file name may hold more of them: 100=a=b.png is frame 100
    // and the file a=b.png.
    const std::size_t equals = value.find('=');
    if (equals == std::string_view::npos)
        throw OptionFailure{"--shot needs WHEN=FILE (e.g. 100=scene.png, wait1=notice.txt), not " +
                            shown(value)};
    ShotRequest shot;
    shot.moment = parse_shot_moment(value.substr(0, equals));
    shot.file = file_value("--shot", value.substr(equals + 1), {".png", ".txt"});
    return shot;
}

double parse_speed(std::string_view value) {
    const auto parsed = parse_fixed_decimal(value);
    const double speed = parsed.value_or(0);
    // The finite test is needed beside the range: a NaN compares false with both bounds and would
    // otherwise pass. The 0 put in for a failed parse is only a filler, as !parsed already refuses
    // it.
    if (!parsed || !std::isfinite(speed) || speed < min_machine_speed || speed > max_machine_speed)
        throw OptionFailure{"--machine-speed must be a number from 0.01 to 10000, or max (not " +
                            shown(value) + ")"};
    return speed;
}

// A session file, or a link's run (a link or its query string).
SessionFile session_from(std::string_view option, std::string_view value) {
    try {
        if (looks_like_link(value)) return session_of_link(value);
        return read_session_file(file_value(option, value));
    } catch (const std::runtime_error& error) {
        // Puts the option's name before the reader's message. An OptionFailure from file_value is
        // not a std::runtime_error, so it passes through untouched and the name is not added
        // twice.
        throw OptionFailure{std::string(option) + ": " + error.what()};
    }
}

}  // namespace

std::filesystem::path directory_value(std::string_view option, std::string_view value) {
    if (value.empty()) throw OptionFailure{std::string(option) + " needs a directory"};
    if (value.find('\0') != std::string_view::npos)
        throw OptionFailure{std::string(option) + ": the directory name holds a zero byte"};
    return std::filesystem::path{std::string(value)};
}

void set_clock(Options& options, std::string_view value) {
    // Stored before it is checked, so a bad value leaves the clock empty in the Options being
    // filled when the failure is thrown.
    options.clock = parse_clock(value);
    if (!options.clock)
        throw OptionFailure{"--clock must be HH:MM:SS.hh, from 00:00:00.00 to 23:59:59.99 (not " +
                            shown(value) + ")"};
}

std::filesystem::path file_value(std::string_view option, std::string_view value,
                                 std::initializer_list<std::string_view> extensions) {
    // Joined only for the messages, for example ".png, .txt"; it stays empty when any extension
    // will do.
    std::string list;
    for (const auto ext : extensions)
        list += (list.empty() ? "" : ", ") + std::string(ext);
    if (value.empty())
        throw OptionFailure{std::string(option) + " needs a file name" +
                            (list.empty() ? "" : " ending in " + list)};
    if (value.find('\0') != std::string_view::npos)
        throw OptionFailure{std::string(option) + ": the file name holds a zero byte"};
    const std::filesystem::path file{std::string(value)};
    const std::string name = std::string(option) + ": " + shown_name(file);
    // value.back() relies on the empty value having been refused above.
    if (value.back() == '/' || file.filename().empty() || file.filename() == "." ||
        file.filename() == "..")
        throw OptionFailure{name + " is not a file name"};
    if (extensions.size() == 0) return file;
    const std::string ext = extension_of(file);
    for (const auto allowed : extensions) {
        if (ext == allowed) return file;
        // The name .png has an empty extension and so fails the test above; comparing the whole
        // name gives it a clearer message than "must end in".
        if (lower_case(file.filename().string()) == allowed)
            throw OptionFailure{name + " is not a file name (only an extension)"};
    }
    throw OptionFailure{name + " must end in " + list};
}

void set_keys(Options& options, std::string_view value) {
    // Keys set by an earlier --replay count too. The opposite order, --keys and then --replay, is
    // caught in replay.
    if (!options.keys.empty()) throw OptionFailure{"--keys: the keys are given twice"};
    // @FILE: the key script of a file (a session file's settings are left out).
    const std::string script =
        value.starts_with("@") ? session_from("--keys", value.substr(1)).keys : std::string(value);
    if (value.starts_with("@"))
        options.read_from.emplace_back("--keys @", std::string(value.substr(1)));
    // Parsed only to find errors now; what is stored is the script's text.
    const auto parsed = parse_key_script(script);
    if (const auto* error = std::get_if<KeyScriptError>(&parsed))
        throw OptionFailure{"--keys: " + error->message};
    options.keys = script;
}

void replay(Options& options, std::string_view value) {
    const SessionFile session = session_from("--replay", value);
    const std::string source =
        looks_like_link(value) ? std::string("the link") : shown_name(std::string(value));
    if (!looks_like_link(value)) options.read_from.emplace_back("--replay ", std::string(value));
    // The settings take effect at this option's place among the words: a scale in the session
    // replaces an earlier --scale and gives way to a later one.
    for (const auto& [name, setting] : session.settings) {
        try {
            find_option(name)->apply(options, setting);
        } catch (const OptionFailure& failure) {
            // Wrapped again so that the message tells which session held the wrong setting, not
            // just which option refused it.
            throw OptionFailure{"--replay: " + source + ": " + failure.message};
        }
    }
    if (!options.keys.empty())
        throw OptionFailure{"--replay: the keys are given twice (by --keys too)"};
    const auto parsed = parse_key_script(session.keys);
    if (const auto* error = std::get_if<KeyScriptError>(&parsed))
        throw OptionFailure{"--replay: " + source + ": " + error->message};
    options.keys = session.keys;
    // Kept apart from the command tail, because parse_options uses it only when no tail was given
    // in the words themselves.
    if (!session.argument.empty()) options.replay_argument = session.argument;
}

void set_print_link(Options& options, std::string_view value) {
    const SessionFile session = session_from("--print-link", value);
    try {
        // Only stores the run's value; nothing is printed here.
        options.print_link = run_value(session);
    } catch (const SessionLinkError& error) {
        throw OptionFailure{"--print-link: " + std::string(error.what())};
    }
}

void set_site(Options& options, std::string_view value) {
    // An empty string means no fault. That --print-link is given as well is checked by
    // parse_options after all words are applied, so the two may come in either order.
    if (const std::string fault = site_fault(value); !fault.empty())
        throw OptionFailure{"--site: " + fault};
    options.site = std::string(value);
}

void add_shot(Options& options, std::string_view value) {
    // Two shots of one file are refused before the run, with every other pair of outputs.
    options.shots.push_back(parse_shot(value));
}

void set_record(Options& options, std::string_view value) {
    const std::filesystem::path file{std::string(value)};
    const std::string ext = extension_of(file);
    // Tested before file_value so that a still picture's name gets the hint about --shot instead
    // of the plain list of endings. An empty value has no extension and goes on to file_value,
    // which refuses it.
    if (ext == ".png" || ext == ".txt" || ext == ".apng")
        throw OptionFailure{
            "--record: " + shown_name(file) +
            " is not a recording's name: a recording is .gif, .mp4 or .webm (a still "
            "picture of one moment is --shot WHEN=FILE)"};
    options.record = file_value("--record", value, {".gif", ".mp4", ".webm"});
}

void set_max_frames(Options& options, std::string_view value) {
    const auto n = parse_count(value, max_frames_limit);
    if (!n || *n < 1)
        throw OptionFailure{"--max-frames must be a whole number from 1 to 1000000000 (not " +
                            shown(value) + ")"};
    options.max_frames = static_cast<int>(*n);
}

void set_machine_speed(Options& options, std::string_view value) {
    options.machine_speed_max = value == "max";
    // Both fields are written on every call, so a later value fully replaces an earlier one: max
    // and then 2 leaves the flag false and the speed 2.0.
    options.machine_speed = options.machine_speed_max ? 1.0 : parse_speed(value);
}

void set_fast_forward(Options& options, std::string_view value) {
    options.fast_forward_max = value == "max";
    // Leaves fast_forward as it was, so the number means something only while fast_forward_max is
    // false.
    if (options.fast_forward_max) return;
    const auto n = parse_count(value, max_fast_forward);
    if (!n || *n < 2)
        throw OptionFailure{"--fast-forward must be max or a whole number from 2 to " +
                            std::to_string(max_fast_forward) + " (not " + shown(value) + ")"};
    options.fast_forward = static_cast<int>(*n);
}

void set_scale(Options& options, std::string_view value) {
    const auto n = parse_count(value, max_scale);
    if (!n || *n < 1)
        throw OptionFailure{"--scale must be a whole number from 1 to 16 (not " + shown(value) +
                            ")"};
    options.scale = static_cast<int>(*n);
}

// A flag's value: "" (given bare on the command line) or on turn it on, off turns it off.
bool flag_value(std::string_view option, std::string_view value) {
    // The empty value also comes from a flag written with nothing after its =, which therefore
    // turns it on. The words must match exactly; "On" is refused.
    if (value.empty() || value == "on") return true;
    if (value == "off") return false;
    throw OptionFailure{std::string(option) + " must be on or off (not " + shown(value) + ")"};
}

// Gives the spelling that flag_value reads back to the same state.
std::string on_off(bool on) {
    return on ? "on" : "off";
}

}  // namespace velvetreel::host
