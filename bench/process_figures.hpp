// The built program as a child process, headless and unpaced: its start beside an empty C++
// program's, the whole show beside its start and its frames, its own peak memory and how the
// peak grows with the run's length.
#pragma once

#include <vector>

#include "figure_table.hpp"

namespace velvetreel::bench {

// `frame_ns`: one frame's cost as the in-process benchmark measures it. `failed` is set when
// a run did not end as it should (the figures are then not valid).
std::vector<FigureSection> process_figures(double frame_ns, bool& failed);

}  // namespace velvetreel::bench
