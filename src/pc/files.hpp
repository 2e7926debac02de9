// What the machine's disk gives the program: the bytes of one file, or why it cannot be read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velvetreel::pc {

enum class FileFault {
    none,
    no_directory,   // the directory named does not exist
    not_found,      // no file of that name in it
    is_directory,   // the name is a directory
    not_regular,    // a device, a pipe or the like
    no_permission,  // the file or its directory may not be read
    unreadable,     // the system refused it for another reason, named in `reason`
};

struct FileContents {
    FileFault fault = FileFault::none;
    std::vector<std::uint8_t> bytes;  // at most the limit asked for
    std::string reason;               // the system's own words, for `unreadable`
};

}  // namespace velvetreel::pc
