// The candle is blown out; smoke rises and fades.
#pragma once

#include "program/program.hpp"

namespace velvetreel::ending {

// The flare, the dark room and the smoke, then a pause of two seconds; the closing titles
// follow at once.
void play_blow_out(program::Program& program);

}  // namespace velvetreel::ending
