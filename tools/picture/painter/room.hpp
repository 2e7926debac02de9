// The room the performer sits in: the wall with its picture, the window and the night sky with
// the moon, the candle on the sill, the curtains, the floor, rug, chest and stool; the stars.
#pragma once

#include "painter/canvas.hpp"

namespace velvetreel::painter {

void draw_room(Canvas& canvas);

// Stars scattered over the sky by a fixed generator, each with a clear 7 x 7 of night around it
// so a twinkle's cross only ever lies on sky; the same stars on every painting. Returns how many
// stand in the twinkle band.
int draw_stars(Canvas& canvas);

// What the room shows once the performer has gone: the guitar leaning on the empty stool.
void draw_left_guitar(Canvas& canvas);

}  // namespace velvetreel::painter
