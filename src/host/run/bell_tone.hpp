// The console bell's tone, as every host that sounds it plays it.
#pragma once

namespace velvetreel::host {

inline constexpr int bell_frequency_hz = 800;
inline constexpr int bell_duration_ms = 250;

}  // namespace velvetreel::host
