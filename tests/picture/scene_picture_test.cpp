// The committed scene as the show uses it: what the first frame shows, how the sheet's frames
// fit the performer, the stars and the flame box, and the caption on the title card.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "display/picture.hpp"
#include "display/screen_fixture.hpp"
#include "picture_format.hpp"
#include "support/headless_run.hpp"

namespace velvetreel::display {
namespace {

namespace fs = std::filesystem;

// The fixture tests load the scene onto a test screen, put sprites over it and compare page 0 or
// single pixels with what the still scene held. Puts stay on the page until another put covers
// them, so a test that needs the still scene again has to put the still frames back. The two tests
// at the end run the whole program headless instead, and compare its text shots with the picture
// file read directly. This step runner calls each loading step on the spot, so the load is
// complete when the loader returns.
const StepRunner run_at_once = [](const std::function<void()>& step) { step(); };

// Reads the file without the loader, so the areas that the first frame shows as 0 still hold their
// painted pixels here.
picture::Picture committed_scene() {
    return picture::read_png(fs::path(VELVETREEL_DATA_DIR) / "scene.png");
}

// The base set-up has to come first, because the loader draws on the fixture's screen. The load
// also fills the sprite table, from which put() takes its buffers.
struct LoadedScene : ScreenTest {
    SpriteTable sprites;
    void SetUp() override {
        ScreenTest::SetUp();
        load_scene_picture(screen, sprites, VELVETREEL_DATA_DIR, run_at_once);
    }
    std::vector<int> page() { return page_picture(video, 0); }
    // The position comes from the sprite's own table entry, so a wrong put_x or put_y shows up as
    // a changed page.
    void put(Sprite s) { screen.put_sprite(info(s).put_x, info(s).put_y, sprites.buffer(s)); }
};

TEST_F(LoadedScene, TheFramesTheFirstFramesPutAreWhatTheSceneAlreadyShows) {
    const auto still = page();
    // Nothing is restored between these puts: each is expected to change nothing, so one mismatch
    // also carries over into the comparisons after it.
    for (Sprite s : {Sprite::hands_1, Sprite::mouth_rest, Sprite::eyes_open}) {
        put(s);
        EXPECT_EQ(page(), still) << info(s).name << " does not match the painted performer";
    }
    put(Sprite::foot_2);
    EXPECT_EQ(page(), still) << "the painted foot is foot 2, the one foot_state -1 shows";
}

TEST_F(LoadedScene, EveryFrameOfAFeatureLooksDifferentAndStaysInItsPlace) {
    struct Feature {
        std::vector<Sprite> frames;
        Sprite still;  // the frame the painted scene shows
    };
    const Feature features[] = {
        {{Sprite::hands_1, Sprite::hands_2, Sprite::hands_3, Sprite::hands_4}, Sprite::hands_1},
        {{Sprite::mouth_1, Sprite::mouth_2, Sprite::mouth_wide, Sprite::mouth_rest},
         Sprite::mouth_rest},
        {{Sprite::eyes_open, Sprite::eyes_half, Sprite::eyes_shut}, Sprite::eyes_open},
        {{Sprite::foot_1, Sprite::foot_2}, Sprite::foot_2},
    };
    const auto still = page();
    for (const auto& feature : features) {
        const auto name = info(feature.frames.front()).name;
        // Whole pages go into the set, so two frames that look the same collapse into one entry.
        // Four hand frames must give four entries; three would mean a repeated look.
        std::set<std::vector<int>> looks;
        for (Sprite s : feature.frames) {
            put(s);
            looks.insert(page());
        }
        EXPECT_EQ(looks.size(), feature.frames.size()) << name << ": two frames look alike";
        // The still frame repaints only its own place. Whatever an earlier frame changed elsewhere
        // stays on the page and breaks the comparison. It also gives the next feature a still page
        // to start from.
        put(feature.still);
        EXPECT_EQ(page(), still) << name << ": a frame changed something outside its place";
    }
}

TEST_F(LoadedScene, OnlyStarsInTheTwinkleBandHoldStarAttributes) {
    // A failed ASSERT in here leaves only the lambda, so the calls for later sprites still run.
    const auto check = [&](const std::string& when) {
        for (int y = star_band.y1; y <= star_band.y2; ++y)
            for (int x = star_band.x1; x <= star_band.x2; ++x) {
                if (!is_star_attribute(screen.read_pixel(x, y))) continue;
                // The cross reaches three pixels each way: a star at (100, 50) has (97..103, 50)
                // and (100, 47..53) looked at. Each of these must be black or another star.
                for (int d = -3; d <= 3; ++d)
                    for (auto [cx, cy] : {std::pair{x + d, y}, {x, y + d}}) {
                        const int a = screen.read_pixel(cx, cy);
                        ASSERT_TRUE(a == 0 || is_star_attribute(a))
                            << when << ": the cross of the star at (" << x << ", " << y
                            << ") would cover attribute " << a << " at (" << cx << ", " << cy
                            << ")";
                    }
            }
    };
    check("the still scene");
    int stars = 0;
    // Counted before any sprite is put, so the number is that of the still scene. Each true adds
    // 1.
    for (int y = star_band.y1; y <= star_band.y2; ++y)
        for (int x = star_band.x1; x <= star_band.x2; ++x)
            stars += is_star_attribute(screen.read_pixel(x, y));
    EXPECT_GE(stars, 36) << "a few dozen stars at least, so twinkles come often";
    for (int k = 0; k < sprite_count; ++k) {
        const auto s = static_cast<Sprite>(k);
        if (s == Sprite::banner || s == Sprite::closing_figure) continue;
        // Sprites pile up from one round to the next, so each check sees this sprite together with
        // those put before it.
        put(s);
        check(std::string(info(s).name) + " put");
    }
}

// The flame box is wiped on every full frame, and the smoke of the ending erases to black what
// it rises through: there must be nothing there but night and the candle's top.
TEST_F(LoadedScene, BehindTheFlameBoxAndTheSmokeThereIsOnlyNight) {
    const Box box = flame_box(last_candle_top);
    for (int y = smoke_area.y1; y <= box.y2; ++y)
        for (int x = smoke_area.x1; x <= box.x2; ++x) {
            // Wax is expected in the rows below the flame box of the first candle top, down to the
            // end of the box for the last one.
            const bool wax = x >= box.x1 && x <= flame_x + 2 && y > flame_box(first_candle_top).y2;
            // The painted flame, two columns wide, is the one part left unchecked: it may hold any
            // attribute.
            const bool flame = (x == flame_x || x == flame_x + 1) &&
                               y >= first_candle_top - flame_rise && y <= first_candle_top;
            if (wax) {
                EXPECT_NE(screen.read_pixel(x, y), 0) << "the candle's wax at " << x << ", " << y;
            } else if (!flame) {
                EXPECT_EQ(screen.read_pixel(x, y), 0) << x << ", " << y;
            }
        }
}

TEST(SceneOnTheShow, TheFirstFrameShowsThePictureWithoutSheetBannerAndCaption) {
    const auto directory = testing::fresh_directory("scene-first-frame");
    const auto result = testing::run_headless({"--data", VELVETREEL_DATA_DIR, "--keys",
                                               "wait:Space", "--max-frames", "1", "--shot",
                                               "1=" + (directory / "f1.txt").string()});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const auto shot = testing::read_text_shot(directory / "f1.txt");
    const auto scene = committed_scene();
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            // These three areas must be 0 on the first frame, and each other pixel must equal the
            // file. ASSERT stops at the first difference instead of reporting up to 64,000 of
            // them.
            const bool cleared = sprite_sheet_area.contains(x, y) || banner_area.contains(x, y) ||
                                 caption_area.contains(x, y);
            ASSERT_EQ(shot.attribute(x, y), cleared ? 0 : scene.at(x, y)) << x << ", " << y;
        }
    // Each of the 16 attributes must still show the colour of its own number.
    for (int a = 0; a < 16; ++a)
        EXPECT_EQ(shot.colours[static_cast<std::size_t>(a)], a);
}

TEST(SceneOnTheShow, TheTitleCardShowsTheCaptionPictureOnBlack) {
    const auto directory = testing::fresh_directory("scene-title-card");
    const auto result =
        testing::run_headless({"--data", VELVETREEL_DATA_DIR, "--keys", "wait:Space 6:Esc",
                               "--shot", "final=" + (directory / "card.txt").string()});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const auto shot = testing::read_text_shot(directory / "card.txt");
    const auto scene = committed_scene();
    // The area's corners are inclusive, hence the <=. The same offset is added to the caption's
    // place in the file and to its place on the card.
    for (int y = 0; y <= caption_area.y2 - caption_area.y1; ++y)
        for (int x = 0; x <= caption_area.x2 - caption_area.x1; ++x)
            ASSERT_EQ(shot.attribute(caption_card_x + x, caption_closing_y + y),
                      scene.at(caption_area.x1 + x, caption_area.y1 + y))
                << x << ", " << y;
}

}  // namespace
}  // namespace velvetreel::display
