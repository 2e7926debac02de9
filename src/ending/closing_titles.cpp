/*
 * Runs the closing sequence: the carved figure, a wipe that closes the scene around its caption,
 * and the title card, then leaves the program. Pictures are prepared either on page 1 while page 0
 * is shown, or on page 0 while the palette is black, and are then revealed by a page copy or by
 * restoring the palette.
 */
#include "ending/closing_titles.hpp"

#include <array>

#include "display/scene_layout.hpp"
#include "program/exits.hpp"
#include "program/time_of_day.hpp"
#include "scene/performer.hpp"

namespace velvetreel::ending {

namespace {

using display::Sprite;

using display::caption_card_x;
using display::caption_closing_y;
using display::caption_wipe_x;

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

void put_sprite_at(program::Program& program, Sprite sprite, int x, int y) {
    program.screen.put_sprite(x, y, program.sprites.buffer(sprite));
}

// Changes only the palette, so the picture stays in memory and can be altered unseen until the
// colours return.
void all_palette_black(program::Program& program) {
    for (int attribute = 0; attribute < 16; ++attribute)
        program.screen.set_palette(attribute, 0);
}

// Puts the figure, then clears each column of the carve area down to the depth carve_bottom gives
// for that x. It draws on the active page, which the caller has set to 1.
void carve_closing_figure(program::Program& program) {
    using display::carve_area;
    scene::put_at_place(program, Sprite::closing_figure);
    for (int x = carve_area.x1; x <= carve_area.x2; ++x) {
        program.step();
        for (int y = carve_area.y1; y <= display::carve_bottom(x); ++y)
            program.screen.set_pixel(x, y, 0);
    }
}

void zoom_out_wipe(program::Program& program) {
    int x = display::wipe_first_x, y = display::wipe_first_y;
    while (x > 0 && y > 0) {
        // The box mirrors x and y about the screen's centre, so it grows on all sides as they
        // shrink. The caption is put after the fill, which would otherwise cover it.
        program.screen.fill_box(x, y, pc::screen_width - 1 - x, pc::screen_height - 1 - y, 0);
        x -= display::wipe_step_x;
        y -= display::wipe_step_y;
        put_sprite_at(program, Sprite::caption, caption_wipe_x, caption_closing_y);
        program.screen.copy_page(1, 2);
        program.screen.copy_page(1, 0);
    }
}

void film_strip(program::Program& program) {
    program.screen.fill_box(0, 0, 9, 199, 7);
    // The first box is clipped to rows 0 to 4. Later ones start at 9, 19 and so on, and those from
    // 209 down fall off the screen and draw nothing.
    for (int y = -1; y <= 230; y += 10)
        program.screen.fill_box(1, y, 8, y + 5, 8);
}

}  // namespace

int centred_column(int length) {
    // A length of 32 gives column 4, and 19 gives 10.5, which rounds to 10. At 39 the result is 0,
    // which move_text_cursor refuses.
    return static_cast<int>(program::round_half_even(20 - length / 2.0));
}

void print_centred(program::Program& program, std::string_view text) {
    // Uses the row the cursor is already on, so the caller must set it first. Leading blanks count
    // towards the length and shift the visible words right.
    program.screen.move_text_cursor(program.screen.cursor_row(),
                                    centred_column(static_cast<int>(text.size())));
    program.screen.print_text(text, false);
}

void play_closing_titles(program::Program& program) {
    display::Screen& screen = program.screen;

    all_palette_black(program);
    screen.copy_page(0, 1);
    screen.set_screen_mode(7, 1, 0);
    carve_closing_figure(program);
    screen.copy_page(1, 0);
    screen.set_screen_mode(7, 0, 0);

    // The lights come back, all but the room light.
    for (int attribute = 0; attribute < 16; ++attribute) {
        const bool room_light =
            attribute == display::room_light_dim || attribute == display::room_light_bright;
        screen.set_palette(attribute, room_light ? 0 : attribute);
    }
    program::wait_seconds(program, 3);

    put_sprite_at(program, Sprite::caption, caption_wipe_x, caption_closing_y);
    screen.copy_page(0, 1);
    screen.set_screen_mode(7, 1, 0);
    zoom_out_wipe(program);
    screen.copy_page(1, 0);
    program::wait_seconds(program, 3);

    screen.set_screen_mode(7, 0, 0);
    all_palette_black(program);
    screen.fill_box(0, 0, 319, 199, 0);
    put_sprite_at(program, Sprite::caption, caption_card_x, caption_closing_y);
    film_strip(program);
    for (int attribute = 0; attribute < 16; ++attribute)
        screen.set_palette(attribute, attribute);

    for (const TitleLine& line : title_lines) {
        // A line with -1 keeps the colour of the line before, so the order of the table matters.
        if (line.colour >= 0) screen.set_text_colour(line.colour);
        screen.move_text_cursor(line.row, 1);
        print_centred(program, line.text);
    }
    program::wait_seconds(program, 5);
    // This function is declared noreturn, so quick_exit must not come back.
    program::quick_exit(program);
}

}  // namespace velvetreel::ending
