// The command line's settings for the machine and the program.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/headless/headless_host.hpp"
#include "host/launch/command_line.hpp"
#include "host/options/options.hpp"

namespace velvetreel::host {
namespace {

// Parses words as the command line would and checks the machine and program settings made from
// them. Options go through parse_options first, then machine_config, program_config or
// with_headless_defaults turns them into what a run uses. This helper reports a refusal as a
// failure and returns default options, so the calling test can go on.
Options parsed(const std::vector<std::string>& words) {
    const std::vector<std::string_view> views(words.begin(), words.end());
    auto result = parse_options(views);
    EXPECT_TRUE(std::holds_alternative<Options>(result));
    return std::holds_alternative<Options>(result) ? std::get<Options>(result) : Options{};
}

TEST(CommandLine, TheOptionsMakeTheMachineAndTheProgramsSettings) {
    // The bare word 12 belongs to no option and ends up as the program's command tail.
    Options options = parsed({"--headless", "--adapter", "ega", "--video-memory", "192",
                              "--machine-speed", "3", "--data", "scenes", "12"});
    const pc::MachineConfig machine = machine_config(options);
    EXPECT_EQ(machine.video.adapter, pc::AdapterKind::ega);
    EXPECT_EQ(machine.video.memory_kb, 192);
    EXPECT_EQ(machine.speed, 3.0);
    EXPECT_EQ(machine.clock_start, HeadlessHost::default_clock)
        << "headless runs start at a fixed time of day, so that they repeat";
    // An empty Environment keeps the variables of the machine running the test out of the result.
    const program::ProgramConfig program = program_config(options, Environment{});
    EXPECT_EQ(program.command_tail, "12");
    EXPECT_EQ(program.data_directories, std::vector<std::string>{"scenes"})
        << "a --data directory is the only place looked in";

    EXPECT_EQ(machine_config(parsed({"--headless", "--clock", "01:02:03.04"})).clock_start,
              (pc::TimeOfDay{1, 2, 3, 4}));
    EXPECT_FALSE(machine_config(parsed({})).clock_start.has_value())
        << "the window runs on the real time of day";
    EXPECT_EQ(machine_config(parsed({"--machine-speed", "max"})).speed, 1.0)
        << "max lifts the pacing, not the cost of the operations";
    EXPECT_EQ(program_config(parsed({}), Environment{}).data_directories[0], ".");
}

TEST(CommandLine, HeadlessRunsHaveAFrameLimit) {
    // The default fills in only a missing limit; a given one, such as 5 below, is kept.
    EXPECT_EQ(with_headless_defaults(parsed({})).max_frames, HeadlessHost::default_max_frames);
    EXPECT_EQ(HeadlessHost::default_max_frames, 100000);
    EXPECT_EQ(with_headless_defaults(parsed({"--max-frames", "5"})).max_frames, 5);
}

}  // namespace
}  // namespace velvetreel::host
