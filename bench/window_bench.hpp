// The window's picture on the processor: its scalers and the CRT look on one whole picture, and
// its drawing through a whole show, each beside its limit.
#pragma once

#include <functional>
#include <string>

#include "figure_table.hpp"

namespace velvetreel::bench {

// The window's figures, from the benchmarks' best times (`ns` of a benchmark's name, NaN when
// it did not run).
FigureSection window_figures(const std::function<double(const std::string&)>& ns);

}  // namespace velvetreel::bench
