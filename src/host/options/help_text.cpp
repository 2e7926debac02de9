/*
 * Builds the --help text as one string, folded to the terminal's width. Options, show keys, window
 * keys and exit statuses come from tables, and entry() lays out their rows in two columns: a name
 * on the left, folded text on the right. help_text() settles the width and the text column once
 * and passes them down, so the option and key sections line up.
 */
#include <algorithm>
#include <array>
#include <string>

#include "host/options/host_keys.hpp"
#include "host/options/options.hpp"
#include "host/system/text_util.hpp"

namespace velvetreel::host {

namespace {

constexpr std::array<ShowKeyInfo, 8> show_key_table = {{
    {"any key", "leave the opening notice"},
    {"Z or F9", "toggle singing"},
    {"X or F10", "toggle playing (the first time also starts the caption's timer)"},
    {"C or F7", "hold a long note, while singing"},
    {"Space", "stop singing and playing"},
    {"? or /", "the help box; Enter closes it"},
    {"Esc", "end the show: the candle is blown out, then the closing titles"},
    {"F1", "leave at once"},
}};

// "  left                    text folded to the width, under itself".
std::string entry(const std::string& left, std::string_view text, std::size_t indent,
                  std::size_t width) {
    std::string line = left;
    // At least two spaces must part the name from its text, else the text starts on a line of its
    // own. With indent 26, a name of 24 characters stays on the line and one of 25 does not.
    if (line.size() + 1 >= indent) {
        line += '\n';
        line.append(indent, ' ');
    } else {
        line.append(indent - line.size(), ' ');
    }
    return line + wrapped(text, width - indent, indent, width) + '\n';
}

// Puts the short form first, as in "  -h, --help", then the value's form, and ends the text with
// the default in brackets when there is one.
std::string option_entry(const OptionInfo& option, std::size_t indent, std::size_t width) {
    std::string left = "  " + std::string(option.name);
    if (!option.short_name.empty())
        left = "  " + std::string(option.short_name) + ", " + std::string(option.name);
    if (!option.value.empty()) left += " " + std::string(option.value);
    std::string text(option.text);
    if (!option.default_value.empty()) text += " (" + std::string(option.default_value) + ")";
    return entry(left, text, indent, width);
}

}  // namespace

std::span<const ShowKeyInfo> show_keys() {
    return show_key_table;
}

// For 80 columns the width is 80 and the texts start at column 26; for 60 they start at 20, and
// for 63 at 23.
std::string help_text(std::size_t columns) {
    // Narrower leaves an option's text no room beside its name; wider is hard to read.
    const std::size_t width = std::clamp<std::size_t>(columns, 60, 100);
    // The texts' column, nearer the names when narrow, so that the longest word (a path of 38
    // characters) still fits beside it.
    const std::size_t indent = std::clamp<std::size_t>(width - 40, 20, 26);
    const auto paragraph = [&](std::string_view text) {
        return wrapped(text, width, 0, width) + '\n';
    };
    std::string help = "Usage: velvetreel [OPTION]... [--] [SPEED]\n" +
                       paragraph(
                           "A self-running animated music video for the 1989 PC, on an "
                           "emulated EGA/VGA PC. SPEED, the program's own argument, is the "
                           "number of delay page copies per frame; options go before it.");
    // option_groups sets the order of the sections, and the table the order within each, so a new
    // row shows up in its section wherever it stands in the table.
    for (const OptionGroup group : option_groups) {
        help += '\n';
        help += group_title(group);
        help += ":\n";
        for (const OptionInfo& option : option_table())
            if (option.group == group) help += option_entry(option, indent, width);
    }
    help += "\nKeys of the show:\n";
    for (const ShowKeyInfo& key : show_key_table)
        help += entry("  " + std::string(key.keys), key.text, indent, width);
    help += "\nKeys of the window, never seen by the program:\n";
    for (const HostKeyInfo& key : host_keys())
        help += entry("  " + std::string(key.keys), key.text, indent, width);
    help += "\nExit status:\n";
    // The statuses are single digits, so a narrow column is enough and leaves their long texts
    // more room.
    constexpr std::size_t status_indent = 6;
    for (const ExitStatusInfo& exit : exit_statuses())
        help += entry("  " + std::to_string(exit.status), exit.text, status_indent, width);
    return help;
}

}  // namespace velvetreel::host
