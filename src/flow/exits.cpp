/*
 * Takes the program out through one exception: the two error screens print their text, wait for a
 * key and call quick_exit, which clears the screen and throws ProgramEnd with the exit status. Two
 * flags in Program guard the way: handling_fault stops the trapped key from leaving early while an
 * error screen is up, and leaving makes attend() ignore requests during the exit itself.
 * plane_file_fault stands apart and probes a picture file without touching the program state.
 */
#include "flow/exits.hpp"

#include <array>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>

#include "display/picture.hpp"

namespace velvetreel::flow {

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
    // Emptied after the prompt is printed, so a key typed earlier cannot dismiss the screen before
    // it is read.
    program.keys.discard_waiting_keys();
    program.keys.wait_key();
}

}  // namespace

// The checks go from the path to the file type to the contents, and the first that fails gives the
// answer.
std::optional<std::string> plane_file_fault(const std::filesystem::path& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status)) {
        const auto folder = path.has_parent_path() ? path.parent_path() : ".";
        if (!std::filesystem::is_directory(folder, ec)) return "its folder does not exist";
        return "not found";
    }
    // The type is settled before the open, since opening a pipe could block.
    if (std::filesystem::is_directory(status)) return "it is a folder, not a file";
    if (!std::filesystem::is_regular_file(status)) return "it is not a regular file";
    std::ifstream in(path, std::ios::binary);
    if (!in) return "no permission to read it";
    std::array<unsigned char, display::plane_file_header_bytes> header{};
    in.read(reinterpret_cast<char*>(header.data()), header.size());
    if (static_cast<std::size_t>(in.gcount()) < header.size())
        return "it is too short to hold its 7-byte header";
    // Low byte first: bytes 0x40 and 0x1F give 0x1F40, 8000 data bytes. A 5007-byte file is then
    // reported as 5000 of 8000.
    const std::uintmax_t declared = header[5] | (header[6] << 8);
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    // Extra bytes after the data pass, and so does a file whose size cannot be read.
    if (!ec && size < header.size() + declared)
        return "it is shorter than its header says (" + std::to_string(size - header.size()) +
               " of " + std::to_string(declared) + " data bytes)";
    return std::nullopt;
}

void quick_exit(Program& program, int exit_status) {
    // Its own operations pass step boundaries; nothing may call it again from there.
    program.leaving = true;
    text_mode(program, 7);
    throw ProgramEnd{exit_status};
}

void show_display_error(Program& program) {
    // Set before the first text operation, whose boundaries could otherwise let the trapped key
    // cut the screen short; a quit request still ends the program.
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

void show_file_error(Program& program, const std::filesystem::path& file,
                     const display::RunTimeError& error) {
    program.handling_fault = true;
    std::string what =
        error.detail.empty() ? std::string(display::error_text(error.code)) : error.detail;
    // The screen line adds its own full stop, so one at the end of the message is dropped.
    if (what.ends_with('.')) what.pop_back();
    // Written before the screen and the key wait, so the message is out even if either is cut
    // short.
    std::cerr << "velvetreel: " << file.string() << ": " << what << '\n';

    text_mode(program, 15);
    program.text.move_cursor(10, 1, true);
    print_lines(program.text, {"                        UNABLE TO LOAD THE SCENE PICTURE!", ""});
    program.text.set_colours(7);
    const std::string indent(22, ' ');
    const std::string name = file.filename().string();
    const std::string folder = file.has_parent_path() ? file.parent_path().string() : ".";
    print_lines(program.text, {
                                  indent + "The picture file " + name + " could not be loaded:",
                                  indent + "What is wrong: " + what + ".",
                                  indent + "Looked for in: " + folder,
                                  "",
                              });
    press_any_key(program, false);
    quick_exit(program, 1);
}

}  // namespace velvetreel::flow
