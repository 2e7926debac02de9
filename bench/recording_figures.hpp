// The recordings' figures: the whole show recorded by the built program as a GIF, an MP4 and a
// WebM, each figure beside its limit, measured in the same run.
#pragma once

#include <vector>

#include "figure_table.hpp"

namespace velvetreel::bench {

// `failed` is set when a run did not end as it should (the figures are then not valid).
std::vector<FigureSection> recording_figures(bool& failed);

}  // namespace velvetreel::bench
