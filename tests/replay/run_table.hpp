// The table of stored replays (runs.txt): one run a line, "NAME | ARGUMENTS | SHOTS".
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velvetreel::replay {

struct ReplayRun {
    std::string name;                    // also the folder of its expected files
    std::vector<std::string> arguments;  // given after the options every run has
    std::vector<std::string> shots;      // moments of --shot, each written to MOMENT.txt
    int line = 0;                        // in the table
};

// Words separated by blanks; a double-quoted part keeps its blanks ("wait:Enter 30:X"), and in
// it \t stands for a tab.
// Throws std::runtime_error on an unclosed quote.
std::vector<std::string> split_arguments(std::string_view text);

// Blank lines and lines beginning with # are skipped. Throws std::runtime_error naming the
// line of a malformed run, a repeated name or a repeated shot.
std::vector<ReplayRun> parse_run_table(std::string_view text);
std::vector<ReplayRun> read_run_table(const std::filesystem::path& file);

}  // namespace velvetreel::replay
