// Files the tool writes: whole or not at all, so that a full disk or a file size limit leaves
// what the user had as it was and no reader ever sees half a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace velvetreel::picture {

struct OutputFile {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

// Writes `bytes` as `file`. A regular file, or a new name, is written beside itself under a
// temporary name and renamed into place once every byte is on the disk; through a symbolic link
// the file it names is written (made if it is not there yet) and the link kept. A FIFO, a
// device or a directory is refused. Every failure throws PictureError naming `file`.
void write_whole_file(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);

// Writes `files` into `directory` as one set, so it never holds some new files and some old. A
// new directory is written whole under a temporary name beside it and renamed into place; in an
// existing one the set is written into a temporary directory inside it, and each file is moved
// over its old self only once all of them are written. A symbolic link in the set's place is
// refused, as the move would replace it.
void write_file_set(const std::filesystem::path& directory, std::span<const OutputFile> files);

// Throws PictureError when writing `output` would replace one of `inputs`, by whatever
// spelling or link it is named.
void refuse_overwriting(const std::filesystem::path& output,
                        std::span<const std::filesystem::path> inputs);

}  // namespace velvetreel::picture
