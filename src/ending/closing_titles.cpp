#include "ending/closing_titles.hpp"

#include <array>

#include "flow/exits.hpp"
#include "flow/time_of_day.hpp"

namespace velvetreel::ending {

namespace {

using display::Sprite;

constexpr int caption_wipe_x = 128, caption_card_x = 132, caption_y = 81;

struct TitleLine {
    int row;
    int colour;  // -1: the colour of the line before
    std::string_view text;
};
// clang-format off
constexpr std::array<TitleLine, 4> title_lines = {{
    { 5, 12, "   VELVETREEL SERIES"},
    { 9, 15, "  THE"},
    {17, -1, "   VIDEO"},
    {21, 10, "(C) 2026 VELVETREEL CONTRIBUTORS"},
}};
// clang-format on
static_assert(title_lines[3].text.size() <= 38, "a longer line would start left of column 1");

void put_sprite_at(flow::Program& program, Sprite sprite, int x, int y) {
    program.screen.put_sprite(x, y, program.sprites.buffer(sprite));
}

void all_palette_black(flow::Program& program) {
    for (int attribute = 0; attribute < 16; ++attribute)
        program.screen.set_palette(attribute, 0);
}

void carve_closing_figure(flow::Program& program) {
    int carve_bottom = 101;
    put_sprite_at(program, Sprite::closing_figure, 69, 102);
    for (int x = 69; x <= 112; ++x) {
        program.step();
        if (x > 103 && x % 3 == 0) --carve_bottom;
        for (int y = 77; y <= carve_bottom; ++y)
            program.screen.set_pixel(x, y, 0);
    }
}

void zoom_out_wipe(flow::Program& program) {
    int x = 135, y = 85;
    while (x > 0 && y > 0) {
        program.screen.fill_box(x, y, 319 - x, 199 - y, 0);
        x -= 8;
        y -= 3;
        put_sprite_at(program, Sprite::caption, caption_wipe_x, caption_y);
        program.screen.copy_page(1, 2);
        program.screen.copy_page(1, 0);
    }
}

void film_strip(flow::Program& program) {
    program.screen.fill_box(0, 0, 9, 199, 7);
    for (int y = -1; y <= 230; y += 10)
        program.screen.fill_box(1, y, 8, y + 5, 8);
}

}  // namespace

int centred_column(int length) {
    return static_cast<int>(flow::round_half_even(20 - length / 2.0));
}

void print_centred(flow::Program& program, std::string_view text) {
    program.screen.move_text_cursor(program.screen.cursor_row(),
                                    centred_column(static_cast<int>(text.size())));
    program.screen.print_text(text, false);
}

void play_closing_titles(flow::Program& program) {
    display::Screen& screen = program.screen;

    all_palette_black(program);
    screen.copy_page(0, 1);
    screen.set_screen_mode(7, 1, 0);
    carve_closing_figure(program);
    screen.copy_page(1, 0);
    screen.set_screen_mode(7, 0, 0);

    // The lights come back, all but the room light.
    for (int attribute = 0; attribute < 16; ++attribute)
        screen.set_palette(attribute, attribute == 5 || attribute == 13 ? 0 : attribute);
    flow::wait_seconds(program, 3);

    put_sprite_at(program, Sprite::caption, caption_wipe_x, caption_y);
    screen.copy_page(0, 1);
    screen.set_screen_mode(7, 1, 0);
    zoom_out_wipe(program);
    screen.copy_page(1, 0);
    flow::wait_seconds(program, 3);

    screen.set_screen_mode(7, 0, 0);
    all_palette_black(program);
    screen.fill_box(0, 0, 319, 199, 0);
    put_sprite_at(program, Sprite::caption, caption_card_x, caption_y);
    film_strip(program);
    for (int attribute = 0; attribute < 16; ++attribute)
        screen.set_palette(attribute, attribute);

    for (const TitleLine& line : title_lines) {
        if (line.colour >= 0) screen.set_text_colour(line.colour);
        screen.move_text_cursor(line.row, 1);
        print_centred(program, line.text);
    }
    flow::wait_seconds(program, 5);
    flow::quick_exit(program);
}

}  // namespace velvetreel::ending
