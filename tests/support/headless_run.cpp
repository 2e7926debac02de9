/*
 * Calls the program's command-line entry point inside the test process and turns what it leaves
 * behind into values a test can compare. Arguments can pass through with_project_data on their way
 * to run_headless, which collects both output streams as strings. Shots come back through
 * read_text_shot, which checks the whole layout before it returns. Directories from
 * fresh_directory share one list, emptied from disk by its destructor at normal exit.
 */
#include "support/headless_run.hpp"

#include <unistd.h>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "host/launch/command_line.hpp"

namespace velvetreel::testing {

RunResult run_headless(std::vector<std::string> args) {
    args.insert(args.begin(), "--headless");
    // The views point into the strings of `args`, so the insertion has to come first: moving the
    // strings afterwards would leave the views dangling.
    const std::vector<std::string_view> views(args.begin(), args.end());
    std::ostringstream out, err;
    RunResult result;
    result.exit_status = host::run_command_line(views, out, err, nullptr);
    result.out = out.str();
    result.err = err.str();
    return result;
}

TextShot read_text_shot(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream) throw std::runtime_error("no shot " + file.string());
    std::vector<std::string> lines;
    // getline drops the newline, and one that ends the file adds no extra line, so the counts
    // below hold either way.
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    TextShot shot;
    const auto bad = [&](const std::string& why) {
        return std::runtime_error(file.string() + ": " + why);
    };
    const auto hex = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    // The line count alone picks the kind: 200 pixel rows and a colour line, or 25 text rows. Only
    // one of `attributes` and `rows` is filled, so callers need to know the kind before using the
    // unchecked accessors.
    if (lines.size() == 201) {
        shot.graphics = true;
        for (std::size_t y = 0; y < 200; ++y) {
            if (lines[y].size() != 320) throw bad("row " + std::to_string(y) + " is not 320 wide");
            std::vector<std::uint8_t> row(320);
            for (std::size_t x = 0; x < 320; ++x) {
                const int value = hex(lines[y][x]);
                if (value < 0) throw bad("row " + std::to_string(y) + " holds a non-digit");
                row[x] = static_cast<std::uint8_t>(value);
            }
            shot.attributes.push_back(std::move(row));
        }
        if (lines[200].size() != 16) throw bad("the colour line is not 16 digits");
        // The digit's position is the attribute: a pixel digit 'c' is attribute 12, shown in the
        // colour of the thirteenth digit.
        for (std::size_t a = 0; a < 16; ++a) {
            shot.colours[a] = hex(lines[200][a]);
            if (shot.colours[a] < 0) throw bad("the colour line holds a non-digit");
        }
    } else if (lines.size() == 25) {
        for (const auto& line : lines)
            if (line.size() != 80) throw bad("a text row is not 80 characters");
        shot.rows = lines;
    } else {
        throw bad("neither a graphics nor a text shot (" + std::to_string(lines.size()) +
                  " lines)");
    }
    return shot;
}

namespace {

// The directories fresh_directory made, removed when the test program ends. Only by the process
// that made them: a forked child that exits leaves them to its parent.
class MadeDirectories {
  public:
    void add(const std::filesystem::path& dir) {
        const std::lock_guard lock(mutex_);
        directories_.push_back(dir);
    }
    ~MadeDirectories() {
        if (::getpid() != maker_) return;
        for (const auto& dir : directories_) {
            // With an error code, remove_all reports a failed removal without throwing; an
            // exception leaving this destructor would end the process.
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    }

  private:
    const pid_t maker_ = ::getpid();
    std::mutex mutex_;
    std::vector<std::filesystem::path> directories_;
};

MadeDirectories made_directories;

}  // namespace

std::filesystem::path fresh_directory(const std::string& name) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("velvetreel-test-" + std::to_string(::getpid()) + "-" + name);
    // The same name gives the same path within one process, so a second call empties the first
    // one's directory.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    made_directories.add(dir);
    return dir;
}

std::filesystem::path project_data_directory() {
    return VELVETREEL_SOURCE_DIR "/data";
}

std::vector<std::string> with_project_data(std::vector<std::string> args) {
    if (std::filesystem::exists(project_data_directory() / "TAMVOREL.BLU"))
        args.insert(args.begin(), {"--data", project_data_directory().string()});
    return args;
}

bool blank_text_screen(const TextShot& shot) {
    for (const auto& row : shot.rows)
        if (row != std::string(80, ' ')) return false;
    return true;
}

}  // namespace velvetreel::testing
