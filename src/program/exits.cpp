/*
 * Ends the program by an exception, after putting the screen back into text mode. Both error
 * screens take the same path: they mark a fault, clear to text, explain, wait for a new key and
 * call quick_exit, whose ProgramEnd unwinds through every caller, so none of these functions
 * returns. The file error also reports to the host before its screen appears, and it ends with
 * status 1 instead of 0.
 */
#include "program/exits.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "display/picture.hpp"

namespace velvetreel::program {

namespace {

constexpr std::string_view forty_spaces = "                                        ";

// The text screen of the exits: 80 columns, the given colours, cleared.
void text_mode(Program& program, int foreground) {
    program.screen.set_screen_mode(0, 0, 0);
    program.text.set_width(80);
    program.text.set_colours(foreground, 0, 0);
    program.text.clear();
}

void print_lines(TextScreen& text, std::initializer_list<std::string_view> lines) {
    for (const auto line : lines)
        text.print(line, true);
}

// Prompt, cursor in the middle of the next row, and one keystroke typed from now on.
void press_any_key(Program& program, bool with_beep) {
    program.text.set_colours(15);
    program.text.print("                         Press any key to return to DOS..", true);
    if (with_beep) program.text.beep();
    program.text.print(forty_spaces, false);
    // Keys typed before the prompt are dropped, or one of them would dismiss the screen before it
    // could be read.
    program.keys.discard_waiting_keys();
    program.keys.wait_key();
}

}  // namespace

void quick_exit(Program& program, int exit_status) {
    // Its own operations pass step boundaries; nothing may call it again from there.
    program.leaving = true;
    text_mode(program, 7);
    throw ProgramEnd{exit_status};
}

void show_display_error(Program& program) {
    // From here attend ignores the key trap, so a trapped key cannot cut the explanation short; a
    // quit request still ends the program.
    program.handling_fault = true;
    text_mode(program, 15);
    program.text.move_cursor(10, 1, true);
    print_lines(program.text, {"                        UNRECOVERABLE VIDEO/DISPLAY ERROR!", ""});
    program.text.set_colours(7);
    print_lines(program.text, {
                                  "                      This program requires a Color Enhanced",
                                  "                      Graphics Adapter (EGA), Video Graphics",
                                  "                      Array (VGA) or better, with  at  least",
                                  "                         256KB of graphics buffer memory.",
                                  "",
                              });
    press_any_key(program, true);
    quick_exit(program);
}

void show_file_error(Program& program, std::string_view directory, std::string_view name,
                     std::string_view what_is_wrong) {
    program.handling_fault = true;
    std::string what(what_is_wrong);
    // One closing full stop is dropped because the text is followed by a semicolon in the host's
    // line and by its own full stop on the screen.
    if (what.ends_with('.')) what.pop_back();
    const auto& places = program.config.data_directories;
    std::string line =
        display::plane_file_path(directory, name) + ": " + what + "; looked for in: ";
    for (std::size_t i = 0; i < places.size(); ++i)
        line += (i > 0 ? ", " : "") + places[i];
    program.machine.report_error(line);

    text_mode(program, 15);
    program.text.move_cursor(10, 1, true);
    print_lines(program.text, {"                        UNABLE TO LOAD THE SCENE PICTURE!", ""});
    program.text.set_colours(7);
    const std::string indent(22, ' ');
    print_lines(program.text,
                {
                    indent + "The picture file " + std::string(name) + " could not be loaded:",
                    indent + "What is wrong: " + what + ".",
                });
    // One place a row, cut to the row from the left, as many as the screen has rows for.
    constexpr std::size_t shown_places = 8;
    const std::string label = "Looked for in: ";
    // 80 - 22 - 15 leaves 43 columns. A path of 50 characters becomes three dots and its last 40,
    // which fills the row exactly and keeps the end of the path.
    const std::size_t room = 80 - indent.size() - label.size();
    // An empty list still gets one row, showing the current directory as a dot.
    for (std::size_t i = 0; i < std::max<std::size_t>(places.size(), 1); ++i) {
        std::string place = places.empty() ? std::string(".") : places[i];
        // The eighth row becomes a count only when there are more than eight places: with ten,
        // seven are named and the last row says "and 3 more places"; with exactly eight, all are
        // named.
        if (i == shown_places - 1 && places.size() > shown_places)
            place = "and " + std::to_string(places.size() - i) + " more places";
        if (place.size() > room) place = "..." + place.substr(place.size() - (room - 3));
        program.text.print(indent + (i == 0 ? label : std::string(label.size(), ' ')) + place,
                           true);
        if (i == shown_places - 1) break;
    }
    program.text.print("", true);
    press_any_key(program, false);
    quick_exit(program, 1);
}

}  // namespace velvetreel::program
