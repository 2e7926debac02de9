#include "flow/notice.hpp"

#include <array>
#include <string_view>

namespace velvetreel::flow {

namespace {

// Each line keeps its width: a line of exactly 80 characters fills its row, so the next line
// starts on the next row, and the whole text then ends exactly filling the text window.
struct NoticeLine {
    std::string_view text;
    bool separator_after;
};

// clang-format off
constexpr std::array<NoticeLine, notice_line_count> notice_lines = {{
    {"          VELVETREEL SERIES \"Candlelight\" (2026) by its contributors", true},
    {"               Program Version 01.00.00,  11-29-89  23:20:04.16", true},
    {"          Written in the open:  the velvetreel repository on the web", true},
    {"Thank you for choosing velvetreel!  The show is free and always will be, and it ", false},
    {"lives on the goodwill of the people who watch it.  If it has made you smile, do ", false},
    {"please give the velvetreel repository a star:  it is the easiest way of helping ", false},
    {"other people find the show.  Seen something odd?  Please report it on the issue ", false},
    {"tracker, with the steps that led to it.  Patches, new pictures and fixes are as ", false},
    {"welcome; every pull request is read and answered, though a reply may take a few ", false},
    {"days.  And your ideas for making the show better are the very best gifts of all.", true},
    {"velvetreel may be copied and given away freely, on any medium, as long as it is ", false},
    {"passed on whole: the program, its picture files and this notice, unchanged.  No ", false},
    {"one may sell it or charge for it beyond the cost of making the copy itself.  An ", false},
    {"altered version may be shared as well, provided it says that it was altered and ", false},
    {"by whom.  The program comes with no warranty of any kind at all:  you run it at ", false},
    {"your own risk.  By running or copying velvetreel you agree to these terms.", true},
    {" Questions, reports and ideas: the issue tracker of the velvetreel repository.", true},
    {"Thanks again and we are waiting to hear from you!   Press any key when ready...", false},
}};
// clang-format on

constexpr char separator = static_cast<char>(255);

}  // namespace

std::string_view notice_line(int n) {
    return notice_lines[static_cast<std::size_t>(n - 1)].text;
}

std::string notice_text() {
    std::string text;
    text.reserve(notice_bytes);
    for (const auto& line : notice_lines) {
        text += line.text;
        if (line.separator_after) text.append(2, separator);
    }
    return text;
}

void show_notice(program::Program& program) {
    std::string text = notice_text();
    program.keys.discard_waiting_keys();
    // Keys typed while the text is made ready are read and lost, at most one per byte.
    for (char& byte : text) {
        if (byte == separator) byte = '\r';
        program.keys.read_key();
    }
    program.text.move_cursor(std::nullopt, std::nullopt, true);
    program.text.set_colours(15);
    program.text.print(text, false);
    program.keys.wait_key();
}

}  // namespace velvetreel::flow
