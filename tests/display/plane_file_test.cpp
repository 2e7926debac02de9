// A plane file's faults: what plane_file_fault says of each, and that the load fails with the
// same error and words, or loads where nothing is wrong.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "display/picture.hpp"
#include "display/run_time_error.hpp"
#include "display/screen_fixture.hpp"
#include "support/program_rig.hpp"

namespace velvetreel::display {
namespace {

namespace fs = std::filesystem;

// Builds good and faulty plane files in a temporary folder and runs two paths over each: asking
// for the fault, and loading the file. Both must agree on whether something is wrong, and on the
// error code and words if so. This helper writes the given bytes exactly, in binary mode and
// replacing old content, which allows files too short to have a header.
void write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

struct PlaneFileFaults : ScreenTest {
    testing::TempDir dir;

    fs::path file(const char* name) const { return dir.path / name; }
    // Turns the thrown error into a value, so that a failed load and a successful one can be
    // compared in the same way. Other exception types pass through and fail the test.
    std::optional<RunTimeError> load(const fs::path& path) {
        try {
            load_plane_file(screen, path.parent_path().string(), path.filename().string());
        } catch (const RunTimeError& error) {
            return error;
        }
        return std::nullopt;
    }
};

TEST_F(PlaneFileFaults, EachSaysInPlainWordsWhatIsWrongAndTheLoadFailsWithIt) {
    fs::create_directory(file("folder"));
    write_bytes(file("three"), {0xFD, 0x00, 0xA0});
    // The header announces 65535 data bytes but only 100 follow, and both numbers must appear in
    // the expected words.
    testing::write_plane_file(file("short"), 65535, 100);
    testing::write_plane_file(file("whole"), 8000, 8000);
    // A header announcing no data, followed by none, counts as a complete file and loads.
    testing::write_plane_file(file("empty"), 0, 0);
    // The link's target is relative to its own folder, so it points to itself and following it
    // fails with ELOOP.
    fs::create_symlink("loop", file("loop"));
    // The system's own words for a loop of links (the C library's, or the page's file system's).
    const std::string loop_words = "it cannot be read (" + std::string(std::strerror(ELOOP)) + ")";
    struct Case {
        fs::path path;
        // Not compared for the cases that load, where the value given is only a filler.
        ErrorCode code;
        std::string words;  // empty: it loads
    };
    const Case cases[] = {
        {file("missing"), ErrorCode::file_not_found, "not found"},
        {dir.path / "nowhere" / "TAMVOREL.BLU", ErrorCode::path_not_found,
         "its folder does not exist"},
        {file("folder"), ErrorCode::bad_file_mode, "it is a folder, not a file"},
        {"/dev/null", ErrorCode::bad_file_mode, "it is not a regular file"},
        {file("loop"), ErrorCode::bad_file_mode, loop_words},
        {file("three"), ErrorCode::bad_file_mode, "it is too short to hold its 7-byte header"},
        {file("short"), ErrorCode::bad_file_mode,
         "it is shorter than its header says (100 of 65535 data bytes)"},
        {file("whole"), ErrorCode::bad_file_mode, ""},
        {file("empty"), ErrorCode::bad_file_mode, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        const auto fault =
            plane_file_fault(machine, c.path.parent_path().string(), c.path.filename().string());
        const auto error = load(c.path);
        // These two checks must be fatal: the lines below dereference both optionals, which is
        // valid only when each holds a value.
        ASSERT_EQ(fault.has_value(), !c.words.empty());
        ASSERT_EQ(error.has_value(), !c.words.empty());
        if (c.words.empty()) continue;
        EXPECT_EQ(fault->code, c.code);
        EXPECT_EQ(fault->words, c.words);
        EXPECT_EQ(error->code, c.code);
        // The load's detail has to equal the fault's words exactly, so a change of wording in one
        // path alone fails here.
        EXPECT_EQ(error->detail, c.words);
    }
}

}  // namespace
}  // namespace velvetreel::display
