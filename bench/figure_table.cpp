/*
 * Prints figures as aligned columns or as Markdown and remembers whether a goal was missed. A
 * section prints its heading before its rows, since in Markdown the heading writes the table
 * header that the rows belong to.
 */
#include "figure_table.hpp"

#include <cstdio>
#include <utility>

namespace velvetreel::bench {

std::string format(const char* pattern, double value) {
    if (!measured(value)) return "not measured";
    char text[96];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

bool measured(double value) {
    // NaN is the one value unequal to itself. It passes through arithmetic, so a ratio with a
    // missing timing counts as unmeasured too.
    return value == value;
}

namespace {

// A goal as the page shows it: <= and >= as their signs.
std::string typeset(std::string goal) {
    // The inner loop ends because neither sign contains the pair it replaces. "<= 1.25" gets its
    // sign, while "< 20 MB" stays as it is.
    for (const auto& [ascii, sign] : {std::pair{"<=", "\u2264"}, std::pair{">=", "\u2265"}})
        for (std::size_t at; (at = goal.find(ascii)) != std::string::npos;)
            goal.replace(at, 2, sign);
    return goal;
}

}  // namespace

void FigureTable::heading(const std::string& title) {
    if (!markdown_) {
        std::printf("\n%s\n", title.c_str());
        return;
    }
    std::printf(
        "\n#### %s\n\n| What | Figure | Beside it, same run | Goal | |\n"
        "|---|---|---|---|---|\n",
        title.c_str());
}

void FigureTable::row(const FigureRow& row) {
    // Without a goal or a measurement, met is not looked at and the row cannot count as missed.
    // any_missed_ is never set back.
    const bool judged = row.measured && !row.goal.empty();
    if (judged && !row.met) any_missed_ = true;
    if (!markdown_) {
        const char* verdict = !row.measured ? "-" : !judged ? "" : row.met ? "met" : "MISSED";
        std::printf("  %-50s %-22s %-40s %-14s %s\n", row.what.c_str(), row.figure.c_str(),
                    row.beside.c_str(), row.goal.c_str(), verdict);
        return;
    }
    const char* verdict = !row.measured ? "not measured"
                          : !judged     ? ""
                          : row.met     ? "met"
                                        : "**missed**";
    std::printf("| %s | %s | %s | %s | %s |\n", row.what.c_str(), row.figure.c_str(),
                row.beside.c_str(), typeset(row.goal).c_str(), verdict);
}

void FigureTable::section(const FigureSection& section) {
    heading(section.title);
    for (const auto& r : section.rows)
        row(r);
}

}  // namespace velvetreel::bench
