// The recordings' figures: the whole show recorded by the built program as a GIF and as an
// MP4, each figure beside its limit, measured in the same run.
#pragma once

#include <string>
#include <vector>

namespace velvetreel::bench {

struct FigureRow {
    std::string what, figure, beside, goal;
    bool measured = false;
    bool met = false;
};

struct FigureSection {
    std::string title;
    std::vector<FigureRow> rows;
};

// `failed` is set when a run did not end as it should (the figures are then not valid).
std::vector<FigureSection> recording_figures(bool& failed);

}  // namespace velvetreel::bench
