// The candle is blown out; smoke rises and fades.
#pragma once

#include "flow/program.hpp"

namespace velvetreel::ending {

// Goes straight on into the closing titles; never returns.
[[noreturn]] void play_blow_out(flow::Program& program);

}  // namespace velvetreel::ending
