// One file however it is named: by several spellings, through symbolic links, or by names not
// made yet that would be one file once written.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace velvetreel::host {

// A file the run reads or writes, with what names it in messages ("--shot 5=a.png").
struct NamedFile {
    std::string label;
    std::filesystem::path file;
    bool output = false;
};

// The first two of `files` that are one file with an output among them, as (earlier, later)
// indices: by device and inode where the file exists, else by its absolute, normalised path
// once its links are followed. Sorted once, so n files cost n log n, not n squared.
std::optional<std::pair<std::size_t, std::size_t>> same_file_with_an_output(
    std::span<const NamedFile> files);

}  // namespace velvetreel::host
