// Runs the stored replays: the real program, headless, as the table lists each run, compared
// with (or, recording, written to) the expected files of the run.
//
// Usage: replay check|record --table FILE --expected DIR --program FILE --data DIR [RUN...]
// With no RUN, every run of the table. Exit status: 0 when every run is as expected (check) or
// was recorded (record), 1 when one is not, 2 when the command line or the table is wrong.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "replay/recording_digest.hpp"
#include "replay/run_table.hpp"
#include "replay/text_difference.hpp"

namespace fs = std::filesystem;

namespace velvetreel::replay {

namespace {

// The files of a run besides its shots.
constexpr const char* recording_gif = "recording.gif";
// The stored form of the recording: the lines of its digest, not the GIF itself.
constexpr const char* recording_digest_file = "recording.txt";
constexpr const char* process_file = "process.txt";

// These are absolute by the time a run is played. The child changes its directory before it starts
// the program, and relative paths would then lead elsewhere.
struct Paths {
    fs::path table, expected, program, data;
};

// The one place that names a shot's file, so the program's option, the reading afterwards and the
// stored file agree.
std::string shot_file(const std::string& moment) {
    return moment + ".txt";
}

// Nothing means that the file could not be opened; an empty file gives an empty text. The
// comparison treats the two differently.
std::optional<std::string> read_file(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream) return std::nullopt;
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

void write_file(const fs::path& file, const std::string& text) {
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream << text;
    // The stream buffers, so a full disk may show up only when it is flushed. Testing without the
    // flush could miss a failed write.
    if (!stream.flush()) throw std::runtime_error("cannot write " + file.string());
}

std::string joined_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// What one run produced, file name by file name, in the order they are reported.
struct RunFiles {
    // Shots in the table's order, then the recording's digest, then the process summary. An entry
    // without contents is a file the run did not write; it stays in the list so that it can be
    // reported.
    std::vector<std::pair<std::string, std::optional<std::string>>> files;
    fs::path directory;  // where the run wrote them
};

// Puts how the process ended on the first line, which the one-line summary of a run quotes. Output
// lines follow, marked as in "stderr: text", all of stdout before stderr whatever order they were
// printed in. A capture file that cannot be read counts as empty.
std::string process_summary(int wait_status, const fs::path& out, const fs::path& err) {
    std::vector<std::string> lines;
    if (WIFEXITED(wait_status))
        lines.push_back("exit status " + std::to_string(WEXITSTATUS(wait_status)));
    else
        lines.push_back("ended by signal " + std::to_string(WTERMSIG(wait_status)));
    for (const auto& [stream, file] : {std::pair{"stdout", out}, std::pair{"stderr", err}}) {
        std::istringstream text(read_file(file).value_or(""));
        for (std::string line; std::getline(text, line);)
            lines.push_back(std::string(stream) + ": " + line);
    }
    return joined_lines(lines);
}

// Runs the program in a fresh directory under the system's temporary one: its own options first,
// so that the table's arguments may end with the program's command tail.
RunFiles play(const ReplayRun& run, const Paths& paths) {
    std::string pattern =
        (fs::temp_directory_path() / ("velvetreel-replay-" + run.name + "-XXXXXX"));
    // mkdtemp replaces the six X in the string itself, which afterwards holds the name of the
    // directory made.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a directory: " + std::string(std::strerror(errno)));
    RunFiles produced;
    produced.directory = pattern;
    // The program works one level down, which keeps its files apart from the captured stdout and
    // stderr.
    const fs::path screens = produced.directory / "run";
    fs::create_directory(screens);

    std::vector<std::string> arguments = {paths.program.string(), "--headless", "--data",
                                          paths.data.string(),    "--record",   recording_gif};
    // The file names are relative and so land in the directory the child changes to. A moment
    // "title" becomes the two arguments "--shot" and "title=title.txt".
    for (const std::string& moment : run.shots) {
        arguments.push_back("--shot");
        arguments.push_back(moment + "=" + shot_file(moment));
    }
    arguments.insert(arguments.end(), run.arguments.begin(), run.arguments.end());
    // These pointers lead into the strings of the list above, which must not change from here
    // until execv. The closing null is how execv finds the end.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    const fs::path out = produced.directory / "stdout";
    const fs::path err = produced.directory / "stderr";
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("cannot fork: " + std::string(std::strerror(errno)));
    if (child == 0) {
        // Opened before the change of directory and then put in place of descriptors 1 and 2,
        // which the program inherits.
        const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out_fd < 0 || err_fd < 0 || dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0 ||
            chdir(screens.c_str()) != 0)
            _exit(126);
        // execv returns only when it fails, so status 127 means the program could not be started
        // and 126 that its surroundings could not be set up. Either reaches the process summary as
        // an ordinary exit status. _exit leaves the output buffers copied from the parent alone;
        // exit would flush them and print pending lines twice.
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    // A signal can interrupt the wait before the child has ended, so that case tries again. There
    // is no time limit: a run that hangs holds up the whole replay.
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) throw std::runtime_error("cannot wait for the run");

    for (const std::string& moment : run.shots)
        produced.files.emplace_back(shot_file(moment), read_file(screens / shot_file(moment)));
    // Stays empty if there is no GIF. One that cannot be decoded gives a text with the reason
    // instead, so the comparison can show what went wrong and the other files of the run are still
    // looked at.
    std::optional<std::string> recording;
    if (fs::exists(screens / recording_gif)) {
        try {
            recording = joined_lines(describe(digest_recording(screens / recording_gif)));
        } catch (const std::runtime_error& error) {
            recording = std::string("unreadable: ") + error.what() + "\n";
        }
    }
    produced.files.emplace_back(recording_digest_file, recording);
    produced.files.emplace_back(process_file, process_summary(status, out, err));
    return produced;
}

std::string first_line(std::string_view text) {
    // Without a newline find gives npos, and substr then takes the whole text.
    return std::string(text.substr(0, text.find('\n')));
}

// Rows count from 1. For a row just past a text that ends in a newline the result is empty, which
// is how a missing line appears in a message.
std::string line_at(const std::string& text, int row) {
    std::istringstream lines(text);
    std::string line;
    for (int i = 0; i < row && std::getline(lines, line);)
        ++i;
    return line;
}

// The first picture that differs, then what both recordings are in all.
std::string recording_difference(const std::string& stored, const std::string& actual) {
    // Drops the header, whose totals and digest change with any picture and would otherwise be the
    // first difference found.
    const auto pictures = [](const std::string& text) {
        const std::size_t end = text.find('\n');
        return end == std::string::npos ? std::string() : text.substr(end + 1);
    };
    // A header without a digest, such as "unreadable: ...", is kept whole.
    const auto summary = [](const std::string& text) {  // "640x480, 243 pictures, 27.83 s"
        const std::string header = first_line(text);
        return header.substr(0, header.find(", sha256"));
    };
    std::string text;
    if (const auto difference = first_difference(pictures(stored), pictures(actual))) {
        const int row = difference->row + 1;
        text = "first at picture " + std::to_string(difference->row) + ": expected \"" +
               line_at(stored, row) + "\", got \"" + line_at(actual, row) + "\"; ";
    }
    return text + "expected " + summary(stored) + "; got " + summary(actual);
}

// One line for each file that is not as stored; none when the run is as expected.
std::vector<std::string> differences(const RunFiles& produced, const fs::path& expected) {
    // Goes both ways: first from the files of the run to the stored ones, then from the stored
    // ones back, so a file on one side alone is found as well.
    std::vector<std::string> found;
    std::set<std::string> made;
    for (const auto& [name, actual] : produced.files) {
        // Noted even when the run wrote nothing, so that such a file is reported here and not
        // again by the search through the stored files.
        made.insert(name);
        const std::optional<std::string> stored = read_file(expected / name);
        const bool shot = name != recording_digest_file && name != process_file;
        const std::string what = shot                   ? "shot " + name
                                 : name == process_file ? "exit status and output"
                                                        : "recording";
        // Missing on both sides is no difference, so a run may be stored without a recording.
        if (!stored && !actual) continue;
        if (!stored) {
            found.push_back(what + ": nothing is stored (" + (expected / name).string() + ")");
            continue;
        }
        if (!actual) {
            found.push_back(what + ": the run wrote none");
            continue;
        }
        if (name == recording_digest_file) {
            if (*stored != *actual)
                found.push_back(what + " differs " + recording_difference(*stored, *actual));
            continue;
        }
        const std::optional<TextDifference> difference = first_difference(*stored, *actual);
        if (!difference) continue;
        // Whether positions are described as for graphics or for text is judged by the stored
        // shot, not by the new one.
        if (shot) {
            const long count = difference->characters;
            found.push_back(what + " differs first at " +
                            describe_difference(*difference, is_graphics_shot(*stored)) + "; " +
                            std::to_string(count) +
                            (count == 1 ? " character differs" : " characters differ"));
        } else {
            found.push_back(what + " differ first at line " + std::to_string(difference->row) +
                            ": expected \"" + line_at(*stored, difference->row) + "\", got \"" +
                            line_at(*actual, difference->row) + "\"");
        }
    }
    // Finds leftovers, for example the file of a shot that the table no longer lists. The test
    // comes first because iterating over a missing directory throws, and a new run has none yet.
    if (fs::is_directory(expected))
        for (const fs::directory_entry& entry : fs::directory_iterator(expected))
            if (!made.count(entry.path().filename().string()))
                found.push_back(entry.path().filename().string() +
                                ": stored, but the run makes no such file");
    return found;
}

std::string summary(const RunFiles& produced) {
    // play adds the recording and the process entry to every run, whether written or not; the rest
    // are shots. With five entries the line begins "3 shots".
    std::size_t shots = produced.files.size() - 2;
    std::string text = std::to_string(shots) + (shots == 1 ? " shot" : " shots");
    for (const auto& [name, contents] : produced.files) {
        if (!contents) continue;
        if (name == recording_digest_file)
            text += ", recording " + first_line(*contents);
        else if (name == process_file)
            text += ", " + first_line(*contents);
    }
    return text;
}

// The temporary directory goes when all is as expected and stays after a difference, so that the
// GIF and the shots can be looked at.
bool check(const ReplayRun& run, const Paths& paths) {
    const RunFiles produced = play(run, paths);
    const std::vector<std::string> found = differences(produced, paths.expected / run.name);
    if (found.empty()) {
        std::cout << "replay " << run.name << ": as expected (" << summary(produced) << ")\n";
        fs::remove_all(produced.directory);
        return true;
    }
    for (const std::string& line : found)
        std::cout << "replay " << run.name << ": " << line << "\n";
    std::cout << "replay " << run.name << ": the run's files are kept in "
              << (produced.directory / "run").string() << "\n"
              << "replay " << run.name << ": if the change is meant, scripts/regenerate-replays"
              << " records it\n";
    return false;
}

enum class Recorded { unchanged, changed, failed };

// Nothing stored is touched until the run is known to be complete: an incomplete one leaves the
// earlier expected files as they were.
Recorded record(const ReplayRun& run, const Paths& paths) {
    const RunFiles produced = play(run, paths);
    const fs::path expected = paths.expected / run.name;
    bool complete = true;
    for (const auto& [name, contents] : produced.files)
        if (!contents) {
            std::cout << "replay " << run.name << ": " << name << " was not written"
                      << " (line " << run.line << " of the table lists a shot the run never"
                      << " reaches?)\n";
            complete = false;
        }
    if (!complete) {
        std::cout << "replay " << run.name << ": not recorded; the run's files are kept in "
                  << (produced.directory / "run").string() << "\n";
        return Recorded::failed;
    }
    // This and the comparison must come before the removal below; afterwards every run would look
    // new.
    const bool is_new = !fs::exists(expected);
    const std::vector<std::string> found = differences(produced, expected);
    // Clearing the directory first takes away files the run no longer makes, which overwriting
    // alone would leave behind.
    fs::remove_all(expected);
    fs::create_directories(expected);
    for (const auto& [name, contents] : produced.files)
        write_file(expected / name, *contents);
    fs::remove_all(produced.directory);
    // The files have been written again by now in any case; this decides what is reported and
    // counted.
    if (found.empty()) {
        std::cout << "replay " << run.name << ": unchanged\n";
        return Recorded::unchanged;
    }
    if (is_new) {
        std::cout << "replay " << run.name << ": new (" << summary(produced) << ")\n";
    } else {
        std::cout << "replay " << run.name << ": changed\n";
        for (const std::string& line : found)
            std::cout << "    " << line << "\n";
    }
    return Recorded::changed;
}

// Returns the exit status, so a caller can report and leave in one statement.
int usage(const std::string& why) {
    std::cerr << "replay: " << why << "\n"
              << "usage: replay check|record --table FILE --expected DIR --program FILE"
                 " --data DIR [RUN...]\n";
    return 2;
}

int run_replays(int argc, char** argv) {
    if (argc < 2) return usage("check or record?");
    const std::string mode = argv[1];
    if (mode != "check" && mode != "record") return usage("check or record, not " + mode);
    Paths paths;
    // Serves twice: it says which path an option fills, and the loop after the parsing walks it to
    // find one left empty.
    std::map<std::string, fs::path*> options = {{"--table", &paths.table},
                                                {"--expected", &paths.expected},
                                                {"--program", &paths.program},
                                                {"--data", &paths.data}};
    std::vector<std::string> wanted;
    for (int i = 2; i < argc; ++i) {
        const auto option = options.find(argv[i]);
        if (option == options.end()) {
            // Whatever is not a known option counts as the name of a run, before or after the
            // options. A misspelt option is therefore refused further down as a run the table does
            // not have.
            wanted.push_back(argv[i]);
            continue;
        }
        // The value is the next argument, whatever it looks like, made absolute against the
        // current directory. If an option is repeated, the last value holds.
        if (i + 1 >= argc) return usage(std::string(argv[i]) + " needs a value");
        *option->second = fs::absolute(argv[++i]);
    }
    for (const auto& [name, path] : options)
        if (path->empty()) return usage(name + " is missing");

    const std::vector<ReplayRun> table = read_run_table(paths.table);
    // Points into the table, which must neither change nor go away while the runs are played.
    std::vector<const ReplayRun*> runs;
    for (const std::string& name : wanted) {
        const auto found = std::find_if(table.begin(), table.end(),
                                        [&](const ReplayRun& run) { return run.name == name; });
        if (found == table.end()) return usage("no run " + name + " in " + paths.table.string());
        // Runs are played in the order named, and a name given twice is played twice.
        runs.push_back(&*found);
    }
    if (wanted.empty())
        for (const ReplayRun& run : table)
            runs.push_back(&run);

    if (mode == "check") {
        // The check stands on the left of && so that it still runs after an earlier one has
        // failed; the other way round, the first difference would hide those of later runs.
        bool all = true;
        for (const ReplayRun* run : runs)
            all = check(*run, paths) && all;
        return all ? 0 : 1;
    }

    int changed = 0, unchanged = 0, failed = 0;
    for (const ReplayRun* run : runs) {
        switch (record(*run, paths)) {
            case Recorded::unchanged:
                ++unchanged;
                break;
            case Recorded::changed:
                ++changed;
                break;
            case Recorded::failed:
                ++failed;
                break;
        }
    }
    // Recording the whole table also clears out the runs it no longer has.
    if (wanted.empty() && fs::is_directory(paths.expected))
        for (const fs::directory_entry& entry : fs::directory_iterator(paths.expected)) {
            const std::string name = entry.path().filename().string();
            // Loose files beside the run directories are left alone, as are the directories of
            // runs still in the table.
            if (!entry.is_directory() ||
                std::any_of(table.begin(), table.end(),
                            [&](const ReplayRun& run) { return run.name == name; }))
                continue;
            fs::remove_all(entry.path());
            std::cout << "replay " << name << ": removed (no longer in the table)\n";
            // A removed run counts as changed, so the closing line shows that the expected files
            // are no longer the same.
            ++changed;
        }
    std::cout << changed << " changed, " << unchanged << " unchanged"
              << (failed ? ", " + std::to_string(failed) + " not recorded" : "") << "\n";
    // Changes are what recording is for and do not affect the status; an incomplete run does, even
    // if the others were recorded.
    return failed ? 1 : 0;
}

}  // namespace

}  // namespace velvetreel::replay

// Any exception ends the whole replay with 2. That covers a failed fork or write in the middle of
// the runs as well, in which case later runs are not played.
int main(int argc, char** argv) {
    try {
        return velvetreel::replay::run_replays(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "replay: " << error.what() << "\n";
        return 2;
    }
}
