// What the tool leaves on disk when writing fails: on a full file system and past a file size
// limit, every command leaves what was there as it was and no partial file; FIFOs and devices
// are refused; a symbolic link is written through, never replaced; an output never replaces the
// command's own input.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "display/scene_layout.hpp"
#include "picture_format.hpp"
#include "tool_fixture.hpp"

namespace velvetreel::picture {
namespace {

namespace fs = std::filesystem;
using testing::bytes_of;
using testing::committed_scene;
using testing::run_tool;
using testing::ToolRun;
using testing::tree_of;
using testing::write_bytes;

// The index k gives both the name, as an entry of display::plane_files, and the plane number for
// encode_plane_file, so that table must list the names in plane order. Missing parent directories
// are made too, so a set can go straight onto an emptied disk.
void write_plane_set(const fs::path& directory, const Picture& picture) {
    fs::create_directories(directory);
    for (std::size_t k = 0; k < display::plane_files.size(); ++k)
        write_bytes(directory / display::plane_files[k].name,
                    encode_plane_file(picture, static_cast<int>(k)));
}

Picture one_dot() {
    Picture picture;
    picture.at(10, 10) = 15;
    return picture;
}

// prepare and command are functions because the paths are known only once a test has its scratch
// directory. expect_nothing_lost calls prepare while the disk still has room and command after it
// has been filled.
struct OutputCase {
    const char* name;
    // Makes what the user had on `disk`; `scratch` is for inputs, off the disk.
    std::function<void(const fs::path& disk, const fs::path& scratch)> prepare;
    std::function<std::vector<std::string>(const fs::path& disk, const fs::path& scratch)> command;
    std::string output;  // below the disk: what the message names starts with it
};

// Some cases write to names that do not exist yet, where a failure could leave something behind;
// others write over files, where it could destroy something. Where a command writes several files,
// `output` stops before the part that depends on which one failed, so "set/TAMVOREL." matches a
// message about any of the planes.
std::vector<OutputCase> output_cases() {
    const auto none = [](const fs::path&, const fs::path&) {};
    return {
        {"template onto a new name", none,
         [](const fs::path& d, const fs::path&) {
             return std::vector<std::string>{"template", (d / "t.png").string()};
         },
         "t.png"},
        {"template over a file",
         [](const fs::path& d, const fs::path&) {
             write_bytes(d / "t.png", {'o', 'l', 'd'});
         },
         [](const fs::path& d, const fs::path&) {
             return std::vector<std::string>{"template", (d / "t.png").string()};
         },
         "t.png"},
        {"to-png over a file",
         [](const fs::path& d, const fs::path&) {
             write_bytes(d / "back.png", encode_png(Picture{}));
         },
         [](const fs::path& d, const fs::path&) {
             return std::vector<std::string>{"to-png", VELVETREEL_DATA_DIR,
                                             (d / "back.png").string()};
         },
         "back.png"},
        {"sheet onto a new name", none,
         [](const fs::path& d, const fs::path&) {
             return std::vector<std::string>{"sheet", committed_scene.string(),
                                             (d / "sheet.png").string()};
         },
         "sheet.png"},
        {"to-planes into a new directory", none,
         [](const fs::path& d, const fs::path&) {
             return std::vector<std::string>{"to-planes", committed_scene.string(),
                                             (d / "new").string()};
         },
         "new/TAMVOREL."},
        {"to-planes over an old set",
         [](const fs::path& d, const fs::path&) { write_plane_set(d / "set", one_dot()); },
         [](const fs::path& d, const fs::path&) {
             return std::vector<std::string>{"to-planes", committed_scene.string(),
                                             (d / "set").string()};
         },
         "set/TAMVOREL."},
        {"previews over old ones",
         [](const fs::path& d, const fs::path&) {
             fs::create_directory(d / "previews");
             write_bytes(d / "previews" / "scene-default.png", {'o', 'l', 'd'});
         },
         [](const fs::path& d, const fs::path&) {
             return std::vector<std::string>{"previews", committed_scene.string(),
                                             (d / "previews").string()};
         },
         "previews/scene-"},
    };
}

// Runs every case with its outputs on `disk`, `run` running the tool; each must fail naming its
// output with `error`, and leave the disk's files as they were.
void expect_nothing_lost(const fs::path& disk, const fs::path& scratch,
                         const std::function<void()>& fill,
                         const std::function<ToolRun(const std::vector<std::string>&)>& run,
                         const std::string& error) {
    for (const OutputCase& c : output_cases()) {
        SCOPED_TRACE(c.name);
        // Every case starts from an empty disk. This also gives back the room the case before
        // took, without which prepare could not write its files.
        for (const auto& entry : fs::directory_iterator(disk))
            fs::remove_all(entry.path());
        // The order counts: prepare needs free space, so it comes before fill, and the snapshot
        // comes after both, so that whatever fill put on the disk is in the tree on either side of
        // the comparison.
        c.prepare(disk, scratch);
        fill();
        const auto before = tree_of(disk);
        const ToolRun result = run(c.command(disk, scratch));
        EXPECT_EQ(result.status, 1);
        const std::string named = "velvetreel-picture: " + (disk / c.output).string();
        // With a start position of 0, rfind can match only at the very beginning, so this asks
        // whether the message starts with `named`: 0 if it does, npos if not.
        EXPECT_EQ(result.error_output.rfind(named, 0), 0u) << result.error_output;
        EXPECT_NE(result.error_output.find(": cannot be written (" + error + ")"),
                  std::string::npos)
            << result.error_output;
        EXPECT_EQ(std::count(result.error_output.begin(), result.error_output.end(), '\n'), 1);
        EXPECT_EQ(tree_of(disk), before) << "a file was changed, left half-written or left over";
    }
}

using OutputFilesTest = testing::ScratchTest;

TEST_F(OutputFilesTest, OnAFullDiskNothingTheUserHadIsLostAndNothingIsLeftHalfWritten) {
    const fs::path disk = scratch / "disk";
    // 64 KiB is enough for the largest preparation, an old plane set: four files of 8,007 bytes
    // take two 4 KiB pages each, 32 KiB together.
    testing::SmallDisk small(disk, 64 * 1024);
    if (!small.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root: " << small.why_not();
    expect_nothing_lost(
        disk, scratch, [&] { small.fill_leaving(0); },
        [&](const std::vector<std::string>& arguments) { return run_tool(arguments, scratch); },
        std::strerror(ENOSPC));
}

// With room for one plane file the set used to be left mixed: the first file new, the next
// empty, the rest old.
TEST_F(OutputFilesTest, WithRoomForOnePlaneFileTheOldSetStaysWhole) {
    const fs::path disk = scratch / "disk";
    testing::SmallDisk small(disk, 64 * 1024);
    if (!small.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root: " << small.why_not();
    write_plane_set(disk / "set", one_dot());
    small.fill_leaving(12 * 1024);  // three pages: one plane file of 8,007 bytes fits
    const auto before = tree_of(disk);
    const ToolRun run =
        run_tool({"to-planes", committed_scene.string(), (disk / "set").string()}, scratch);
    EXPECT_EQ(run.status, 1);
    // The second plane file is the one named because, of the 12 KiB free, the first new file takes
    // 8 KiB and the 4 KiB left cannot hold the next 8,007 bytes. The old files cannot give up
    // their room early, as they have to survive a failure.
    EXPECT_EQ(run.error_output, "velvetreel-picture: " + (disk / "set" / "TAMVOREL.GRN").string() +
                                    ": cannot be written (" + std::strerror(ENOSPC) + "); " +
                                    (disk / "set").string() + " left as it was\n");
    EXPECT_EQ(tree_of(disk), before);
    EXPECT_EQ(read_plane_files(disk / "set"), one_dot());
}

TEST_F(OutputFilesTest, PastAFileSizeLimitNothingIsLostEither) {
    const fs::path disk = scratch / "out";
    fs::create_directory(disk);
    expect_nothing_lost(
        disk, scratch, [] {},
        [&](const std::vector<std::string>& arguments) {
            // The limit of 200 is far below the 8,007 bytes of a plane file. On Linux a write past
            // such a limit also raises SIGXFSZ, which ends a process that neither ignores nor
            // handles it, so getting status 1 and a message depends on that signal being dealt
            // with.
            return run_tool(arguments, scratch, 200);
        },
        std::strerror(EFBIG));
}

// A FIFO nobody reads would keep the tool waiting for ever; a device is no file to keep. The
// devices are made in the scratch directory (a null device's numbers): a tool that replaced
// them must not replace the system's own.
TEST_F(OutputFilesTest, FifosAndDevicesAreRefusedAndLeftAsTheyWere) {
    write_plane_set(scratch / "planes", one_dot());
    const fs::path fifo = scratch / "fifo.png", device = scratch / "null.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Making a device node usually needs root. The skip ends the whole test, the FIFO case
    // included, because the table of cases below relies on the device.
    if (::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0)
        GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
    // A relative target is resolved from the directory holding the link, so this leads to the
    // device made above. The icon case goes through it: the refusal has to be decided by what the
    // link leads to, while the message names the link as it was given.
    fs::create_symlink("null.png", scratch / "link.png");
    const std::string refused = " (outputs must be regular files or new names)\n";
    struct Case {
        std::vector<std::string> arguments;
        std::string says;
    };
    const std::vector<Case> cases = {
        {{"template", device.string()}, device.string() + ": is a device" + refused},
        {{"to-png", (scratch / "planes").string(), device.string()},
         device.string() + ": is a device" + refused},
        {{"sheet", committed_scene.string(), fifo.string()},
         fifo.string() + ": is a FIFO" + refused},
        {{"icon", VELVETREEL_SOURCE_DIR "/packaging/icons/candle-16.png", "16",
          (scratch / "link.png").string()},
         (scratch / "link.png").string() + ": is a device" + refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        // Opening a FIFO for writing blocks until some process opens it for reading, and here none
        // does. The limit of 10 seconds turns that wait into a status of -1 instead of a test that
        // hangs.
        const ToolRun run = run_tool(c.arguments, scratch, std::nullopt, 10);
        EXPECT_EQ(run.status, 1) << "-1: still waiting after 10 s";
        EXPECT_EQ(run.error_output, "velvetreel-picture: " + c.says);
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_character_file(device)) << "the device was replaced by a file";
    EXPECT_TRUE(fs::is_symlink(scratch / "link.png"));
}

TEST_F(OutputFilesTest, AnOutputNeverReplacesItsOwnInput) {
    const fs::path planes = scratch / "planes";
    write_plane_set(planes, one_dot());
    // The red plane now has a lower-case name, unlike the one the tool gives its own plane files.
    // The refusal must therefore go by the file that is actually read for the plane.
    fs::rename(planes / "TAMVOREL.RED", planes / "tamvorel.red");
    fs::create_symlink(planes / "TAMVOREL.INT", scratch / "link.png");
    const fs::path scene = scratch / "scene.png";
    fs::copy_file(committed_scene, scene);
    // This scene and the next carry names that the command itself makes up inside its output
    // directory. The arguments name only the directory, so the clash does not show until the
    // output names are formed.
    const fs::path named_like_a_plane = scratch / "set" / "TAMVOREL.BLU";
    fs::create_directory(scratch / "set");
    fs::copy_file(committed_scene, named_like_a_plane);
    const fs::path named_like_a_preview = scratch / "set" / "scene-default.png";
    fs::copy_file(committed_scene, named_like_a_preview);
    struct Case {
        std::vector<std::string> arguments;
        fs::path input;
    };
    // Several cases reach the input by another spelling: operator/ keeps the "." as it is, and
    // link.png is a different name altogether. Comparing the text of the paths would let those
    // through, so the comparison has to be of the files they lead to.
    const std::vector<Case> cases = {
        {{"to-png", planes.string(), (planes / "TAMVOREL.BLU").string()}, planes / "TAMVOREL.BLU"},
        {{"to-png", planes.string(), (planes / "." / "TAMVOREL.GRN").string()},
         planes / "TAMVOREL.GRN"},
        {{"to-png", planes.string(), (planes / "tamvorel.red").string()}, planes / "tamvorel.red"},
        {{"to-png", planes.string(), (scratch / "link.png").string()}, planes / "TAMVOREL.INT"},
        {{"sheet", scene.string(), (scratch / "." / "scene.png").string()}, scene},
        {{"to-planes", named_like_a_plane.string(), (scratch / "set").string()},
         named_like_a_plane},
        {{"previews", named_like_a_preview.string(), (scratch / "set").string()},
         named_like_a_preview},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0] + " " + c.arguments[2]);
        const auto before = bytes_of(c.input);
        const ToolRun run = run_tool(c.arguments, scratch);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.error_output.find(": is the input "), std::string::npos) << run.error_output;
        EXPECT_EQ(bytes_of(c.input), before);
    }
}

TEST_F(OutputFilesTest, AReplacedFileKeepsItsModeAndItsLinks) {
    const fs::path real = scratch / "real.png";
    write_bytes(real, {'o', 'l', 'd'});
    ::chmod(real.c_str(), 0640);
    fs::create_symlink(real, scratch / "link.png");
    const ToolRun run = run_tool({"template", (scratch / "link.png").string()}, scratch);
    ASSERT_EQ(run.status, 0) << run.error_output;
    EXPECT_TRUE(fs::is_symlink(scratch / "link.png"));
    // The old content was three bytes that are no PNG, so a successful read shows that the new
    // image arrived at the link's target.
    EXPECT_NO_THROW(read_png(real));
    struct stat status {};
    ASSERT_EQ(::stat(real.c_str(), &status), 0);
    // The mask keeps the permission, set-id and sticky bits and drops the file type. 0640 is
    // neither the 0644 a new file usually gets under umask 022 nor the 0600 of a mkstemp file, so
    // finding it here points to the old mode having been carried over.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(tree_of(scratch).size(), 2u) << "no temporary file left beside it";
}

// A link to a name not made yet is written through as a link to a file is: the file appears
// where the link points and the link stays. Where it cannot be, nothing changes.
TEST_F(OutputFilesTest, ALinkToNothingIsWrittenThroughNeverReplaced) {
    fs::create_directory(scratch / "elsewhere");
    fs::create_symlink("elsewhere/new.png", scratch / "to-new.png");
    fs::create_symlink("to-new.png", scratch / "to-link.png");
    // Two links that cannot be written through: the first leads into a folder that does not exist,
    // which gives ENOENT, and the second points to itself, which gives ELOOP.
    fs::create_symlink("missing-folder/new.png", scratch / "to-nowhere.png");
    fs::create_symlink("loop.png", scratch / "loop.png");
    fs::create_symlink("elsewhere/planes", scratch / "to-new-set");
    fs::create_directory(scratch / "set");
    fs::create_symlink("../elsewhere/new.png", scratch / "set" / "TAMVOREL.BLU");

    const ToolRun through = run_tool({"template", (scratch / "to-link.png").string()}, scratch);
    EXPECT_EQ(through.status, 0) << through.error_output;
    EXPECT_NO_THROW(read_png(scratch / "elsewhere" / "new.png"));
    // Removed so that to-new.png, to-link.png and set/TAMVOREL.BLU point at nothing again;
    // otherwise the last case below would concern a link to an existing file.
    fs::remove(scratch / "elsewhere" / "new.png");
    const ToolRun set = run_tool(
        {"to-planes", committed_scene.string(), (scratch / "to-new-set").string()}, scratch);
    EXPECT_EQ(set.status, 0) << set.error_output;
    EXPECT_EQ(read_plane_files(scratch / "elsewhere" / "planes"), read_png(committed_scene));

    const auto before = tree_of(scratch);
    struct Case {
        std::vector<std::string> arguments;
        std::string says;
    };
    // The last case marks a difference between outputs: a link given as the output itself is
    // written through, but a link met under a plane's name inside the output directory is refused.
    const std::vector<Case> cases = {
        {{"template", (scratch / "to-nowhere.png").string()},
         (scratch / "to-nowhere.png").string() + ": cannot be written (" + std::strerror(ENOENT) +
             ")"},
        {{"template", (scratch / "loop.png").string()},
         (scratch / "loop.png").string() + ": cannot be written (" + std::strerror(ELOOP) + ")"},
        {{"to-planes", committed_scene.string(), (scratch / "set").string()},
         (scratch / "set" / "TAMVOREL.BLU").string() + ": in the way (a symbolic link)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0] + " " + c.arguments.back());
        const ToolRun run = run_tool(c.arguments, scratch);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.error_output, "velvetreel-picture: " + c.says + "\n");
        EXPECT_EQ(tree_of(scratch), before);
    }
    for (const char* link : {"to-new.png", "to-link.png", "to-nowhere.png", "loop.png",
                             "to-new-set", "set/TAMVOREL.BLU"})
        EXPECT_TRUE(fs::is_symlink(scratch / link)) << link << " was replaced";
}

}  // namespace
}  // namespace velvetreel::picture
