// A child process measured from outside: its wall time, the CPU time of it and of the processes
// it waits for, and each process's own peak memory, read from the kernel as the process exits.
//
// The peak is the process's own high-water mark of resident memory (VmHWM), read while it
// stands at its exit: wait4's ru_maxrss would count, besides, what the forking parent had
// resident when it forked, so that a child of a large parent reads large.
#pragma once

#include <string>
#include <vector>

namespace velvetreel::bench {

struct ProcessPeak {
    std::string name;  // its command name as it exited
    long peak_kb = 0;  // its own peak resident memory
};

struct MeasuredRun {
    int exit_status = -1;     // 128 + the signal when one ended it; -1 when it did not run
    double wall_seconds = 0;  // from just before the fork to its exit
    double cpu_seconds = 0;  // user and system time, its own and that of the children it waited for
    long peak_kb = 0;        // its own peak resident memory
    std::vector<ProcessPeak> descendants;  // every process it started, in the order they ended

    // The largest peak among the descendants named `name`; 0 when none ran.
    long descendant_peak_kb(const std::string& name) const;
};

struct ChildSettings {
    bool quiet = true;            // standard input, output and error on /dev/null
    std::string output_file;      // standard output and error into this file instead
    bool fixed_addresses = true;  // address randomisation off, so that runs compare page for page
    std::vector<std::string> environment;  // NAME=VALUE, set besides what the parent has
};

// Runs `program` with `args` and waits for it and for every process it starts.
MeasuredRun run_measured(const std::string& program, const std::vector<std::string>& args,
                         const ChildSettings& settings = {});

}  // namespace velvetreel::bench
