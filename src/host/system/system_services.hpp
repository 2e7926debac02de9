// What the hosts take from the operating system for the machine: its disk and the wall clock.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "pc/clock.hpp"
#include "pc/files.hpp"
#include "pc/host.hpp"

namespace velvetreel::host {

// At most `limit` bytes of `name` in `directory`. The PC's disk knew no case: when no file has
// the name exactly, the first entry of the directory that matches it without regard to case
// is read.
pc::FileContents read_disk_file(std::string_view directory, std::string_view name,
                                std::size_t limit);

// A file of the user's read whole, through the system's calls and no streams (the page links
// this library, and streams would bring it a C++ locale it never uses). `error` is the errno of
// the failing call, 0 when the whole file was read; a file longer than `limit` bytes gives the
// first limit + 1 of them, so that the caller sees it is too long.
struct WholeFile {
    std::string text;
    int error = 0;
};
WholeFile read_whole_file(const std::string& path,
                          std::size_t limit = std::numeric_limits<std::size_t>::max() - 1);

// The local time of day now, to the hundredth.
pc::TimeOfDay local_time_of_day();

// A host whose disk and wall clock are the system's; it drops the program's error lines. The
// hosts build on it (and write those lines to their error stream), as do the hosts of the
// tests, the benchmarks and the fuzzers.
class SystemHost : public pc::Host {
  public:
    pc::FileContents read_file(std::string_view directory, std::string_view name,
                               std::size_t limit) override {
        return read_disk_file(directory, name, limit);
    }
    void error_line(std::string_view) override {}
    pc::TimeOfDay wall_clock() override { return local_time_of_day(); }
};

}  // namespace velvetreel::host
