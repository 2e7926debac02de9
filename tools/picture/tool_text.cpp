/*
 * Builds the tool's help and version text and holds the tables of commands and options that the
 * help, the command lookup and the manual page share. The command table is made once, on first
 * use, because its texts take plane file names and room light colours from the display's
 * constants. help_text settles one line width and hands it to entry, colour_table and wrapped, so
 * its sections fold to the same width. Command and option texts start in lower case without a
 * final full stop, since the manual writer supplies both.
 */
#include "tool_text.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "display/scene_layout.hpp"
#include "host/system/text_util.hpp"
#include "picture_format.hpp"
#include "scene_rules.hpp"

#ifndef VELVETREEL_VERSION
// A build that sets this must give a quoted literal, since version_text joins it to the literals
// on either side. The fallback prints "velvetreel-picture 0".
#define VELVETREEL_VERSION "0"
#endif

namespace velvetreel::picture {
namespace {

using host::wrapped;

// Indexed by attribute number in step with pc::standard_colours, since both are looked up with the
// same index.
constexpr std::array<std::string_view, 16> colour_words = {
    "black",     "blue",          "green",     "cyan",       "red",         "magenta",
    "brown",     "light grey",    "dark grey", "light blue", "light green", "light cyan",
    "light red", "light magenta", "yellow",    "white"};

// Gives the first name whole and the rest from their first dot, so names A.1 to A.4 would read
// "A.1, .2, .3 and .4". Each later name needs a dot: without one, find returns npos and substr
// throws.
std::string plane_file_list() {
    std::string names(display::plane_files[0].name);
    for (std::size_t k = 1; k < display::plane_files.size(); ++k) {
        const std::string_view name = display::plane_files[k].name;
        names += (k + 1 == display::plane_files.size() ? " and " : ", ");
        names += name.substr(name.find('.'));
    }
    return names;
}

std::string room_light_text(const display::RoomLight& light) {
    return "attribute " + std::to_string(display::room_light_bright) + " " +
           std::string(colour_word(light.bright_colour)) + ", " +
           std::to_string(display::room_light_dim) + " " +
           std::string(colour_word(light.dim_colour));
}

static_assert(plane_data_bytes == 8'000, "the commands' text gives the plane files' length");

// argument_count is the number of words in arguments, as in "SCENE.png DIR" and 2, so the two
// change together.
std::vector<CommandInfo> make_commands() {
    return {
        {"to-planes", "SCENE.png DIR", 2,
         "check the scene against its rules (below) and write " + plane_file_list() +
             " into DIR as one set (header kind 0xFD, segment A000h, offset 0, 8,000 data bytes "
             "each); a scene that breaks a rule is refused"},
        {"to-png", "DIR SCENE.png", 2,
         "read the four plane files in DIR (their names in any case) back into an editable PNG"},
        {"sheet", "SCENE.png OUT.png", 2,
         "the scene at four times the size with every sprite rectangle, put place, the flame box, "
         "the strip the closing titles clear (carve), the star band and the smoke's path outlined "
         "and named"},
        {"template", "OUT.png", 1,
         "a black 320 x 200 picture with every place outlined, to paint a new scene on"},
        {"icon", "SOURCE.png SIZE OUT.png", 3,
         "the square drawing SOURCE enlarged by whole pixels to SIZE x SIZE (a whole multiple of "
         "its own size), as an RGBA PNG"},
        {"previews", "SCENE.png DIR", 2,
         "twice-size previews in DIR: scene-default.png, scene-flicker-a.png (" +
             room_light_text(display::flicker_high) + "), scene-flicker-b.png (" +
             room_light_text(display::flicker_low) +
             "), scene-dark-room.png (the palette once the candle is out) and "
             "caption-on-black.png (the caption as the title card shows it)"},
    };
}

constexpr std::array<ToolOptionInfo, 3> options = {{
    {"", "--keep-going", "write the plane files even when the scene breaks a rule"},
    {"-h", "--help", "show this help and exit"},
    {"", "--version", "show the version and exit"},
}};

constexpr std::size_t text_column = 26;

// "  left      text folded at the text column".
std::string entry(const std::string& left, const std::string& text, std::size_t line_width) {
    std::string line = left;
    // Keeps at least two spaces before the text. "  to-png DIR SCENE.png" has 22 characters and
    // gets 4 spaces, while "  to-planes SCENE.png DIR" has 25, so its text starts on the next
    // line. Without this test a longer left side would make the subtraction below wrap round.
    if (line.size() + 1 >= text_column) {
        line += '\n';
        line.append(text_column, ' ');
    } else {
        line.append(text_column - line.size(), ' ');
    }
    return line + wrapped(text, line_width - text_column, text_column, line_width) + '\n';
}

// The sixteen colours in as many columns of 24 characters as the width holds, four or two.
std::string colour_table(std::size_t line_width) {
    constexpr std::size_t cell_width = 24;
    // Four columns need 96 characters and give 4 rows; a narrower line gives 2 columns of 8.
    const int columns = line_width >= 4 * cell_width ? 4 : 2, rows = 16 / columns;
    std::string table;
    for (int row = 0; row < rows; ++row) {
        std::string line;
        for (int column = 0; column < columns; ++column) {
            // Numbers run down each column: with 4 rows, row 1 of column 2 holds colour 9.
            const int colour = column * rows + row;
            std::string cell = (colour < 10 ? "   " : "  ") + std::to_string(colour) + " " +
                               colour_name(pc::standard_colours[static_cast<std::size_t>(colour)]) +
                               " " + std::string(colour_word(colour));
            // resize cuts as well as pads, so a cell outside the last column must fit in 24
            // characters. The last is left as it is, which avoids trailing spaces and keeps the
            // longest word, "light magenta", whole in both layouts.
            if (column + 1 < columns) cell.resize(cell_width, ' ');
            line += cell;
        }
        table += line + '\n';
    }
    return table;
}

}  // namespace

std::span<const CommandInfo> command_table() {
    // Built on the first call and kept until the program ends, so the span and the pointers
    // find_command returns stay valid.
    static const std::vector<CommandInfo> commands = make_commands();
    return commands;
}

std::span<const ToolOptionInfo> tool_option_table() {
    return options;
}

// Matches the exact name, case included; a null result means there is no such command.
const CommandInfo* find_command(std::string_view name) {
    for (const CommandInfo& command : command_table())
        if (command.name == name) return &command;
    return nullptr;
}

std::string_view colour_word(int colour) {
    // The mask keeps the index within the table for any int: 17 gives "blue" again.
    return colour_words[static_cast<std::size_t>(colour & 15)];
}

std::string help_text(std::size_t columns) {
    // Narrower leaves a command's text no room beside it; wider is hard to read.
    const std::size_t line_width = std::clamp<std::size_t>(columns, 64, 100);
    const auto paragraph = [&](std::string_view text) {
        return wrapped(text, line_width, 0, line_width) + '\n';
    };
    std::string help = "Usage: velvetreel-picture [OPTION]... COMMAND ARGUMENT...\n" +
                       paragraph(
                           "Converts velvetreel's scene between the PNG it is painted in "
                           "and the four plane files the program loads, and draws the "
                           "pictures that help paint a new one.") +
                       '\n' +
                       paragraph(
                           "The scene is a 320 x 200 indexed PNG painted in the 16 "
                           "standard colours below: each pixel's colour, in whatever order "
                           "the PNG's palette lists them, is the attribute the display "
                           "shows.") +
                       "\nCommands:\n";
    for (const CommandInfo& command : command_table())
        help += entry("  " + command.name + " " + command.arguments, command.text, line_width);
    help += "\nOptions:\n";
    for (const ToolOptionInfo& option : options) {
        std::string left = "  ";
        if (!option.short_name.empty()) left += std::string(option.short_name) + ", ";
        help += entry(left + std::string(option.name), std::string(option.text), line_width);
    }
    help += "\nThe 16 standard colours:\n" + colour_table(line_width);
    help += "\nThe scene's rules, which to-planes checks:\n";
    // The first line already holds two spaces, so it has 2 characters less room; later lines are
    // indented by 4 to set them apart from the rule's name.
    for (const SceneRule& rule : scene_rules())
        help += "  " + wrapped(rule.name + ": " + rule.text, line_width - 2, 4, line_width) + '\n';
    help += '\n' +
            paragraph(
                "Every output is written whole or not at all: a full disk or a file size "
                "limit leaves the files that were there as they were. Each command names "
                "the files it wrote on standard output.") +
            paragraph(
                "Exit status: 0, or 1 when a file cannot be read or written or the scene "
                "breaks a rule (without --keep-going), or 2 when the command line is "
                "wrong.");
    return help;
}

std::string version_text() {
    return "velvetreel-picture " VELVETREEL_VERSION "\n";
}

}  // namespace velvetreel::picture
