// Standard output and error as the program writes them: straight to the descriptors, keeping
// the reason a write failed, and giving up a write that a quitting signal interrupts.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <streambuf>

namespace velvetreel::host {

class DescriptorBuffer final : public std::streambuf {
  public:
    explicit DescriptorBuffer(int fd);
    ~DescriptorBuffer() override;

    // errno of the first write that failed, 0 while none has.
    int error() const { return error_; }
    int descriptor() const { return fd_; }

  protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* data, std::streamsize count) override;
    int sync() override;

  private:
    bool write_out(const char* data, std::size_t count);

    int fd_;
    int error_ = 0;
    std::array<char, 4096> buffer_{};
};

// Makes std::cout and std::cerr write through DescriptorBuffers on descriptors 1 and 2.
void use_descriptor_buffers();

// The reason standard output could not be written: errno of the failed write, or 0 when it is
// not known (the stream is not one of ours, or nothing failed).
int standard_output_error(const std::ostream& out);

// How many characters wide the terminal `out` (or descriptor `fd`) writes to is; none when it
// writes to no terminal.
std::optional<std::size_t> terminal_columns(const std::ostream& out);
std::optional<std::size_t> terminal_columns(int fd);

}  // namespace velvetreel::host
