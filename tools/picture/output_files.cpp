#include "output_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "picture_format.hpp"

namespace velvetreel::picture {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const fs::path& file, int error, const std::string& after = "") {
    throw PictureError(file.string() + ": cannot be written (" + std::strerror(error) + ")" +
                       after);
}

// 0 or the errno of the first write that failed; a write that makes no progress is a full disk.
int write_all(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return ENOSPC;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

mode_t current_umask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

mode_t new_file_mode() {
    return 0666 & ~current_umask();
}

// Fills the new file `file` open on `fd`, gives it `mode`, syncs and closes it: 0 or the errno
// of what failed. A failed file is removed.
int fill_new_file(int fd, const fs::path& file, std::span<const std::uint8_t> bytes, mode_t mode) {
    int error = write_all(fd, bytes);
    if (error == 0 && ::fchmod(fd, mode) != 0) error = errno;
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) ::unlink(file.c_str());
    return error;
}

int write_new_file(const fs::path& file, std::span<const std::uint8_t> bytes, mode_t mode) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    return fill_new_file(fd, file, bytes, mode);
}

// A directory path without a trailing separator: "my-scene/" is "my-scene".
fs::path without_trailing_separator(fs::path path) {
    while (!path.has_filename() && path.has_parent_path() && path != path.root_path())
        path = path.parent_path();
    return path;
}

fs::path directory_of(const fs::path& file) {
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

// What a name stands for once every symbolic link on it is followed, the last one even when
// it names nothing yet: writing through a link never replaces the link. A loop is ELOOP.
fs::path through_links(const fs::path& file) {
    fs::path path = file;
    for (int links = 0;; ++links) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
        if (links == 40) fail(file, ELOOP);
        std::error_code error;
        const fs::path target = fs::read_symlink(path, error);
        if (error) fail(file, error.value());
        path = target.is_absolute() ? target : directory_of(path) / target;
    }
}

std::string what_it_is(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// A FIFO would keep the tool waiting for a reader, and a device is no file to keep.
[[noreturn]] void refuse_not_regular(const fs::path& file, mode_t mode) {
    throw PictureError(file.string() + ": is " + what_it_is(mode) +
                       " (outputs must be regular files or new names)");
}

// A fresh directory inside `where`, named after `name`; throws naming `named` on failure.
fs::path make_temporary_directory(const fs::path& where, const std::string& name,
                                  const fs::path& named) {
    std::string pattern = (where / ("." + name + ".XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) fail(named, errno);
    return pattern;
}

}  // namespace

void write_whole_file(const fs::path& file, std::span<const std::uint8_t> bytes) {
    const fs::path target = through_links(file);
    mode_t mode = new_file_mode();
    struct stat status {};
    if (::stat(target.c_str(), &status) == 0) {
        if (!S_ISREG(status.st_mode)) refuse_not_regular(file, status.st_mode);
        mode = status.st_mode & 07777;
    } else if (errno != ENOENT) {
        fail(file, errno);
    }
    std::string temporary =
        (directory_of(target) / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) fail(file, errno);
    if (const int error = fill_new_file(fd, temporary, bytes, mode)) fail(file, error);
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int rename_error = errno;
        ::unlink(temporary.c_str());
        fail(file, rename_error);
    }
}

void write_file_set(const fs::path& given_directory, std::span<const OutputFile> files) {
    const fs::path directory = without_trailing_separator(given_directory);
    const std::string left_alone = "; " + directory.string() + " left as it was";
    // Named through a link, the set goes where the link points, and the link stays.
    const fs::path real = through_links(directory);
    struct stat status {};
    const bool exists = ::stat(real.c_str(), &status) == 0;
    if (!exists && errno != ENOENT) fail(directory, errno);
    if (exists && !S_ISDIR(status.st_mode))
        throw PictureError(directory.string() + ": not a directory");

    std::vector<mode_t> modes(files.size(), new_file_mode());
    fs::path temporary;
    if (exists) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            const fs::path target = real / files[i].name;
            if (::lstat(target.c_str(), &status) != 0) continue;
            // The set is moved into place by renames, which would put a file in a link's stead.
            if (S_ISLNK(status.st_mode))
                throw PictureError((directory / files[i].name).string() +
                                   ": in the way (a symbolic link)");
            if (!S_ISREG(status.st_mode))
                throw PictureError((directory / files[i].name).string() +
                                   ": in the way (not a regular file)");
            modes[i] = status.st_mode & 07777;
        }
        temporary = make_temporary_directory(real, "velvetreel-picture", directory);
    } else {
        const fs::path parent = directory_of(real);
        std::error_code error;
        fs::create_directories(parent, error);
        if (error) fail(parent, error.value());
        temporary = make_temporary_directory(parent, real.filename().string(), directory);
    }

    const auto give_up = [&](const fs::path& file, int error) {
        std::error_code ignored;
        fs::remove_all(temporary, ignored);
        fail(file, error, left_alone);
    };
    for (std::size_t i = 0; i < files.size(); ++i)
        if (const int error = write_new_file(temporary / files[i].name, files[i].bytes, modes[i]))
            give_up(directory / files[i].name, error);

    if (!exists) {
        if (::chmod(temporary.c_str(), 0777 & ~current_umask()) != 0) give_up(directory, errno);
        if (::rename(temporary.c_str(), real.c_str()) != 0) give_up(directory, errno);
        return;
    }
    // Renames within one directory's file system do not run out of space.
    for (const OutputFile& file : files) {
        if (::rename((temporary / file.name).c_str(), (real / file.name).c_str()) != 0) {
            const int error = errno;
            std::error_code ignored;
            fs::remove_all(temporary, ignored);
            fail(directory / file.name, error);
        }
    }
    ::rmdir(temporary.c_str());
}

void refuse_overwriting(const fs::path& output, std::span<const fs::path> inputs) {
    std::error_code error;
    for (const fs::path& input : inputs)
        if (fs::equivalent(output, input, error))
            throw PictureError(output.string() + ": is the input " + input.string() +
                               " (give the output another name)");
}

}  // namespace velvetreel::picture
