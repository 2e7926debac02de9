// What the picture tool's tests share: a scratch directory, the tool run as a child process
// (under a file size limit if asked), a tiny file system to fill, and files read whole.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velvetreel::testing {

namespace fs = std::filesystem;

// The scene as the project keeps it: data/scene.png.
inline const fs::path committed_scene = fs::path(VELVETREEL_DATA_DIR) / "scene.png";

inline std::vector<std::uint8_t> bytes_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Every file under `directory`, by its path below it, with its bytes (a symbolic link with what
// it names): two equal trees hold the same files, byte for byte, and nothing else.
inline std::map<std::string, std::vector<std::uint8_t>> tree_of(const fs::path& directory) {
    std::map<std::string, std::vector<std::uint8_t>> tree;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
        const std::string name = entry.path().lexically_relative(directory).string();
        if (entry.is_symlink()) {
            const std::string target = fs::read_symlink(entry.path()).string();
            tree[name + " ->"] = {target.begin(), target.end()};
        } else {
            tree[name + (entry.is_directory() ? "/" : "")] =
                entry.is_regular_file() ? bytes_of(entry.path()) : std::vector<std::uint8_t>{};
        }
    }
    return tree;
}

struct ToolRun {
    int status = -1;  // the exit status, or -1 when a signal ended it
    std::string error_output;
    std::string output;
};

// Reads both pipes to their ends, whichever the child writes first.
inline void read_both(int error_pipe, std::string& error_output, int output_pipe,
                      std::string& output) {
    pollfd ends[2] = {{error_pipe, POLLIN, 0}, {output_pipe, POLLIN, 0}};
    std::string* into[2] = {&error_output, &output};
    char buffer[4096];
    while (ends[0].fd >= 0 || ends[1].fd >= 0) {
        if (::poll(ends, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (int k = 0; k < 2; ++k) {
            if (ends[k].fd < 0 || ends[k].revents == 0) continue;
            const ssize_t n = ::read(ends[k].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ::close(ends[k].fd);
                ends[k].fd = -1;
            } else {
                into[k]->append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
}

// Runs `program` with `arguments`, its standard error and output captured through pipes (which
// no file size limit touches), under a file size limit of `file_size_limit` bytes if given. A run
// that hangs is ended by SIGALRM after `seconds_allowed`.
inline ToolRun run_program(const std::string& program, const std::vector<std::string>& arguments,
                           const fs::path& working_directory,
                           std::optional<rlim_t> file_size_limit = std::nullopt,
                           unsigned seconds_allowed = 300) {
    std::vector<std::string> words = {program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    ToolRun run;
    int pipe_ends[2], output_ends[2];
    if (::pipe(pipe_ends) != 0) return run;
    if (::pipe(output_ends) != 0) return run;
    const pid_t child = ::fork();
    if (child == 0) {
        if (::dup2(pipe_ends[1], 2) < 0 || ::dup2(output_ends[1], 1) < 0 ||
            ::chdir(working_directory.c_str()) != 0)
            ::_exit(126);
        ::close(pipe_ends[0]);
        ::close(output_ends[0]);
        ::alarm(seconds_allowed);
        if (file_size_limit) {
            const rlimit limit{*file_size_limit, *file_size_limit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipe_ends[1]);
    ::close(output_ends[1]);
    read_both(pipe_ends[0], run.error_output, output_ends[0], run.output);
    int raw = 0;
    if (child < 0 || ::waitpid(child, &raw, 0) != child) return run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

inline ToolRun run_tool(const std::vector<std::string>& arguments, const fs::path& scratch,
                        std::optional<rlim_t> file_size_limit = std::nullopt,
                        unsigned seconds_allowed = 300) {
    return run_program(VELVETREEL_PICTURE_TOOL, arguments, scratch, file_size_limit,
                       seconds_allowed);
}

// A fresh directory named for the running test, removed at its end.
struct ScratchTest : ::testing::Test {
    fs::path scratch;
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "-" + test->name();
        for (char& c : name)
            if (c == '/') c = '-';
        scratch = fs::temp_directory_path() /
                  ("velvetreel-tool-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(scratch);
        fs::create_directories(scratch);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(scratch, ignored);
    }
};

// A tmpfs of `bytes` mounted at `where` for the object's life, to run out of space on. Mounting
// takes root, as CI has; `mounted()` says whether it worked.
class SmallDisk {
  public:
    SmallDisk(const fs::path& where, std::size_t bytes) : where_(where) {
        fs::create_directories(where);
        const std::string options = "size=" + std::to_string(bytes);
        mounted_ = ::mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) == 0;
        if (!mounted_) why_not_ = std::strerror(errno);
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why_not() const { return why_not_; }

    std::size_t free_bytes() const {
        struct statvfs status {};
        ::statvfs(where_.c_str(), &status);
        return static_cast<std::size_t>(status.f_bavail) * status.f_frsize;
    }
    // Takes the disk's free space down to `left` bytes with a file of zeros.
    void fill_leaving(std::size_t left) {
        const std::size_t free = free_bytes();
        if (free > left) {
            std::ofstream out(where_ / "filler", std::ios::binary | std::ios::app);
            const std::vector<char> zeros(free - left, 0);
            out.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
        }
    }

  private:
    fs::path where_;
    bool mounted_ = false;
    std::string why_not_;
};

}  // namespace velvetreel::testing
