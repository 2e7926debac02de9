// Where the hosts look for things: the plane files' places in order, an explicit --data that
// cannot hold the scene, the configuration file, the capture folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <fstream>

#include "host/launch/command_line.hpp"
#include "host/system/places.hpp"
#include "support/headless_run.hpp"
#include "support/unprivileged.hpp"

namespace velvetreel::host {
namespace {

using std::filesystem::path;
using velvetreel::testing::fresh_directory;

// Builds the Environment each test passes in, so expectations rest on the listed variables and not
// on the machine's own. With the default program directory /opt/vr/bin, the places relative to the
// program come out as /opt/vr/share/velvetreel and /opt/vr/share/games/velvetreel.
Environment environment(std::map<std::string, std::string, std::less<>> variables,
                        std::optional<path> program = path("/opt/vr/bin")) {
    return Environment{std::move(variables), std::move(program)};
}

// Writes a single byte and replaces any earlier contents. The temporary stream closes at the end
// of the statement, so the file is complete on return.
void touch(const path& file) {
    std::ofstream(file) << "x";
}

TEST(DataPlaces, EachPlaceInOrderAndOnce) {
    struct Case {
        std::string what;
        Environment environment;
        std::vector<path> places;
    };
    // A repeated place keeps its first position. With the program in /usr/bin, ../share/velvetreel
    // gives /usr/share/velvetreel, which the default XDG list would add again after
    // /usr/local/share/velvetreel; it stays second in the list. In the last case "./" counts as
    // the current directory, so "." moves ahead of /d and is left out of its usual position.
    const std::vector<Case> cases = {
        {"defaults under a home",
         environment({{"HOME", "/home/ann"}}),
         {".", "/opt/vr/share/velvetreel", "/opt/vr/share/games/velvetreel",
          "/home/ann/.local/share/velvetreel", "/usr/local/share/velvetreel",
          "/usr/share/velvetreel", "/opt/vr/bin"}},
        {"VELVETREEL_DATA first, a list like PATH with its empty entries skipped",
         environment({{"HOME", "/h"}, {"VELVETREEL_DATA", "/a::scenes/b:"}}),
         {"/a", "scenes/b", ".", "/opt/vr/share/velvetreel", "/opt/vr/share/games/velvetreel",
          "/h/.local/share/velvetreel", "/usr/local/share/velvetreel", "/usr/share/velvetreel",
          "/opt/vr/bin"}},
        {"the XDG directories; relative ones are ignored",
         environment({{"HOME", "/h"},
                      {"XDG_DATA_HOME", "/xdg/home"},
                      {"XDG_DATA_DIRS", "/one:relative/two:/three/"}}),
         {".", "/opt/vr/share/velvetreel", "/opt/vr/share/games/velvetreel", "/xdg/home/velvetreel",
          "/one/velvetreel", "/three/velvetreel", "/opt/vr/bin"}},
        {"a relative XDG_DATA_HOME gives way to the home's",
         environment({{"HOME", "/h"}, {"XDG_DATA_HOME", "xdg"}, {"XDG_DATA_DIRS", "/s"}}),
         {".", "/opt/vr/share/velvetreel", "/opt/vr/share/games/velvetreel",
          "/h/.local/share/velvetreel", "/s/velvetreel", "/opt/vr/bin"}},
        {"installed in /usr: the relative place and an XDG one are the same, named once",
         environment({{"HOME", "/h"}}, path("/usr/bin")),
         {".", "/usr/share/velvetreel", "/usr/share/games/velvetreel", "/h/.local/share/velvetreel",
          "/usr/local/share/velvetreel", "/usr/bin"}},
        {"Debian's games: /usr/games finds /usr/share/games/velvetreel",
         environment({{"HOME", "/h"}, {"XDG_DATA_DIRS", "/usr/share"}}, path("/usr/games")),
         {".", "/usr/share/velvetreel", "/usr/share/games/velvetreel", "/h/.local/share/velvetreel",
          "/usr/games"}},
        {"no program directory known",
         environment({{"HOME", "/h"}, {"XDG_DATA_DIRS", "/s"}}, std::nullopt),
         {".", "/h/.local/share/velvetreel", "/s/velvetreel"}},
        {"the current directory named again in VELVETREEL_DATA",
         environment({{"HOME", "/h"}, {"XDG_DATA_DIRS", "/s"}, {"VELVETREEL_DATA", "./:/d"}}),
         {".", "/d", "/opt/vr/share/velvetreel", "/opt/vr/share/games/velvetreel",
          "/h/.local/share/velvetreel", "/s/velvetreel", "/opt/vr/bin"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(data_places(std::nullopt, c.environment), c.places) << c.what;
}

// The explicit path comes back as given, trailing slash included: path comparison tells
// "my-scene/" from "my-scene". VELVETREEL_DATA is set here to show that it adds nothing once a
// directory is named.
TEST(DataPlaces, AnExplicitDataDirectoryIsTheOnlyPlace) {
    const auto env = environment({{"HOME", "/h"}, {"VELVETREEL_DATA", "/a"}});
    EXPECT_EQ(data_places(path("my-scene/"), env), std::vector<path>{"my-scene/"});
}

TEST(DataPlaces, AnExplicitDataDirectoryThatCannotHoldTheSceneIsNamed) {
    const auto dir = fresh_directory("data-fault");
    std::filesystem::create_directories(dir / "empty");
    std::filesystem::create_directories(dir / "other-files");
    touch(dir / "other-files" / "scene.png");
    touch(dir / "a-file");
    // The link's target is relative and names the link itself, so resolving it can only end in
    // ELOOP. That gives a path which is neither missing nor a plain file, yet cannot be examined.
    std::filesystem::create_directory_symlink("loop", dir / "loop");
    std::filesystem::create_directories(dir / "lower-case");
    // One plane file in lower case is enough for the directory to pass, so the names are matched
    // without regard to case.
    touch(dir / "lower-case" / "tamvorel.blu");
    std::filesystem::create_directories(dir / "one-file");
    touch(dir / "one-file" / "TAMVOREL.INT");
    struct Case {
        path directory;
        // A part of the expected message, not the whole of it; "other-files" checks only the
        // opening words that "empty" spells out with the four names.
        std::string fault;  // empty: no fault
    };
    const std::vector<Case> cases = {
        {dir / "missing", "does not exist"},
        {dir / "a-file", "is not a directory"},
        {dir / "loop", "cannot be read (Too many levels of symbolic links)"},
        {dir / "empty",
         "holds none of the plane files (TAMVOREL.BLU, TAMVOREL.GRN, "
         "TAMVOREL.RED, TAMVOREL.INT)"},
        {dir / "other-files", "holds none of the plane files"},
        {dir / "lower-case", ""},
        // The rest of the scene is the program's to report, file by file.
        {dir / "one-file", ""},
    };
    for (const auto& c : cases) {
        const auto fault = data_directory_fault(c.directory);
        if (c.fault.empty()) {
            EXPECT_FALSE(fault.has_value()) << c.directory << ": " << fault.value_or("");
            continue;
        }
        // ASSERT and not EXPECT, because the lines below dereference the optional. A failure here
        // ends the test, and the remaining cases do not run.
        ASSERT_TRUE(fault.has_value()) << c.directory;
        EXPECT_NE(fault->find(c.fault), std::string::npos) << *fault;
        EXPECT_NE(fault->find(c.directory.filename().string()), std::string::npos)
            << "the message names the directory: " << *fault;
    }
}

TEST(DataPlaces, ADataDirectoryTheUserMayNotReadIsNamed) {
    const auto dir = fresh_directory("data-unreadable");
    // Without the recursive option, copy creates the target directory and copies just the files
    // directly inside the source.
    std::filesystem::copy(velvetreel::testing::project_data_directory(), dir / "locked");
    std::filesystem::copy(velvetreel::testing::project_data_directory(), dir / "search-only");
    ::chmod((dir / "locked").c_str(), 0);
    ::chmod((dir / "search-only").c_str(), 0111);
    // Declared outside the block so that the answers outlive the unprivileged scope. The modes are
    // put back and the answers checked after that scope has closed.
    std::optional<std::string> locked, search_only;
    {
        // Root is not held back by permission bits, so without this both directories would be
        // readable and "locked" would show no fault. Both calls must therefore stay inside this
        // object's lifetime.
        const velvetreel::testing::Unprivileged unprivileged;
        if (!unprivileged.active()) GTEST_SKIP() << "cannot give up root's rights here";
        locked = data_directory_fault(dir / "locked");
        search_only = data_directory_fault(dir / "search-only");
    }
    ::chmod((dir / "locked").c_str(), 0755);
    ::chmod((dir / "search-only").c_str(), 0755);
    ASSERT_TRUE(locked.has_value());
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix: the message must open with these words.
    EXPECT_EQ(locked->rfind("no permission to read ", 0), 0u) << *locked;
    EXPECT_NE(locked->find("locked"), std::string::npos) << *locked;
    // Mode 0111 leaves search permission without read permission: listing fails, but a file whose
    // name is known can still be opened. The message's dereference is evaluated only on failure,
    // when there is a value to show.
    EXPECT_FALSE(search_only.has_value())
        << "the files of a directory that cannot be listed can still be read by name: "
        << *search_only;
}

// Carries the same faults through a whole headless run. A bad --data must end the run with status
// 2 and a message on the error stream, even where another of the usual places might have held the
// scene.
TEST(DataPlaces, ARunWithAnUnfitDataDirectoryNeverFallsBack) {
    const auto dir = fresh_directory("data-no-fallback");
    std::filesystem::create_directories(dir / "empty");
    std::filesystem::copy(velvetreel::testing::project_data_directory(), dir / "locked");
    ::chmod((dir / "locked").c_str(), 0);
    struct Case {
        path data;
        std::string said;
    };
    // Only "locked" depends on the reduced rights; the other two fail for any user, and go through
    // the same scope to keep the loop uniform.
    const std::vector<Case> cases = {
        {dir / "missing", "does not exist"},
        {dir / "empty", "holds none of the plane files"},
        {dir / "locked", "no permission to read"},
    };
    for (const auto& c : cases) {
        velvetreel::testing::RunResult result;
        {
            const velvetreel::testing::Unprivileged unprivileged;
            if (!unprivileged.active()) GTEST_SKIP() << "cannot give up root's rights here";
            // The shot asked for at frame 1 serves as a tripwire: if the program got as far as
            // running that frame, never.txt would be written. Its absence below shows that the
            // refusal came before any frame.
            result = velvetreel::testing::run_headless({"--data", c.data.string(), "--keys",
                                                        "wait:Enter", "--max-frames", "1", "--shot",
                                                        "1=" + (dir / "never.txt").string()});
        }
        EXPECT_EQ(result.exit_status, 2) << c.data;
        EXPECT_EQ(result.err.rfind("velvetreel: --data: ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(c.data.filename().string()), std::string::npos) << result.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "never.txt")) << "nothing ran: " << c.data;
    }
    ::chmod((dir / "locked").c_str(), 0755);
}

TEST(DataPlaces, TheCommandLineHandsTheProgramEveryPlace) {
    const auto env = environment({{"HOME", "/h"}, {"XDG_DATA_DIRS", "/s"}});
    const std::vector<std::string_view> args = {"--headless", "12"};
    // std::get throws if parsing produced anything other than Options, so a rejected command line
    // fails the test here instead of giving a misleading comparison later.
    const auto options = std::get<Options>(parse_options(args));
    const auto config = program_config(options, env);
    EXPECT_EQ(config.command_tail, "12");
    // The expected list comes from data_places itself, whose order the tests above pin down. What
    // is checked here is that program_config passes on each place, in the same order, as strings.
    const auto places = data_places(std::nullopt, env);
    EXPECT_EQ(config.data_directories, std::vector<std::string>(places.begin(), places.end()));
}

// Follows the same rule as the data places: an absolute XDG_CONFIG_HOME replaces the home's
// .config, while a relative one such as "rel" is ignored and the home's is used.
TEST(ConfigPlace, UnderXdgConfigHomeOrTheHome) {
    EXPECT_EQ(default_config_file(environment({{"HOME", "/h"}})),
              path("/h/.config/velvetreel/velvetreel.conf"));
    EXPECT_EQ(default_config_file(environment({{"HOME", "/h"}, {"XDG_CONFIG_HOME", "/c"}})),
              path("/c/velvetreel/velvetreel.conf"));
    EXPECT_EQ(default_config_file(environment({{"HOME", "/h"}, {"XDG_CONFIG_HOME", "rel"}})),
              path("/h/.config/velvetreel/velvetreel.conf"));
}

TEST(CapturePlace, APicturesFolderAsXdgUserDirsNamesIt) {
    const auto dir = fresh_directory("capture-place");
    // Returns the directory and not the file, because the result is used as XDG_CONFIG_HOME, where
    // user-dirs.dirs is looked up. The stream is closed before the return, so the text is on hand
    // for the reader.
    const auto write_user_dirs = [&](const std::string& name, const std::string& text) {
        std::filesystem::create_directories(dir / name);
        std::ofstream(dir / name / "user-dirs.dirs") << text;
        return (dir / name).string();
    };
    struct Case {
        std::string what;
        std::string user_dirs;  // the file's text; empty for no file
        path expected;
    };
    // $HOME stands for the HOME given in the environment, so "$HOME/Bilder" becomes
    // /home/ann/Bilder. A value that is just the home, or one without quotes, leads to the default
    // Pictures folder, so captures do not land directly in the home.
    const std::vector<Case> cases = {
        {"no user-dirs.dirs", "", "/home/ann/Pictures/velvetreel"},
        {"a translated folder",
         "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
         "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
         "/home/ann/Bilder/velvetreel"},
        {"an absolute folder", "XDG_PICTURES_DIR=\"/srv/pics\"\n", "/srv/pics/velvetreel"},
        {"switched off: the home itself", "XDG_PICTURES_DIR=\"$HOME/\"\n",
         "/home/ann/Pictures/velvetreel"},
        {"not quoted", "XDG_PICTURES_DIR=$HOME/Bilder\n", "/home/ann/Pictures/velvetreel"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each text gets a directory of its own, c0, c1 and so on, so no case reads another's
        // file. "none" is never created, which makes the lookup find no file.
        const std::string config = c.user_dirs.empty()
                                       ? (dir / "none").string()
                                       : write_user_dirs("c" + std::to_string(n++), c.user_dirs);
        EXPECT_EQ(default_capture_directory(
                      environment({{"HOME", "/home/ann"}, {"XDG_CONFIG_HOME", config}})),
                  c.expected)
            << c.what;
    }
}

// A user-dirs.dirs that is a FIFO is no file to read: the pictures folder is the default one at
// once. (Read as a file, the FIFO would be waited on until its writer below came, and its line
// taken.)
TEST(CapturePlace, AUserDirsFileThatIsAFifoIsNotWaitedOn) {
    const auto dir = fresh_directory("capture-place-fifo");
    // Asserted before the thread starts: an early return while the thread was still joinable would
    // end the whole test program through std::terminate.
    ASSERT_EQ(::mkfifo((dir / "user-dirs.dirs").c_str(), 0600), 0);
    // Shared by both threads: the main one sets it once the answer is in, and the writer reads it
    // before each try.
    std::atomic<bool> answered = false;
    std::thread writer([&] {
        // At most 200 tries 10 ms apart, so the writer gives up after about two seconds even if
        // the flag is never set.
        for (int tries = 0; tries < 200 && !answered; ++tries) {
            // With O_NONBLOCK, opening a FIFO for writing fails at once while nobody has it open
            // for reading. Success therefore means that a reader has turned up.
            const int fd = ::open((dir / "user-dirs.dirs").c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                // Feeding a waiting reader lets it finish, so a regression shows as a wrong
                // folder, /srv/pics/velvetreel, and not as a test that hangs.
                const std::string line = "XDG_PICTURES_DIR=\"/srv/pics\"\n";
                (void)!::write(fd, line.data(), line.size());
                ::close(fd);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const path place = default_capture_directory(
        environment({{"HOME", "/home/ann"}, {"XDG_CONFIG_HOME", dir.string()}}));
    // Set before the join, so that the writer stops at its next check and the test need not sit
    // through the remaining tries. The join must come before the function ends, since the thread
    // uses dir and answered by reference.
    answered = true;
    writer.join();
    EXPECT_EQ(place, "/home/ann/Pictures/velvetreel");
}

}  // namespace
}  // namespace velvetreel::host
