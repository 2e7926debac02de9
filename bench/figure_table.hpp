// The figures that have goals, each beside its limit, in sections: printed as columns for the
// terminal, or as Markdown tables for docs/performance.md.
#pragma once

#include <string>
#include <vector>

namespace velvetreel::bench {

struct FigureRow {
    std::string what, figure, beside, goal;
    bool measured = false;
    bool met = false;  // read only where a goal is given
};

struct FigureSection {
    std::string title;
    std::vector<FigureRow> rows;
};

// "not measured" for NaN, else `value` through the printf `pattern`.
std::string format(const char* pattern, double value);
bool measured(double value);

class FigureTable {
  public:
    explicit FigureTable(bool markdown) : markdown_(markdown) {}
    void heading(const std::string& title);
    void row(const FigureRow& row);
    void section(const FigureSection& section);
    bool any_missed() const { return any_missed_; }

  private:
    bool markdown_;
    bool any_missed_ = false;
};

}  // namespace velvetreel::bench
