// The real window on a private X server: events in floods and loops, closing, signals, pacing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <SDL_syswm.h>

#include "host/picture/crt_filter.hpp"
#include "host/system/signals.hpp"
#include "host/window/window_host.hpp"
#include "pc/machine.hpp"
#include "support/picture_files.hpp"
#include "xvfb_server.hpp"

namespace velvetreel::host::window {
namespace {

namespace fs = std::filesystem;

// Drives a WindowHost and the pc::Machine built on it by pushing made-up SDL events, then looks at
// the keys, title, pixels, files and times that result. Pushed events wait in SDL's queue until
// the host handles them, in a refresh, in spent emulated time or in a wait for a key, so a test
// pushes first, lets the host run, and then checks. The fixture opens a fresh window for each
// test, and tests that change the options open it again. Where a call holds the test's own thread,
// as a pause does, a second thread pushes the event that ends it.
long resident_kb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    // The number after "VmRSS:" is in kB, and stol skips the blanks before it and stops at the
    // unit. Without such a line the result is -1.
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// Holds the X server, the window host and the machine for one test, with helpers that push events
// and read back what the window shows. Helpers that use the window need open_window to have
// succeeded.
class WindowHostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Without a server the test is skipped before a window or directory is made; TearDown
        // still runs then, and so has to cope with empty members.
        server_ = std::make_unique<testing::XvfbServer>();
        if (!server_->running()) GTEST_SKIP() << "Xvfb is not available";
        // SDL reads these variables when it starts its video, audio and renderer, so they are set
        // before open_window. The dummy audio driver needs no sound device, and software rendering
        // leaves the picture where shown_at can read it.
        setenv("DISPLAY", server_->display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        // The process number keeps test programs that run at the same time out of each other's
        // captures.
        capture_dir_ =
            fs::temp_directory_path() / ("velvetreel-window-test-" + std::to_string(getpid()));
        fs::create_directories(capture_dir_);
        options_.capture_dir = capture_dir_;
        open_window();
    }
    void TearDown() override {
        // The machine was built on *host_, so it goes first.
        machine_.reset();
        host_.reset();
        // The path is still empty if SetUp skipped before choosing a directory.
        if (!capture_dir_.empty()) fs::remove_all(capture_dir_);
        // The quit signal is kept for the whole process, so one left set by the SIGTERM test would
        // ask the next test's program to quit.
        clear_quit_signal();
    }

    // Replaces any window and machine with new ones made from options_ as it stands. Its ASSERT_NE
    // leaves only this function, so tests that call it again wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    void open_window() {
        machine_.reset();
        host_.reset();
        std::string error;
        host_ = WindowHost::open(options_, error);
        ASSERT_NE(host_, nullptr) << error;
        machine_ = std::make_unique<pc::Machine>(pc::MachineConfig{}, *host_);
    }

    // Asked for each time, since a window opened again may have another number.
    Uint32 window_id() const { return SDL_GetWindowID(host_->sdl_window()); }

    void push_text(const char* text) {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = window_id();
        // Copies at most one byte less than the array holds; the event starts as zeros, so the
        // text stays terminated even when it is cut.
        std::strncpy(event.text.text, text, sizeof event.text.text - 1);
        SDL_PushEvent(&event);
    }
    // Sends the key press alone. A printable key's character comes by push_text, as SDL sends the
    // two separately.
    void push_key(SDL_Keycode key, Uint16 modifiers = KMOD_NONE, Uint8 repeat = 0) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.windowID = window_id();
        event.key.state = SDL_PRESSED;
        event.key.repeat = repeat;
        event.key.keysym.sym = key;
        event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        event.key.keysym.mod = modifiers;
        SDL_PushEvent(&event);
    }
    void push_window_event(Uint8 what) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = window_id();
        event.window.event = what;
        SDL_PushEvent(&event);
    }
    // Needed for keys that act while held, such as the fast forward on Alt+F12.
    void push_key_up(SDL_Keycode key) {
        SDL_Event event{};
        event.type = SDL_KEYUP;
        event.key.windowID = window_id();
        event.key.state = SDL_RELEASED;
        event.key.keysym.sym = key;
        event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        SDL_PushEvent(&event);
    }
    // What the window's framebuffer holds at (x, y), as 0x00RRGGBB.
    std::uint32_t shown_at(int x, int y) {
        const SDL_Surface* surface = SDL_GetWindowSurface(host_->sdl_window());
        // The pitch counts bytes and may be more than the row's pixels take, so the row is found
        // in bytes before it is read as 32-bit pixels.
        const auto* row = static_cast<const std::uint8_t*>(surface->pixels) +
                          static_cast<std::size_t>(y) * surface->pitch;
        return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFFu;
    }
    // Pixels of the window's framebuffer in the rectangle brighter than mid grey.
    int bright_pixels(int x0, int y0, int width, int height) {
        // Only the lowest byte, blue, is compared with 0x80. That is enough for the greys and
        // whites looked for here, but pure yellow, 0xFFFF00, would not count.
        int count = 0;
        for (int y = y0; y < y0 + height; ++y)
            for (int x = x0; x < x0 + width; ++x)
                count += (shown_at(x, y) & 0xFF) > 0x80;
        return count;
    }
    // Spends emulated time in small steps, as the program does; the wall time it took.
    double spend_seconds(double seconds) {
        const auto start = std::chrono::steady_clock::now();
        // One step is a millisecond of emulated time, 1,000,000 ns, so 1.5 seconds become 1,500
        // calls of spend.
        const auto steps = static_cast<int>(seconds * 1000);
        for (int i = 0; i < steps; ++i)
            machine_->spend(1'000'000);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Another thread that pushes `events` after `delay_ms`, while the window is held.
    std::thread later(int delay_ms, std::function<void()> events) {
        // The delay and the function are copied into the thread, but what the function itself
        // captured by reference is not, so the caller must join before those variables go.
        return std::thread([=] {
            SDL_Delay(static_cast<Uint32>(delay_ms));
            events();
        });
    }
    // Empties the keyboard buffer in the order typed. An event just pushed is not in it until the
    // host has handled it.
    std::vector<pc::Keystroke> take_keys() {
        std::vector<pc::Keystroke> keys;
        while (const auto key = machine_->read_key())
            keys.push_back(*key);
        return keys;
    }

    // Members are destroyed from the last to the first, so the machine and the window go before
    // the server they are shown on.
    std::unique_ptr<testing::XvfbServer> server_;
    fs::path capture_dir_;
    Options options_;
    std::unique_ptr<WindowHost> host_;
    std::unique_ptr<pc::Machine> machine_;
};

// Stands outside the fixture, which would start a server and set DISPLAY.
TEST(WindowHostWithoutADisplay, SaysSoInOneLine) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    std::string error;
    // Failure to open comes back as a null pointer with the reason in error, not as an exception.
    EXPECT_EQ(WindowHost::open(Options{}, error), nullptr);
    EXPECT_NE(error.find("window"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

TEST_F(WindowHostTest, OpensTitledWithTheProgramsName) {
    EXPECT_STREQ(SDL_GetWindowTitle(host_->sdl_window()), "velvetreel");
    int width = 0, height = 0;
    SDL_GetWindowSize(host_->sdl_window(), &width, &height);
    // 960 x 720 is 4:3, and the pixel tests below count on this size.
    EXPECT_EQ(width, 960);
    EXPECT_EQ(height, 720);
}

// The desktop's taskbar and window switcher show what the window names as its icon: the
// 48-pixel candle, its see-through corners kept.
TEST_F(WindowHostTest, ShowsTheCandleAsItsIcon) {
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo looks at the version in the structure and refuses one that was not
    // filled in.
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(host_->sdl_window(), &info));
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    // The format 32c prints the property as plain unsigned numbers, and 2>&1 brings the shell's
    // own complaint into the text if xprop is absent.
    const std::string command =
        "xprop -id " + std::to_string(info.info.x11.window) + " -notype 32c _NET_WM_ICON 2>&1";
    std::string property;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        // The start of the property is enough, so reading ends at about 4096 characters while an
        // icon of 48 x 48 = 2,304 pixels prints more.
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr && property.size() < 4096)
            property += buffer;
        ::pclose(pipe);
    }
    // Both tests are needed: xprop also says "not found" for a missing property, but names it, and
    // that must fail the test and not skip it.
    if (property.find("not found") != std::string::npos &&
        property.find("_NET") == std::string::npos)
        GTEST_SKIP() << "no xprop";
    // Width, height, then the pixels as ARGB, the first a see-through corner.
    EXPECT_EQ(property.rfind("_NET_WM_ICON = 48, 48, 0, ", 0), 0u) << property.substr(0, 200);
}

TEST_F(WindowHostTest, KeysArriveAsThePcTypesThem) {
    push_text("?");
    push_key(SDLK_F9);
    push_key(SDLK_ESCAPE);
    // If key presses of printable keys were typed too, Space would arrive twice and x three times.
    push_key(SDLK_SPACE);  // its character comes as text, not twice
    push_text(" ");
    push_key(SDLK_x, KMOD_NONE, 1);  // a repeated printable key also arrives as text
    push_text("x");
    push_text("x");
    host_->refresh(*machine_);
    // The order matters as much as the keys: text and key events come from two kinds of SDL event
    // and have to stay in the sequence in which they were pushed.
    const std::vector<pc::Keystroke> expected = {
        pc::character_keystroke('?'), {0, pc::scan::f9},
        {0x1B, pc::scan::esc},        pc::character_keystroke(' '),
        pc::character_keystroke('x'), pc::character_keystroke('x')};
    EXPECT_EQ(take_keys(), expected);
}

// Each round pushes 1,000 characters and 1,000 F10 presses before one refresh, far more than the
// keyboard buffer takes, so the surplus must be dropped without being stored elsewhere.
TEST_F(WindowHostTest, AFloodOfKeysKeepsFifteenAndMemoryFlat) {
    long after_warm_up_kb = 0;
    for (int round = 0; round < 30; ++round) {
        for (int i = 0; i < 2'000; ++i)
            i % 2 == 0 ? push_text("z") : push_key(SDLK_F10);
        host_->refresh(*machine_);
        EXPECT_EQ(machine_->keyboard().size(), pc::KeyboardBuffer::capacity) << round;
        machine_->discard_keys();
        // Measured after six rounds, 12,000 events, when first-time allocations are done; the
        // other 24 rounds may then add less than 1,024 kB.
        if (round == 5) after_warm_up_kb = resident_kb();
    }
    EXPECT_LT(resident_kb() - after_warm_up_kb, 1'024);
    // A key after the flood must arrive alone: nothing may be left over from the rounds, and the
    // buffer must take keys again.
    push_text("Z");
    host_->refresh(*machine_);
    EXPECT_EQ(take_keys(), std::vector<pc::Keystroke>{pc::character_keystroke('Z')});
}

TEST_F(WindowHostTest, HostKeysNeverReachTheProgram) {
    push_key(SDLK_RETURN, KMOD_LALT);
    host_->refresh(*machine_);
    EXPECT_TRUE(host_->fullscreen());
    EXPECT_TRUE(SDL_GetWindowFlags(host_->sdl_window()) & SDL_WINDOW_FULLSCREEN_DESKTOP);
    push_key(SDLK_RETURN, KMOD_RALT);
    // If the repeat acted too, the window would be back in fullscreen and the check below would
    // fail.
    push_key(SDLK_RETURN, KMOD_RALT, 1);  // held: acts once
    host_->refresh(*machine_);
    EXPECT_FALSE(host_->fullscreen());
    // A key that acts for the host without changing the window must be kept from the program too.
    push_key(SDLK_F5, KMOD_LCTRL);
    host_->refresh(*machine_);
    EXPECT_TRUE(take_keys().empty());
    // Plain Enter is the program's.
    push_key(SDLK_RETURN);
    host_->refresh(*machine_);
    EXPECT_EQ(take_keys(), (std::vector<pc::Keystroke>{{'\r', pc::scan::enter}}));
}

TEST_F(WindowHostTest, CtrlF5WritesTwoPictures) {
    push_key(SDLK_F5, KMOD_LCTRL);
    host_->refresh(*machine_);
    int pictures = 0;
    // Empty files are not counted, so a picture that was opened but not written fails the test.
    for (const auto& entry : fs::directory_iterator(capture_dir_))
        if (entry.path().extension() == ".png" && fs::file_size(entry.path()) > 0) ++pictures;
    EXPECT_EQ(pictures, 2);
}

TEST_F(WindowHostTest, CtrlF7RecordsWithTheMarkInTheTitle) {
    push_key(SDLK_F7, KMOD_LCTRL);
    host_->refresh(*machine_);
    EXPECT_STREQ(SDL_GetWindowTitle(host_->sdl_window()), "velvetreel [REC]");
    // Three refreshes give the recording some frames before the same key ends it.
    machine_->spend(pc::Machine::refresh_period_ns * 3);
    push_key(SDLK_F7, KMOD_LCTRL);
    host_->refresh(*machine_);
    EXPECT_STREQ(SDL_GetWindowTitle(host_->sdl_window()), "velvetreel");
    EXPECT_TRUE(take_keys().empty());
}

TEST_F(WindowHostTest, ResizingAndFullscreenInALoopKeepWorking) {
    const int presents_before = host_->presents();
    for (int i = 0; i < 60; ++i) {
        // Widths run from 200 to 2,383 and heights from 150 to 518, so the shape goes from narrow
        // to very wide. Fullscreen is toggled on top of that in rounds 0, 7, 14 and so on to 56,
        // nine times in all.
        SDL_SetWindowSize(host_->sdl_window(), 200 + 37 * i, 150 + 23 * (i % 17));
        if (i % 7 == 0) push_key(SDLK_RETURN, KMOD_LALT);
        // A new cell is written each round, columns 1 to 60 of row 12, so the picture differs each
        // time and the host has to present it; an unchanged one would not raise the count checked
        // below.
        machine_->video().cell(12, 1 + i).character = static_cast<std::uint8_t>('A' + i % 26);
        machine_->video().touch();
        host_->refresh(*machine_);
    }
    EXPECT_GE(host_->presents(), presents_before + 60);
    // The surface is asked for again after the loop, because SDL makes the old one invalid when
    // the window changes size.
    const SDL_Surface* surface = SDL_GetWindowSurface(host_->sdl_window());
    ASSERT_NE(surface, nullptr);
    EXPECT_GT(surface->w, 0);
    EXPECT_GT(surface->h, 0);
    push_text("C");
    host_->refresh(*machine_);
    EXPECT_EQ(take_keys(), std::vector<pc::Keystroke>{pc::character_keystroke('C')});
}

TEST_F(WindowHostTest, FocusLostAndRegainedKeepsKeysComing) {
    // All forty events are handled in one refresh, and the key behind them must still come
    // through.
    for (int i = 0; i < 20; ++i) {
        push_window_event(SDL_WINDOWEVENT_FOCUS_LOST);
        push_window_event(SDL_WINDOWEVENT_FOCUS_GAINED);
    }
    push_text("/");
    host_->refresh(*machine_);
    EXPECT_EQ(take_keys(), std::vector<pc::Keystroke>{pc::character_keystroke('/')});
    EXPECT_FALSE(machine_->quit_requested());
}

TEST_F(WindowHostTest, ShowsTheScreenOnlyWhenItChanged) {
    // Gets the opening picture out of the way, so that the count starts from a window that is up
    // to date.
    host_->refresh(*machine_);
    const int shown = host_->presents();
    for (int i = 0; i < 5; ++i)
        host_->refresh(*machine_);
    EXPECT_EQ(host_->presents(), shown);
    // Marked as changed but looking the same: nothing is sent.
    machine_->video().touch();
    host_->refresh(*machine_);
    EXPECT_EQ(host_->presents(), shown);
    // Both steps are needed: the cell changes the picture, and touch tells the host to look.
    machine_->video().cell(1, 1).character = 'A';
    machine_->video().touch();
    host_->refresh(*machine_);
    EXPECT_EQ(host_->presents(), shown + 1);
}

TEST_F(WindowHostTest, TheBlinkingCursorIsShownAsItBlinks) {
    machine_->video().set_cursor(24, 1, true);
    host_->refresh(*machine_);
    const int shown = host_->presents();
    // Half a blink later the cursor has gone, another half and it is back.
    machine_->spend(16 * pc::Machine::refresh_period_ns);
    // Spending time is enough to show the blink; no test call of refresh comes between.
    const int after_half = host_->presents();
    machine_->spend(16 * pc::Machine::refresh_period_ns);
    EXPECT_GT(after_half, shown);
    EXPECT_GT(host_->presents(), after_half);
    // Over 32 refreshes at most four pictures are allowed, so the host presents when the cursor
    // changes and not at each refresh.
    EXPECT_LE(host_->presents(), shown + 4);
}

TEST_F(WindowHostTest, ClosingTheWindowAsksTheProgramToQuit) {
    push_window_event(SDL_WINDOWEVENT_CLOSE);
    host_->refresh(*machine_);
    EXPECT_TRUE(machine_->quit_requested());
}

TEST_F(WindowHostTest, ClosingWhileTheProgramWaitsForAKeyEndsTheWait) {
    // The event is queued before the wait begins, so wait_key itself must let the host handle
    // events; if it did not, this test would hang.
    push_window_event(SDL_WINDOWEVENT_CLOSE);
    const pc::Keystroke key = machine_->wait_key();
    EXPECT_TRUE(machine_->quit_requested());
    // The wait has to return something though no key was typed, and {0, 0} stands for that.
    EXPECT_EQ(key, (pc::Keystroke{0, 0}));
}

TEST_F(WindowHostTest, SigtermAsksTheProgramToQuit) {
    // Without the handler SIGTERM would end the test program itself.
    install_quit_signal_handlers();
    // raise returns after the handler has run in this thread, so the signal is already noted when
    // refresh looks for it.
    std::raise(SIGTERM);
    host_->refresh(*machine_);
    EXPECT_TRUE(machine_->quit_requested());
}

TEST_F(WindowHostTest, EmulatedTimeIsHeldToWallTime) {
    // While the screen stays still emulated time may run a little ahead, never far: no second
    // ever takes less than 0.8 s. A loaded machine may make one take longer, so of three tries
    // the quickest must take less than 1.3 s.
    double quickest = 1e9;
    // Stops at the first try under 1.3 s, so an idle machine spends about one second here and not
    // three.
    for (int attempt = 0; attempt < 3 && quickest >= 1.3; ++attempt) {
        const double wall = spend_seconds(1.0);
        EXPECT_GT(wall, 0.8) << "attempt " << attempt;
        quickest = std::min(quickest, wall);
    }
    EXPECT_LT(quickest, 1.3);
}

TEST_F(WindowHostTest, UnpacedTimeIsNotHeld) {
    options_.machine_speed_max = true;
    // Options are handed over when the window opens, so a change to them needs a new window.
    ASSERT_NO_FATAL_FAILURE(open_window());
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 2'000; ++i)
        machine_->spend(10'000'000);  // 20 s of emulated time: held, it would take 20 s
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(WindowHostTest, WithoutAnAudioDeviceTheBellIsSilent) {
    host_.reset();
    machine_.reset();
    // SDL cannot start a driver of this name, so opening has to go on without sound. SetUp puts
    // the dummy driver back for the next test.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    ASSERT_NO_FATAL_FAILURE(open_window());
    // Rung twice, since the first bell without a device must not leave anything behind that upsets
    // the second.
    host_->beep(*machine_);
    host_->beep(*machine_);
    push_text("a");
    host_->refresh(*machine_);
    EXPECT_EQ(take_keys(), std::vector<pc::Keystroke>{pc::character_keystroke('a')});
}

}  // namespace
}  // namespace velvetreel::host::window

namespace velvetreel::host::window {
namespace {

// One refresh spans the whole pause: it meets the Pause key, holds this thread, and returns when
// the second thread pushes the key again.
TEST_F(WindowHostTest, PauseHoldsEmulatedTimeAndKeepsTheKeysForTheResume) {
    push_key(SDLK_PAUSE);
    const std::int64_t emulated = machine_->now_ns();
    std::string title_while_paused;
    // The thread waits 300 ms, types k, waits 50 ms more and then resumes, so the pause lasts
    // about 350 ms and the check for 0.3 s has some slack.
    std::thread resume = later(300, [&] {
        title_while_paused = SDL_GetWindowTitle(host_->sdl_window());
        push_text("k");
        SDL_Delay(50);
        push_key(SDLK_PAUSE, KMOD_LALT);  // Alt+Pause as well
    });
    const auto start = std::chrono::steady_clock::now();
    host_->refresh(*machine_);
    const double held =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Joined before title_while_paused is read, since the other thread writes it.
    resume.join();
    EXPECT_GE(held, 0.3);
    // The wall clock ran on for the pause while emulated time did not move at all.
    EXPECT_EQ(machine_->now_ns(), emulated);
    EXPECT_EQ(title_while_paused, "velvetreel [paused]");
    EXPECT_STREQ(SDL_GetWindowTitle(host_->sdl_window()), "velvetreel");
    EXPECT_FALSE(host_->paused());
    // Kept, and typed once time goes on.
    host_->refresh(*machine_);
    EXPECT_EQ(take_keys(), std::vector<pc::Keystroke>{pc::character_keystroke('k')});
}

TEST_F(WindowHostTest, InTheShowAPauseBeginsWithTheFrameComplete) {
    // From here until frame_finished the host counts as inside frame 41, which puts off the pause
    // and gives the title its number.
    host_->frame_starting(*machine_, 41);
    push_key(SDLK_PAUSE);
    host_->refresh(*machine_);  // not yet: the frame is not complete
    EXPECT_FALSE(host_->paused());
    std::string title_while_paused;
    std::thread resume = later(200, [&] {
        title_while_paused = SDL_GetWindowTitle(host_->sdl_window());
        push_key(SDLK_PAUSE);
    });
    // This call is the one that holds: the pause asked for earlier begins here and lasts until the
    // thread's key, 200 ms on.
    host_->frame_finished(*machine_, 41);
    resume.join();
    EXPECT_EQ(title_while_paused, "velvetreel [paused at frame 41]");
}

TEST_F(WindowHostTest, KeysTypedInTheShowWaitForTheNextFrame) {
    host_->frame_starting(*machine_, 7);
    push_text("x");
    host_->refresh(*machine_);
    EXPECT_TRUE(take_keys().empty());
    // The start of the next frame hands over the held key, without another refresh.
    host_->frame_starting(*machine_, 8);
    EXPECT_EQ(take_keys(), std::vector<pc::Keystroke>{pc::character_keystroke('x')});
    // With no frame coming (the ending), a key waits a quarter of a second at most.
    push_text("y");
    host_->refresh(*machine_);
    EXPECT_TRUE(take_keys().empty());
    // One refresh period is added to the hold, so that a refresh falls after the key's time has
    // run out.
    machine_->spend(WindowHost::key_hold_ns + pc::Machine::refresh_period_ns);
    EXPECT_EQ(take_keys(), std::vector<pc::Keystroke>{pc::character_keystroke('y')});
}

TEST_F(WindowHostTest, FastForwardWhileHeldAndNoBurstAfter) {
    // Measures this machine's own pace first, so that the checks below compare ratios and not
    // fixed times.
    const double paced = spend_seconds(0.3);
    push_key(SDLK_F12, KMOD_LALT);
    host_->refresh(*machine_);
    EXPECT_TRUE(host_->fast_forward());
    const double fast = spend_seconds(1.5);
    // The release alone ends it; the modifier is not looked at again.
    push_key_up(SDLK_F12);
    host_->refresh(*machine_);
    EXPECT_FALSE(host_->fast_forward());
    const double after = spend_seconds(0.3);
    // As ratios of wall time to emulated time: held, far below the pace (a loaded machine may
    // slow the unpaced run, never to half the pace); let go, at the pace again at once, not
    // racing to make up for the time run ahead.
    EXPECT_LT(fast / 1.5, 0.5 * (paced / 0.3));
    EXPECT_GT(after / 0.3, 0.7 * (paced / 0.3));
    EXPECT_LT(after / 0.3, 1.5 * (paced / 0.3));
}

TEST_F(WindowHostTest, MuteShapeAndFilterKeys) {
    push_key(SDLK_F8, KMOD_LCTRL);
    host_->refresh(*machine_);
    EXPECT_TRUE(host_->muted());
    host_->beep(*machine_);  // silent, and harmless
    // Right Ctrl has to work like left Ctrl.
    push_key(SDLK_F8, KMOD_RCTRL);
    host_->refresh(*machine_);
    EXPECT_FALSE(host_->muted());

    std::vector<Filter> filters;
    // Four presses go once round the four filters and end on sharp, where a fifth would begin
    // again with linear.
    for (int i = 0; i < 4; ++i) {
        push_key(SDLK_F12, KMOD_LCTRL);
        host_->refresh(*machine_);
        filters.push_back(host_->filter());
    }
    EXPECT_EQ(filters,
              (std::vector<Filter>{Filter::linear, Filter::crt, Filter::nearest, Filter::sharp}));
    EXPECT_TRUE(take_keys().empty());
}

TEST_F(WindowHostTest, TheShapeKeyLetterboxesTheSquarePixels) {
    // Messages are drawn over the picture in bright text, which would count as bright pixels in
    // the bands.
    options_.messages = false;
    ASSERT_NO_FATAL_FAILURE(open_window());
    // A grey screen: with square pixels 960 x 600, bands of 60 rows above and below.
    for (int row = 1; row <= pc::text_rows; ++row)
        for (int column = 1; column <= pc::text_columns; ++column) {
            machine_->video().cell(row, column).colours = 0x70;  // light grey behind
        }
    machine_->video().touch();
    host_->refresh(*machine_);
    // Taken before the shape changes: at 4:3 the picture fills the height, so these rows are lit.
    const int white_4x3 = bright_pixels(0, 0, 960, 60);
    push_key(SDLK_F11, KMOD_LCTRL);
    // Spending one refresh period lets the host handle the key and show the new shape.
    machine_->spend(pc::Machine::refresh_period_ns);
    EXPECT_FALSE(host_->aspect());
    EXPECT_EQ(bright_pixels(0, 0, 960, 60), 0);
    EXPECT_EQ(bright_pixels(0, 660, 960, 60), 0);
    // More than half the area, 288,000 pixels, must be lit, so a window gone wholly black does not
    // pass.
    EXPECT_GT(bright_pixels(0, 60, 960, 600), 960 * 600 / 2);
    // Shows that the top band was lit at first, so its darkness above comes from the key.
    EXPECT_GT(white_4x3, 0);
}

TEST_F(WindowHostTest, FocusLostPausesOnlyWhenAsked) {
    push_window_event(SDL_WINDOWEVENT_FOCUS_LOST);
    // A pause would hold the refresh until the focus comes back, 1.5 s on: well before that it
    // returns, however loaded the machine.
    std::thread regained = later(1'500, [&] { push_window_event(SDL_WINDOWEVENT_FOCUS_GAINED); });
    auto start = std::chrono::steady_clock::now();
    host_->refresh(*machine_);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1'000));
    EXPECT_FALSE(host_->paused());
    regained.join();
    // Handles the returned focus before the window is replaced.
    host_->refresh(*machine_);

    options_.pause_on_focus_loss = true;
    ASSERT_NO_FATAL_FAILURE(open_window());
    SDL_Delay(100);
    host_->refresh(*machine_);  // the window system's own focus events of a new window
    push_window_event(SDL_WINDOWEVENT_FOCUS_LOST);
    std::thread back = later(250, [&] { push_window_event(SDL_WINDOWEVENT_FOCUS_GAINED); });
    start = std::chrono::steady_clock::now();
    // With the option on, the same event holds this refresh until the other thread gives the focus
    // back.
    host_->refresh(*machine_);
    const auto held = std::chrono::steady_clock::now() - start;
    back.join();
    EXPECT_GE(held, std::chrono::milliseconds(250));
    EXPECT_FALSE(host_->paused());
}

TEST_F(WindowHostTest, MessagesAreOverThePictureAndNeverInTheScreenshot) {
    // A black screen: what is bright in the window is the host's.
    host_->refresh(*machine_);
    EXPECT_GT(bright_pixels(0, 600, 960, 120), 0);  // the line of window keys at the start
    // The message about the screenshot appears in the window, while the files must show the
    // emulated screen alone.
    push_key(SDLK_F5, KMOD_LCTRL);
    machine_->spend(pc::Machine::refresh_period_ns);
    EXPECT_GT(bright_pixels(0, 600, 960, 120), 0);
    int shots = 0;
    for (const auto& entry : fs::directory_iterator(capture_dir_)) {
        const auto picture = testing::read_png(entry.path());
        // The emulated screen is black, so a pixel of another colour would have come from the
        // host's text.
        for (const std::uint8_t pixel : picture.pixels)
            ASSERT_EQ(picture.palette[pixel], (pc::Rgb{0, 0, 0})) << entry.path();
        ++shots;
    }
    EXPECT_EQ(shots, 2);

    // The same key with messages off must leave the whole window dark, which shows that the bright
    // pixels above were messages.
    options_.messages = false;
    ASSERT_NO_FATAL_FAILURE(open_window());
    host_->refresh(*machine_);
    push_key(SDLK_F5, KMOD_LCTRL);
    machine_->spend(pc::Machine::refresh_period_ns);
    EXPECT_EQ(bright_pixels(0, 0, 960, 720), 0);
}

TEST_F(WindowHostTest, TheEnlargedScreenshotIsThroughTheFilterInForce) {
    options_.filter = Filter::crt;
    ASSERT_NO_FATAL_FAILURE(open_window());
    // A yellow letter on black gives the filter edges and colour to work on; a blank screen would
    // look much the same through others.
    machine_->video().cell(10, 30).character = 'M';
    machine_->video().cell(10, 30).colours = 0x0E;
    machine_->video().touch();
    push_key(SDLK_F5, KMOD_LCTRL);
    host_->refresh(*machine_);
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(capture_dir_))
        files.push_back(entry.path());
    // The directory is listed in no fixed order, and sorting by name puts the enlarged picture
    // first.
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files.size(), 2u);
    const auto enlarged = testing::read_png(files[0]);  // velvetreel-0001-4x3.png
    // The filter blends colours beyond the screen's sixteen, so this picture holds full colour for
    // each pixel and no palette.
    ASSERT_FALSE(enlarged.palette_image);
    ASSERT_EQ(enlarged.rgb.size(), 1600u * 1200u);
    // The CRT look of the text picture at 1600 x 1200.
    pc::ScreenImage text;
    // The expected picture is made here by the same two steps, drawing the text screen and scaling
    // it, without the window or the file.
    pc::render_screen(machine_->video(), text);
    std::vector<std::uint32_t> source(text.pixels.size());
    for (std::size_t i = 0; i < source.size(); ++i) {
        // Each pixel is an index, and the mask keeps it within the sixteen colours.
        const pc::Rgb c = text.palette[text.pixels[i] & 15];
        // Packs the colour as opaque ARGB: red 0xFF, green 0xFF, blue 0x55 become 0xFFFFFF55. Red
        // and green are widened first so that the shifts are done in unsigned 32 bits.
        source[i] = 0xFF000000u | std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
    }
    CrtFilter crt;
    // The filter must know both sizes before it scales.
    crt.prepare({text.width, text.height}, {1600, 1200});
    std::vector<std::uint32_t> expected(1600u * 1200u);
    crt.scale(source.data(), expected.data(), 1600);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Takes the colour apart again; each cast keeps the lowest eight bits, which drops the
        // alpha.
        const pc::Rgb want{static_cast<std::uint8_t>(expected[i] >> 16),
                           static_cast<std::uint8_t>(expected[i] >> 8),
                           static_cast<std::uint8_t>(expected[i])};
        // An assertion, so that a wrong picture stops at its first differing pixel and does not
        // report up to 1,920,000 of them.
        ASSERT_EQ(enlarged.rgb[i], want) << i;
    }
}

TEST_F(WindowHostTest, IntegerScaleKeepsTheShape) {
    options_.integer_scale = true;
    // Bright message text would fall into the margins that must be dark.
    options_.messages = false;
    ASSERT_NO_FATAL_FAILURE(open_window());
    for (int row = 1; row <= pc::text_rows; ++row)
        for (int column = 1; column <= pc::text_columns; ++column) {
            machine_->video().cell(row, column).colours = 0x70;
        }
    machine_->video().touch();
    host_->refresh(*machine_);
    // 3 rows a screen row: 800 x 600, centred in 960 x 720.
    EXPECT_EQ(bright_pixels(0, 0, 960, 60), 0);
    // The margins are (960 - 800) / 2 = 80 columns at each side and (720 - 600) / 2 = 60 rows
    // above and below, so the right one begins at 80 + 800 = 880.
    EXPECT_EQ(bright_pixels(0, 0, 80, 720), 0);
    EXPECT_EQ(bright_pixels(880, 0, 80, 720), 0);
    // At least 240,000 pixels inside must be lit, so the dark margins are not those of an empty
    // window.
    EXPECT_GT(bright_pixels(80, 60, 800, 600), 800 * 600 / 2);
}

}  // namespace
}  // namespace velvetreel::host::window
