// What the hosts take from the operating system for the machine: its disk and the wall clock.
#pragma once

#include <cstddef>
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
// this library, and streams would bring it a C++ locale it never uses). Only a regular file is
// read, never a FIFO or a device, which could keep the read waiting or growing for ever; a
// file over `limit` bytes is refused unread.
struct WholeFile {
    std::string text;
    // 0 when the whole file was read, else the errno of the failing call (ENOENT when there is
    // nothing of that name), or EFBIG for a file over the limit, EINVAL for one not a regular
    // file.
    int error = 0;
    // When error is not 0, what is wrong with it in words to follow its name: "does not exist",
    // "is a FIFO, not a file", "cannot be read (Too many levels of symbolic links)", "is larger
    // than 64 KB".
    std::string problem;
};
WholeFile read_whole_file(const std::string& path, std::size_t limit);

// What a file of `mode` is, as messages name it: "a FIFO", "a device", "a directory", "a
// socket", "a regular file".
std::string_view kind_of_file(unsigned mode);

// "64 KB", "16 MB": a size limit as messages say it.
std::string size_text(std::size_t bytes);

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
