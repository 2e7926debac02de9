// A long headless run of the show with random keys: resident memory stays flat and every field of
// the scene state stays within its range on every frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "flow/start_up.hpp"
#include "host/headless/headless_host.hpp"
#include "host/launch/command_line.hpp"
#include "host/options/key_script.hpp"
#include "host/run/forwarding_host.hpp"
#include "host/system/places.hpp"
#include "host/system/system_services.hpp"
#include "pc/machine.hpp"
#include "program/program.hpp"
#include "program/scene_state.hpp"
#include "support/headless_run.hpp"

#ifndef VELVETREEL_SOAK_FRAMES
// A build may define its own count. Below warm_up_frames the first memory reading is not taken,
// and the checks that it is above 0 fail.
#define VELVETREEL_SOAK_FRAMES 1000000
#endif

namespace velvetreel::testing {
namespace {

constexpr int soak_frames = VELVETREEL_SOAK_FRAMES;
// Frames run before the first memory reading, so that what is made once is already there.
constexpr int warm_up_frames = 1000;
// Over the 999,000 frames between the readings, a leak of two bytes a frame comes to about 1951 KB
// and fails, while one byte a frame, about 976 KB, still passes.
constexpr long allowed_growth_kb = 1024;

// The second number of statm is the resident size in pages, so with pages of 4096 bytes 2500 pages
// give 10000 KB. If the file can't be read both numbers stay 0 and so does the result, which the
// tests check for.
long resident_kb() {
    std::ifstream statm("/proc/self/statm");
    long size_pages = 0, resident_pages = 0;
    statm >> size_pages >> resident_pages;
    return resident_pages * (::sysconf(_SC_PAGESIZE) / 1024);
}

pc::Keystroke key(std::string_view name) {
    // std::get throws if the name parses to anything but a keystroke, so a bad name in a table
    // ends the test instead of dropping out of the mix.
    return std::get<pc::Keystroke>(host::parse_key_name(name));
}

// The show's keys without Esc and F1, in both letter cases, and keys that command nothing.
std::vector<pc::Keystroke> show_keys() {
    std::vector<pc::Keystroke> keys;
    for (const std::string_view name : {"Z", "z", "X", "x", "C", "c", "Space", "?", "/", "F9",
                                        "F10", "F7", "a", "1", "Tab", "Up", "F5", "Enter"})
        keys.push_back(key(name));
    return keys;
}

// One row of the table that drives both the watching and the final checks; both bounds are
// inclusive.
struct FieldRange {
    const char* name;
    // A pointer to member, so that one loop can read fields by index. The row for twinkle_saved
    // holds nullptr because that field is an array; watch() reads it separately and relies on the
    // row being the last.
    std::int16_t program::SceneState::*field;
    int lowest;
    int highest;
    bool toggled = false;  // a flag toggled by negation: never 0
};

// clang-format off
const std::array<FieldRange, 20> field_ranges = {{
    {"singing",       &program::SceneState::singing,       -1,   1, true},
    {"playing",       &program::SceneState::playing,       -1,   1, true},
    {"long_note",     &program::SceneState::long_note,      0,   1},
    {"caption_armed", &program::SceneState::caption_armed,  0,   1},
    {"caption_timer", &program::SceneState::caption_timer,  0, 301},
    {"ending_count",  &program::SceneState::ending_count,   0,   0},
    {"frame_delay",   &program::SceneState::frame_delay,   -1,  -1},
    {"flicker_count", &program::SceneState::flicker_count,  0,   3},
    {"burn_count",    &program::SceneState::burn_count,     0, 1199},
    {"candle_top",    &program::SceneState::candle_top,    74,  78},
    {"twinkle_stage", &program::SceneState::twinkle_stage,  0,   9},
    {"twinkle_x",     &program::SceneState::twinkle_x,      0, 319},
    {"twinkle_y",     &program::SceneState::twinkle_y,      0, 199},
    {"twinkle_tick",  &program::SceneState::twinkle_tick,   0,  10},
    {"mouth_hold",    &program::SceneState::mouth_hold,     0,   4},
    {"last_mouth",    &program::SceneState::last_mouth,     0,   3},
    {"blink_stage",   &program::SceneState::blink_stage,    0,   6},
    {"blink_wait",    &program::SceneState::blink_wait,     0,  15},
    {"foot_state",    &program::SceneState::foot_state,    -1,   1, true},
    {"twinkle_saved", nullptr,                          -1,  15},
}};
// clang-format on

// Types a random show key every few frames and Enter whenever the program waits (the notice
// and the help box); watches the scene state after every frame.
class SoakHost final : public host::SystemHost {
  public:
    explicit SoakHost(std::uint32_t seed) : random_(seed), keys_(show_keys()) {
        // The extremes start the wrong way round, so that the first value noted replaces both.
        lowest_.fill(INT32_MAX);
        highest_.fill(INT32_MIN);
    }

    // Set after construction, since the program needs a machine and the machine needs this host.
    // frame_finished() reads through it without a check.
    program::Program* program = nullptr;
    long resident_at_start_kb = 0;
    long resident_at_end_kb = 0;
    int keys_typed = 0;
    int waits = 0;
    // Counts readings rather than frames: two fields out of range on the same frame add 2.
    int frames_out_of_range = 0;
    int first_bad_frame = 0;

    void refresh(pc::Machine&) override {}
    // Spends one refresh period of the machine's time, then types the Enter that the notice or
    // help box is waiting for. The count goes up once per call.
    void idle(pc::Machine& machine) override {
        machine.spend(pc::Machine::refresh_period_ns);
        ++waits;
        machine.type_key(enter_);
    }
    void beep(pc::Machine&) override {}
    void frame_starting(pc::Machine& machine, int frame) override {
        // The first key is due on frame 1. If the gap drawn there is 40, frames 2 to 40 return
        // here and the next key is typed on frame 41.
        if (frame < next_key_frame_) return;
        machine.type_key(
            keys_[std::uniform_int_distribution<std::size_t>(0, keys_.size() - 1)(random_)]);
        ++keys_typed;
        // Gaps of 1 to 90 frames average 45.5, so a million frames get about 22,000 keys. The key
        // and the gap come from the same generator, so another draw added here changes the whole
        // sequence that follows.
        next_key_frame_ = frame + std::uniform_int_distribution<int>(1, 90)(random_);
    }
    void frame_finished(pc::Machine& machine, int frame) override {
        watch(program->state, frame);
        if (frame == warm_up_frames) resident_at_start_kb = resident_kb();
        // The quit is requested only after this frame has been watched and the memory read, so the
        // last frame is checked like the others.
        if (frame >= soak_frames) {
            resident_at_end_kb = resident_kb();
            machine.request_quit();
        }
    }

    int lowest(std::size_t field) const { return lowest_[field]; }
    int highest(std::size_t field) const { return highest_[field]; }

  private:
    void note(std::size_t field, int value, int frame) {
        lowest_[field] = std::min(lowest_[field], value);
        highest_[field] = std::max(highest_[field], value);
        const FieldRange& range = field_ranges[field];
        // The range of a toggled flag, -1 to 1, contains 0, so a flag that has become 0 has to be
        // caught by a test of its own.
        if (value < range.lowest || value > range.highest || (range.toggled && value == 0)) {
            // The old count is compared, so only the first bad reading records its frame.
            if (frames_out_of_range++ == 0) first_bad_frame = frame;
        }
    }
    void watch(const program::SceneState& state, int frame) {
        // Stops one short of the table's end, at index 18 of 20 rows, because the last row has no
        // member pointer to read through.
        for (std::size_t f = 0; f + 1 < field_ranges.size(); ++f)
            note(f, state.*field_ranges[f].field, frame);
        // All cells of the array are noted under the last row, so its lowest and highest are those
        // of the whole array.
        for (const auto& column : state.twinkle_saved)
            for (const std::int16_t attribute : column)
                note(field_ranges.size() - 1, attribute, frame);
    }

    std::mt19937 random_;
    std::vector<pc::Keystroke> keys_;
    pc::Keystroke enter_ = key("Enter");
    int next_key_frame_ = 1;
    std::array<int, field_ranges.size()> lowest_{};
    std::array<int, field_ranges.size()> highest_{};
};

TEST(Soak, RandomKeysForAMillionFramesKeepMemoryFlatAndEveryFieldInRange) {
    // The seed and the clock's starting time are fixed, so neither the keys drawn nor the time of
    // day differ from one run to the next.
    SoakHost host(1989);
    pc::MachineConfig machine_config;
    machine_config.clock_start = pc::TimeOfDay{12, 0, 0, 0};
    pc::Machine machine(machine_config, host);
    program::ProgramConfig config;
    config.data_directories = {project_data_directory().string()};
    program::Program program(machine, config);
    // Has to come before run_program(), whose first finished frame already reads the scene state
    // through this pointer.
    host.program = &program;

    const auto started = std::chrono::steady_clock::now();
    const int status = flow::run_program(program);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    // The figures are printed before the checks, so that a failed run shows them too.
    std::cout << "soak: " << program.frame << " frames in " << seconds << " s ("
              << static_cast<long>(program.frame / seconds) << " frames/s), " << host.keys_typed
              << " keys, " << host.waits << " waits; resident " << host.resident_at_start_kb
              << " KB at frame " << warm_up_frames << ", " << host.resident_at_end_kb
              << " KB at the end\n";
    for (std::size_t f = 0; f < field_ranges.size(); ++f)
        std::cout << "  " << field_ranges[f].name << ": " << host.lowest(f) << " to "
                  << host.highest(f) << '\n';
    ::testing::Test::RecordProperty("frames", program.frame);
    ::testing::Test::RecordProperty("resident_start_kb",
                                    static_cast<int>(host.resident_at_start_kb));
    ::testing::Test::RecordProperty("resident_end_kb", static_cast<int>(host.resident_at_end_kb));

    EXPECT_EQ(status, 0);
    // An assertion that ends the test, because the ranges and memory readings below mean little
    // for a run that stopped early.
    ASSERT_EQ(program.frame, soak_frames) << "the show did not run to the last frame";
    EXPECT_EQ(host.frames_out_of_range, 0) << "first at frame " << host.first_bad_frame;
    // Names the field that left its range, which the count above can't do. A toggled flag at 0
    // shows up only in that count, as 0 lies between -1 and 1.
    for (std::size_t f = 0; f < field_ranges.size(); ++f) {
        const FieldRange& range = field_ranges[f];
        EXPECT_GE(host.lowest(f), range.lowest) << range.name;
        EXPECT_LE(host.highest(f), range.highest) << range.name;
    }
    // The keys did their work: the flags went both ways, the candle burned all the way down,
    // the caption was armed and help boxes were shown.
    for (const std::size_t toggled : {0u, 1u}) {
        EXPECT_EQ(host.lowest(toggled), -1) << field_ranges[toggled].name;
        EXPECT_EQ(host.highest(toggled), 1) << field_ranges[toggled].name;
    }
    // 78 is the upper bound of candle_top in the table, so the candle must have reached it and
    // still be there on the last frame.
    EXPECT_EQ(program.state.candle_top, 78);
    EXPECT_EQ(program.state.caption_armed, 1);
    EXPECT_GT(host.waits, 100) << "few help boxes were asked for";
    // If statm could not be read, both readings would be 0 and the growth check below would pass
    // with nothing measured.
    EXPECT_GT(host.resident_at_start_kb, 0);
    // The difference is signed, so memory that shrank during the run passes.
    EXPECT_LE(host.resident_at_end_kb - host.resident_at_start_kb, allowed_growth_kb)
        << "resident memory grew from " << host.resident_at_start_kb << " KB to "
        << host.resident_at_end_kb << " KB";
}

// The headless runner as the command line makes it, seen through a host that reads the
// resident memory at the end of chosen frames and passes every call on.
class MemoryProbe final : public host::ForwardingHost {
  public:
    MemoryProbe(host::HeadlessHost& runner, std::vector<int> frames)
        : ForwardingHost(runner), frames_(std::move(frames)), resident_kb_(frames_.size(), 0) {}

    void frame_finished(pc::Machine& machine, int frame) override {
        // After the runner, so that a shot of this frame is already written.
        ForwardingHost::frame_finished(machine, frame);
        // Each reading is stored at the position of its frame in the list given to the
        // constructor; a frame that is not reached leaves its 0.
        for (std::size_t i = 0; i < frames_.size(); ++i)
            if (frames_[i] == frame) resident_kb_[i] = resident_kb();
    }

    const std::vector<long>& resident_kb_at_frames() const { return resident_kb_; }

  private:
    // Must stay declared before resident_kb_: members are initialised in this order, and the
    // constructor takes the size of resident_kb_ from this vector after the argument has been
    // moved into it.
    std::vector<int> frames_;
    std::vector<long> resident_kb_;
};

// A --keys script of the same keys, one item every 3 to 90 frames so that each is read on its
// own full frame, and Enter for the help box after every ? or /.
std::string random_key_script(std::uint32_t seed, int last_frame) {
    std::mt19937 random(seed);
    // Enter is left out here, unlike in show_keys(), because the script types it only through its
    // wait items.
    const std::vector<std::string_view> names = {"Z",     "z", "X",   "x",  "C",   "c",
                                                 "Space", "?", "/",   "F9", "F10", "F7",
                                                 "a",     "1", "Tab", "Up", "F5"};
    std::ostringstream script;
    // This first item answers the notice. A script then reads, for example, "wait:Enter 3:Z 57:?
    // wait:Enter 80:F9".
    script << "wait:Enter";
    for (int frame = 3; frame < last_frame;
         frame += std::uniform_int_distribution<int>(3, 90)(random)) {
        const std::string_view name =
            names[std::uniform_int_distribution<std::size_t>(0, names.size() - 1)(random)];
        script << ' ' << frame << ':' << name;
        if (name == "?" || name == "/") script << " wait:Enter";
    }
    return script.str();
}

TEST(Soak, TheHeadlessRunnerTypesAMillionFramesOfKeysWithoutGrowing) {
    const auto directory = fresh_directory("runner-soak");
    const auto at_start = directory / "start.txt";
    const auto at_end = directory / "end.txt";
    // Here --max-frames ends the run instead of a request from the host. The shots are asked for
    // at the same two frames at which the probe reads the memory.
    const std::vector<std::string> args = {"--headless",
                                           "--data",
                                           project_data_directory().string(),
                                           "--machine-speed",
                                           "max",
                                           "--max-frames",
                                           std::to_string(soak_frames),
                                           "--keys",
                                           random_key_script(7, soak_frames),
                                           "--shot",
                                           std::to_string(warm_up_frames) + "=" + at_start.string(),
                                           "--shot",
                                           std::to_string(soak_frames) + "=" + at_end.string()};
    // The views point into the strings of args, which must stay alive and unchanged while they are
    // in use.
    const std::vector<std::string_view> views(args.begin(), args.end());
    const auto parsed = host::parse_options(views);
    // Stops the test here if the options were refused; the std::get below would otherwise throw.
    ASSERT_TRUE(std::holds_alternative<host::Options>(parsed));
    std::ostringstream out, err;
    host::HeadlessHost runner(std::get<host::Options>(parsed), out, err);
    // The order of the frames fixes the results: resident[0] is the warm-up frame and resident[1]
    // the last.
    MemoryProbe probe(runner, {warm_up_frames, soak_frames});
    const auto started = std::chrono::steady_clock::now();
    // The machine gets the probe, not the runner, so that the calls of the run pass through the
    // probe first.
    pc::Machine machine(host::machine_config(runner.options()), probe);
    const int status = flow::run_program(
        machine, host::program_config(runner.options(), host::Environment::of_this_process()));
    // Called on the runner itself once the run is over, and before its messages, its completion
    // and its shots are checked.
    runner.finish(machine);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const std::vector<long>& resident = probe.resident_kb_at_frames();
    std::cout << "runner soak: " << soak_frames << " frames in " << seconds << " s; resident "
              << resident[0] << " KB at frame " << warm_up_frames << ", " << resident[1]
              << " KB at frame " << soak_frames << '\n';

    EXPECT_EQ(status, 0);
    EXPECT_TRUE(runner.all_done()) << err.str();
    EXPECT_EQ(err.str(), "") << "every key of the script was typed";
    ASSERT_GT(resident[0], 0) << "frame " << warm_up_frames << " was not reached";
    ASSERT_GT(resident[1], 0) << "frame " << soak_frames << " was not reached";
    for (const auto& shot : {at_start, at_end})
        EXPECT_TRUE(read_text_shot(shot).graphics) << shot;
    EXPECT_LE(resident[1] - resident[0], allowed_growth_kb)
        << "resident memory grew from " << resident[0] << " KB to " << resident[1] << " KB";
    // Reached after failed EXPECT checks too, but a failed ASSERT returns earlier and leaves the
    // directory with its shots in place.
    std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace velvetreel::testing
