// What the program-flow tests share: a machine with a program on it, a host that records the
// text screen at every waiting key read, key helpers and a blank picture on disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "display/picture.hpp"
#include "pc/machine.hpp"
#include "program/program.hpp"
#include "support/display_memory.hpp"
#include "support/test_host.hpp"

namespace velvetreel::testing {

// The 25 rows of the text screen as text, their colour bytes, and the cursor.
struct TextSnapshot {
    std::vector<std::string> rows;
    std::vector<std::vector<std::uint8_t>> colours;
    int cursor_row = 0;
    int cursor_column = 0;
    bool cursor_shown = false;
    pc::VideoMode mode = pc::VideoMode::text;
};

inline TextSnapshot snapshot(const pc::Video& video) {
    TextSnapshot shot;
    for (int row = 1; row <= pc::text_rows; ++row) {
        std::string text;
        std::vector<std::uint8_t> colours;
        for (int column = 1; column <= pc::text_columns; ++column) {
            text += static_cast<char>(video.cell(row, column).character);
            colours.push_back(video.cell(row, column).colours);
        }
        shot.rows.push_back(text);
        shot.colours.push_back(colours);
    }
    shot.cursor_row = video.cursor_row();
    shot.cursor_column = video.cursor_column();
    shot.cursor_shown = video.cursor_shown();
    shot.mode = video.mode();
    return shot;
}

// `text` padded with spaces to a whole row of the text screen.
inline std::string row_of(std::string text) {
    text.resize(pc::text_columns, ' ');
    return text;
}

// A test host that also records the screen when each waiting key read begins and when the
// program ends, and lets a test act on refreshes and beeps.
class RecordingHost : public TestHost {
  public:
    std::vector<TextSnapshot> at_waits;
    std::vector<int> beeps_at_waits;
    TextSnapshot at_end;
    std::int64_t ended_at_ns = -1;
    bool graphics_ever_shown = false;
    std::function<void(pc::Machine&)> on_refresh;
    std::function<void(pc::Machine&)> on_beep;
    std::function<void(pc::Machine&, int)> on_frame_starting;
    std::function<void(pc::Machine&)> on_key_wait;
    std::vector<std::uint8_t> page_0_when_leaving_graphics;

    void refresh(pc::Machine& machine) override {
        TestHost::refresh(machine);
        if (machine.video().mode() == pc::VideoMode::graphics) graphics_ever_shown = true;
        if (on_refresh) on_refresh(machine);
    }
    void beep(pc::Machine& machine) override {
        TestHost::beep(machine);
        if (on_beep) on_beep(machine);
    }
    void frame_starting(pc::Machine& machine, int frame) override {
        TestHost::frame_starting(machine, frame);
        if (on_frame_starting) on_frame_starting(machine, frame);
    }
    void key_wait_starting(pc::Machine& machine, int) override {
        at_waits.push_back(snapshot(machine.video()));
        beeps_at_waits.push_back(beeps);
        if (on_key_wait) on_key_wait(machine);
    }
    void leaving_graphics_mode(pc::Machine& machine) override {
        TestHost::leaving_graphics_mode(machine);
        page_0_when_leaving_graphics = page_attributes(machine.video(), 0);
    }
    void program_ended(pc::Machine& machine, int status) override {
        TestHost::program_ended(machine, status);
        at_end = snapshot(machine.video());
        ended_at_ns = machine.now_ns();
    }
};

inline pc::TimeOfDay noon() {
    return {12, 0, 0, 0};
}

inline pc::MachineConfig machine_config(pc::AdapterKind adapter = pc::AdapterKind::vga,
                                        int memory_kb = 256) {
    pc::MachineConfig config;
    config.video = {adapter, memory_kb};
    config.clock_start = noon();
    return config;
}

// One machine with the program on it.
struct ProgramRig {
    explicit ProgramRig(const pc::MachineConfig& machine_config = testing::machine_config(),
                        program::ProgramConfig program_config = {})
        : machine(machine_config, host), program(machine, std::move(program_config)) {}

    RecordingHost host;
    pc::Machine machine;
    program::Program program;
};

inline pc::Keystroke typed(char c) {
    return pc::character_keystroke(c);
}
inline pc::Keystroke function_key(int n) {
    return {0, pc::function_key_scan_code(n)};
}
inline pc::Keystroke enter_key() {
    return {13, pc::scan::enter};
}
inline pc::Keystroke f1_key() {
    return {0, pc::scan::f1};
}

// A fresh directory, removed again at the end of the test.
struct TempDir {
    TempDir() {
        std::random_device seed;
        path = std::filesystem::temp_directory_path() /
               ("velvetreel-test-" + std::to_string(seed()) + std::to_string(seed()));
        std::filesystem::create_directories(path);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::filesystem::path path;
};

// A plane file with a header declaring `declared` data bytes and `present` bytes following.
inline void write_plane_file(const std::filesystem::path& path, std::uint16_t declared,
                             std::size_t present, std::uint8_t fill = 0) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const char header[] = {static_cast<char>(0xFD),
                           0x00,
                           static_cast<char>(0xA0),
                           0,
                           0,
                           static_cast<char>(declared & 0xFF),
                           static_cast<char>(declared >> 8)};
    out.write(header, sizeof header);
    const std::string data(present, static_cast<char>(fill));
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// The four plane files of an all-black picture.
inline void write_blank_picture(const std::filesystem::path& directory) {
    for (const auto& file : display::plane_files)
        write_plane_file(directory / file.name, 8000, 8000);
}

}  // namespace velvetreel::testing
