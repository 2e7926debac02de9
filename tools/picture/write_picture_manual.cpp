// velvetreel-picture-write-manual: the picture tool's manual page, its commands, options,
// colours and rules made from the tool's own tables.
// Usage: velvetreel-picture-write-manual TEMPLATE OUT; the template's lines `.\" COMMANDS`,
// `.\" OPTIONS`, `.\" COLOURS` and `.\" RULES` are replaced.
#include <cctype>
#include <map>
#include <string>

#include "manual/manual_page.hpp"
#include "manual/roff.hpp"
#include "picture_format.hpp"
#include "scene_rules.hpp"
#include "tool_text.hpp"

namespace {

using velvetreel::manual::roff;
namespace picture = velvetreel::picture;

// Command and option texts are phrases without a full stop, so "show the version and exit" becomes
// "Show the version and exit." The cast to unsigned char is needed because toupper is undefined
// for other negative values than EOF.
std::string sentence(std::string text) {
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return roff(text) + ".\n";
}

// The line after .TP is the hanging tag, so name and arguments share one line and the text begins
// on the next. roff is given the table's words, not the font codes around them.
std::string command_section() {
    std::string out;
    for (const auto& command : picture::command_table())
        out += ".TP\n\\fB" + roff(command.name) + "\\fR \\fI" + roff(command.arguments) + "\\fR\n" +
               sentence(command.text);
    return out;
}

std::string option_section() {
    std::string out;
    for (const auto& option : picture::tool_option_table()) {
        out += ".TP\n";
        if (!option.short_name.empty()) out += "\\fB" + roff(option.short_name) + "\\fR, ";
        out += "\\fB" + roff(option.name) + "\\fR\n" + sentence(std::string(option.text));
    }
    return out;
}

// One line a colour, in columns: the number, the colour, its name.
std::string colour_section() {
    // .nf stops line filling, which would otherwise run the colours together; the closing .fi
    // turns it on again.
    std::string out = ".PP\n.nf\n";
    for (int colour = 0; colour < 16; ++colour) {
        std::string number = std::to_string(colour);
        // Right-aligns the number in 4 characters; it has at most two digits, so the subtraction
        // can't wrap round.
        number.insert(0, 4 - number.size(), ' ');
        out += number + "  " +
               picture::colour_name(
                   velvetreel::pc::standard_colours[static_cast<std::size_t>(colour)]) +
               "  " + std::string(picture::colour_word(colour)) + "\n";
    }
    return out + ".fi\n";
}

std::string rule_section() {
    std::string out;
    // The name is the tag, and the newline that sentence adds parts it from the text.
    for (const auto& rule : picture::scene_rules())
        out += ".TP\n" + sentence(rule.name) + sentence(rule.text);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    // The four sections are built before the call, whatever the arguments are, and its result
    // becomes the exit status.
    return velvetreel::manual::write_manual_page(argc, argv, "velvetreel-picture-write-manual",
                                                 {
                                                     {".\\\" COMMANDS", command_section()},
                                                     {".\\\" OPTIONS", option_section()},
                                                     {".\\\" COLOURS", colour_section()},
                                                     {".\\\" RULES", rule_section()},
                                                 });
}
