// What the picture tool says about itself: its commands and options as one table, from which
// the parser, --help and the manual page are all made.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace velvetreel::picture {

struct CommandInfo {
    std::string name;
    std::string arguments;  // "SCENE.png DIR"
    int argument_count;
    std::string text;
};

struct ToolOptionInfo {
    std::string_view short_name;  // "-h", or empty
    std::string_view name;        // "--keep-going"
    std::string_view text;
};

std::span<const CommandInfo> command_table();
std::span<const ToolOptionInfo> tool_option_table();
const CommandInfo* find_command(std::string_view name);

// "light cyan" for 11.
std::string_view colour_word(int colour);

// --help, folded to lines of at most `columns` characters (taken between 64 and 100).
std::string help_text(std::size_t columns = 80);
std::string version_text();

}  // namespace velvetreel::picture
