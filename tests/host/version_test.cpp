// --version: the version, the build's identity without a date, the libraries' versions.
#include <gtest/gtest.h>
#include <stdio.h>

#include <array>
#include <regex>
#include <string>

#include "host/launch/version.hpp"

namespace velvetreel::host {
namespace {

// Runs the command through the shell and gathers its standard output in pieces of up to 255
// characters. The exit status is dropped, so a failed command shows only in its text; one that
// cannot be started gives an empty string.
std::string output_of(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    std::array<char, 256> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr)
        out += buffer.data();
    ::pclose(pipe);
    return out;
}

TEST(Version, SaysTheVersionTheCommitAndEveryLibrary) {
    // No real library is asked here: the made-up version must come back unchanged, and an empty
    // string stands for a build without a window.
    const std::string text = version_text("SDL 9.8.7");
    const std::regex shape(
        "velvetreel [0-9]+\\.[0-9]+\\.[0-9]+\n"
        "build: (git [0-9a-f]{12}(-modified)?|not from a git checkout)\n"
        "libraries: SDL 9\\.8\\.7, libpng [0-9]+\\.[0-9]+\\.[0-9]+\n");
    EXPECT_TRUE(std::regex_match(text, shape)) << text;
    EXPECT_NE(version_text("").find("libraries: no window"), std::string::npos);
}

// The commit the build was made from: one of this repository's (HEAD when nothing was committed
// since the build).
TEST(Version, TheBuildIsACommitOfTheSourceTreeWithoutADate) {
    // Git's complaints are thrown away, so an empty answer means that there is no commit to
    // compare with.
    const std::string head =
        output_of("git -C " VELVETREEL_SOURCE_DIR " rev-parse --short=12 HEAD 2>/dev/null");
    const std::string identity(build_identity());
    if (head.empty()) {
        EXPECT_EQ(identity, "not from a git checkout");
        return;
    }
    ASSERT_EQ(identity.rfind("git ", 0), 0u) << identity;
    // Skips the four characters of `git ` and takes the twelve digits, leaving out a possible
    // `-modified`, which git would not accept as part of a name.
    const std::string commit = identity.substr(4, 12);
    // Error output is joined in, so a failure shows git's own words in the comparison.
    EXPECT_EQ(output_of("git -C " VELVETREEL_SOURCE_DIR " cat-file -t " + commit + " 2>&1"),
              "commit\n")
        << identity;
}

TEST(Version, TheProgramNamesTheSdlItRunsWith) {
    const std::string out = output_of(VELVETREEL_EXECUTABLE " -v");
    if (out.find("no window") != std::string::npos) GTEST_SKIP() << "a build without the window";
    EXPECT_TRUE(std::regex_search(out, std::regex("libraries: SDL 2\\.[0-9]+\\.[0-9]+"))) << out;
    EXPECT_EQ(output_of(VELVETREEL_EXECUTABLE " --version"), out);
    EXPECT_EQ(output_of(VELVETREEL_EXECUTABLE " -V"), out);
}

}  // namespace
}  // namespace velvetreel::host
