// The real window on a private X server: events in floods and loops, closing, signals, pacing.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <SDL_syswm.h>

#include "host/signals.hpp"
#include "host/window/window_host.hpp"
#include "pc/machine.hpp"
#include "xvfb_server.hpp"

namespace velvetreel::host::window {
namespace {

namespace fs = std::filesystem;

long resident_kb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

class WindowHostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        server_ = std::make_unique<testing::XvfbServer>();
        if (!server_->running()) GTEST_SKIP() << "Xvfb is not available";
        setenv("DISPLAY", server_->display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        capture_dir_ =
            fs::temp_directory_path() / ("velvetreel-window-test-" + std::to_string(getpid()));
        fs::create_directories(capture_dir_);
        options_.capture_dir = capture_dir_;
        open_window();
    }
    void TearDown() override {
        machine_.reset();
        host_.reset();
        if (!capture_dir_.empty()) fs::remove_all(capture_dir_);
        clear_quit_signal();
    }

    void open_window() {
        machine_.reset();
        host_.reset();
        std::string error;
        host_ = WindowHost::open(options_, error);
        ASSERT_NE(host_, nullptr) << error;
        machine_ = std::make_unique<pc::Machine>(pc::MachineConfig{}, *host_);
    }

    Uint32 window_id() const { return SDL_GetWindowID(host_->sdl_window()); }

    void push_text(const char* text) {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = window_id();
        std::strncpy(event.text.text, text, sizeof event.text.text - 1);
        SDL_PushEvent(&event);
    }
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
    std::vector<pc::Keystroke> take_keys() {
        std::vector<pc::Keystroke> keys;
        while (const auto key = machine_->read_key())
            keys.push_back(*key);
        return keys;
    }

    std::unique_ptr<testing::XvfbServer> server_;
    fs::path capture_dir_;
    Options options_;
    std::unique_ptr<WindowHost> host_;
    std::unique_ptr<pc::Machine> machine_;
};

TEST(WindowHostWithoutADisplay, SaysSoInOneLine) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    std::string error;
    EXPECT_EQ(WindowHost::open(Options{}, error), nullptr);
    EXPECT_NE(error.find("window"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

TEST_F(WindowHostTest, OpensTitledWithTheProgramsName) {
    EXPECT_STREQ(SDL_GetWindowTitle(host_->sdl_window()), "velvetreel");
    int width = 0, height = 0;
    SDL_GetWindowSize(host_->sdl_window(), &width, &height);
    EXPECT_EQ(width, 960);
    EXPECT_EQ(height, 720);
}

// The desktop's taskbar and window switcher show what the window names as its icon: the
// 48-pixel candle, its see-through corners kept.
TEST_F(WindowHostTest, ShowsTheCandleAsItsIcon) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(host_->sdl_window(), &info));
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    const std::string command =
        "xprop -id " + std::to_string(info.info.x11.window) + " -notype 32c _NET_WM_ICON 2>&1";
    std::string property;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr && property.size() < 4096)
            property += buffer;
        ::pclose(pipe);
    }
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
    push_key(SDLK_SPACE);  // its character comes as text, not twice
    push_text(" ");
    push_key(SDLK_x, KMOD_NONE, 1);  // a repeated printable key also arrives as text
    push_text("x");
    push_text("x");
    host_->refresh(*machine_);
    const std::vector<pc::Keystroke> expected = {
        pc::character_keystroke('?'), {0, pc::scan::f9},
        {0x1B, pc::scan::esc},        pc::character_keystroke(' '),
        pc::character_keystroke('x'), pc::character_keystroke('x')};
    EXPECT_EQ(take_keys(), expected);
}

TEST_F(WindowHostTest, AFloodOfKeysKeepsFifteenAndMemoryFlat) {
    long after_warm_up_kb = 0;
    for (int round = 0; round < 30; ++round) {
        for (int i = 0; i < 2'000; ++i)
            i % 2 == 0 ? push_text("z") : push_key(SDLK_F10);
        host_->refresh(*machine_);
        EXPECT_EQ(machine_->keyboard().size(), pc::KeyboardBuffer::capacity) << round;
        machine_->discard_keys();
        if (round == 5) after_warm_up_kb = resident_kb();
    }
    EXPECT_LT(resident_kb() - after_warm_up_kb, 1'024);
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
    push_key(SDLK_RETURN, KMOD_RALT, 1);  // held: acts once
    host_->refresh(*machine_);
    EXPECT_FALSE(host_->fullscreen());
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
    for (const auto& entry : fs::directory_iterator(capture_dir_))
        if (entry.path().extension() == ".png" && fs::file_size(entry.path()) > 0) ++pictures;
    EXPECT_EQ(pictures, 2);
}

TEST_F(WindowHostTest, CtrlF7RecordsWithTheMarkInTheTitle) {
    push_key(SDLK_F7, KMOD_LCTRL);
    host_->refresh(*machine_);
    EXPECT_STREQ(SDL_GetWindowTitle(host_->sdl_window()), "velvetreel [REC]");
    machine_->spend(pc::Machine::refresh_period_ns * 3);
    push_key(SDLK_F7, KMOD_LCTRL);
    host_->refresh(*machine_);
    EXPECT_STREQ(SDL_GetWindowTitle(host_->sdl_window()), "velvetreel");
    EXPECT_TRUE(take_keys().empty());
}

TEST_F(WindowHostTest, ResizingAndFullscreenInALoopKeepWorking) {
    const int presents_before = host_->presents();
    for (int i = 0; i < 60; ++i) {
        SDL_SetWindowSize(host_->sdl_window(), 200 + 37 * i, 150 + 23 * (i % 17));
        if (i % 7 == 0) push_key(SDLK_RETURN, KMOD_LALT);
        machine_->video().cell(12, 1 + i).character = static_cast<std::uint8_t>('A' + i % 26);
        machine_->video().touch();
        host_->refresh(*machine_);
    }
    EXPECT_GE(host_->presents(), presents_before + 60);
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(SDL_GetRenderer(host_->sdl_window()), &width, &height);
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
    push_text("C");
    host_->refresh(*machine_);
    EXPECT_EQ(take_keys(), std::vector<pc::Keystroke>{pc::character_keystroke('C')});
}

TEST_F(WindowHostTest, FocusLostAndRegainedKeepsKeysComing) {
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
    host_->refresh(*machine_);
    const int shown = host_->presents();
    for (int i = 0; i < 5; ++i)
        host_->refresh(*machine_);
    EXPECT_EQ(host_->presents(), shown);
    // Marked as changed but looking the same: nothing is sent.
    machine_->video().touch();
    host_->refresh(*machine_);
    EXPECT_EQ(host_->presents(), shown);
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
    const int after_half = host_->presents();
    machine_->spend(16 * pc::Machine::refresh_period_ns);
    EXPECT_GT(after_half, shown);
    EXPECT_GT(host_->presents(), after_half);
    EXPECT_LE(host_->presents(), shown + 4);
}

TEST_F(WindowHostTest, ClosingTheWindowAsksTheProgramToQuit) {
    push_window_event(SDL_WINDOWEVENT_CLOSE);
    host_->refresh(*machine_);
    EXPECT_TRUE(machine_->quit_requested());
}

TEST_F(WindowHostTest, ClosingWhileTheProgramWaitsForAKeyEndsTheWait) {
    push_window_event(SDL_WINDOWEVENT_CLOSE);
    const pc::Keystroke key = machine_->wait_key();
    EXPECT_TRUE(machine_->quit_requested());
    EXPECT_EQ(key, (pc::Keystroke{0, 0}));
}

TEST_F(WindowHostTest, SigtermAsksTheProgramToQuit) {
    install_quit_signal_handlers();
    std::raise(SIGTERM);
    host_->refresh(*machine_);
    EXPECT_TRUE(machine_->quit_requested());
}

TEST_F(WindowHostTest, EmulatedTimeIsHeldToWallTime) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 200; ++i)
        machine_->spend(1'000'000);  // 200 ms of emulated time
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(150));
}

TEST_F(WindowHostTest, UnpacedTimeIsNotHeld) {
    options_.machine_speed_max = true;
    ASSERT_NO_FATAL_FAILURE(open_window());
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 2'000; ++i)
        machine_->spend(10'000'000);  // 20 s of emulated time: held, it would take 20 s
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(WindowHostTest, WithoutAnAudioDeviceTheBellIsSilent) {
    host_.reset();
    machine_.reset();
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    ASSERT_NO_FATAL_FAILURE(open_window());
    host_->beep(*machine_);
    host_->beep(*machine_);
    push_text("a");
    host_->refresh(*machine_);
    EXPECT_EQ(take_keys(), std::vector<pc::Keystroke>{pc::character_keystroke('a')});
}

}  // namespace
}  // namespace velvetreel::host::window
