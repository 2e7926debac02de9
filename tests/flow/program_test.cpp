// The start-up sequence as a whole: the scene state the show starts from, the F1 trap before
// and after arming, the picture load's retry and every way out of the run.
#include "program/program.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>

#include "flow/start_up.hpp"
#include "program/exits.hpp"
#include "support/program_rig.hpp"

namespace velvetreel::flow {
namespace {

using namespace program;

using testing::ProgramRig;
using testing::row_of;
using testing::TempDir;

// Runs the whole program on an emulated machine and checks which screens, frames, exit status and
// error lines come out. Keys and callbacks are put into the recording host first, because
// run_program returns only when the run is over; what the host recorded is then compared. One
// fixture gives the run a full blank picture, another leaves one plane file out, and further tests
// damage a file or supply none. This helper checks the cleared text screen that the quick exit
// leaves behind.
void expect_quick_exit_screen(const testing::TextSnapshot& shot) {
    for (std::size_t row = 0; row < shot.rows.size(); ++row)
        EXPECT_EQ(shot.rows[row], row_of("")) << "row " << row + 1;
    EXPECT_EQ(shot.colours[0][0], 0x07);
    EXPECT_EQ(shot.mode, pc::VideoMode::text);
    EXPECT_EQ(shot.cursor_row, 1);
    EXPECT_EQ(shot.cursor_column, 1);
}

// A run over a blank picture in a directory of its own.
class Run : public ::testing::Test {
  protected:
    // The order of the members matters here: data is declared before rig, so the directory exists
    // when config_for writes the picture into it, and the picture is there before the rig is
    // built.
    Run() : rig(testing::machine_config(), config_for(data.path)) {
        // One Enter answers the notice. A test that clears this list turns the same wait into a
        // quit request.
        rig.host.keys_for_waits = {testing::enter_key()};
    }
    // Static because it runs in the constructor's initializer list, before the rig is built; it
    // writes the files as well as naming their directory.
    static ProgramConfig config_for(const std::filesystem::path& directory) {
        testing::write_blank_picture(directory);
        ProgramConfig config;
        config.data_directories = {directory};
        return config;
    }
    TempDir data;
    ProgramRig rig;
};

TEST_F(Run, TheFirstFrameStartsFromTheInitialSceneState) {
    // Frame 1 is where the state is sampled; finishing frame 2 shows that the sampling and the
    // typed keys did not stop the show.
    rig.host.quit_after_frame = 2;
    SceneState at_first_frame;
    std::uint32_t random_state = 0;
    display::KeyBytes f9, f2;
    // These starting values differ from the expected ones, so the checks at the end fail if the
    // callback never reached frame 1.
    bool trap_armed = false;
    ErrorHandler handler = ErrorHandler::none;
    int flame_cursor = -1;
    rig.host.on_frame_starting = [&](pc::Machine& machine, int frame) {
        // Later frames must not overwrite the sample taken at the start of frame 1.
        if (frame != 1) return;
        at_first_frame = rig.program.state;
        random_state = rig.program.random.state();
        trap_armed = machine.key_trap_armed();
        handler = rig.program.error_handler;
        flame_cursor = rig.program.flame.cursor;
        // Each key is read back at once, so neither is left in the buffer for the show. F9 must
        // come back as a plain 'Z', while F2 keeps its extended code, which shows that the
        // redefinition does not touch the other key.
        machine.type_key(testing::function_key(9));
        f9 = rig.program.keys.read_key();
        machine.type_key(testing::function_key(2));
        f2 = rig.program.keys.read_key();
    };
    // Low bits that only survive if the reset leaves the generator alone.
    rig.program.random.set_state(0x0500AB);
    EXPECT_EQ(run_program(rig.program), 0);
    EXPECT_EQ(rig.host.last_frame_finished, 2);

    // Fields not set below are expected to have the values a default-constructed SceneState gives
    // them.
    SceneState expected;
    expected.frame_delay = -1;
    expected.foot_state = -1;
    expected.candle_top = 74;
    expected.singing = -1;
    expected.playing = -1;
    // Flattening both states into lists of int lets one comparison cover them and print all the
    // values on a mismatch. A field added to SceneState is not checked until it is listed here;
    // twinkle_saved is compared separately.
    const auto fields = [](const SceneState& s) {
        return std::vector<int>{s.singing,       s.playing,      s.long_note,     s.caption_armed,
                                s.caption_timer, s.ending_count, s.frame_delay,   s.flicker_count,
                                s.burn_count,    s.candle_top,   s.twinkle_stage, s.twinkle_x,
                                s.twinkle_y,     s.twinkle_tick, s.mouth_hold,    s.last_mouth,
                                s.blink_stage,   s.blink_wait,   s.foot_state};
    };
    EXPECT_EQ(fields(at_first_frame), fields(expected));
    EXPECT_EQ(at_first_frame.twinkle_saved, expected.twinkle_saved);
    // Seeded once from the clock's first reading, 12:00:00.00; bits 0-7 kept through the reset.
    EXPECT_EQ(random_state, 0x58E5ABu);
    EXPECT_TRUE(trap_armed);
    EXPECT_EQ(handler, ErrorHandler::quick_exit);
    EXPECT_EQ(flame_cursor, 0);
    EXPECT_EQ(f9, display::KeyBytes::character('Z'));
    EXPECT_EQ(f2, display::KeyBytes::extended(pc::scan::f2));
    expect_quick_exit_screen(rig.host.at_end);
}

// With no key scripted the run ends at the notice: status 0, no graphics mode and no frame begun,
// which the host records as frame 0.
TEST_F(Run, AQuitRequestAtTheNoticeLeavesThroughTheQuickExit) {
    rig.host.keys_for_waits.clear();
    EXPECT_EQ(run_program(rig.program), 0);
    EXPECT_EQ(rig.host.exit_status, 0);
    EXPECT_FALSE(rig.host.graphics_ever_shown);
    EXPECT_EQ(rig.host.last_frame_started, 0);
    expect_quick_exit_screen(rig.host.at_end);
}

// The notice waits before the trap is armed, so F1 only dismisses it. Frame 1 finishing proves
// that the run went on into the show.
TEST_F(Run, F1AtTheNoticeIsAnOrdinaryKey) {
    rig.host.keys_for_waits = {testing::f1_key()};
    rig.host.quit_after_frame = 1;
    EXPECT_EQ(run_program(rig.program), 0);
    EXPECT_EQ(rig.host.last_frame_finished, 1);
}

TEST_F(Run, F1BeforeArmingStaysInTheBufferAndTheShowStarts) {
    rig.host.quit_after_frame = 1;
    // Limits the callback to a single F1 and later proves that a refresh really fell between the
    // switch to graphics and the arming of the trap. Without that proof the test could pass with
    // no key typed.
    bool typed_unarmed = false;
    bool waiting_at_first_frame = false;
    rig.host.on_refresh = [&](pc::Machine& machine) {
        if (!typed_unarmed && machine.video().mode() == pc::VideoMode::graphics &&
            !machine.key_trap_armed()) {
            machine.type_key(testing::f1_key());
            typed_unarmed = true;
        }
    };
    rig.host.on_frame_starting = [&](pc::Machine& machine, int frame) {
        // Sampled as frame 1 starts, so it tells whether the early F1 is still in the buffer once
        // start-up is over.
        if (frame == 1) waiting_at_first_frame = machine.key_waiting();
    };
    EXPECT_EQ(run_program(rig.program), 0);
    EXPECT_TRUE(typed_unarmed);
    EXPECT_TRUE(waiting_at_first_frame);
    EXPECT_EQ(rig.host.last_frame_finished, 1);
}

TEST_F(Run, F1AfterArmingLeavesAtTheNextStepBoundary) {
    rig.host.keys_at_frames = {{3, testing::f1_key()}};
    // A backstop only: if the trap failed to fire, the run would end at frame 50 and the two frame
    // checks would fail instead of the test hanging.
    rig.host.quit_after_frame = 50;
    EXPECT_EQ(run_program(rig.program), 0);
    // Frame 3 starts but does not finish, so the trap acts inside a frame and does not wait for
    // its end.
    EXPECT_EQ(rig.host.last_frame_started, 3);
    EXPECT_EQ(rig.host.last_frame_finished, 2);
    expect_quick_exit_screen(rig.host.at_end);
}

TEST(RunOverMachine, ReturnsTheStatusAndTellsTheHost) {
    testing::RecordingHost host;
    // An EGA with 64 KB brings up a second screen that waits for a key, hence the two Enters. This
    // overload takes a bare machine and settings, without the rig.
    pc::Machine machine(testing::machine_config(pc::AdapterKind::ega, 64), host);
    host.keys_for_waits = {testing::enter_key(), testing::enter_key()};
    EXPECT_EQ(run_program(machine, {}), 0);
    EXPECT_EQ(host.exit_status, 0);
    EXPECT_EQ(host.beeps, 1);
}

// The picture load under retry.
class Load : public ::testing::Test {
  protected:
    Load() {
        // The two numbers are the length the header states and the data bytes really written; here
        // they agree, so the absent file is the only fault.
        for (const auto& file : display::plane_files)
            if (file.name != "TAMVOREL.GRN")
                testing::write_plane_file(data.path / file.name, 8000, 8000);
        ProgramConfig config;
        config.data_directories = {data.path};
        // Built in the body through a pointer, since the files and the settings have to be ready
        // first.
        rig = std::make_unique<ProgramRig>(testing::machine_config(), config);
        // Enter answers the notice and q the file error screen. A run whose load succeeds uses
        // only the first.
        rig->host.keys_for_waits = {testing::enter_key(), testing::typed('q')};
        rig->host.quit_after_frame = 1;
        // The callback reads the fixture's fields through this each time it runs, so a test can
        // still set appear_after_ns after the constructor has installed it.
        rig->host.on_refresh = [this](pc::Machine& machine) {
            if (machine.video().mode() == pc::VideoMode::graphics && graphics_since < 0)
                graphics_since = machine.now_ns();
            // With 700'000'000 the file is written at the first refresh at least 0.7 seconds after
            // graphics mode was first seen. A negative delay means it is never written, and
            // appeared keeps it from being written twice.
            if (appear_after_ns >= 0 && graphics_since >= 0 &&
                machine.now_ns() - graphics_since >= appear_after_ns && !appeared) {
                testing::write_plane_file(data.path / "TAMVOREL.GRN", 8000, 8000);
                appeared = true;
            }
        };
    }
    TempDir data;
    std::unique_ptr<ProgramRig> rig;
    // Emulated time in nanoseconds; -1 means that no refresh in graphics mode has been seen yet.
    std::int64_t graphics_since = -1;
    std::int64_t appear_after_ns = -1;
    bool appeared = false;
};

TEST_F(Load, AFileThatBecomesReadableIsPickedUp) {
    // Well inside the two seconds or so of retries, but late enough that the first attempts fail.
    appear_after_ns = 700'000'000;
    EXPECT_EQ(run_program(rig->program), 0);
    EXPECT_TRUE(appeared);
    EXPECT_EQ(rig->host.last_frame_finished, 1);
    EXPECT_EQ(rig->host.at_waits.size(), 1u);  // the notice only
}

TEST_F(Load, AFileThatStaysMissingEndsInTheFileErrorScreen) {
    EXPECT_EQ(run_program(rig->program), 1);
    EXPECT_EQ(rig->host.exit_status, 1);
    EXPECT_EQ(rig->host.last_frame_started, 0);
    ASSERT_EQ(rig->host.error_lines.size(), 1u);
    EXPECT_NE(rig->host.error_lines[0].find("TAMVOREL.GRN: not found; looked for in: "),
              std::string::npos)
        << rig->host.error_lines[0];
    // Must hold before at_waits[1] is read: entry 0 is the notice, entry 1 the file error screen.
    ASSERT_EQ(rig->host.at_waits.size(), 2u);
    std::string screen;
    // Joining the rows makes the searches independent of the row the text stands on.
    for (const auto& row : rig->host.at_waits[1].rows)
        screen += row;
    EXPECT_NE(screen.find("TAMVOREL.GRN"), std::string::npos);
    EXPECT_NE(screen.find("not found"), std::string::npos);
    // About two seconds of retries; then only the screen and the key.
    ASSERT_GE(graphics_since, 0);
    const double seconds = static_cast<double>(rig->host.ended_at_ns - graphics_since) / 1e9;
    EXPECT_GE(seconds, 1.9);
    EXPECT_LT(seconds, 3.0);
    expect_quick_exit_screen(rig->host.at_end);
}

}  // namespace
}  // namespace velvetreel::flow

namespace velvetreel::flow {
namespace {

using namespace program;

// The make pointer takes lambdas without captures, and words is the reason expected both in the
// error line and on the screen. The stream operator gives failures a readable name.
struct BadFileCase {
    const char* name;
    void (*make)(const std::filesystem::path& file);
    const char* words;
    friend std::ostream& operator<<(std::ostream& out, const BadFileCase& c) {
        return out << c.name;
    }
};

class BadPlaneFile : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(BadPlaneFile, EndsInTheFileErrorScreenWithStatus1) {
    testing::TempDir data;
    testing::write_blank_picture(data.path);
    const auto red = data.path / "TAMVOREL.RED";
    // The name has to be free first, because create_directory cannot make a folder where a regular
    // file stands.
    std::filesystem::remove(red);
    GetParam().make(red);
    ProgramConfig config;
    config.data_directories = {data.path.string()};
    testing::ProgramRig rig(testing::machine_config(), config);
    rig.host.keys_for_waits = {testing::enter_key(), testing::typed('q')};
    EXPECT_EQ(run_program(rig.program), 1);
    // Comparing the whole list also checks that exactly one line was reported, with the file's
    // full path, the reason and the directory searched.
    EXPECT_EQ(rig.host.error_lines,
              std::vector<std::string>{red.string() + ": " + GetParam().words +
                                       "; looked for in: " + data.path.string()});
    ASSERT_EQ(rig.host.at_waits.size(), 2u);
    std::string screen;
    for (const auto& row : rig.host.at_waits[1].rows)
        screen += row;
    EXPECT_NE(screen.find("TAMVOREL.RED"), std::string::npos);
    EXPECT_NE(screen.find(GetParam().words), std::string::npos);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, BadPlaneFile, ::testing::Values(
    BadFileCase{"a_folder", [](const std::filesystem::path& f) {
        std::filesystem::create_directory(f); }, "it is a folder, not a file"},
    BadFileCase{"three_bytes", [](const std::filesystem::path& f) {
        std::ofstream(f, std::ios::binary) << "abc"; }, "it is too short to hold its 7-byte header"},
    BadFileCase{"length_65535_with_100_bytes", [](const std::filesystem::path& f) {
        testing::write_plane_file(f, 65535, 100); },
        "it is shorter than its header says (100 of 65535 data bytes)"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(LoadRetry, AQuitRequestDuringTheRetriesLeavesThroughTheQuickExit) {
    testing::TempDir data;
    ProgramConfig config;
    config.data_directories = {data.path};  // no plane files at all
    testing::ProgramRig rig(testing::machine_config(), config);
    rig.host.keys_for_waits = {testing::enter_key()};
    // Both the guard that makes the request happen once and the proof, checked after the run, that
    // it happened at all.
    std::int64_t asked_at = -1;
    rig.host.on_refresh = [&](pc::Machine& machine) {
        if (asked_at < 0 && machine.video().mode() == pc::VideoMode::graphics) {
            asked_at = machine.now_ns();
            machine.request_quit();
        }
    };
    EXPECT_EQ(run_program(rig.program), 0);
    ASSERT_GE(asked_at, 0);
    // A fifth of a second is far less than the full round of retries, so the request must be
    // noticed between attempts and not after the last one.
    EXPECT_LT(rig.host.ended_at_ns - asked_at, 200'000'000);
    EXPECT_EQ(rig.host.at_waits.size(), 1u);
}

}  // namespace
}  // namespace velvetreel::flow
