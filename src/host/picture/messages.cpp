/*
 * Keeps passing and lasting lines of text, lays them out against a picture for a given moment, and
 * blends them into a frame. say and set_status change the stored lines; layout reads them with the
 * caller's clock and returns boxes in window pixels, which draw_message paints one at a time.
 * next_change_ns follows the same fade steps as opacity_at, so a caller can tell when a new layout
 * will differ. A faded message stays stored, at opacity 0, until one of its kind replaces it or
 * the limit pushes it out.
 */
#include "host/picture/messages.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "host/picture/scaler.hpp"
#include "pc/font.hpp"

namespace velvetreel::host {

namespace {

constexpr std::uint32_t message_colour = 0xFFFFFF;    // white
constexpr std::uint32_t status_colour = 0xFFFF55;     // yellow
constexpr std::uint32_t recording_colour = 0xFF5555;  // light red
constexpr int backing_opacity = 176;                  // of 256: the picture shows through a little

// Font pixels every line's glyphs are scaled by: larger on a larger picture.
int glyph_scale_for(const Rect& picture) {
    // Whole-number division makes the steps: below 600 rows the scale is 1, 720 rows give 2, and
    // from 1200 up it stays at 4.
    return std::clamp(picture.height / 300, 1, 4);
}

// Adds the words of `phrase` to `rows`, the last of them `row` (still open): a word that does
// not fit begins a row, and a word longer than a row is cut where the row ends.
void fold_words(std::string_view phrase, std::size_t columns, std::vector<std::string>& rows,
                std::string& row) {
    while (!phrase.empty()) {
        // find gives npos for the last word; the minimum turns that into the end of the phrase,
        // and the one below keeps remove_prefix within bounds.
        const std::size_t end = std::min(phrase.find(' '), phrase.size());
        std::string_view word = phrase.substr(0, end);
        phrase.remove_prefix(std::min(end + 1, phrase.size()));
        // The extra 1 is the joining space, so a word that passes this test still fits once the
        // space is added.
        if (!row.empty() && row.size() + 1 + word.size() > columns)
            rows.push_back(std::exchange(row, {}));
        if (!row.empty()) row += ' ';
        // Runs only on an empty row, for a word longer than a whole row: with 5 columns
        // "recording" becomes "recor" and "ding". `columns` must be at least 1, or room would be 0
        // and the loop would not end.
        while (row.size() + word.size() > columns) {
            const std::size_t room = columns - row.size();
            row.append(word.substr(0, room));
            rows.push_back(std::exchange(row, {}));
            word.remove_prefix(room);
        }
        row.append(word);
    }
}

// `text` in rows of at most `columns` characters. Phrases two spaces apart (the keys line's)
// are kept whole on a row where they fit; else it breaks at a space.
std::vector<std::string> folded(std::string_view text, std::size_t columns) {
    std::vector<std::string> rows;
    std::string row;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find("  "), text.size());
        const std::string_view phrase = text.substr(0, end);
        text.remove_prefix(std::min(end + 2, text.size()));
        if (!row.empty() && row.size() + 2 + phrase.size() <= columns) {
            row.append("  ").append(phrase);
            continue;
        }
        if (!row.empty()) rows.push_back(std::exchange(row, {}));
        // Leaves its last row open, so that a following short phrase can still join it.
        fold_words(phrase, columns, rows, row);
    }
    // Empty text still yields one empty row.
    if (!row.empty() || rows.empty()) rows.push_back(std::move(row));
    return rows;
}

MessageBox laid_out(const std::string& text, std::uint32_t colour, int opacity, int scale,
                    const Rect& picture) {
    MessageBox box;
    box.text = text;
    box.colour = colour;
    box.opacity = opacity;
    box.glyph_scale = scale;
    // Must agree with the padding in draw_message, which finds the text's corner from the box by
    // the same sum. At scale 2 a picture 960 wide has room for (960 - 16 - 8) / 16 = 58
    // characters.
    const int padding = 2 * scale;
    // Room across the picture, a margin of the font's width either side.
    const int room = std::max(1, (picture.width - 8 * scale - 2 * padding) / (8 * scale));
    box.rows = folded(text, static_cast<std::size_t>(room));
    std::size_t widest = 0;
    for (const std::string& row : box.rows)
        widest = std::max(widest, row.size());
    box.box.width = static_cast<int>(widest) * 8 * scale + 2 * padding;
    box.box.height = static_cast<int>(box.rows.size()) * 8 * scale + 2 * padding;
    return box;
}

std::string capitalised(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

}  // namespace

void Messages::say(Kind kind, std::string text, std::int64_t now_ns, std::int64_t duration_ns) {
    if (!on_) return;
    // Erasing before appending also moves a repeated kind to the end, which keeps said_ in order
    // of arrival; the limit below and the bottom-up stacking in layout both rely on that.
    std::erase_if(said_, [&](const Said& said) { return said.kind == kind; });
    said_.push_back({kind, capitalised(std::move(text)), now_ns, now_ns + duration_ns});
    if (said_.size() > most_at_once) said_.erase(said_.begin());
}

void Messages::set_status(Lasting which, std::string text) {
    statuses_[static_cast<std::size_t>(which)] = on_ ? std::move(text) : std::string();
}

int Messages::opacity_at(const Said& said, std::int64_t now_ns) const {
    if (now_ns < said.until_ns) return 256;
    const std::int64_t into_fade = now_ns - said.until_ns;
    if (into_fade >= fade_ns) return 0;
    // In steps, so that a fade redraws its line a few times only.
    const auto step = static_cast<int>(into_fade * fade_steps / fade_ns) + 1;
    // Eight steps of 75 ms, none of them fully shown or gone: 100 ms into the fade is step 2, 256
    // * 7 / 9 = 199. The first step gives 227 and the last 28.
    return 256 * (fade_steps - step + 1) / (fade_steps + 1);
}

std::vector<MessageBox> Messages::layout(Size window, const Rect& picture,
                                         std::int64_t now_ns) const {
    std::vector<MessageBox> boxes;
    if (!on_ || picture.width <= 0 || picture.height <= 0) return boxes;
    const int scale = glyph_scale_for(picture);
    const int margin = 4 * scale;
    // Lasting states, top left then down; the recording mark top right.
    int y = picture.y + margin;
    for (const Lasting which : {Lasting::pause, Lasting::fast_forward}) {
        const std::string& text = status(which);
        // An unset state takes no room, so fast-forward moves to the top when there is no pause
        // line.
        if (text.empty()) continue;
        MessageBox box = laid_out(text, status_colour, 256, scale, picture);
        box.box.x = picture.x + margin;
        box.box.y = y;
        y += box.box.height + margin / 2;
        boxes.push_back(std::move(box));
    }
    if (const std::string& mark = status(Lasting::recording); !mark.empty()) {
        MessageBox box = laid_out(mark, recording_colour, 256, scale, picture);
        box.box.x = picture.x + picture.width - margin - box.box.width;
        box.box.y = picture.y + margin;
        boxes.push_back(std::move(box));
    }
    // Messages bottom left, the newest lowest.
    int bottom = picture.y + picture.height - margin;
    // Newest first, each older box placed above the last. Skipped messages do not move `bottom`,
    // so no gap is left for them.
    for (auto said = said_.rbegin(); said != said_.rend(); ++said) {
        const int opacity = opacity_at(*said, now_ns);
        if (opacity <= 0 || now_ns < said->from_ns) continue;
        MessageBox box = laid_out(said->text, message_colour, opacity, scale, picture);
        box.box.x = picture.x + margin;
        box.box.y = bottom - box.box.height;
        bottom = box.box.y - margin / 2;
        boxes.push_back(std::move(box));
    }
    // Lines wholly outside the window are left out; the others are cut where they are drawn.
    std::erase_if(boxes, [&](const MessageBox& box) {
        return empty(intersection(box.box, {0, 0, window.width, window.height}));
    });
    return boxes;
}

std::int64_t Messages::next_change_ns(std::int64_t now_ns) const {
    std::int64_t next = never;
    for (const Said& said : said_) {
        if (now_ns < said.until_ns) {
            next = std::min(next, said.until_ns);
        } else if (now_ns < said.until_ns + fade_ns) {
            // The next step of the fade.
            const std::int64_t into_fade = now_ns - said.until_ns;
            // The same step number as in opacity_at, whose end is the next change: 100 ms into the
            // fade, step 2 ends at 150 ms. The division rounds up so that the time returned is not
            // just before the change. The last step ends where the opacity becomes 0.
            const std::int64_t step = into_fade * fade_steps / fade_ns + 1;
            next = std::min(next, said.until_ns + (step * fade_ns + fade_steps - 1) / fade_steps);
        }
    }
    return next;
}

void draw_message(const MessageBox& message, std::uint32_t* frame, int pitch, const Rect& clip) {
    // The loops index the frame directly from this area, so `clip` must lie within the frame.
    const Rect area = intersection(message.box, clip);
    if (empty(area) || message.opacity <= 0) return;
    const int scale = message.glyph_scale;
    const int padding = 2 * scale;
    const int text_left = message.box.x + padding;
    const int text_top = message.box.y + padding;
    const int text_bottom = text_top + static_cast<int>(message.rows.size()) * 8 * scale;
    // The backing fades along with the text: 176 when fully shown, 136 at opacity 199.
    const auto backing = static_cast<std::uint32_t>(backing_opacity * message.opacity / 256);
    const auto ink = static_cast<std::uint32_t>(message.opacity);
    const std::uint32_t colour = 0xFF000000u | message.colour;
    for (int y = area.y; y < area.y + area.height; ++y) {
        std::uint32_t* row = frame + static_cast<std::size_t>(y) * pitch;
        const bool text_row = y >= text_top && y < text_bottom;
        // Undoes the scaling first, then splits into line and glyph row: at scale 2, 20 pixels
        // below text_top is font row 10, which is row 2 of the second line's glyphs.
        const int font_row = text_row ? (y - text_top) / scale : 0;
        static const std::string no_text;
        const std::string& line =
            text_row ? message.rows[static_cast<std::size_t>(font_row / 8)] : no_text;
        const int glyph_row = font_row % 8;
        // Taken per line, so a shorter row shows only backing to the right of its text.
        const int text_right = text_left + static_cast<int>(line.size()) * 8 * scale;
        for (int x = area.x; x < area.x + area.width; ++x) {
            std::uint32_t pixel = blend(row[x], 0xFF000000u, backing);
            if (text_row && x >= text_left && x < text_right) {
                const int column = (x - text_left) / scale;
                // A plain char may be signed; the cast keeps codes from 128 up positive.
                const auto character =
                    static_cast<std::uint8_t>(line[static_cast<std::size_t>(column / 8)]);
                const std::uint8_t bits = pc::glyph(character)[static_cast<std::size_t>(glyph_row)];
                // The top bit is the leftmost font pixel. The ink goes over the already darkened
                // pixel, so a fading letter sinks into its backing.
                if ((bits & (0x80 >> (column % 8))) != 0) pixel = blend(pixel, colour, ink);
            }
            row[x] = pixel;
        }
    }
}

}  // namespace velvetreel::host
