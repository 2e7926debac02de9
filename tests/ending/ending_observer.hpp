// Watches the ending at every refresh of the display: which lighting it is in, what page 0 shows
// at the moments worth judging, and how often page 2 (the wipe's pacing copy) changed.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "display/scene_layout.hpp"
#include "support/display_memory.hpp"
#include "support/show_fixture.hpp"

namespace velvetreel::testing {

// A copy of one page's four planes.
class PageImage {
  public:
    PageImage() = default;
    PageImage(const pc::Video& video, int page) {
        for (int k = 0; k < pc::plane_count; ++k) {
            const std::uint8_t* from =
                video.plane(k) + static_cast<std::size_t>(page) * pc::page_bytes;
            planes_[static_cast<std::size_t>(k)].assign(from, from + pc::shown_page_bytes);
        }
    }
    bool empty() const { return planes_[0].empty(); }
    int at(int x, int y) const {
        const std::uint8_t* const planes[pc::plane_count] = {planes_[0].data(), planes_[1].data(),
                                                             planes_[2].data(), planes_[3].data()};
        return attribute_in_planes(planes, pixel_byte(0, x, y), x);
    }
    friend bool operator==(const PageImage&, const PageImage&) = default;

  private:
    std::array<std::vector<std::uint8_t>, pc::plane_count> planes_;
};

enum class Lighting { identity, dark, black, without_room_light, other };

inline Lighting lighting(const pc::Video& video) {
    const auto& p = video.palette();
    bool identity = true, dark = true, black = true, without_room = true;
    for (int i = 0; i < 16; ++i) {
        const int c = p[static_cast<std::size_t>(i)];
        identity = identity && c == i;
        dark = dark && c == display::dark_room_palette[static_cast<std::size_t>(i)];
        black = black && c == 0;
        without_room = without_room && c == (i == 5 || i == 13 ? 0 : i);
    }
    if (identity) return Lighting::identity;
    if (dark) return Lighting::dark;
    if (black) return Lighting::black;
    if (without_room) return Lighting::without_room_light;
    return Lighting::other;
}

// The phases of the ending as the viewer sees them, in the order they come.
enum class Phase { flare, dark_room, black, carved, wipe, title_card };

inline std::string phase_name(Phase p) {
    switch (p) {
        case Phase::flare:
            return "flare";
        case Phase::dark_room:
            return "dark room";
        case Phase::black:
            return "black";
        case Phase::carved:
            return "carved";
        case Phase::wipe:
            return "wipe";
        default:
            return "title card";
    }
}

// Where the smoke rises, and a digest of what a page (or a test's own canvas) shows there.
inline constexpr int smoke_left = 100, smoke_right = 200, smoke_top = 0, smoke_bottom = 80;
template <typename PixelAt>
std::uint64_t smoke_region_digest(PixelAt pixel_at) {
    std::uint64_t digest = 14695981039346656037ull;
    for (int y = smoke_top; y <= smoke_bottom; ++y)
        for (int x = smoke_left; x <= smoke_right; ++x)
            digest = (digest ^ static_cast<std::uint64_t>(pixel_at(x, y))) * 1099511628211ull;
    return digest;
}

struct EndingObserver {
    std::vector<Phase> phases;            // each phase once, in the order entered
    std::vector<PageImage> flare_looks;   // page 0 at every refresh of the flare
    int most_smoke_pixels = 0;            // attribute-7 pixels seen at once in the dark room
    PageImage after_smoke;                // the last look at the dark room
    std::set<std::uint64_t> smoke_looks;  // digests of the smoke region in the dark room
    PageImage carved;                     // the first look with the lights back up
    PageImage after_wipe;                 // the last look before the title card's black
    PageImage title_card;                 // the last look of all
    int page_two_changes = 0;
    int page_two_changes_outside_wipe = 0;
    bool room_light_lit_before_title_card = false;
    // When the flare was last seen, and when the wipe began and last changed the screen.
    std::int64_t flare_start_ns = -1, flare_end_ns = -1, wipe_start_ns = -1, wipe_end_ns = -1;

    void attach(Show& show) {
        page_two_ = PageImage(show.video(), 2);
        show.host.on_refresh = [this, &show](pc::Machine& machine) { look(show, machine); };
    }

  private:
    void enter(Phase p) {
        if (phases.empty() || phases.back() != p) phases.push_back(p);
    }
    bool seen(Phase p) const {
        for (Phase q : phases)
            if (q == p) return true;
        return false;
    }

    int blacks() const {
        int n = 0;
        for (Phase q : phases)
            n += q == Phase::black;
        return n;
    }
    // The title card's lights on, part way: attributes 0 to k-1 lit, the rest still black.
    static bool lights_coming_on(const pc::Video& video) {
        int k = 0;
        while (k < 16 && video.palette()[static_cast<std::size_t>(k)] == k)
            ++k;
        for (int i = k; i < 16; ++i)
            if (video.palette()[static_cast<std::size_t>(i)] != 0) return false;
        return true;
    }

    void look(Show& show, pc::Machine& machine) {
        const pc::Video& video = machine.video();
        if (video.mode() != pc::VideoMode::graphics) return;
        const Lighting light = lighting(video);
        const bool active_one = show.program.screen.active_page() == 1;

        const PageImage page_two(video, 2);
        if (!(page_two == page_two_)) {
            ++page_two_changes;
            if (!(light == Lighting::without_room_light && active_one))
                ++page_two_changes_outside_wipe;
            page_two_ = page_two;
        }
        if (seen(Phase::dark_room) && light != Lighting::identity &&
            (video.palette()[5] != 0 || video.palette()[13] != 0) &&
            !(blacks() >= 2 && lights_coming_on(video)))
            room_light_lit_before_title_card = true;

        switch (light) {
            case Lighting::identity:
                if (!seen(Phase::dark_room)) {
                    if (flare_start_ns < 0) flare_start_ns = machine.now_ns();
                    flare_end_ns = machine.now_ns();
                    enter(Phase::flare);
                    flare_looks.emplace_back(video, 0);
                } else {
                    enter(Phase::title_card);
                    title_card = PageImage(video, 0);
                }
                break;
            case Lighting::dark: {
                enter(Phase::dark_room);
                after_smoke = PageImage(video, 0);
                smoke_looks.insert(
                    smoke_region_digest([this](int x, int y) { return after_smoke.at(x, y); }));
                int smoke = 0;
                for (int y = 0; y <= 90; ++y)  // the smoke never leaves x 92-203
                    for (int x = 90; x <= 210; ++x)
                        if (after_smoke.at(x, y) == 7) ++smoke;
                if (smoke > most_smoke_pixels) most_smoke_pixels = smoke;
                break;
            }
            case Lighting::black:
                enter(Phase::black);
                break;
            case Lighting::without_room_light:
                if (!active_one && !seen(Phase::wipe)) {
                    if (!seen(Phase::carved)) carved = PageImage(video, 0);
                    enter(Phase::carved);
                } else {
                    if (wipe_start_ns < 0) wipe_start_ns = machine.now_ns();
                    enter(Phase::wipe);
                    PageImage page_zero(video, 0);
                    if (!(page_zero == after_wipe)) wipe_end_ns = machine.now_ns();
                    after_wipe = std::move(page_zero);
                }
                break;
            case Lighting::other:
                break;
        }
    }

    PageImage page_two_;
};

}  // namespace velvetreel::testing
