// The clock as the program reads it: seeding the generator, the time-of-day text, waiting.
#pragma once

#include <array>
#include <cstdint>

#include "program/program.hpp"

namespace velvetreel::program {

// "HH:MM:SS", the seconds counted up from the half-second on; the hour does not wrap.
std::array<char, 8> time_of_day_text(const pc::TimeOfDay& time);

// How many hundredths from `time` on the text stays as it is at `time` (at least 1).
std::int64_t hundredths_until_text_changes(const pc::TimeOfDay& time);

// Reads the clock once and reseeds the random generator from it.
void seed_random(Program& program);

// Returns at the n-th change of the time-of-day text; every pass is a step boundary.
void wait_seconds(Program& program, int n);

}  // namespace velvetreel::program
