// Running the whole program headless in-process, and reading back what its shots wrote.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velvetreel::testing {

struct RunResult {
    int exit_status = -1;
    std::string out;  // what the run wrote to standard output
    std::string err;  // and to standard error
};

// Runs the command line with "--headless" put before `args`, in this process.
RunResult run_headless(std::vector<std::string> args);

// A .txt shot read back.
struct TextShot {
    bool graphics = false;
    // Graphics: attributes[y][x], 200 rows of 320; and the colour each attribute shows.
    std::vector<std::vector<std::uint8_t>> attributes;
    std::array<int, 16> colours{};
    // Text: the 25 rows of 80 characters.
    std::vector<std::string> rows;

    int attribute(int x, int y) const {
        return attributes[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
    }
    // The colour number (0-15) pixel (x, y) shows.
    int colour(int x, int y) const { return colours[static_cast<std::size_t>(attribute(x, y))]; }
    // Text row 1-25, column 1-80.
    char character(int row, int column) const {
        return rows[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
    }
};

// Throws std::runtime_error when the file is missing or not a well-formed shot.
TextShot read_text_shot(const std::filesystem::path& file);

// A fresh, empty directory for one test's files (under the system's temporary directory),
// removed with what it holds when the test program ends.
std::filesystem::path fresh_directory(const std::string& name);

// The project's own plane files (the data directory of the source tree).
std::filesystem::path project_data_directory();

// `args` with "--data" and the project's data directory before them, when it holds the plane
// files, so that the show has its picture.
std::vector<std::string> with_project_data(std::vector<std::string> args);

// Whether a text shot is of an empty text screen.
bool blank_text_screen(const TextShot& shot);

}  // namespace velvetreel::testing
