// The notice screen shown before anything else.
#pragma once

#include <string>

#include "flow/program.hpp"

namespace velvetreel::flow {

// The 1,404 bytes of the notice, separator pairs (255, 255) included.
std::string notice_text();

// Prints the notice from row 24 so that it exactly fills the text window, and waits for a key.
void show_notice(Program& program);

}  // namespace velvetreel::flow
