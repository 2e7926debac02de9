// The benchmark's measuring code on a fixture that holds a known amount of memory: a child's own
// peak whatever its parent holds, the peaks of the processes it starts, the CPU time of the
// children it waits for, its exit status.
#include "measured_child.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace velvetreel::bench {
namespace {

const std::string memory_user = VELVETREEL_MEMORY_USER;
constexpr long mb = 1024;  // in KB
// The fixture's own program, runtime and stack besides what it holds.
constexpr long runtime_allowance_kb = 6 * mb;

TEST(MeasuredChild, ReadsTheChildsOwnPeakWhateverItsParentHolds) {
    for (const std::size_t ballast_mb : {0, 64, 160}) {
        std::vector<char> ballast(ballast_mb << 20);
        if (!ballast.empty()) std::memset(ballast.data(), 1, ballast.size());  // resident here
        const MeasuredRun run = run_measured(memory_user, {"16"});
        ASSERT_EQ(run.exit_status, 0);
        EXPECT_GE(run.peak_kb, 16 * mb) << "parent holding " << ballast_mb << " MB";
        EXPECT_LE(run.peak_kb, 16 * mb + runtime_allowance_kb)
            << "parent holding " << ballast_mb << " MB";
        EXPECT_TRUE(run.descendants.empty());
        volatile char kept = ballast.empty() ? 0 : ballast.back();
        (void)kept;
    }
}

TEST(MeasuredChild, TellsTheSizesOfTwoRunsApartByWhatTheyHold) {
    const MeasuredRun small = run_measured(memory_user, {"8"});
    const MeasuredRun large = run_measured(memory_user, {"40"});
    EXPECT_NEAR(large.peak_kb - small.peak_kb, 32 * mb, mb);
}

TEST(MeasuredChild, ReadsEachStartedProcessOnItsOwnAndTheCpuTimeOfThoseWaitedFor) {
    // The child holds 4 MB and starts a grandchild that holds 48 MB and spends 150 ms of CPU.
    const MeasuredRun run = run_measured(memory_user, {"4", "48", "150"});
    ASSERT_EQ(run.exit_status, 0);
    EXPECT_LE(run.peak_kb, 4 * mb + runtime_allowance_kb);
    ASSERT_EQ(run.descendants.size(), 1u);
    EXPECT_EQ(run.descendants[0].name, "velvetreel-memo");  // the kernel keeps 15 characters
    EXPECT_GE(run.descendant_peak_kb("velvetreel-memo"), 48 * mb);
    EXPECT_LE(run.descendant_peak_kb("velvetreel-memo"), 48 * mb + runtime_allowance_kb);
    EXPECT_EQ(run.descendant_peak_kb("ffmpeg"), 0);
    EXPECT_GE(run.cpu_seconds, 0.150);
    EXPECT_GE(run.wall_seconds, 0.150);
}

TEST(MeasuredChild, GivesTheExitStatus) {
    EXPECT_EQ(run_measured(memory_user, {"1", "0", "0", "3"}).exit_status, 3);
    EXPECT_EQ(run_measured(memory_user, {}).exit_status, 2);
    EXPECT_EQ(run_measured("/nonexistent/program", {}).exit_status, 127);
}

}  // namespace
}  // namespace velvetreel::bench
