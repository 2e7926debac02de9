#include "host/system/system_services.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "host/system/text_util.hpp"

namespace velvetreel::host {

namespace {

using pc::FileFault;

std::string joined(std::string_view directory, std::string_view name) {
    std::string path(directory.empty() ? "." : directory);
    if (path.back() != '/') path += '/';
    return path.append(name);
}

FileFault fault_of(int error) {
    return error == EACCES || error == EPERM ? FileFault::no_permission : FileFault::not_found;
}

struct DirectoryCloser {
    void operator()(DIR* directory) const { closedir(directory); }
};

// The entry of `directory` whose name is `name` but for case.
std::optional<std::string> entry_ignoring_case(const std::string& directory,
                                               std::string_view name) {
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
        return {errno == EACCES ? FileFault::no_permission : FileFault::no_directory, {}};
    if (!S_ISDIR(status.st_mode)) return {FileFault::no_directory, {}};

    std::string path = joined(folder, name);
    if (stat(path.c_str(), &status) != 0) {
        const int error = errno;
        const auto other_case = error == ENOENT ? entry_ignoring_case(folder, name) : std::nullopt;
        if (!other_case) return {fault_of(error), {}};
        path = joined(folder, *other_case);
        if (stat(path.c_str(), &status) != 0) return {fault_of(errno), {}};
    }
    if (S_ISDIR(status.st_mode)) return {FileFault::is_directory, {}};
    if (!S_ISREG(status.st_mode)) return {FileFault::not_regular, {}};

    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {fault_of(errno), {}};
    pc::FileContents contents;
    contents.bytes.resize(limit);
    std::size_t got = 0;
    while (got < limit) {
        const ssize_t n = read(fd, contents.bytes.data() + got, limit - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n < 0) contents.fault = FileFault::no_permission;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    close(fd);
    contents.bytes.resize(got);
    return contents;
}

WholeFile read_whole_file(const std::string& path, std::size_t limit) {
    WholeFile file;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        file.error = errno;
        return file;
    }
    char buffer[16 * 1024];
    while (file.text.size() <= limit) {
        const std::size_t wanted = std::min(sizeof buffer, limit + 1 - file.text.size());
        const ssize_t n = read(fd, buffer, wanted);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) file.error = errno;
        if (n <= 0) break;
        file.text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return file;
}

pc::TimeOfDay local_time_of_day() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds_since_epoch = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds_since_epoch, &local);
    const auto since_second = now - system_clock::from_time_t(seconds_since_epoch);
    auto hundredths = duration_cast<milliseconds>(since_second).count() / 10;
    if (hundredths < 0 || hundredths > 99) hundredths = 0;
    return {local.tm_hour, local.tm_min, local.tm_sec % 60, static_cast<int>(hundredths)};
}

}  // namespace velvetreel::host
