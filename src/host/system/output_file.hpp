// Files the program writes, whole or not at all: the bytes go to a hidden temporary file in the
// same directory, renamed over the name only when the last byte is written, so a file the user
// had survives any failure and no reader ever sees half a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velvetreel::host {

// Where bytes go as they are made: an OutputFile, or memory in the tests.
class ByteSink {
  public:
    virtual ~ByteSink() = default;
    virtual void write(const std::uint8_t* bytes, std::size_t count) = 0;
};

// What a write to `file` replaces: the file itself, or the file its symbolic links lead to,
// even one not made yet (the links are kept).
std::filesystem::path written_file(const std::filesystem::path& file);

// Why an output cannot be written to `file`, checked before anything runs: its directory is
// missing or not writable, or the name is something other than a regular file (a FIFO, a
// device, a directory) or a file we may not write. None when it can be written.
std::optional<std::string> output_problem(const std::filesystem::path& file);

// The next name to try for a file whose name another took first (a numbered capture).
using NextName = std::function<std::filesystem::path()>;

class OutputFile final : public ByteSink {
  public:
    // Creates the temporary file beside `file`. Throws std::runtime_error with a one-line
    // message naming `file` when it cannot be created or `file` is not a regular file. With
    // `next_name`, the file takes a name nobody has: it never replaces a file, and where its
    // name is taken when it is put in place (by another program at that moment), it takes the
    // names `next_name` gives, in turn, until one is free.
    explicit OutputFile(const std::filesystem::path& file, NextName next_name = {});
    // Removes the temporary file unless it was committed.
    ~OutputFile() override;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Buffered; the first failure is kept and reported by commit().
    void write(const std::uint8_t* bytes, std::size_t count) override;
    void write(const std::string& text);

    // Writes what is buffered, closes the temporary file and renames it to the name. Throws
    // std::runtime_error naming the file and the reason (a full disk, a file too large) when
    // any of it failed; the temporary file is then removed and the name left as it was.
    void commit();
    // Closes and removes the temporary file; the name is left as it was.
    void abandon();

    // The name, or, once committed, the name the file took.
    const std::filesystem::path& file() const { return file_; }
    // Where the bytes go until commit(), for a writer in another process (ffmpeg). Its own
    // descriptor is closed first, so the other writer's are the only bytes in it.
    const std::filesystem::path& temporary_file();

  private:
    void flush_buffer();
    void close_descriptor();
    void put_under_a_free_name();
    [[noreturn]] void fail(const std::string& why);

    std::filesystem::path file_;    // as the user named it, for messages
    std::filesystem::path target_;  // what is replaced: a symbolic link's target
    std::filesystem::path temporary_;
    NextName next_name_;  // set: a new name only
    int fd_ = -1;
    std::vector<std::uint8_t> buffer_;
    int error_ = 0;  // errno of the first failed write
    bool created_ = false;
    bool done_ = false;
};

// Writes `bytes` to `file` through an OutputFile; throws as OutputFile::commit does.
void write_whole_file(const std::filesystem::path& file, const std::string& bytes);

}  // namespace velvetreel::host
