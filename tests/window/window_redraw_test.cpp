// The real program in a real window on a private X server, looked at from outside through the
// X server itself: after every picture the window holds what a redraw from nothing would have
// drawn, whatever happened in between (the show, the help box, resizing, fullscreen, a window
// laid over it and taken away, each filter, the shape toggled, messages coming and fading).
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/launch/command_line.hpp"
#include "host/window/window_host.hpp"
#include "support/headless_run.hpp"
#include "xvfb_server.hpp"

namespace velvetreel::host::window {
namespace {

namespace fs = std::filesystem;

// The window of the run, for the factory below (a plain function the command line calls).
WindowHost* opened = nullptr;
std::function<void(WindowHost&)> on_open;

std::unique_ptr<CaptureSession> open_window(const Options& options, std::string& error) {
    auto host = WindowHost::open(options, error);
    opened = host.get();
    if (host && on_open) on_open(*host);
    return host;
}

::Window x_window_of(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE) return 0;
    return info.info.x11.window;
}

int x_errors = 0;
int count_x_error(Display*, XErrorEvent*) {
    ++x_errors;
    return 0;
}

// What the X server shows of `window`, as 0x00RRGGBB; empty when it is not of that size and
// on the screen.
std::vector<std::uint32_t> x_picture(Display* display, ::Window window, int width, int height) {
    std::vector<std::uint32_t> pixels;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0 ||
        attributes.map_state != IsViewable || attributes.width != width ||
        attributes.height != height)
        return pixels;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) return pixels;
    pixels.resize(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[static_cast<std::size_t>(y * width + x)] =
                static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu;
    XDestroyImage(image);
    return pixels;
}

void push_key(SDL_Keycode key, Uint16 modifiers, bool down = true) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    event.key.keysym.mod = modifiers;
    SDL_PushEvent(&event);
}

// A small window manager on the private server: fullscreen is the window manager's to grant.
pid_t start_window_manager(const std::string& display) {
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        setenv("DISPLAY", display.c_str(), 1);
        execlp("evilwm", "evilwm", static_cast<char*>(nullptr));
        _exit(127);
    }
    SDL_Delay(300);
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) return -1;  // none installed
    return pid;
}

class WindowRedraws : public ::testing::Test {
  protected:
    void SetUp() override {
        server_ = std::make_unique<testing::XvfbServer>();
        if (!server_->running()) GTEST_SKIP() << "Xvfb is not available";
        window_manager_ = start_window_manager(server_->display());
        if (window_manager_ < 0) GTEST_SKIP() << "evilwm is not installed";
        setenv("DISPLAY", server_->display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("SDL_RENDER_DRIVER");  // the window's own choice: no GPU here
        display_ = XOpenDisplay(server_->display().c_str());
        ASSERT_NE(display_, nullptr);
        XSetErrorHandler(count_x_error);
        capture_ = testing::fresh_directory("window-redraws");
    }
    void TearDown() override {
        if (window_manager_ > 0) {
            kill(window_manager_, SIGTERM);
            waitpid(window_manager_, nullptr, 0);
        }
        on_open = nullptr;
        opened = nullptr;
        if (display_ != nullptr) XCloseDisplay(display_);
        if (!capture_.empty()) fs::remove_all(capture_);
    }

    int run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--data", testing::project_data_directory().string(),
                                   "--capture-dir", capture_.string()});
        const std::vector<std::string_view> views(args.begin(), args.end());
        std::ostringstream out, err;
        const int status = run_command_line(views, out, err, &open_window);
        EXPECT_EQ(err.str(), "");
        return status;
    }

    // A window laid over the program's and taken away again: the X server keeps no copy of
    // what it hid, so the program is asked to show it again.
    void cover_and_uncover(::Window program) {
        XWindowAttributes where{};
        XGetWindowAttributes(display_, program, &where);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = 0xFF00FF;
        const ::Window cover = XCreateWindow(display_, DefaultRootWindow(display_), 0, 0, 2000,
                                             2000, 0, CopyFromParent, InputOutput, CopyFromParent,
                                             CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised(display_, cover);
        XSync(display_, False);
        SDL_Delay(20);
        XDestroyWindow(display_, cover);
        XSync(display_, False);
    }

    std::unique_ptr<testing::XvfbServer> server_;
    pid_t window_manager_ = -1;
    Display* display_ = nullptr;
    fs::path capture_;
};

TEST_F(WindowRedraws, EveryPictureIsARedrawFromNothing) {
    int pictures = 0, differing = 0, compared = 0;
    std::string first_difference;
    on_open = [&](WindowHost& host) {
        EXPECT_TRUE(host.draws_on_processor());
        host.on_present([&, window = &host] {
            ++pictures;
            Size size;
            const std::vector<std::uint32_t> expected = window->redraw_from_nothing(size);
            const std::vector<std::uint32_t> shown =
                x_picture(display_, x_window_of(window->sdl_window()), size.width, size.height);
            if (!shown.empty()) {  // else being resized: the next picture is compared
                ++compared;
                bool same = shown.size() == expected.size();
                for (std::size_t i = 0; same && i < shown.size(); ++i)
                    same = shown[i] == (expected[i] & 0xFFFFFFu);
                if (!same && differing++ == 0)
                    first_difference = "picture " + std::to_string(pictures) + " of " +
                                       std::to_string(size.width) + "x" +
                                       std::to_string(size.height);
            } else if (getenv("VELVETREEL_TEST_VERBOSE")) {
                XWindowAttributes a{};
                XGetWindowAttributes(display_, x_window_of(window->sdl_window()), &a);
                std::fprintf(stderr, "skip %d: x %dx%d state %d, drawn %dx%d\n", pictures, a.width,
                             a.height, a.map_state, size.width, size.height);
            }
            // Now and then something happens to the window, from outside and by its keys.
            switch (pictures % 240) {
                case 30:
                    SDL_SetWindowSize(window->sdl_window(), 700 + pictures % 500, 500);
                    break;
                case 60:
                case 120:
                case 180:
                    push_key(SDLK_F12, KMOD_LCTRL);  // the next filter
                    break;
                case 90:
                    cover_and_uncover(x_window_of(window->sdl_window()));
                    break;
                case 150:
                    push_key(SDLK_F11, KMOD_LCTRL);  // the shape
                    break;
                case 200:
                    push_key(SDLK_RETURN, KMOD_LALT);  // fullscreen, and back at 230
                    break;
                case 230:
                    push_key(SDLK_RETURN, KMOD_LALT);
                    break;
                default:
                    break;
            }
            if (pictures >= 1000) {
                SDL_Event quit{};
                quit.type = SDL_QUIT;
                SDL_PushEvent(&quit);
            }
        });
    };
    // Paced, fast: the show, the help box opened and closed, the ending begun.
    const int status = run({"--clock", "12:00:00.00", "--machine-speed", "6", "--keys",
                            "wait:Enter 20:X 40:Z 60:? wait:a wait:Enter 90:C 400:Esc"});
    EXPECT_EQ(status, 0);
    EXPECT_GT(compared, 300);
    EXPECT_EQ(differing, 0) << "first at " << first_difference;
}

}  // namespace
}  // namespace velvetreel::host::window
