// The built program run as a child process in a prepared state: resource limits, closed or
// redirected standard descriptors, its own process group, signals sent while it runs.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velvetreel::testing {

// Whether this build runs under AddressSanitizer, which reserves terabytes of address space (no
// address-space limit can hold a child of it) and cannot follow a child that changes its user.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool address_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool address_sanitizer = true;
#else
inline constexpr bool address_sanitizer = false;
#endif
#else
inline constexpr bool address_sanitizer = false;
#endif

struct ChildSetup {
    std::vector<std::string> args;              // after the program's name
    std::filesystem::path directory;            // its working directory; empty: this one
    std::optional<rlim_t> file_size_limit;      // ulimit -f, in bytes
    std::optional<rlim_t> address_space_limit;  // ulimit -v, in bytes
    std::vector<int> closed_descriptors;        // of 0, 1 and 2, closed before it starts
    // Standard output into this file (e.g. /dev/full) instead of a pipe read by the test.
    std::optional<std::filesystem::path> standard_output;
    // Standard output into a pipe nobody reads, this many bytes of it already full.
    bool unread_standard_output = false;
    // Standard output a terminal this many characters wide (a pseudo-terminal, raw, read by
    // the test as a pipe would be).
    std::optional<unsigned short> terminal_columns;
    bool own_process_group = false;            // as a terminal's foreground job is
    std::vector<std::string> unset_variables;  // of the environment
};

struct ChildResult {
    int exit_status = -1;  // -1 when it did not exit
    int signal = 0;        // the signal that ended it, or 0
    bool timed_out = false;
    std::string out;
    std::string err;
};

// A running child; its standard output and error are read as it runs.
class RunningChild {
  public:
    // `program` defaults to the built velvetreel.
    explicit RunningChild(const ChildSetup& setup, const std::string& program = "");
    ~RunningChild();
    RunningChild(const RunningChild&) = delete;
    RunningChild& operator=(const RunningChild&) = delete;

    pid_t pid() const { return pid_; }
    // Sends `signal` to the child, or to its whole process group.
    void send(int signal, bool to_group = false) const;
    // Whether the child sleeps in the kernel (in a blocked write, say) rather than runs.
    bool sleeping() const;
    // Waits for the child to end, reading what it writes; kills it after `timeout`.
    ChildResult wait(std::chrono::milliseconds timeout = std::chrono::seconds(60));

  private:
    pid_t pid_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    int unread_fd_ = -1;  // the reading end of an unread standard output, kept open
    bool waited_ = false;
};

// Runs the child to its end.
ChildResult run_child(const ChildSetup& setup,
                      std::chrono::milliseconds timeout = std::chrono::seconds(60));

// The temporary files the program leaves in `dir` (hidden names ending in .part).
std::vector<std::filesystem::path> leftover_temporary_files(const std::filesystem::path& dir);

}  // namespace velvetreel::testing
