// The screen as text: what a .txt shot holds, for the runner's shots and the page alike.
#pragma once

#include <string>

#include "pc/video.hpp"

namespace velvetreel::host {

// The text of a .txt shot. Graphics mode: 200 lines of 320 lower-case hexadecimal digits (the
// attributes of the visible page), then one line of 16 hexadecimal digits, the colour numbers
// attributes 0-15 show. Text mode: 25 lines of 80 characters, bytes outside printable ASCII
// written as '.'.
std::string text_shot(const pc::Video& video);

}  // namespace velvetreel::host
