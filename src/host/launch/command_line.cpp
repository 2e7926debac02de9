/*
 * Carries one invocation from its words to an exit status. run_command_line calls run, which
 * answers the informational requests at once, and otherwise checks the options, makes a headless
 * or window host, builds the machine on it, runs the program and finishes the captures. Failures
 * before the run go through one callback, which writes to standard error and may also show a
 * message. Standard output is flushed last, so a failed write can still change a successful
 * status.
 */
#include "host/launch/command_line.hpp"

#include <cerrno>
#include <cstring>
#include <functional>
#include <new>
#include <ostream>
#include <stdexcept>

#include "display/picture.hpp"
#include "flow/speed_argument.hpp"
#include "host/capture/recorder.hpp"
#include "host/capture/shots.hpp"
#include "host/headless/headless_host.hpp"
#include "host/launch/version.hpp"
#include "host/options/session_link.hpp"
#include "host/system/file_identity.hpp"
#include "host/system/output_file.hpp"
#include "host/system/places.hpp"
#include "host/system/signals.hpp"
#include "host/system/standard_streams.hpp"
#include "host/system/text_util.hpp"

namespace velvetreel::host {

namespace {

// The plane files of every place the program may read them from, as inputs no output may be.
void add_plane_files(std::vector<NamedFile>& files, const Options& options) {
    // The error_code form of directory_iterator gives an empty range for a place that is missing
    // or unreadable, so such a place adds no files instead of throwing.
    for (const auto& place : data_places(options.data_dir, Environment::of_this_process())) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(place, ec))
            for (const auto& plane : display::plane_files)
                if (equals_ignoring_case(entry.path().filename().string(), plane.name))
                    files.push_back({"the plane file " + shown_name(entry.path()), entry.path()});
    }
}

// Two names of the run that are one file, one of them an output: refused, naming both.
std::optional<std::string> outputs_clash(const Options& options) {
    // Inputs are entered first and outputs after them with `output` set. The labels repeat the
    // option as the user would recognise it, since they become the text of the refusal.
    std::vector<NamedFile> files;
    for (const auto& [label, file] : options.read_from)
        files.push_back({label + shown_name(file), file});
    add_plane_files(files, options);
    for (const auto& shot : options.shots)
        files.push_back(
            {"--shot " + moment_name(shot.moment) + "=" + shown_name(shot.file), shot.file, true});
    if (options.record)
        files.push_back({"--record " + shown_name(*options.record), *options.record, true});
    if (options.save_keys)
        files.push_back(
            {"--save-keys " + shown_name(*options.save_keys), *options.save_keys, true});
    const auto clash = same_file_with_an_output(files);
    if (!clash) return std::nullopt;
    const NamedFile& earlier = files[clash->first];
    const NamedFile& later = files[clash->second];
    if (earlier.output && later.output)
        return earlier.label + " and " + later.label +
               " would write one file (give each output a name of its own)";
    // Two outputs have been dealt with above, so here one of the pair is the output and the other
    // the input. Their order in the list does not matter: the message names the output first.
    const NamedFile& output = earlier.output ? earlier : later;
    const NamedFile& input = earlier.output ? later : earlier;
    return output.label + " would write over " + input.label + " (give the output another name)";
}

// Standard output written in full, or the failure said on `err`.
bool flushed(std::ostream& out, std::ostream& err) {
    // Buffered text may not reach its destination until the flush, so the stream's state says
    // nothing final before it.
    out.flush();
    if (out) return true;
    err << "velvetreel: cannot write to standard output";
    // An error number of 0 means no cause is known, and the message then ends without one.
    if (const int error = standard_output_error(out); error != 0)
        err << ": " << std::strerror(error);
    err << '\n';
    return false;
}

}  // namespace

// Returns the first fault found, so a user with several sees one at a time. Single paths are
// checked before they are compared with each other, and the recorder is asked last, when its
// output name has already passed.
std::optional<std::string> check_before_running(const Options& options) {
    // A directory the user named is the only place looked in: it must hold the scene.
    if (options.data_dir)
        if (const auto fault = data_directory_fault(*options.data_dir)) return "--data: " + *fault;
    if (options.capture_dir)
        if (const auto fault = directory_fault(*options.capture_dir))
            return "--capture-dir: " + shown_name(*options.capture_dir) + " " + *fault;
    for (const auto& shot : options.shots)
        if (const auto problem = output_problem(shot.file)) return "--shot: " + *problem;
    if (options.record)
        if (const auto problem = output_problem(*options.record)) return "--record: " + *problem;
    if (options.save_keys)
        if (const auto problem = output_problem(*options.save_keys))
            return "--save-keys: " + *problem;
    if (const auto clash = outputs_clash(options)) return clash;
    if (options.record) {
        std::string error;
        if (!Recorder::can_record(*options.record, error)) return error;
    }
    return std::nullopt;
}

pc::MachineConfig machine_config(const Options& options) {
    pc::MachineConfig config;
    config.video.adapter = options.adapter;
    config.video.memory_kb = options.video_memory_kb;
    config.clock_start = options.clock;
    // A headless run without --clock gets a fixed start, so that two runs read the same time. A
    // window run leaves the field empty.
    if (!config.clock_start && options.headless) config.clock_start = HeadlessHost::default_clock;
    // With the maximum setting the machine is still given a speed of 1.0; the config carries no
    // mark that pacing is off.
    config.speed = options.machine_speed_max ? 1.0 : options.machine_speed;
    return config;
}

program::ProgramConfig program_config(const Options& options, const Environment& environment) {
    program::ProgramConfig config;
    config.command_tail = options.command_tail;
    // Drops whatever directories a default ProgramConfig holds, so that the list is exactly
    // data_places, in its order.
    config.data_directories.clear();
    for (const auto& place : data_places(options.data_dir, environment))
        config.data_directories.push_back(place.string());
    return config;
}

namespace {

// Whether the words ask for a run in the window: no --headless among the options. Read from
// the words themselves, as it must be known of words that are wrong too.
bool asks_for_window(std::span<const std::string_view> args) {
    for (const std::string_view word : args) {
        if (word == "--" || word.size() < 2 || word[0] != '-') break;
        // The form with a value counts as well, so that a malformed --headless still keeps its
        // error out of a message box.
        if (word == "--headless" || word.starts_with("--headless=")) return false;
    }
    return true;
}

// Returns the exit status, and reports through `cannot_start` what stops a run from beginning. The
// order matters: requests that just print return before the checks, so they work even where the
// run's files could not be used.
int run(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
        WindowFactory window_factory, WindowLibraryVersion window_library,
        const std::function<void(const std::string&)>& cannot_start) {
    const ParseResult parsed =
        parse_options(args, default_config_file(Environment::of_this_process()));
    if (std::holds_alternative<ShowHelp>(parsed)) {
        out << help_text(terminal_columns(out).value_or(80));
        return 0;
    }
    if (std::holds_alternative<ShowVersion>(parsed)) {
        // `window_library` may be null, which becomes an empty string here.
        out << version_text(window_library ? window_library() : std::string());
        return 0;
    }
    if (const auto* print = std::get_if<PrintConfig>(&parsed)) {
        try {
            out << config_text(print->options);
        } catch (const std::runtime_error& error) {
            err << "velvetreel: --print-config: " << error.what() << '\n';
            return usage_exit_status;
        }
        return 0;
    }
    if (const auto* error = std::get_if<OptionError>(&parsed)) {
        cannot_start(error->message);
        return usage_exit_status;
    }
    // The other four kinds of result have returned by now, so std::get finds Options. A new
    // alternative in ParseResult needs its own branch above, or this throws bad_variant_access.
    const Options& options = std::get<Options>(parsed);
    if (options.print_link) {
        out << link_of_run_value(*options.print_link, options.site.value_or("")) << '\n';
        return 0;
    }
    if (const auto problem = check_before_running(options)) {
        cannot_start(*problem);
        return usage_exit_status;
    }
    // The program reads two characters of its command tail; words after them vanish.
    if (const auto tail = flow::read_parts(options.command_tail); !tail.unread.empty())
        err << "velvetreel: the program reads its argument from the first two characters of "
               "the command tail, "
            << shown(tail.read) << "; the rest, " << shown(tail.unread) << ", is not read ("
            << (tail.unread.front() == '-' ? "host options go before the program's argument"
                                           : "a longer speed is read as its first two characters")
            << ")\n";

    // Cleared before the handlers go in: the other way round, a signal arriving between the two
    // calls would be forgotten.
    clear_quit_signal();
    install_quit_signal_handlers();
    // Declared before the machine, which is given a reference to the host. Locals are destroyed in
    // reverse order, so the host outlives the machine.
    std::unique_ptr<CaptureSession> host;
    try {
        if (options.headless) {
            host = std::make_unique<HeadlessHost>(options, out, err);
        } else if (window_factory) {
            std::string error;
            host = window_factory(options, error);
            // A null host is a failure even if the factory left `error` empty. The hint about
            // --headless is added just when the message does not mention it already.
            if (!host) {
                if (error.empty()) error = "no window could be opened";
                if (error.find("--headless") == std::string::npos)
                    error += " (run with --headless to go without a window)";
                cannot_start(error);
                return usage_exit_status;
            }
        } else {
            err << "velvetreel: this build has no window; run with --headless\n";
            return usage_exit_status;
        }
    } catch (const std::runtime_error& error) {
        cannot_start(error.what());
        return usage_exit_status;
    }

    // From here on the host's own options() are used, not the parsed ones, so the machine and the
    // program follow what the host holds.
    pc::Machine machine(machine_config(host->options()), *host);
    if (!host->begin_run(machine)) return usage_exit_status;
    const int status =
        flow::run_program(machine, program_config(host->options(), Environment::of_this_process()));
    // Finishing comes before the questions about captures, so that their answers cover it. A
    // failed or missing capture replaces the program's own status, whatever that was.
    host->finish(machine);
    if (host->capture_failed() || !host->all_done()) return usage_exit_status;
    return status;
}

}  // namespace

int run_command_line(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                     WindowFactory window_factory, WindowLibraryVersion window_library,
                     StartFailureShower show_start_failure) {
    // Decided from the raw words before parsing, because an option error must already know whether
    // to show a message as well.
    const bool window = window_factory != nullptr && asks_for_window(args);
    const auto cannot_start = [&](const std::string& message) {
        err << "velvetreel: " << message << '\n';
        if (window && show_start_failure != nullptr)
            show_start_failure(wrapped(message, 72, 0, 72));
    };
    int status = usage_exit_status;
    try {
        status = run(args, out, err, window_factory, window_library, cannot_start);
    } catch (const std::bad_alloc&) {
        // Everything the run made has been unwound: no recording or shot was put in place.
        err << "velvetreel: out of memory\n";
        status = usage_exit_status;
    }
    // flushed stands first in the condition so that it runs whatever the status is. A status that
    // already reports a failure is kept; just 0 is turned into 2.
    if (!flushed(out, err) && status == 0) status = usage_exit_status;
    return status;
}

}  // namespace velvetreel::host
