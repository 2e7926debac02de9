#include "host/picture/screen_picture.hpp"

#include <algorithm>
#include <cstring>

namespace velvetreel::host {

namespace {

constexpr std::size_t shown_bytes = pc::shown_page_bytes;  // of each plane
// Changed cells this few apart are told as one run: a rectangle has its cost too.
constexpr int graphics_gap_bytes = 2;  // 16 pixels
constexpr int text_gap_pixels = 16;

std::uint32_t argb(const pc::Rgb& colour) {
    return 0xFF000000u | (std::uint32_t{colour.r} << 16) | (std::uint32_t{colour.g} << 8) |
           std::uint32_t{colour.b};
}

}  // namespace

ScreenPicture::ScreenPicture()
    : pixels_(static_cast<std::size_t>(pc::text_image_width) * pc::text_image_height),
      shown_planes_(pc::plane_count * shown_bytes),
      shown_text_(static_cast<std::size_t>(pc::text_image_width) * pc::text_image_height),
      changed_cells_(pc::text_image_width) {}

const std::vector<Rect>& ScreenPicture::update(const pc::Video& video, bool blink_on) {
    changed_.clear();
    open_.clear();
    const bool text = video.mode() == pc::VideoMode::text;
    if (text != text_mode_) known_ = false;
    text_mode_ = text;
    if (text)
        update_text(video, blink_on);
    else
        update_graphics(video);
    for (const Open& open : open_)
        changed_.push_back(open.rect);
    known_ = true;
    return changed_;
}

void ScreenPicture::update_graphics(const pc::Video& video) {
    const std::size_t page = static_cast<std::size_t>(video.visible_page()) * pc::page_bytes;
    const auto& palette = video.palette();
    // The attributes whose colour changed, as masks: bit k set when plane k is 1 for it.
    std::array<int, pc::colour_count> recoloured{};
    int recoloured_count = 0;
    if (known_)
        for (int a = 0; a < pc::colour_count; ++a)
            if ((palette[static_cast<std::size_t>(a)] & 15) !=
                (shown_palette_[static_cast<std::size_t>(a)] & 15))
                recoloured[static_cast<std::size_t>(recoloured_count++)] = a;
    const std::uint8_t* planes[pc::plane_count];
    const std::uint8_t* shown[pc::plane_count];
    for (int k = 0; k < pc::plane_count; ++k) {
        planes[k] = video.plane(k) + page;
        shown[k] = shown_planes_.data() + k * shown_bytes;
    }
    std::uint8_t* changed = changed_cells_.data();
    for (int y = 0; y < pc::screen_height; ++y) {
        const auto offset = static_cast<std::size_t>(y) * pc::bytes_per_row;
        if (known_ && recoloured_count == 0) {
            // Most rows are as they were: one comparison of each plane's row says so.
            bool same = true;
            for (int k = 0; k < pc::plane_count && same; ++k)
                same = std::memcmp(planes[k] + offset, shown[k] + offset, pc::bytes_per_row) == 0;
            if (same) continue;
        }
        // Eight plane bytes (64 pixels) at a time: where any plane differs, and where a pixel
        // shows a recoloured attribute (its bits on the planes match the attribute's).
        static_assert(pc::bytes_per_row % 8 == 0);
        bool any = !known_;
        for (int b = 0; b < pc::bytes_per_row; b += 8) {
            const std::size_t i = offset + static_cast<std::size_t>(b);
            std::uint64_t now[pc::plane_count];
            std::uint64_t differs = known_ ? 0 : ~std::uint64_t{0};
            for (int k = 0; k < pc::plane_count; ++k) {
                std::uint64_t before = 0;
                std::memcpy(&now[k], planes[k] + i, 8);
                std::memcpy(&before, shown[k] + i, 8);
                differs |= now[k] ^ before;
            }
            for (int r = 0; r < recoloured_count; ++r) {
                std::uint64_t match = ~std::uint64_t{0};
                for (int k = 0; k < pc::plane_count; ++k)
                    match &=
                        (recoloured[static_cast<std::size_t>(r)] >> k & 1) != 0 ? now[k] : ~now[k];
                differs |= match;
            }
            any = any || differs != 0;
            std::uint8_t bytes[8];
            std::memcpy(bytes, &differs, 8);
            for (int j = 0; j < 8; ++j)
                changed[b + j] = bytes[j] != 0;
        }
        if (!any) continue;
        pc::render_graphics_argb_rows(video, y, y, pixels_.data());
        for (int k = 0; k < pc::plane_count; ++k)
            std::memcpy(shown_planes_.data() + k * shown_bytes + offset, planes[k] + offset,
                        pc::bytes_per_row);
        add_changed_row(y, changed, pc::bytes_per_row, 8, graphics_gap_bytes);
    }
    shown_palette_ = palette;
}

void ScreenPicture::update_text(const pc::Video& video, bool blink_on) {
    pc::render_screen(video, text_image_, blink_on);
    const int width = text_image_.width;
    const int height = std::min(text_image_.height, pc::text_image_height);
    std::array<std::uint32_t, pc::colour_count> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i)
        colours[i] = argb(text_image_.palette[i]);
    std::uint8_t* changed = changed_cells_.data();
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = text_image_.pixels.data() + static_cast<std::size_t>(y) * width;
        std::uint8_t* shown = shown_text_.data() + static_cast<std::size_t>(y) * width;
        if (known_ && std::memcmp(row, shown, static_cast<std::size_t>(width)) == 0) continue;
        std::uint32_t* pixels = pixels_.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            changed[x] = !known_ || row[x] != shown[x];
            pixels[x] = colours[row[x] & 0x0F];
        }
        std::memcpy(shown, row, static_cast<std::size_t>(width));
        add_changed_row(y, changed, width, 1, text_gap_pixels);
    }
}

void ScreenPicture::add_changed_row(int y, const std::uint8_t* changed, int cells, int cell_width,
                                    int gap) {
    for (int c = 0; c < cells;) {
        if (!changed[c]) {
            ++c;
            continue;
        }
        // A run of changed cells, through gaps of at most `gap`.
        int last = c;
        for (int next = c + 1; next < cells && next <= last + gap + 1; ++next)
            if (changed[next]) last = next;
        const int x0 = c * cell_width;
        const int x1 = (last + 1) * cell_width;
        // Joined to a rectangle of the row above that it overlaps and about matches in width:
        // a long run and a short one under it make two rectangles, not one as wide as the long
        // and as tall as both.
        Open* joined = nullptr;
        for (Open& open : open_) {
            const int left = std::min(open.rect.x, x0);
            const int right = std::max(open.rect.x + open.rect.width, x1);
            const int narrowest = std::min(open.rect.width, x1 - x0);
            if (open.seen == y - 1 && open.rect.x < x1 && x0 < open.rect.x + open.rect.width &&
                4 * (right - left) <= 5 * narrowest) {
                joined = &open;
                break;
            }
        }
        if (joined != nullptr) {
            const int left = std::min(joined->rect.x, x0);
            const int right = std::max(joined->rect.x + joined->rect.width, x1);
            joined->rect = {left, joined->rect.y, right - left, y - joined->rect.y + 1};
            joined->seen = y;
        } else {
            open_.push_back({{x0, y, x1 - x0, 1}, y});
        }
        c = last + 1;
    }
}

}  // namespace velvetreel::host
