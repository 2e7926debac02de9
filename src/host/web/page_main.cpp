// The page's way into the program: the functions its script calls. Runs one show at a time;
// the page starts another when one has ended. The view (the picture's place, filter and shape)
// lasts from run to run.
#include <emscripten.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "flow/start_up.hpp"
#include "host/options/options.hpp"
#include "host/options/session_file.hpp"
#include "host/options/session_link.hpp"
#include "host/picture/text_shot.hpp"
#include "host/web/browser_keys.hpp"
#include "host/web/link_parameters.hpp"
#include "host/web/page_bridge.hpp"
#include "host/web/page_view.hpp"
#include "host/web/web_host.hpp"

namespace {

using namespace velvetreel;

struct Run {
    host::web::WebHost* host = nullptr;
    pc::Machine* machine = nullptr;
};

Run current;
host::web::PageView view;
host::web::PageDisk disk;                          // the plane files the page fetched
std::vector<host::web::LinkParameter> parameters;  // the link's, for the next run
std::vector<char> text;                            // text on its way in from the page
std::vector<std::uint8_t> arriving;                // a file on its way in from the page
std::string message;                               // why the last run did not start
std::string exit_screen;                           // the text screen the last run left
std::string final_screen;                          // the last run's last graphics screen
host::SessionFile last_session;                    // the last run's keys and settings
std::string session_text;                          // a run as a session file, for the page
std::string share_text;                            // a run as a link's query, for the page
std::string screen_text;
bool shared_run = false;  // the run is a shared one: it plays as it was made
bool hurry = false;       // the next run hurries to its first frame
char name_buffer[64];     // a key's name or a file's, written by the page

pc::MachineConfig machine_config(const host::Options& options) {
    pc::MachineConfig config;
    config.video.adapter = options.adapter;
    config.video.memory_kb = options.video_memory_kb;
    config.clock_start = options.clock;
    config.speed = options.machine_speed_max ? 1.0 : options.machine_speed;
    return config;
}

// The page's action numbers (what velvetreel_key_down answers and velvetreel_act takes).
enum PageAction {
    no_action = 0,
    fullscreen = 1,
    screenshot = 2,
    recording = 3,
    mute = 4,
    aspect = 5,
    filter = 6,
    pause = 7,
    fast_forward = 8,
    fast_forward_ends = 9,
};

int page_action(host::HostAction action) {
    switch (action) {
        case host::HostAction::none:
            return no_action;
        case host::HostAction::toggle_fullscreen:
            return fullscreen;
        case host::HostAction::take_screenshot:
            return screenshot;
        case host::HostAction::toggle_recording:
            return recording;
        case host::HostAction::toggle_mute:
            return mute;
        case host::HostAction::toggle_aspect:
            return aspect;
        case host::HostAction::next_filter:
            return filter;
        case host::HostAction::toggle_pause:
            return pause;
        case host::HostAction::fast_forward:
            return fast_forward;
    }
    return no_action;
}

void tell_controls() {
    host::web::page::controls_changed(host::filter_name(view.filter()), view.aspect(),
                                      current.host && current.host->paused(),
                                      current.host && current.host->fast_forward());
}

void say(host::Messages::Kind kind, const std::string& words) {
    view.messages().say(kind, words, host::web::page::wall_ns());
    view.draw(host::web::page::wall_ns());
}

}  // namespace

extern "C" {

// Room for `size` bytes of text the page writes, UTF-8, for the call that takes it.
EMSCRIPTEN_KEEPALIVE char* velvetreel_text_buffer(int size) {
    text.assign(static_cast<std::size_t>(size > 0 ? size : 0) + 1, '\0');
    return text.data();
}

// The next parameter of the link: its name and value, `name_length` and `value_length` bytes
// one after the other in the text buffer.
EMSCRIPTEN_KEEPALIVE void velvetreel_add_parameter(int name_length, int value_length) {
    const std::string_view written(text.data(), text.size() - 1);
    parameters.push_back({std::string(written.substr(0, static_cast<std::size_t>(name_length))),
                          std::string(written.substr(static_cast<std::size_t>(name_length),
                                                     static_cast<std::size_t>(value_length)))});
}

// Runs the program with the link's parameters given since the last run; returns its exit
// status, or -1 when the link is wrong (the reason from velvetreel_message).
EMSCRIPTEN_KEEPALIVE int velvetreel_run() {
    message.clear();
    exit_screen.clear();
    final_screen.clear();
    const auto parsed = host::web::options_from_link(parameters);
    parameters.clear();
    if (const auto* error = std::get_if<host::web::LinkError>(&parsed)) {
        message = error->message;
        return -1;
    }
    const host::Options& options = std::get<host::web::LinkRun>(parsed).options;
    shared_run = std::get<host::web::LinkRun>(parsed).shared;
    view.set_filter(options.filter);
    view.set_aspect(options.aspect);
    std::unique_ptr<host::web::WebHost> web_host;
    try {
        web_host = std::make_unique<host::web::WebHost>(options, disk, view);
    } catch (const std::runtime_error& error) {
        message = error.what();
        return -1;
    }
    program::ProgramConfig config;
    config.command_tail = options.command_tail;
    config.data_directories = {std::string(host::web::PageDisk::folder)};
    pc::Machine machine(machine_config(options), *web_host);
    current = {web_host.get(), &machine};
    if (hurry) web_host->hurry_to_the_show();
    if (shared_run) web_host->play_shared_run();
    hurry = false;
    const int status = flow::run_program(machine, config);
    web_host->finish(machine);
    last_session = web_host->kept_session(machine);
    exit_screen = host::text_shot(machine.video());
    final_screen = web_host->final_screen();
    current = {};
    tell_controls();
    return status;
}

// The next run hurries, unpaced, to the show's first frame: a scene the viewer opened plays at
// once.
EMSCRIPTEN_KEEPALIVE void velvetreel_hurry_next_run() {
    hurry = true;
}

// Where the page writes KeyboardEvent.key before calling velvetreel_key_down, or a file's name
// before velvetreel_add_file.
EMSCRIPTEN_KEEPALIVE char* velvetreel_name_buffer() {
    return name_buffer;
}

// Room for the `size` bytes of a file the page fetched, which it writes there.
EMSCRIPTEN_KEEPALIVE std::uint8_t* velvetreel_file_buffer(int size) {
    arriving.assign(static_cast<std::size_t>(size > 0 ? size : 0), 0);
    return arriving.data();
}

// The file now in the file buffer, named in the name buffer, goes on the page's disk.
EMSCRIPTEN_KEEPALIVE void velvetreel_add_file() {
    name_buffer[sizeof name_buffer - 1] = '\0';
    disk.add(name_buffer, std::move(arriving));
    arriving = {};
}

// The page's action (a PageAction) on the view or the run: from a key or from its buttons.
// The page does fullscreen, the captures and the bell's mute itself, and tells the program of
// the mute with `on`, for the message over the picture.
EMSCRIPTEN_KEEPALIVE void velvetreel_act(int action, int on) {
    switch (action) {
        case mute:
            say(host::Messages::Kind::sound, on ? "Muted" : "Sound on");
            break;
        case aspect:
            view.set_aspect(!view.aspect());
            say(host::Messages::Kind::shape, view.aspect() ? "Shape: 4:3" : "Shape: square pixels");
            break;
        case filter:
            view.set_filter(host::next_filter(view.filter()));
            say(host::Messages::Kind::filter,
                "Filter: " + std::string(host::filter_name(view.filter())));
            break;
        case pause:
            if (current.host) current.host->act(host::HostAction::toggle_pause);
            break;
        case fast_forward:
            if (current.host) current.host->act(host::HostAction::fast_forward);
            break;
        case fast_forward_ends:
            if (current.host) current.host->end_fast_forward();
            break;
        default:
            break;
    }
    tell_controls();
}

// The filter chosen by name from the page's control ("sharp").
EMSCRIPTEN_KEEPALIVE void velvetreel_set_filter() {
    name_buffer[sizeof name_buffer - 1] = '\0';
    for (host::Filter f = host::Filter::nearest;;) {
        if (host::filter_name(f) == name_buffer) {
            view.set_filter(f);
            say(host::Messages::Kind::filter, "Filter: " + std::string(host::filter_name(f)));
            break;
        }
        f = host::next_filter(f);
        if (f == host::Filter::nearest) break;
    }
    tell_controls();
}

// A key went down on the page: bit 0 of `modifiers` Shift, bit 1 Ctrl, bit 2 Alt, bit 3 Meta.
// Returns bit 0 set when the browser's own use of the key is to be held back, bit 1 when the
// key was typed on the PC, and above them the page's action (a PageAction) for the page to do
// or to pass to velvetreel_act.
EMSCRIPTEN_KEEPALIVE int velvetreel_key_down(int modifiers) {
    name_buffer[sizeof name_buffer - 1] = '\0';
    const host::KeyModifiers held{(modifiers & 1) != 0, (modifiers & 2) != 0, (modifiers & 4) != 0};
    const auto result = host::web::browser_key(name_buffer, held, (modifiers & 8) != 0);
    // A shared run plays as it was made: the viewer's keys are not the run's.
    const bool typed = result.keystroke && current.host && !shared_run;
    if (typed) current.host->queue_keystroke(*result.keystroke);
    return (result.hold_back_default ? 1 : 0) | (typed ? 2 : 0) | (page_action(result.action) << 2);
}

// A key went up: letting go of F12 or Alt ends a fast-forward.
EMSCRIPTEN_KEEPALIVE void velvetreel_key_up() {
    name_buffer[sizeof name_buffer - 1] = '\0';
    const std::string_view key = name_buffer;
    if (current.host && (key == "F12" || key == "Alt")) current.host->end_fast_forward();
}

// The picture's box on the page, in device pixels: the program places its canvas in it
// (page.placePicture) and draws it anew.
EMSCRIPTEN_KEEPALIVE void velvetreel_lay_out(int width, int height) {
    view.set_box({width, height});
    view.draw(host::web::page::wall_ns());
}

// The screen's own pixels (RGBA), velvetreel_source_width() x velvetreel_source_height().
EMSCRIPTEN_KEEPALIVE const std::uint8_t* velvetreel_source_pixels() {
    return view.source_rgba();
}
EMSCRIPTEN_KEEPALIVE int velvetreel_source_width() {
    return view.source_size().width;
}
EMSCRIPTEN_KEEPALIVE int velvetreel_source_height() {
    return view.source_size().height;
}

// The screen at the desktop's screenshot size (1600 x 1200) through the filter in force, RGBA.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* velvetreel_screenshot_pixels() {
    return view.enlarged_rgba();
}

// The screen now as a .txt shot holds it; after a run, the screen it left.
EMSCRIPTEN_KEEPALIVE const char* velvetreel_screen() {
    screen_text = current.machine ? host::text_shot(current.machine->video()) : exit_screen;
    return screen_text.c_str();
}

// The `final` shot's text once the run has left the graphics mode, else empty.
EMSCRIPTEN_KEEPALIVE const char* velvetreel_final_screen() {
    return current.host ? current.host->final_screen().c_str() : final_screen.c_str();
}

// Emulated seconds since the run's power-on; -1 between runs.
EMSCRIPTEN_KEEPALIVE double velvetreel_emulated_seconds() {
    return current.machine ? static_cast<double>(current.machine->now_ns()) / 1e9 : -1.0;
}

// The run so far (after a run, the last run) as a session file, as --save-keys writes it.
EMSCRIPTEN_KEEPALIVE const char* velvetreel_session() {
    session_text = host::session_file_text(
        current.host ? current.host->kept_session(*current.machine) : last_session);
    return session_text.c_str();
}

// The run so far (after a run, the last run) as the query of a link that plays it again:
// "run=1.AbC...", or empty with the reason in velvetreel_message.
EMSCRIPTEN_KEEPALIVE const char* velvetreel_share_link() {
    message.clear();
    try {
        share_text =
            "run=" + host::run_value(current.host ? current.host->kept_session(*current.machine)
                                                  : last_session);
    } catch (const std::runtime_error& error) {
        share_text.clear();
        message = error.what();
    }
    return share_text.c_str();
}

// Whether the run is a shared one, whose keys are the link's.
EMSCRIPTEN_KEEPALIVE int velvetreel_shared_run() {
    return shared_run ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE const char* velvetreel_message() {
    return message.c_str();
}

}  // extern "C"
