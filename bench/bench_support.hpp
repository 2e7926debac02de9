// What the benchmarks share: a display filled with noise, page-aligned blocks, the program's
// paths, and runs of the built program as a measured child process.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "display/screen.hpp"
#include "host/system/system_services.hpp"
#include "measured_child.hpp"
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

// The median by wall time over `runs` runs of the built program with `args`, its peak memory
// the largest of them all and its exit status the first that was not 0.
MeasuredRun median_program_run(const std::vector<std::string>& args, int runs,
                               const ChildSettings& settings = {});
// The same of any program.
MeasuredRun median_run(const std::string& program, const std::vector<std::string>& args, int runs,
                       const ChildSettings& settings = {});

}  // namespace velvetreel::bench
