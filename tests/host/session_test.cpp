// What the hosts share, driven mark by mark: the key script's timing, the frame limit, and the
// screenshots and recordings of the capture directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "host/capture/capture_session.hpp"
#include "host/capture/images.hpp"
#include "support/headless_run.hpp"
#include "support/picture_files.hpp"

namespace velvetreel::host {
namespace {

// A session with nothing of its own: the marks are called by the test.
class MarkedSession final : public CaptureSession {
  public:
    // The constructor only passes its arguments on. The base keeps using the two streams
    // afterwards, and the tests read its messages out of them.
    MarkedSession(const Options& options, std::ostream& out, std::ostream& err)
        : CaptureSession(options, out, err) {}
    using CaptureSession::record_refresh;
    using CaptureSession::recording;
    using CaptureSession::take_screenshot;
    using CaptureSession::toggle_recording;
    using CaptureSession::type_wait_item;
    // Nothing is recorded behind the test's back: a recording sees the screen only where the test
    // itself calls one of the session's marks.
    void refresh(pc::Machine&) override {}
    // A wait for a key that the test has not supplied would otherwise go on forever. Asking for
    // the quit here lets `wait_key` come back.
    void idle(pc::Machine& machine) override { machine.request_quit(); }
    void beep(pc::Machine&) override {}
    void tell(const std::string& message) override { told.push_back(message); }
    std::vector<std::string> told;  // what the window would have shown
};

// One session and one machine wired together. The order of the members matters, since C++ builds
// them as declared: the streams must exist before the session that is given them, and the session
// before the machine that is given it.
struct Rig {
    explicit Rig(Options options) : session(options, out, err), machine({}, session) {}
    // The characters waiting in the keyboard buffer, taken out.
    std::string typed() {
        std::string keys;
        // The buffer is checked first, so `read_key` is not called once it is empty and the loop
        // ends there. A key without a character, such as a function key, shows as '#'.
        while (auto key = machine.keyboard().empty() ? std::nullopt : machine.read_key())
            keys += key->character ? static_cast<char>(key->character) : '#';
        return keys;
    }
    std::ostringstream out, err;
    MarkedSession session;
    pc::Machine machine;
};

Options with_keys(const std::string& keys) {
    Options options;
    options.keys = keys;
    return options;
}

TEST(KeyScriptTiming, FrameItemsAreTypedJustBeforeTheirFrame) {
    Rig rig(with_keys("3:Z 5:X,C 5:V"));
    std::string by_frame;
    for (int frame = 1; frame <= 6; ++frame) {
        // The buffer is emptied after each start, so the brackets show which frame a key was typed
        // for. Both items for frame 5 come out in that one call, in script order: X, C, then V.
        rig.session.frame_starting(rig.machine, frame);
        by_frame += std::to_string(frame) + "[" + rig.typed() + "]";
    }
    EXPECT_EQ(by_frame, "1[]2[]3[Z]4[]5[XCV]6[]");
}

TEST(KeyScriptTiming, EachItemWaitsForItsMomentBeforeTheNext) {
    Rig rig(with_keys("wait:Enter 2:Z wait:a"));
    std::string why;
    // Frame 2 goes by here while `wait:Enter` still heads the script, so `2:Z` becomes due but
    // cannot overtake it.
    for (int frame = 1; frame <= 3; ++frame)
        rig.session.frame_starting(rig.machine, frame);
    EXPECT_EQ(rig.typed(), "") << "a frame item waits behind a wait item";
    ASSERT_TRUE(rig.session.type_wait_item(rig.machine, why));
    EXPECT_EQ(rig.typed(), "\r");
    // A refusal types nothing and leaves the item in place, as `2:Z` is still typed at the next
    // frame start. The reason comes back in `why`.
    EXPECT_FALSE(rig.session.type_wait_item(rig.machine, why)) << "the next item is a frame item";
    EXPECT_NE(why.find("`2:Z`"), std::string::npos) << why;
    EXPECT_NE(why.find("frame 2"), std::string::npos) << why;
    rig.session.frame_starting(rig.machine, 4);
    EXPECT_EQ(rig.typed(), "Z") << "a frame already passed is typed at the next frame start";
    rig.session.frame_starting(rig.machine, 5);
    EXPECT_EQ(rig.typed(), "") << "a wait item is never typed at a frame start";
    ASSERT_TRUE(rig.session.type_wait_item(rig.machine, why));
    EXPECT_EQ(rig.typed(), "a");
    EXPECT_FALSE(rig.session.type_wait_item(rig.machine, why));
    // `why` was filled by the refusal over `2:Z`, so it can be empty here only because a later
    // call cleared it. An empty reason is what tells a finished script from a blocked one.
    EXPECT_TRUE(why.empty()) << "nothing is left, so nothing to explain: " << why;
}

TEST(KeyScriptTiming, AFrameItemAtTheNoticeSaysToBeginWithAWait) {
    // No frame is started in this test, so the run is still at the notice. The explanation must
    // then offer a way to get past it, where the test above only expects the item and its frame to
    // be named.
    Rig rig(with_keys("40:Enter"));
    rig.machine.wait_key();  // the first wait of the run; this idle quits at once
    std::string why;
    EXPECT_FALSE(rig.session.type_wait_item(rig.machine, why));
    EXPECT_NE(why.find("`40:Enter`"), std::string::npos) << why;
    EXPECT_NE(why.find("notice"), std::string::npos) << why;
    EXPECT_NE(why.find("wait:Enter"), std::string::npos) << why;
}

TEST(KeyScriptTiming, TheF1TrapCatchesScriptKeysAsTheyAreTyped) {
    Rig rig(with_keys("1:F1"));
    // The trap has to be registered and armed before the key is typed. The key then goes to the
    // trap and never reaches the keyboard buffer, which the last two checks tell apart.
    rig.machine.register_key_trap(pc::scan::f1);
    rig.machine.arm_key_trap();
    rig.session.frame_starting(rig.machine, 1);
    EXPECT_TRUE(rig.machine.trapped_key_pending());
    EXPECT_TRUE(rig.machine.keyboard().empty());
}

TEST(FrameLimit, TheRunIsAskedToEndAfterTheLastFrame) {
    Options options;
    options.max_frames = 3;
    Rig rig(options);
    // The limit counts finished frames: with a limit of 3, the end of frame 2 asks for nothing and
    // the end of frame 3 asks for the quit, so the third frame is still shown whole.
    rig.session.frame_finished(rig.machine, 2);
    EXPECT_FALSE(rig.machine.quit_requested());
    rig.session.frame_finished(rig.machine, 3);
    EXPECT_TRUE(rig.machine.quit_requested());
}

TEST(Screenshot, WritesTheRawScreenAndAnAspectCorrectEnlargementNumbered) {
    const auto dir = testing::fresh_directory("screenshot");
    Options options;
    options.capture_dir = dir;
    Rig rig(options);
    auto& video = rig.machine.video();
    video.enter_graphics_mode();
    // Attribute 3 is given colour 12 so that the two numbers differ. The file must then hold 3 in
    // its pixels and the colour in its palette, and a mix-up of the two would show.
    video.set_palette_entry(3, 12);
    // Each plane holds one bit of the attribute. 3 is binary 0011, so planes 0 and 1 get 0x80 and
    // the others 0. The top bit of a byte is its leftmost pixel, so only pixel (0, 0) is set.
    for (int k = 0; k < pc::plane_count; ++k)
        video.plane(k)[0] = (3 >> k) & 1 ? 0x80 : 0;
    const auto first = rig.session.take_screenshot(rig.machine);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0], dir / "velvetreel-0001.png");
    EXPECT_EQ(first[1], dir / "velvetreel-0001-4x3.png");

    const auto raw = testing::read_png(first[0]);
    EXPECT_EQ(raw.width, 320);
    EXPECT_EQ(raw.height, 200);
    ASSERT_TRUE(raw.pixels_per_unit.has_value());
    // Six pixels across are as long as five down, so the 320 by 200 picture measures 320/6 to
    // 200/5, or 53.3 to 40, which is 4 to 3.
    EXPECT_EQ(*raw.pixels_per_unit, (std::array<std::uint32_t, 2>{6, 5}));
    EXPECT_EQ(raw.at(0, 0), 3);
    EXPECT_EQ(raw.at(1, 0), 0);
    ASSERT_EQ(raw.palette.size(), 16u);
    EXPECT_EQ(raw.palette[3], pc::standard_colours[12]);

    const auto large = testing::read_png(first[1]);
    // The enlargement reaches the same shape with whole steps: 320 times 5 is 1600 and 200 times 6
    // is 1200.
    EXPECT_EQ(large.width, 1600);
    EXPECT_EQ(large.height, 1200);
    EXPECT_TRUE(large.palette_image);
    EXPECT_EQ(large.palette, raw.palette);
    // The first pixel becomes a block 5 wide and 6 tall.
    EXPECT_EQ(large.at(4, 5), 3);
    // The first column to the right of the block and the first row below it already belong to the
    // neighbouring pixels, which are 0.
    EXPECT_EQ(large.at(5, 0), 0);
    EXPECT_EQ(large.at(0, 6), 0);

    // A file already there is never overwritten: the number moves on.
    std::ofstream(dir / "velvetreel-0003.png") << "someone else's";
    // Number 2 is still free below the planted 0003, so it is used first. Only the next screenshot
    // meets the taken number and goes on to 4.
    const auto second = rig.session.take_screenshot(rig.machine);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0], dir / "velvetreel-0002.png");
    const auto third = rig.session.take_screenshot(rig.machine);
    ASSERT_EQ(third.size(), 2u);
    EXPECT_EQ(third[0], dir / "velvetreel-0004.png");
}

TEST(Screenshot, OfTheTextScreenFillsTheSameShape) {
    const auto dir = testing::fresh_directory("text-screenshot");
    Options options;
    options.capture_dir = dir;
    Rig rig(options);
    rig.machine.video().enter_text_mode();
    // Cells count from 1, so this is the top left one. Attribute 0x0F is colour 15 on background
    // 0, which is why the lit pixels are looked for as 15 below.
    rig.machine.video().cell(1, 1) = pc::TextCell{'#', 0x0F};
    const auto files = rig.session.take_screenshot(rig.machine);
    ASSERT_EQ(files.size(), 2u);
    const auto raw = testing::read_png(files[0]);
    EXPECT_EQ(raw.width, 640);
    EXPECT_EQ(raw.height, 400);
    // The text picture holds every line twice, so the rows are compared in pairs: 0 with 1, 2 with
    // 3, up to 398 with 399.
    for (int y = 0; y < 400; y += 2)
        for (int x = 0; x < 640; ++x)
            ASSERT_EQ(raw.at(x, y), raw.at(x, y + 1)) << x << "," << y;
    const auto large = testing::read_png(files[1]);
    EXPECT_EQ(large.width, 1600);
    EXPECT_EQ(large.height, 1200);
    int lit = 0;
    // The first cell covers 20 by 48 pixels of the enlargement: 1600 over 80 columns and 1200 over
    // 25 rows.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 20; ++x)
            lit += large.at(x, y) == 15;
    EXPECT_GT(lit, 0) << "the '#' in the first cell shows in the enlargement";
}

TEST(Screenshot, IntoADirectoryThatIsGoneSaysSoAndWritesNothing) {
    Options options;
    // The parent is fresh and exists, but `missing` is never made. A directory named in the
    // options is not created for the user, unlike the default folder in the pictures directory.
    options.capture_dir = testing::fresh_directory("gone") / "missing";
    Rig rig(options);
    EXPECT_TRUE(rig.session.take_screenshot(rig.machine).empty());
    EXPECT_NE(rig.err.str().find("screenshot not written"), std::string::npos) << rig.err.str();
    EXPECT_TRUE(rig.session.capture_failed());
}

// Sets environment variables for a test's span, and puts back what was there.
class EnvironmentChange {
  public:
    EnvironmentChange(std::initializer_list<std::pair<const char*, std::string>> changes) {
        for (const auto& [name, value] : changes) {
            // The old value is copied into a string before `setenv` runs, because the pointer from
            // `getenv` may no longer hold it afterwards.
            const char* old = std::getenv(name);
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            setenv(name, value.c_str(), 1);
        }
    }
    ~EnvironmentChange() {
        // A variable that did not exist before is removed again, not left behind empty, as
        // programs may treat the two differently.
        for (const auto& [name, value] : saved_)
            value ? setenv(name, value->c_str(), 1) : unsetenv(name);
    }

  private:
    // Names are kept as bare pointers, so they must outlive this object. The tests pass string
    // literals, which do.
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// Started from a desktop launcher, the program runs in the home directory: without
// --capture-dir the captures go to a folder of their own in the pictures directory, made at the
// first capture, and each is named where the user sees it.
TEST(Capture, WithoutACaptureDirectoryIntoThePicturesFolder) {
    const auto home = testing::fresh_directory("capture-home");
    std::filesystem::create_directories(home / ".config");
    // A folder name other than the usual `Pictures` shows that the setting is really read, and
    // that `$HOME` in it is replaced by the home directory.
    std::ofstream(home / ".config" / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    // Both variables are set before the session exists and stay so until the test ends.
    // `XDG_CONFIG_HOME` is needed as well, since a value from the real environment would lead away
    // from the file written above.
    const EnvironmentChange change{{"HOME", home.string()},
                                   {"XDG_CONFIG_HOME", (home / ".config").string()}};
    Rig rig(Options{});
    const auto folder = home / "Bilder" / "velvetreel";
    EXPECT_FALSE(std::filesystem::exists(folder)) << "nothing is made before the first capture";
    const auto files = rig.session.take_screenshot(rig.machine);
    ASSERT_EQ(files.size(), 2u) << rig.err.str();
    EXPECT_EQ(files[0], folder / "velvetreel-0001.png");
    EXPECT_TRUE(std::filesystem::exists(files[0]));
    EXPECT_TRUE(rig.session.toggle_recording(rig.machine));
    EXPECT_FALSE(rig.session.toggle_recording(rig.machine));
    // Screenshots and recordings share one run of numbers: the screenshot took 1, so the recording
    // gets 2 although no GIF with number 1 exists.
    const auto gif = folder / "velvetreel-0002.gif";
    EXPECT_TRUE(std::filesystem::exists(gif));
    EXPECT_NE(rig.out.str().find("velvetreel: recording into " + gif.string() + "\n"),
              std::string::npos)
        << rig.out.str();
    EXPECT_NE(rig.out.str().find("velvetreel: recorded " + gif.string()), std::string::npos)
        << rig.out.str();
    ASSERT_EQ(rig.session.told.size(), 3u);
    EXPECT_EQ(rig.session.told[0],
              "Screenshot saved: " + files[0].string() + ", " + files[1].string());
    EXPECT_EQ(rig.session.told[1], "recording into " + gif.string());
    // Finding the text at position 0 means the message starts with it. What follows the file name
    // is left open here.
    EXPECT_EQ(rig.session.told[2].rfind("recorded " + gif.string(), 0), 0u);
    std::size_t in_home = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(home))
        ++in_home;
    EXPECT_EQ(in_home, 2u) << "only .config and Bilder in the home";
}

TEST(Capture, APicturesFolderThatCannotBeMadeIsSaid) {
    const auto home = testing::fresh_directory("capture-blocked");
    std::ofstream(home / "Pictures") << "a file where the folder would be";
    // `none` does not exist, so there is no user-dirs file to read and the folder falls back to
    // `Pictures`. That name is taken by a plain file, so no directory can be made under it.
    const EnvironmentChange change{{"HOME", home.string()},
                                   {"XDG_CONFIG_HOME", (home / "none").string()}};
    Rig rig(Options{});
    EXPECT_TRUE(rig.session.take_screenshot(rig.machine).empty());
    EXPECT_NE(rig.err.str().find("the capture folder " +
                                 (home / "Pictures" / "velvetreel").string() + " cannot be made"),
              std::string::npos)
        << rig.err.str();
    EXPECT_FALSE(rig.session.toggle_recording(rig.machine));
    EXPECT_TRUE(rig.session.capture_failed());
    // Each failed attempt tells the user once: first the screenshot, then the recording.
    ASSERT_EQ(rig.session.told.size(), 2u);
    EXPECT_EQ(rig.session.told[1].rfind("not recording: the capture folder", 0), 0u);
}

TEST(Recording, CtrlF7StartsAndStopsANumberedGif) {
    const auto dir = testing::fresh_directory("toggle");
    Options options;
    options.capture_dir = dir;
    Rig rig(options);
    auto& video = rig.machine.video();
    video.enter_graphics_mode();
    EXPECT_TRUE(rig.session.toggle_recording(rig.machine));
    EXPECT_TRUE(rig.session.recording());
    for (int step = 0; step < 10; ++step) {
        // The time is spent before the palette changes, so it counts for the picture that was
        // showing until then.
        rig.machine.spend(pc::Machine::refresh_period_ns * 3);
        // The colours alternate 4, 1, 4 and so on, so every sampled screen differs from the one
        // before it and gives a frame of its own.
        video.set_palette_entry(0, step % 2 ? 1 : 4);
        rig.session.record_refresh(rig.machine);
    }
    rig.machine.spend(pc::Machine::refresh_period_ns * 3);
    EXPECT_FALSE(rig.session.toggle_recording(rig.machine));
    EXPECT_FALSE(rig.session.recording());
    const auto gif = testing::read_gif(dir / "velvetreel-0001.gif");
    EXPECT_EQ(gif.width, 1600);
    EXPECT_EQ(gif.height, 1200);
    EXPECT_EQ(gif.frames.size(), 11u) << "the first screen, then ten palette changes";
    EXPECT_NE(rig.out.str().find("velvetreel-0001.gif: 11 frames"), std::string::npos)
        << rig.out.str();
}

TEST(Recording, CtrlF7DuringTheWholeRunsRecordingLeavesItWhole) {
    const auto dir = testing::fresh_directory("toggle-beside-record");
    Options options;
    options.capture_dir = dir;
    options.record = dir / "whole.gif";
    Rig rig(options);
    auto& video = rig.machine.video();
    video.enter_graphics_mode();
    // The recording of the whole run starts here, from `options.record`. Ctrl+F7 later opens a
    // second one beside it, with its own file.
    ASSERT_TRUE(rig.session.begin_run(rig.machine));
    const auto step = [&](int colour) {
        rig.machine.spend(pc::Machine::refresh_period_ns * 3);
        video.set_palette_entry(0, colour);
        rig.session.record_refresh(rig.machine);
    };
    for (int colour = 1; colour <= 4; ++colour)
        step(colour);
    EXPECT_TRUE(rig.session.toggle_recording(rig.machine));
    for (int colour = 5; colour <= 7; ++colour)
        step(colour);
    EXPECT_FALSE(rig.session.toggle_recording(rig.machine)) << "Ctrl+F7 stops its own";
    EXPECT_TRUE(rig.session.recording()) << "and the whole run's goes on";
    for (int colour = 8; colour <= 10; ++colour)
        step(colour);
    // This closes the whole run's file, so it must come before the file is read. No time has
    // passed since colour 10 appeared, hence the extra 2 hundredths in the total below.
    rig.session.finish(rig.machine);
    EXPECT_TRUE(rig.session.all_done()) << rig.err.str();

    const auto whole = testing::read_gif(dir / "whole.gif");
    EXPECT_EQ(whole.frames.size(), 10u) << "every one of the ten colours";
    int total = 0;
    for (const int delay : whole.delays)
        total += delay;
    EXPECT_EQ(total, 42 + 2) << "from the start to the end of the run, 0.42 s, and the last "
                                "picture its shortest showing";
    const auto toggled = testing::read_gif(dir / "velvetreel-0001.gif");
    EXPECT_EQ(toggled.frames.size(), 4u) << "the screen as Ctrl+F7 came, then colours 5 to 7";
    // Frame 0 of the whole recording is colour 1, so index 6 is colour 7, the last one sampled
    // before Ctrl+F7 stopped its own recording.
    EXPECT_EQ(toggled.frames.back(), whole.frames[6]);
}

TEST(Recording, AScreenHeldLongerThanOneGifDelayAllowsKeepsItsWholeTime) {
    const auto dir = testing::fresh_directory("long-hold");
    Options options;
    options.capture_dir = dir;
    Rig rig(options);
    EXPECT_TRUE(rig.session.toggle_recording(rig.machine));
    constexpr std::int64_t seconds = 1'500;  // longer than two of the longest delays
    rig.machine.spend(seconds * 1'000'000'000);
    rig.session.record_refresh(rig.machine);
    EXPECT_FALSE(rig.session.toggle_recording(rig.machine));
    const auto gif = testing::read_gif(dir / "velvetreel-0001.gif");
    // 1,500 s are 150,000 hundredths, and one GIF delay holds at most 65,535. Two of them make
    // 131,070 and leave 18,930 over, so at least three frames are needed.
    ASSERT_GE(gif.frames.size(), 3u);
    int total = 0;
    for (const int delay : gif.delays) {
        EXPECT_GE(delay, 2);
        EXPECT_LE(delay, 65'535);
        total += delay;
    }
    EXPECT_EQ(total, seconds * 100);
    // The extra frames only carry time: each repeats the same picture.
    for (const auto& frame : gif.frames)
        EXPECT_EQ(frame, gif.frames.front());
}

}  // namespace
}  // namespace velvetreel::host
