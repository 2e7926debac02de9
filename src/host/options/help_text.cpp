#include <string>

#include "host/options/options.hpp"
#include "host/system/text_util.hpp"

namespace velvetreel::host {

std::string help_text() {
    constexpr std::size_t width = 98, indent = 26;
    std::string help =
        "Usage: velvetreel [OPTION]... [--] [SPEED]\n"
        "A self-running animated music video for the 1989 PC, on an emulated EGA/VGA PC.\n"
        "SPEED, the program's own argument, is the number of delay page copies per frame.\n";
    for (const OptionGroup group : option_groups) {
        help += '\n';
        help += group_title(group);
        help += ":\n";
        for (const OptionInfo& option : option_table()) {
            if (option.group != group) continue;
            std::string left = "  " + std::string(option.name);
            if (!option.short_name.empty())
                left = "  " + std::string(option.short_name) + ", " + std::string(option.name);
            if (!option.value.empty()) left += " " + std::string(option.value);
            help += left;
            if (left.size() + 1 >= indent) {
                help += '\n';
                help.append(indent, ' ');
            } else {
                help.append(indent - left.size(), ' ');
            }
            std::string text(option.text);
            if (!option.default_value.empty())
                text += " (" + std::string(option.default_value) + ")";
            help += wrapped(text, width - indent, indent, width);
            help += '\n';
        }
    }
    help += R"(
Keys of the window, never seen by the program: Alt+Enter fullscreen, Ctrl+F5 screenshot,
Ctrl+F7 start/stop recording, Pause or Alt+Pause pause/resume (keys typed while paused are kept
and typed on resume), Alt+F12 held fast-forward, Ctrl+F8 mute, Ctrl+F11 the 4:3 shape on/off,
Ctrl+F12 the next filter.
)";
    help += "\nExit status:\n";
    constexpr std::size_t status_indent = 6;
    for (const ExitStatusInfo& exit : exit_statuses()) {
        const std::string left = "  " + std::to_string(exit.status);
        help += left;
        help.append(status_indent - left.size(), ' ');
        help += wrapped(exit.text, width - status_indent, status_indent, width);
        help += '\n';
    }
    return help;
}

}  // namespace velvetreel::host
