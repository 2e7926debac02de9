/*
 * Paints the performer and the guitar over whatever the canvas holds, from back to front: legs,
 * body, head, face, guitar, arms. Later shapes hide earlier ones, so the order of the calls puts
 * the guitar on the lap and the hands on the strings. Each field of the pose goes to one helper,
 * which picks coordinates and colours from it. Nothing is erased between poses, so each pose needs
 * a freshly painted background.
 */
#include "painter/performer.hpp"

#include <cmath>

namespace velvetreel::painter {

namespace {

constexpr int skin = brown;
constexpr int skin_shade = red;
constexpr int tunic = blue;
constexpr int tunic_light = light_blue;
constexpr int trousers = dark_grey;

void draw_legs(Canvas& canvas, Foot foot) {
    // The far leg: thigh to the knee, shin down behind the stool's front leg.
    canvas.polygon({{86, 107}, {104, 106}, {106, 112}, {88, 113}}, trousers);
    canvas.rect(100, 111, 104, 128, trousers);
    canvas.polygon({{97, 128.5}, {106, 128.5}, {107.5, 133}, {96, 133}}, red);
    canvas.line(98, 129, 104, 129, light_red);
    canvas.line(96, 132, 107, 132, black);
    // The near leg, crossed over towards the candle: thigh, knee, shin, tapping foot.
    canvas.polygon({{84, 108}, {112, 107}, {115.5, 110}, {115.5, 114}, {86, 115}}, trousers);
    canvas.polygon({{110, 113}, {115.5, 113}, {115, 127}, {110.5, 127}}, trousers);
    for (int x = 90; x <= 113; ++x)
        canvas.put(x, 107 + (x > 100 ? 0 : 0), light_grey);
    for (int y = 110; y <= 126; ++y)
        canvas.put(115, y, candle_light);
    // The shoe turns about its heel, which stays near (109, 133) in both positions. The lower
    // corner of the toe is at y 133 when down and 125.5 when up, where the sole line climbs from
    // row 132 to row 126.
    if (foot == Foot::down) {
        canvas.polygon({{109, 126.5}, {116, 126.5}, {121.8, 129.5}, {122.5, 133}, {109, 133}}, red);
        canvas.line(111, 127, 116, 127, light_red);
        canvas.line(117, 128, 121, 130, light_red);
        canvas.line(109, 132, 122, 132, black);
    } else {
        canvas.polygon({{109, 126.5},
                        {116, 125.5},
                        {121.8, 122.5},
                        {122.5, 125.5},
                        {113, 130.5},
                        {109.5, 133}},
                       red);
        canvas.line(111, 126, 116, 125, light_red);
        canvas.line(117, 124, 121, 122, light_red);
        canvas.line(109, 132, 113, 130, black);
        canvas.line(113, 130, 121, 126, black);
    }
}

void draw_guitar(Canvas& canvas) {
    // Neck up to the left, body on the lap.
    canvas.thick_line(88, 102, 73, 93, 3, red);
    canvas.line(88, 100, 73, 91, black);  // fretboard edge
    // The neck falls 0.6 of a row per column, so a fret's row comes from its distance to x 88: x
    // 85 gives 99.2, row 99, and x 76 gives 93.8, row 94.
    for (int x = 85; x >= 76; x -= 3)
        canvas.put(x, static_cast<int>(std::lround(101 - 0.6 * (88 - x))), yellow);  // frets
    canvas.polygon({{68.6, 89}, {74, 90.5}, {74.5, 94.5}, {69.5, 94}}, red);         // head
    canvas.put(69, 90, yellow), canvas.put(71, 91, yellow), canvas.put(72, 93, yellow);
    canvas.ellipse(95, 105, 10, 6.6, brown);
    canvas.ellipse(95, 105, 9, 5.6, yellow);
    canvas.ellipse(89, 103.5, 3.5, 3.5, yellow);
    // Only yellow pixels change, on a checkerboard, so the brown rim keeps its colour where this
    // block runs over it.
    for (int y = 99; y <= 110; ++y)  // the side towards the candle in its light
        for (int x = 101; x <= 107; ++x)
            if (canvas.at(x, y) == yellow && (x + y) % 2 == 0) canvas.put(x, y, candle_light);
    canvas.ellipse(94, 103.5, 1.6, 1.6, black);  // sound hole
    canvas.line(100, 106, 102, 107, black);      // bridge
    canvas.line(101, 107, 73, 92, light_grey);   // strings
}

void draw_hand(Canvas& canvas, int x, int y) {
    canvas.rect(x, y, x + 3, y + 2, skin);
    canvas.put(x + 3, y, candle_light), canvas.put(x + 2, y, candle_light);
    canvas.put(x, y + 2, skin_shade), canvas.put(x + 1, y + 2, skin_shade);
    canvas.put(x + 1, y + 3, skin), canvas.put(x + 2, y + 3, skin_shade);
}

void draw_arms(Canvas& canvas, Hands hands) {
    // Fretting arm: shoulder, elbow out to the left, forearm up to the neck. The part outside the
    // hands' place never changes.
    canvas.thick_line(79, 95, 75, 103, 4, tunic);
    canvas.thick_line(75, 104, 79, 102, 3, tunic);
    canvas.line(74, 103, 78, 101, tunic_light);
    // The fretting hand shifts along the neck with the strum. As strum_middle and strum_down share
    // x 82, the tone of the single pixel put above the hand tells them apart on this side.
    int fret_x = hands == Hands::rest ? 80 : hands == Hands::strum_up ? 81 : 82;
    canvas.thick_line(79, 102, fret_x + 1, 98, 3, tunic);
    draw_hand(canvas, fret_x, 95);
    canvas.put(fret_x + 1, 94, hands == Hands::strum_down ? skin_shade : skin);
    // Strumming arm: upper arm down the body's right side, forearm to the strings.
    canvas.thick_line(100, 95, 103, 103, 4, tunic);
    for (int y = 95; y <= 103; ++y)
        canvas.put(104 - (y < 98 ? 1 : 0), y, candle_light);
    int hand_x = 96, hand_y = 106;
    switch (hands) {
        case Hands::rest:
            hand_x = 100, hand_y = 103;
            break;
        case Hands::strum_up:
            hand_x = 94, hand_y = 97;
            break;
        case Hands::strum_middle:
            hand_x = 96, hand_y = 100;
            break;
        case Hands::strum_down:
            hand_x = 97, hand_y = 104;
            break;
    }
    // The forearm ends inside the hand's block, so the hand has to be painted after it to cover
    // that end. At rest the hand spans (100, 103) to (103, 105) and hides the light elbow pixel
    // too.
    canvas.thick_line(103, 103, hand_x + 3, hand_y + 1, 3, tunic);
    canvas.put(103, 104, tunic_light);
    draw_hand(canvas, hand_x, hand_y);
    if (hands != Hands::rest) canvas.put(hand_x - 1, hand_y + 2, light_grey);  // the pick
}

void draw_eyes(Canvas& canvas, Eyes eyes) {
    // Each eye is a block 3 wide and 2 high, on rows 79-80, and no case paints outside it. Shut
    // leaves the middle pixel of row 79 as the face beneath.
    for (int ex : {84, 90}) {
        switch (eyes) {
            case Eyes::open:
                canvas.rect(ex, 79, ex + 2, 80, white);
                canvas.put(ex + 1, 79, black), canvas.put(ex + 1, 80, black);
                break;
            case Eyes::half:
                canvas.rect(ex, 79, ex + 2, 79, skin_shade);
                canvas.rect(ex, 80, ex + 2, 80, white);
                canvas.put(ex + 1, 80, black);
                break;
            case Eyes::shut:
                canvas.rect(ex, 80, ex + 2, 80, black);
                canvas.put(ex, 79, skin_shade), canvas.put(ex + 2, 79, skin_shade);
                break;
        }
    }
}

void draw_mouth(Canvas& canvas, Mouth mouth) {
    // Each shape goes onto the bare face and none clears another. The largest, Mouth::wide, takes
    // columns 86-92 and rows 84-89, right under the nose on row 83; a mouth frame must hold all of
    // that.
    switch (mouth) {
        case Mouth::rest:
            canvas.line(87, 87, 91, 87, skin_shade);
            canvas.put(88, 88, light_red), canvas.put(89, 88, light_red),
                canvas.put(90, 88, light_red);
            break;
        case Mouth::small_round:
            canvas.line(88, 85, 90, 85, skin_shade);
            canvas.line(88, 89, 90, 89, skin_shade);
            canvas.put(87, 86, skin_shade), canvas.put(87, 87, skin_shade),
                canvas.put(87, 88, skin_shade);
            canvas.put(91, 86, skin_shade), canvas.put(91, 87, skin_shade),
                canvas.put(91, 88, skin_shade);
            canvas.rect(88, 86, 90, 88, black);
            break;
        case Mouth::singing:
            canvas.line(86, 86, 92, 86, skin_shade);
            canvas.rect(87, 87, 91, 87, black);
            canvas.put(86, 87, skin_shade), canvas.put(92, 87, skin_shade);
            canvas.line(87, 88, 91, 88, light_red);
            break;
        case Mouth::wide:
            canvas.line(87, 84, 91, 84, skin_shade);
            canvas.rect(86, 85, 92, 88, black);
            canvas.put(86, 85, skin_shade), canvas.put(92, 85, skin_shade);
            canvas.put(86, 88, skin_shade), canvas.put(92, 88, skin_shade);
            canvas.line(88, 88, 90, 88, light_red);
            canvas.line(87, 89, 91, 89, skin_shade);
            break;
    }
}

}  // namespace

void draw_performer(Canvas& canvas, const Pose& pose) {
    draw_legs(canvas, pose.foot);
    // Body.
    canvas.polygon({{77, 96}, {82, 92}, {96, 92}, {102, 96}, {102, 113}, {79, 113}}, tunic);
    // Flecks seven columns apart, moving two columns right with each row down: row 96 has them at
    // x 80 and 87, row 97 at 82 and 89.
    for (int y = 96; y <= 112; ++y)
        for (int x = 80; x <= 101; ++x)
            if ((x * 3 + y) % 7 == 0) canvas.put(x, y, tunic_light);
    canvas.line(86, 92, 89, 97, tunic_light);
    canvas.line(92, 92, 89, 97, tunic_light);
    // Neck and head.
    canvas.rect(86, 89, 92, 92, skin);
    canvas.put(86, 91, skin_shade), canvas.put(87, 92, skin_shade);
    canvas.ellipse(89, 79.5, 10.3, 10.5, black);  // hair
    canvas.ellipse(89.5, 84, 6.8, 7.4, skin);     // face
    canvas.rect(83, 77, 96, 77, black);           // fringe
    canvas.put(84, 78, black), canvas.put(95, 78, black), canvas.put(83, 78, black),
        canvas.put(96, 78, black);
    // Lights the last skin pixel of a row. The scan must run left to right, so that a pixel is
    // judged before its right neighbour can change; the other way, each newly lit pixel would make
    // the next one look like an edge.
    for (int y = 79; y <= 89; ++y)  // the cheek towards the candle
        for (int x = 93; x <= 97; ++x)
            if (canvas.at(x, y) == skin && canvas.at(x + 1, y) != skin)
                canvas.put(x, y, candle_light);
    // The hair's outline catches the light: 13 on the side towards the candle, 5 on the other,
    // so one of them is lit whichever way the light flickers.
    auto in_hair = [](int x, int y) {
        // The same centre and radii as the hair ellipse above; change both together, or the lit
        // outline leaves the edge of the hair.
        double dx = (x - 89) / 10.3, dy = (y - 79.5) / 10.5;
        return dx * dx + dy * dy <= 1.0;
    };
    // An outline pixel has a neighbour to the right, left or above outside the ellipse. The one
    // below is not tested, and the test for black leaves out what the face has covered.
    for (int y = 68; y <= 86; ++y)
        for (int x = 78; x <= 100; ++x)
            if (in_hair(x, y) && canvas.at(x, y) == black &&
                (!in_hair(x + 1, y) || !in_hair(x - 1, y) || !in_hair(x, y - 1)))
                canvas.put(x, y, x >= 87 ? candle_light : (x + y) % 2 ? room_light : black);
    for (int x = 86; x <= 96; x += 3)
        canvas.put(x, 71 + (x % 2), candle_light);  // strands
    canvas.put(84, 90, skin_shade), canvas.put(85, 91, skin_shade);
    // Nose.
    canvas.put(89, 83, skin_shade), canvas.put(90, 83, skin_shade);
    canvas.put(91, 82, candle_light);
    draw_eyes(canvas, pose.eyes);
    draw_mouth(canvas, pose.mouth);
    draw_guitar(canvas);
    draw_arms(canvas, pose.hands);
}

}  // namespace velvetreel::painter
