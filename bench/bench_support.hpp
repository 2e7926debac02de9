// What the benchmarks share: a display filled with noise, page-aligned blocks, the program's
// paths, and runs of the built program as a child process.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "display/screen.hpp"
#include "host/system/system_services.hpp"
#include "pc/machine.hpp"

namespace velvetreel::bench {

inline constexpr std::size_t page_size = pc::plane_count * pc::page_bytes;  // 32 KB
inline constexpr std::size_t screen_pixels = pc::screen_width * pc::screen_height;

class QuietHost : public host::SystemHost {
  public:
    void refresh(pc::Machine&) override {}
    void idle(pc::Machine& machine) override { machine.request_quit(); }
    void beep(pc::Machine&) override {}
};

// The 16-colour mode with every plane byte random, so every byte value reaches the renderers.
struct Display {
    QuietHost host;
    pc::Machine machine{pc::MachineConfig{}, host};
    display::Screen screen{machine};

    explicit Display(unsigned seed = 1989);
};

struct FreeAligned {
    void operator()(std::uint8_t* p) const { std::free(p); }
};
using AlignedBlock = std::unique_ptr<std::uint8_t[], FreeAligned>;
AlignedBlock aligned_block(std::size_t bytes);

// The built program and the project's plane files; VELVETREEL_BINARY and VELVETREEL_DATA
// override them.
std::string program_path();
std::string data_directory();

// The options every show run of the benchmarks starts with: headless, unpaced, a fixed clock,
// the project's plane files.
std::vector<std::string> show_options();

struct ChildRun {
    int exit_status = -1;
    double wall_seconds = 0;  // from just before the fork to the end of the wait
    long peak_rss_kb = 0;     // the child's peak resident memory
};

// Runs the built program with `args` (its output thrown away, address randomisation off) and
// waits for it.
ChildRun run_program_child(const std::vector<std::string>& args);

// The median over `runs` runs of the same command; the peak memory is the largest seen.
ChildRun median_child_run(const std::vector<std::string>& args, int runs);

}  // namespace velvetreel::bench
