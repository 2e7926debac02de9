// velvetreel-picture: converts the scene between its editable PNG and the four plane files, and
// draws the sheet, the blank template, the previews and the icons.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "display/scene_layout.hpp"
#include "host/system/standard_streams.hpp"
#include "host/system/text_util.hpp"
#include "icon.hpp"
#include "output_files.hpp"
#include "picture_format.hpp"
#include "scene_rules.hpp"
#include "scene_sheet.hpp"
#include "tool_text.hpp"

namespace {

using namespace velvetreel::picture;
namespace fs = std::filesystem;
namespace display = velvetreel::display;

// One line of standard error. The names in it came from the command line: their bytes are
// escaped, so that none acts on the terminal or breaks the line.
void say(const std::string& line) {
    std::fprintf(stderr, "velvetreel-picture: %s\n", velvetreel::host::escaped(line).c_str());
}

// Status 2 marks a command line that was not understood; a command that failed returns 1.
int usage_error(const std::string& message) {
    say(message + " (see --help)");
    return 2;
}

// Writes to standard output; a failure there is a failure of the command.
int print(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    // Output is buffered, so a full disk may show only at the flush. ferror catches a failure from
    // an earlier write.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        say(std::string("standard output: cannot be written (") + std::strerror(errno) + ")");
        return 1;
    }
    return 0;
}

// "wrote sheet.png", "wrote in my-scene: TAMVOREL.BLU, TAMVOREL.GRN, TAMVOREL.RED and
// TAMVOREL.INT", on standard output.
int say_written(const fs::path& file) {
    // The line break is added after the escaping, so it is the only one that reaches the terminal
    // unescaped.
    return print(velvetreel::host::escaped("wrote " + file.string()) + "\n");
}

int say_written(const fs::path& directory, std::span<const OutputFile> files) {
    std::string names;
    for (std::size_t k = 0; k < files.size(); ++k) {
        // The last name is joined by "and", the others by commas; a single name gets neither.
        if (k > 0) names += k + 1 == files.size() ? " and " : ", ";
        names += files[k].name;
    }
    return print(velvetreel::host::escaped("wrote in " + directory.string() + ": " + names) + "\n");
}

// What run has made of the arguments. Before run_command sees it, `command` is set and the number
// of arguments matches what that command takes, so run_command can index them without checking.
struct CommandLine {
    const CommandInfo* command = nullptr;
    std::vector<std::string> arguments;
    bool keep_going = false;
};

// Writes the plane files of the scene in `scene_file` unless it breaks a rule.
int to_planes(const fs::path& scene_file, const fs::path& directory, bool keep_going) {
    // The names are filled in first, with no bytes yet, so that every output path is compared with
    // the scene file before anything is read or written. The position in this list is the plane
    // number used for encoding below.
    std::vector<OutputFile> planes;
    for (std::size_t k = 0; k < display::plane_files.size(); ++k) {
        planes.push_back({std::string(display::plane_files[k].name), {}});
        refuse_overwriting(directory / planes.back().name, {&scene_file, 1});
    }
    const Picture scene = read_png(scene_file);
    const auto broken = broken_rules(scene);
    // Every broken rule is reported, not just the first, so one run shows all there is to mend.
    for (const RuleBreak& rule : broken)
        say(scene_file.string() + ": " + describe(rule));
    if (!broken.empty()) {
        const std::string count = std::to_string(broken.size()) +
                                  (broken.size() == 1 ? " rule" : " rules") +
                                  " of the scene (see --help)";
        if (!keep_going) {
            say(scene_file.string() + ": breaks " + count +
                "; no plane files written (--keep-going writes them anyway)");
            return 1;
        }
        say(scene_file.string() + ": breaks " + count + "; written anyway (--keep-going)");
    }
    // All four planes are encoded before the first is written, so a failure up to here leaves the
    // directory untouched.
    for (std::size_t k = 0; k < planes.size(); ++k)
        planes[k].bytes = encode_plane_file(scene, static_cast<int>(k));
    write_file_set(directory, planes);
    if (broken.empty()) {
        const int said = print(velvetreel::host::escaped(scene_file.string() + " keeps all " +
                                                         std::to_string(scene_rules().size()) +
                                                         " rules of the scene") +
                               "\n");
        // The plane files are already in place by now; the non-zero status says only that the
        // message could not be printed.
        if (said != 0) return said;
    }
    return say_written(directory, planes);
}

// The icon size SIZE names, in pixels.
int icon_size(const std::string& text) {
    char* end = nullptr;
    const long size = std::strtol(text.c_str(), &end, 10);
    // The whole text must be a number: for "48px" strtol stops at the p, and the size is refused.
    // A number too large for long comes back as the largest long, which the upper limit catches,
    // so the cast below is within range.
    if (text.empty() || *end != '\0' || size < 1 || size > largest_icon)
        throw PictureError("the icon size must be a number of pixels from 1 to " +
                           std::to_string(largest_icon) + ", not " + text);
    return static_cast<int>(size);
}

// Carries out one command and returns the exit status. Each branch compares its output paths with
// its inputs before it writes; template has no input to compare.
int run_command(const CommandLine& line) {
    const std::string& name = line.command->name;
    const auto& args = line.arguments;
    if (name == "to-planes") return to_planes(args[0], args[1], line.keep_going);
    if (name == "to-png") {
        // The paths are resolved as read_plane_files will resolve them, so a plane file found
        // under another letter case is also compared with the output.
        const auto inputs = plane_file_paths(args[0]);
        refuse_overwriting(args[1], inputs);
        write_whole_file(args[1], encode_png(read_plane_files(args[0])));
        return say_written(args[1]);
    } else if (name == "sheet") {
        const fs::path input = args[0];
        refuse_overwriting(args[1], {&input, 1});
        write_whole_file(args[1], encode_sheet_png(read_png(input), 4));
        return say_written(args[1]);
    } else if (name == "template") {
        write_whole_file(args[0], encode_png(blank_template()));
        return say_written(args[0]);
    } else if (name == "icon") {
        const fs::path source = args[0];
        refuse_overwriting(args[2], {&source, 1});
        // The arguments are worked out before the call, so a damaged source or a bad size is
        // thrown before writing begins.
        write_whole_file(
            args[2], encode_icon(enlarge_icon(decode_icon(read_file_bytes(source), source.string()),
                                              icon_size(args[1]))));
        return say_written(args[2]);
    } else if (name == "previews") {
        const fs::path input = args[0];
        // The output names come with the finished previews, so here the comparison follows the
        // drawing but still precedes the writing.
        auto previews = preview_files(read_png(input));
        for (const OutputFile& file : previews)
            refuse_overwriting(fs::path(args[1]) / file.name, {&input, 1});
        write_file_set(args[1], previews);
        return say_written(args[1], previews);
    }
    return 0;
}

// Options may stand before, between or after the words. The first word left over is the command,
// and the rest are its arguments.
int run(const std::vector<std::string>& args) {
    CommandLine line;
    bool options_ended = false;
    std::vector<std::string> words;
    for (const std::string& word : args) {
        // A lone "-" or an empty argument counts as a word. After "--" everything does, so
        // "template -- -x.png" names the file -x.png.
        if (options_ended || word.size() < 2 || word[0] != '-') {
            words.push_back(word);
        } else if (word == "--") {
            options_ended = true;
        } else if (word == "--help" || word == "-h") {
            // Acts at once, so whatever follows is not looked at, though an unknown option before
            // it has already ended the run. Where no terminal width is known, the text is laid out
            // for 80 columns.
            return print(help_text(velvetreel::host::terminal_columns(STDOUT_FILENO).value_or(80)));
        } else if (word == "--version") {
            return print(version_text());
        } else if (word == "--keep-going") {
            // Accepted with every command, but only to-planes is given it.
            line.keep_going = true;
        } else {
            return usage_error("unknown option " + word);
        }
    }
    if (words.empty()) return usage_error("no command given");
    line.command = find_command(words[0]);
    if (line.command == nullptr) return usage_error("unknown command " + words[0]);
    line.arguments.assign(words.begin() + 1, words.end());
    if (static_cast<int>(line.arguments.size()) != line.command->argument_count)
        return usage_error(words[0] + " takes " + line.command->arguments);
    return run_command(line);
}

}  // namespace

int main(int argc, char** argv) {
    // Past a file size limit a write fails with EFBIG, which is reported, rather than killing
    // the tool without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    // Errors from reading, converting and writing arrive here as exceptions, and each becomes one
    // line on standard error and status 1.
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& error) {
        say(error.what());
        return 1;
    }
}
