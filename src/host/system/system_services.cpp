/*
 * Reads files for two kinds of caller, and gives the local time in hundredths of a second.
 * read_disk_file answers with a fault kind, finds names regardless of case and cuts a long file at
 * the limit; read_whole_file answers with a worded problem, takes the path exactly and refuses a
 * long file. Both open without blocking and check the type on the open descriptor, so what is read
 * is the very file that was checked.
 */
#include "host/system/system_services.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "host/system/text_util.hpp"

namespace velvetreel::host {

namespace {

using pc::FileFault;

std::string joined(std::string_view directory, std::string_view name) {
    // An empty directory becomes ".", so back() has a character to look at; "/" gets no second
    // slash.
    std::string path(directory.empty() ? "." : directory);
    if (path.back() != '/') path += '/';
    return path.append(name);
}

pc::FileContents fault(FileFault kind) {
    pc::FileContents contents;
    contents.fault = kind;
    return contents;
}

// Why `error` keeps a file from being read, the system's own words for what the PC had none.
pc::FileContents fault_of(int error, FileFault missing = FileFault::not_found) {
    // The caller says what a missing path means: no_directory when the folder itself was looked
    // up, not_found for a file in it.
    if (error == ENOENT) return fault(missing);
    if (error == EACCES || error == EPERM) return fault(FileFault::no_permission);
    pc::FileContents contents = fault(FileFault::unreadable);
    contents.reason = std::strerror(error);
    return contents;
}

struct DirectoryCloser {
    void operator()(DIR* directory) const { closedir(directory); }
};

// The entry of `directory` whose name is `name` but for case.
std::optional<std::string> entry_ignoring_case(const std::string& directory,
                                               std::string_view name) {
    // The owner closes the listing on every way out, including the return from the middle of the
    // loop. If several names differ only in case, the first one the system lists is taken.
    std::unique_ptr<DIR, DirectoryCloser> listing(opendir(directory.c_str()));
    if (!listing) return std::nullopt;
    while (const dirent* entry = readdir(listing.get()))
        if (equals_ignoring_case(entry->d_name, name)) return std::string(entry->d_name);
    return std::nullopt;
}

}  // namespace

pc::FileContents read_disk_file(std::string_view directory, std::string_view name,
                                std::size_t limit) {
    const std::string folder(directory.empty() ? "." : directory);
    struct stat status {};
    if (stat(folder.c_str(), &status) != 0)
        return fault_of(errno == ENOTDIR ? ENOENT : errno, FileFault::no_directory);
    if (!S_ISDIR(status.st_mode)) return fault(FileFault::no_directory);

    std::string path = joined(folder, name);
    if (stat(path.c_str(), &status) != 0) {
        // The exact name is tried first and wins. The folder is listed only when that name is
        // missing, so a file that exists but cannot be reached is reported with its own error,
        // kept here before other calls change errno.
        const int error = errno;
        const auto other_case = error == ENOENT ? entry_ignoring_case(folder, name) : std::nullopt;
        if (!other_case) return fault_of(error);
        path = joined(folder, *other_case);
        if (stat(path.c_str(), &status) != 0) return fault_of(errno);
    }
    if (S_ISDIR(status.st_mode)) return fault(FileFault::is_directory);
    if (!S_ISREG(status.st_mode)) return fault(FileFault::not_regular);

    // Not waiting for a writer: a FIFO put in the file's place meanwhile is refused below.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fault_of(errno);
    // The name may have come to mean another file since the stat above, so the type is asked again
    // of the descriptor itself.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return fault(FileFault::not_regular);
    }
    pc::FileContents contents;
    // Room for the limit is made at once and cut to what arrived at the end. A file longer than
    // the limit is no fault: with a limit of 100, one of 250 bytes gives its first 100.
    contents.bytes.resize(limit);
    std::size_t got = 0;
    while (got < limit) {
        const ssize_t n = read(fd, contents.bytes.data() + got, limit - got);
        // A read interrupted by a signal is tried again, so a quitting signal does not turn into a
        // read fault.
        if (n < 0 && errno == EINTR) continue;
        // This replaces the contents, dropping the bytes read so far; n is still negative, so the
        // next line leaves the loop before the emptied buffer is used.
        if (n < 0) contents = fault_of(errno);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    close(fd);
    contents.bytes.resize(contents.fault == FileFault::none ? got : 0);
    return contents;
}

std::string_view kind_of_file(unsigned mode) {
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

std::string size_text(std::size_t bytes) {
    // Units are used only when they divide evenly, the largest first: 1048576 gives "1 MB", 65536
    // gives "64 KB" and 1500 gives "1500 bytes".
    if (bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + " MB";
    if (bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KB";
    return std::to_string(bytes) + " bytes";
}

WholeFile read_whole_file(const std::string& path, std::size_t limit) {
    WholeFile file;
    const auto failed = [&](int error, std::string problem) {
        // Text already read is dropped, so a failure never hands back part of a file.
        file.text.clear();
        file.error = error;
        file.problem = std::move(problem);
        return file;
    };
    const auto unreadable = [&](int error) {
        return failed(error, error == ENOENT
                                 ? "does not exist"
                                 : "cannot be read (" + std::string(std::strerror(error)) + ")");
    };
    // Not waiting for a writer: a FIFO is refused below, not waited on.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return unreadable(errno);
    // Closes the descriptor on each of the returns below.
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    struct stat status {};
    if (fstat(fd, &status) != 0) return unreadable(errno);
    if (!S_ISREG(status.st_mode))
        return failed(EINVAL, "is " + std::string(kind_of_file(status.st_mode)) + ", not a file");
    const auto too_large = [&] { return failed(EFBIG, "is larger than " + size_text(limit)); };
    // Refuses a large file before reading any of it; a file of exactly the limit passes. The size
    // is only a first test, as some files, such as those in /proc, report 0 and still have
    // content.
    if (static_cast<std::uintmax_t>(status.st_size) > limit) return too_large();
    char buffer[16 * 1024];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return unreadable(errno);
        if (n == 0) break;
        // A file that grows as it is read is held to the limit too.
        if (file.text.size() + static_cast<std::size_t>(n) > limit) return too_large();
        file.text.append(buffer, static_cast<std::size_t>(n));
    }
    return file;
}

pc::TimeOfDay local_time_of_day() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds_since_epoch = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds_since_epoch, &local);
    const auto since_second = now - system_clock::from_time_t(seconds_since_epoch);
    // 987 ms into the second gives 98. The conversion to time_t may round up, which makes the
    // difference negative; anything outside 0 to 99 becomes 0.
    auto hundredths = duration_cast<milliseconds>(since_second).count() / 10;
    if (hundredths < 0 || hundredths > 99) hundredths = 0;
    // tm_sec can be 60 in a leap second, which is given as 0.
    return {local.tm_hour, local.tm_min, local.tm_sec % 60, static_cast<int>(hundredths)};
}

}  // namespace velvetreel::host
