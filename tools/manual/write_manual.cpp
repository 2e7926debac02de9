// velvetreel-write-manual: the manual page, its option and exit status sections made from the
// program's own tables. Usage: velvetreel-write-manual TEMPLATE OUT; the template's lines
// `.\" SHOW KEYS`, `.\" WINDOW KEYS`, `.\" OPTIONS` and `.\" EXIT STATUS` are replaced.
#include <string>
#include <string_view>

#include "host/options/host_keys.hpp"
#include "host/options/options.hpp"
#include "manual_page.hpp"
#include "roff.hpp"

namespace {

using velvetreel::host::OptionInfo;

using velvetreel::manual::roff;

// Walks option_groups on the outside and the whole option table on the inside, so the page follows
// the order of the groups, then the table's order within each. An option whose group is not in
// option_groups does not reach the page. A short name of -x would come out as \fB\-x\fR followed
// by a comma, and the empty fields are left out with their markup.
std::string option_section() {
    std::string out;
    for (const auto group : velvetreel::host::option_groups) {
        out += ".SS " + roff(velvetreel::host::group_title(group)) + "\n";
        for (const OptionInfo& option : velvetreel::host::option_table()) {
            if (option.group != group) continue;
            out += ".TP\n";
            if (!option.short_name.empty()) out += "\\fB" + roff(option.short_name) + "\\fR, ";
            out += "\\fB" + roff(option.name) + "\\fR";
            if (!option.value.empty()) out += " \\fI" + roff(option.value) + "\\fR";
            out += "\n";
            std::string text(option.text);
            text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
            // Escaped only after the first letter is raised: roff() may put a backslash in front,
            // and toupper would then change nothing. The full stop is added here, so the table's
            // texts must not end in one.
            out += roff(text) + ".\n";
            if (!option.default_value.empty())
                out += "Default: " + roff(option.default_value) + ".\n";
        }
    }
    return out;
}

// Here the keys open the line below .TP, where roff() matters most: a key written as "." becomes
// \&. and is not taken for a request.
std::string show_key_section() {
    std::string out;
    for (const auto& key : velvetreel::host::show_keys()) {
        out += ".TP\n" + roff(key.keys) + "\n";
        std::string text(key.text);
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        out += roff(text) + ".\n";
    }
    return out;
}

std::string window_key_section() {
    std::string out;
    for (const auto& key : velvetreel::host::host_keys()) {
        out += ".TP\n" + roff(key.keys) + "\n";
        std::string text(key.text);
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        out += roff(text) + ".\n";
    }
    return out;
}

// The status is a number and goes in bold as it is; only its text passes through roff().
std::string exit_status_section() {
    std::string out;
    for (const auto& exit : velvetreel::host::exit_statuses()) {
        out += ".TP\n\\fB" + std::to_string(exit.status) + "\\fR\n";
        std::string text(exit.text);
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        out += roff(text) + ".\n";
    }
    return out;
}

}  // namespace

// The sections are built before the arguments are checked. A marker must match its template line
// to the last character, trailing blanks included. Each entry a section writes ends in a newline,
// since write_manual_page adds none after the text it puts in.
int main(int argc, char** argv) {
    return velvetreel::manual::write_manual_page(argc, argv, "velvetreel-write-manual",
                                                 {{".\\\" SHOW KEYS", show_key_section()},
                                                  {".\\\" WINDOW KEYS", window_key_section()},
                                                  {".\\\" OPTIONS", option_section()},
                                                  {".\\\" EXIT STATUS", exit_status_section()}});
}
