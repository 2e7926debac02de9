/*
 * Turns the text of a run table into ReplayRun records, giving up on the whole table at the first
 * malformed line. read_run_table loads the file and passes its text to parse_run_table, which cuts
 * each line at its bars and has split_arguments break up the arguments and the shots. Errors gain
 * context on the way up: the splitter says what is wrong, the parser adds the line number and the
 * reader the file name.
 */
#include "replay/run_table.hpp"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace velvetreel::replay {

namespace {

// The carriage return counts as a blank so that tables with Windows line ends read the same.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool is_name_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// A moment names its file, so it stays a plain word: 300, wait2, t23.3, final, exit.
bool is_moment_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.';
}

}  // namespace

std::vector<std::string> split_arguments(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    // Kept apart from word being empty, so that "" still yields an empty word.
    bool in_word = false;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            // A quote does not end the word, so --keys="a b"c is the one word --keys=a bc.
            quoted = !quoted;
            in_word = true;
        } else if (quoted && c == '\\' && i + 1 < text.size() && text[i + 1] == 't') {
            word += '\t';
            ++i;
        } else if (is_blank(c) && !quoted) {
            if (in_word) words.push_back(word);
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (quoted) throw std::runtime_error("a quote is not closed");
    if (in_word) words.push_back(word);
    return words;
}

std::vector<ReplayRun> parse_run_table(std::string_view text) {
    std::vector<ReplayRun> runs;
    std::set<std::string> names;
    std::istringstream stream{std::string(text)};
    int number = 0;
    for (std::string line; std::getline(stream, line);) {
        ++number;
        const auto bad = [&](const std::string& why) {
            return std::runtime_error("line " + std::to_string(number) + ": " + why);
        };
        const std::string_view content = trimmed(line);
        if (content.empty() || content.front() == '#') continue;
        const std::size_t first_bar = content.find('|');
        // Bars between the first and the last belong to the arguments: a | x|y | 1 has the
        // argument x|y.
        const std::size_t last_bar = content.rfind('|');
        if (first_bar == std::string_view::npos || first_bar == last_bar)
            throw bad("not NAME | ARGUMENTS | SHOTS");

        ReplayRun run;
        run.line = number;
        run.name = std::string(trimmed(content.substr(0, first_bar)));
        if (run.name.empty() || !std::all_of(run.name.begin(), run.name.end(), is_name_character))
            throw bad("a run's name is lower-case letters, digits and hyphens");
        if (!names.insert(run.name).second) throw bad("a second run named " + run.name);
        try {
            run.arguments =
                split_arguments(content.substr(first_bar + 1, last_bar - first_bar - 1));
            run.shots = split_arguments(content.substr(last_bar + 1));
        } catch (const std::runtime_error& error) {
            // The splitter knows no line numbers, so its error is thrown again with one.
            throw bad(error.what());
        }
        if (run.shots.empty()) throw bad("run " + run.name + " has no shots");
        std::set<std::string> moments;
        for (const std::string& shot : run.shots) {
            // A quoted "" among the shots arrives as an empty word, and all_of alone would accept
            // it.
            if (shot.empty() || !std::all_of(shot.begin(), shot.end(), is_moment_character))
                throw bad("not a moment: " + shot);
            if (!moments.insert(shot).second) throw bad("shot " + shot + " is listed twice");
        }
        runs.push_back(std::move(run));
    }
    return runs;
}

std::vector<ReplayRun> read_run_table(const std::filesystem::path& file) {
    // Binary mode leaves line ends as they are; parsing drops a carriage return as a blank.
    std::ifstream stream(file, std::ios::binary);
    if (!stream) throw std::runtime_error("cannot read " + file.string());
    std::ostringstream text;
    text << stream.rdbuf();
    try {
        return parse_run_table(text.str());
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(file.string() + ", " + error.what());
    }
}

}  // namespace velvetreel::replay
