// The page's way into the program: the functions its script calls. Runs one show at a time;
// the page starts another when one has ended.
#include <emscripten.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "flow/start_up.hpp"
#include "host/options/options.hpp"
#include "host/picture/text_shot.hpp"
#include "host/web/browser_keys.hpp"
#include "host/web/web_host.hpp"

namespace {

using namespace velvetreel;

struct Run {
    host::web::WebHost* host = nullptr;
    pc::Machine* machine = nullptr;
};

Run current;
host::web::PageDisk disk;            // the plane files the page fetched
std::vector<std::uint8_t> arriving;  // a file on its way in from the page
std::string message;                 // why the last run did not start
std::string exit_screen;             // the text screen the last run left
std::string final_screen;            // the last run's last graphics screen, as text
std::string screen_text;
char name_buffer[64];  // a key's name or a file's, written by the page

pc::MachineConfig machine_config(const host::Options& options) {
    pc::MachineConfig config;
    config.video.adapter = options.adapter;
    config.video.memory_kb = options.video_memory_kb;
    config.clock_start = options.clock;
    config.speed = options.machine_speed_max ? 1.0 : options.machine_speed;
    return config;
}

std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        lines.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

}  // namespace

extern "C" {

// Runs the program with the runner's options, one per line (`--clock`, `--keys`, ..., `--`
// and the command tail); returns its exit status, or -1 when the options are wrong (the
// reason from velvetreel_message).
EMSCRIPTEN_KEEPALIVE int velvetreel_run(const char* arguments) {
    message.clear();
    exit_screen.clear();
    final_screen.clear();
    const std::vector<std::string> lines = split_lines(arguments);
    const std::vector<std::string_view> args(lines.begin(), lines.end());
    const host::ParseResult parsed = host::parse_options(args);
    if (const auto* error = std::get_if<host::OptionError>(&parsed)) {
        message = error->message;
        return -1;
    }
    if (!std::holds_alternative<host::Options>(parsed)) {
        message = "the page takes no --help or --version";
        return -1;
    }
    const host::Options& options = std::get<host::Options>(parsed);
    std::unique_ptr<host::web::WebHost> web_host;
    try {
        web_host = std::make_unique<host::web::WebHost>(options, disk);
    } catch (const std::runtime_error& error) {
        message = error.what();
        return -1;
    }
    program::ProgramConfig config;
    config.command_tail = options.command_tail;
    config.data_directories = {std::string(host::web::PageDisk::folder)};
    pc::Machine machine(machine_config(options), *web_host);
    current = {web_host.get(), &machine};
    const int status = flow::run_program(machine, config);
    exit_screen = host::text_shot(machine.video());
    final_screen = web_host->final_screen();
    current = {};
    return status;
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

// A key went down on the page: bit 0 of `modifiers` Shift, bit 1 Ctrl, bit 2 Alt, bit 3 Meta.
// Returns bit 0 set when the browser's own use of the key is to be held back, bit 1 when the
// key was typed on the PC, and above them the page's action (1 fullscreen, 2 screenshot,
// 3 recording).
EMSCRIPTEN_KEEPALIVE int velvetreel_key_down(int modifiers) {
    name_buffer[sizeof name_buffer - 1] = '\0';
    const host::KeyModifiers held{(modifiers & 1) != 0, (modifiers & 2) != 0, (modifiers & 4) != 0};
    const auto result = host::web::browser_key(name_buffer, held, (modifiers & 8) != 0);
    const bool typed = result.keystroke && current.host;
    if (typed) current.host->queue_keystroke(*result.keystroke);
    int action = 0;
    switch (result.action) {
        case host::HostAction::none:
            break;
        case host::HostAction::toggle_fullscreen:
            action = 1;
            break;
        case host::HostAction::take_screenshot:
            action = 2;
            break;
        case host::HostAction::toggle_recording:
            action = 3;
            break;
        case host::HostAction::toggle_mute:  // the window's alone: the page has none of these
        case host::HostAction::toggle_aspect:
        case host::HostAction::next_filter:
        case host::HostAction::toggle_pause:
        case host::HostAction::fast_forward:
            break;
    }
    return (result.hold_back_default ? 1 : 0) | (typed ? 2 : 0) | (action << 2);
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

EMSCRIPTEN_KEEPALIVE const char* velvetreel_message() {
    return message.c_str();
}

}  // extern "C"
