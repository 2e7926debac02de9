#include "host/system/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "host/system/system_services.hpp"
#include "host/system/text_util.hpp"

namespace velvetreel::host {

namespace {

constexpr std::size_t buffer_bytes = 64 * 1024;
// Room left in a name for the temporary file's dot and suffix.
constexpr std::size_t longest_kept_name = 200;

std::string reason(int error) {
    return std::strerror(error);
}

std::string not_regular(const std::filesystem::path& file, mode_t mode) {
    return shown_name(file) + " is " + std::string(kind_of_file(mode)) +
           "; outputs must be regular files or new names";
}

std::filesystem::path directory_of(const std::filesystem::path& file) {
    const auto parent = file.parent_path();
    return parent.empty() ? std::filesystem::path(".") : parent;
}

std::string random_suffix() {
    static unsigned counter = 0;
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    auto seed = static_cast<unsigned long long>(
                    std::chrono::steady_clock::now().time_since_epoch().count()) ^
                (static_cast<unsigned long long>(::getpid()) << 32) ^ (++counter * 0x9E3779B9u);
    std::string out;
    for (int i = 0; i < 6; ++i) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        out += letters[(seed >> 33) % (sizeof letters - 1)];
    }
    return out;
}

// Puts `from` at `to` unless a file is there already: 0, EEXIST, or the errno of what failed.
int place_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
#ifdef RENAME_NOREPLACE  // Linux's; elsewhere the link below does it
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
    // A file system that cannot rename so: a second name for the file, which fails if taken.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return 0;
    }
    if (errno != EPERM && errno != ENOTSUP) return errno;
    // One without links either (FAT): the name made, empty, for this file alone, then filled.
    const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    ::close(fd);
    if (::rename(from.c_str(), to.c_str()) != 0) {
        const int error = errno;
        ::unlink(to.c_str());
        return error;
    }
    return 0;
}

}  // namespace

std::filesystem::path written_file(const std::filesystem::path& file) {
    std::filesystem::path path = file;
    // As many links as the system follows; past them a write fails with ELOOP, named then.
    for (int links = 0; links < 40; ++links) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        std::error_code ec;
        const std::filesystem::path target = std::filesystem::read_symlink(path, ec);
        if (ec) return path;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path;
}

std::optional<std::string> output_problem(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) return not_regular(file, info.st_mode);
        if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0)
            return "cannot write " + shown_name(file) + ": " + reason(errno);
    } else if (errno != ENOENT) {
        return "cannot write " + shown_name(file) + ": " + reason(errno);
    }
    const auto dir = directory_of(written_file(file));
    if (::stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return "the directory of " + shown_name(file) + " does not exist";
    if (::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return "cannot write " + shown_name(file) + ": its directory: " + reason(errno);
    return std::nullopt;
}

OutputFile::OutputFile(const std::filesystem::path& file, NextName next_name)
    : file_(file), target_(written_file(file)), next_name_(std::move(next_name)) {
    struct stat existing {};
    const bool exists = ::stat(target_.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) fail(not_regular(file_, existing.st_mode));
    // Whatever can fail for want of memory comes before the file is made.
    buffer_.reserve(buffer_bytes);
    std::string name = target_.filename().native();
    if (name.size() > longest_kept_name) name.resize(longest_kept_name);
    const auto dir = directory_of(target_);
    std::string suffix = random_suffix();
    temporary_ = dir / ("." + name + "." + suffix + ".part");
    for (int attempt = 0; fd_ < 0; ++attempt) {
        if (attempt > 0) {
            suffix = random_suffix();
            temporary_.replace_filename("." + name + "." + suffix + ".part");
        }
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && (errno != EEXIST || attempt > 100))
            fail("cannot create " + shown_name(file_) + ": " + reason(errno));
    }
    created_ = true;
    // A file written over keeps who may read it.
    if (exists) ::fchmod(fd_, existing.st_mode & 07777);
}

OutputFile::~OutputFile() {
    if (!done_) abandon();
}

void OutputFile::write(const std::uint8_t* bytes, std::size_t count) {
    if (error_ != 0 || fd_ < 0) return;
    if (buffer_.size() + count > buffer_bytes) flush_buffer();
    if (count >= buffer_bytes) {
        buffer_.assign(bytes, bytes + count);
        flush_buffer();
        buffer_.reserve(buffer_bytes);
        return;
    }
    buffer_.insert(buffer_.end(), bytes, bytes + count);
}

void OutputFile::write(const std::string& text) {
    write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

void OutputFile::flush_buffer() {
    std::size_t done = 0;
    while (done < buffer_.size() && error_ == 0) {
        const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error_ = errno;
        if (n == 0) error_ = ENOSPC;
        if (n > 0) done += static_cast<std::size_t>(n);
    }
    buffer_.clear();
}

void OutputFile::close_descriptor() {
    if (fd_ < 0) return;
    if (::close(fd_) != 0 && error_ == 0 && errno != EINTR) error_ = errno;
    fd_ = -1;
}

const std::filesystem::path& OutputFile::temporary_file() {
    if (fd_ >= 0) {
        flush_buffer();
        close_descriptor();
    }
    return temporary_;
}

void OutputFile::commit() {
    if (done_) return;
    if (fd_ >= 0) flush_buffer();
    close_descriptor();
    if (error_ != 0) fail("cannot write " + shown_name(file_) + ": " + reason(error_));
    if (next_name_) {
        put_under_a_free_name();
        return;
    }
    // Something other than a file put there while the run went on is not replaced.
    if (struct stat now{}; ::stat(target_.c_str(), &now) == 0 && !S_ISREG(now.st_mode))
        fail(not_regular(file_, now.st_mode));
    if (::rename(temporary_.c_str(), target_.c_str()) != 0)
        fail("cannot write " + shown_name(file_) + ": " + reason(errno));
    created_ = false;
    done_ = true;
}

void OutputFile::put_under_a_free_name() {
    // Looking first and writing then would let two programs take one name: the name is taken
    // by the call that puts the file there, which fails if it is taken.
    for (int tries = 0;; ++tries) {
        const int error = place_without_replacing(temporary_, target_);
        if (error == 0) break;
        if (error != EEXIST || tries == 10'000)
            fail("cannot write " + shown_name(file_) + ": " + reason(error));
        file_ = next_name_();
        target_ = written_file(file_);
    }
    created_ = false;
    done_ = true;
}

void OutputFile::abandon() {
    close_descriptor();
    if (created_) ::unlink(temporary_.c_str());
    created_ = false;
    done_ = true;
}

void OutputFile::fail(const std::string& why) {
    abandon();
    throw std::runtime_error(why);
}

void write_whole_file(const std::filesystem::path& file, const std::string& bytes) {
    OutputFile out(file);
    out.write(bytes);
    out.commit();
}

}  // namespace velvetreel::host
