#include "host/system/standard_streams.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

namespace velvetreel::host {

DescriptorBuffer::DescriptorBuffer(int fd) : fd_(fd) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

DescriptorBuffer::~DescriptorBuffer() {
    sync();
}

bool DescriptorBuffer::write_out(const char* data, std::size_t count) {
    if (error_ != 0) return false;
    while (count > 0) {
        const ssize_t n = ::write(fd_, data, count);
        if (n < 0) {
            // The only handlers the program has are the quitting signals': an interrupted
            // write is one the run gives up.
            error_ = errno;
            return false;
        }
        data += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

int DescriptorBuffer::sync() {
    const auto pending = static_cast<std::size_t>(pptr() - pbase());
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return write_out(buffer_.data(), pending) ? 0 : -1;
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c) {
    if (sync() != 0) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

std::streamsize DescriptorBuffer::xsputn(const char* data, std::streamsize count) {
    if (count <= epptr() - pptr()) {
        traits_type::copy(pptr(), data, static_cast<std::size_t>(count));
        pbump(static_cast<int>(count));
        return count;
    }
    if (sync() != 0) return 0;
    return write_out(data, static_cast<std::size_t>(count)) ? count : 0;
}

void use_descriptor_buffers() {
    // Never destroyed: the streams are flushed once more as the program exits, after every
    // object of ours is gone.
    static auto* const out = new DescriptorBuffer(STDOUT_FILENO);
    static auto* const err = new DescriptorBuffer(STDERR_FILENO);
    std::cout.flush();
    std::cerr.flush();
    std::cout.rdbuf(out);
    std::cerr.rdbuf(err);
    // Error lines are written whole at once, as unbuffered stderr wrote them.
    std::cerr.setf(std::ios::unitbuf);
}

int standard_output_error(const std::ostream& out) {
    if (const auto* buffer = dynamic_cast<const DescriptorBuffer*>(out.rdbuf()))
        return buffer->error();
    return 0;
}

}  // namespace velvetreel::host

namespace velvetreel::host {

std::optional<std::size_t> terminal_columns(int fd) {
    winsize size{};
    if (::isatty(fd) == 0 || ::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
        return std::nullopt;
    return size.ws_col;
}

std::optional<std::size_t> terminal_columns(const std::ostream& out) {
    const auto* buffer = dynamic_cast<const DescriptorBuffer*>(out.rdbuf());
    if (buffer == nullptr) return std::nullopt;
    return terminal_columns(buffer->descriptor());
}

}  // namespace velvetreel::host
