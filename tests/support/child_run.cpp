/*
 * Starts a program in a child process prepared as a ChildSetup asks, and gathers what it writes
 * and how it ends. The constructor makes the pipes or the pseudo-terminal, forks, and applies the
 * settings in the child just before execv; wait() then reads both outputs together, enforces the
 * deadline and collects the status. A pid_ of -1 means that no child was started, and waited_
 * tells the destructor that there is nothing left to kill. Signals are to be sent before wait(),
 * which is called once, since the process id is free for reuse afterwards.
 */
#include "support/child_run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>
#include <thread>

#ifndef VELVETREEL_EXECUTABLE
#define VELVETREEL_EXECUTABLE "velvetreel"
#endif

namespace velvetreel::testing {

namespace {

// Uses only write and _exit, which are allowed in a forked copy of a threaded process; _exit also
// leaves the test's buffered output and exit handlers alone.
[[noreturn]] void child_failed(const char* what) {
    const std::string_view text = what;
    [[maybe_unused]] const auto ignored = ::write(STDERR_FILENO, text.data(), text.size());
    ::_exit(126);
}

}  // namespace

RunningChild::RunningChild(const ChildSetup& setup, const std::string& program) {
    const std::string path = program.empty() ? std::string(VELVETREEL_EXECUTABLE) : program;
    std::vector<std::string> args = setup.args;
    args.insert(args.begin(), path);
    // These pointers lead into the strings of args, which must not change from here on. The list
    // is built before the fork, so the child has nothing to allocate for it.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2] = {-1, -1}, err[2] = {-1, -1};
    // Close-on-exec keeps these descriptors out of the new program; the copies dup2 makes lose the
    // flag and stay open. A write end inherited elsewhere would hold back the end of file wait()
    // reads up to.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
    if (setup.terminal_columns) {
        // The pipe's place taken by a pseudo-terminal: the test reads its master end.
        ::close(out[0]);
        ::close(out[1]);
        out[0] = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (out[0] < 0 || ::grantpt(out[0]) != 0 || ::unlockpt(out[0]) != 0) return;
        out[1] = ::open(::ptsname(out[0]), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (out[1] < 0) return;
        termios raw{};
        ::tcgetattr(out[1], &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(out[1], TCSANOW, &raw);
        const winsize size{24, *setup.terminal_columns, 0, 0};
        ::ioctl(out[1], TIOCSWINSZ, &size);
    }
    if (setup.unread_standard_output) {
        // The test's reading end stays open and unread: the pipe, shrunk to a page and filled,
        // blocks the child's first write to it.
        ::fcntl(out[0], F_SETPIPE_SZ, 4096);
        ::fcntl(out[1], F_SETFL, O_NONBLOCK);
        const std::string fill(4096, 'x');
        // The first write fills the page and the next fails instead of blocking, which ends the
        // loop. The flag is then cleared because the child shares it, and its write has to block.
        while (::write(out[1], fill.data(), fill.size()) > 0) {
        }
        ::fcntl(out[1], F_SETFL, 0);
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        if (setup.own_process_group) ::setpgid(0, 0);
        for (const auto& name : setup.unset_variables)
            ::unsetenv(name.c_str());
        // Comes before standard output is opened, so a relative path there is taken from the new
        // directory.
        if (!setup.directory.empty() && ::chdir(setup.directory.c_str()) != 0)
            child_failed("chdir failed\n");
        if (setup.standard_output) {
            const int fd = ::open(setup.standard_output->c_str(), O_WRONLY);
            if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) child_failed("no standard output\n");
        } else {
            ::dup2(out[1], STDOUT_FILENO);
        }
        ::dup2(err[1], STDERR_FILENO);
        // Signals the test process ignores or blocks are the child's defaults again.
        sigset_t none;
        // A signal mask and ignored signals both survive execv, so they have to be reset here.
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int s = 1; s < NSIG; ++s)
            if (s != SIGKILL && s != SIGSTOP) ::signal(s, SIG_DFL);
        if (setup.file_size_limit) {
            const rlimit limit{*setup.file_size_limit, *setup.file_size_limit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (setup.address_space_limit) {
            const rlimit limit{*setup.address_space_limit, *setup.address_space_limit};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        // Done after the dup2 calls, which would open 1 and 2 again.
        for (const int fd : setup.closed_descriptors)
            ::close(fd);
        ::execv(path.c_str(), argv.data());
        child_failed("exec failed\n");
    }
    ::close(out[1]);
    ::close(err[1]);
    // The unread end is kept apart so that wait() does not drain it, and kept open so that the
    // child's write blocks instead of raising SIGPIPE.
    if (setup.unread_standard_output) {
        unread_fd_ = out[0];
    } else {
        out_fd_ = out[0];
    }
    err_fd_ = err[0];
}

RunningChild::~RunningChild() {
    if (pid_ > 0 && !waited_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    for (const int fd : {out_fd_, err_fd_, unread_fd_})
        if (fd >= 0) ::close(fd);
}

void RunningChild::send(int signal, bool to_group) const {
    // A negative number addresses a process group, which exists under the child's id only with
    // own_process_group. Without the check, a pid_ of -1 would signal every process the user may
    // signal.
    if (pid_ > 0) ::kill(to_group ? -pid_ : pid_, signal);
}

bool RunningChild::sleeping() const {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    // The line reads like "1234 (name) S 1"; the name may itself contain a parenthesis, so the
    // state is found two characters after the last one.
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S';
}

ChildResult RunningChild::wait(std::chrono::milliseconds timeout) {
    ChildResult result;
    if (pid_ <= 0) return result;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::vector<pollfd> open;
    for (const int fd : {out_fd_, err_fd_})
        if (fd >= 0) open.push_back({fd, POLLIN, 0});
    while (!open.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timed_out = true;
            ::kill(pid_, SIGKILL);
            break;
        }
        // A timeout or an interrupted poll goes round again, and the deadline is checked at the
        // top.
        if (::poll(open.data(), open.size(), static_cast<int>(left.count())) <= 0) continue;
        for (std::size_t i = 0; i < open.size();) {
            if (open[i].revents == 0) {
                ++i;
                continue;
            }
            char buffer[65536];
            const ssize_t n = ::read(open[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (open[i].fd == out_fd_ ? result.out : result.err)
                    .append(buffer, static_cast<std::size_t>(n));
                ++i;
            } else {
                // Covers end of file and errors alike: a pseudo-terminal's master reports an error
                // once its other end is closed. The index stays, as the next entry moves into this
                // place.
                open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }
    int status = 0;
    // A child with an open output not read to its end (the unread pipe) is waited for too.
    while (true) {
        // Once the child has been killed this blocks until it is gone; before that it only looks,
        // every 5 ms, until the deadline.
        const pid_t done = ::waitpid(pid_, &status, result.timed_out ? 0 : WNOHANG);
        if (done == pid_) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            result.timed_out = true;
            ::kill(pid_, SIGKILL);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    waited_ = true;
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

ChildResult run_child(const ChildSetup& setup, std::chrono::milliseconds timeout) {
    RunningChild child(setup);
    return child.wait(timeout);
}

std::vector<std::filesystem::path> leftover_temporary_files(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        // ".a.part" is found, while a file named just ".part", five characters long, is not.
        if (name.size() > 5 && name[0] == '.' && name.ends_with(".part"))
            found.push_back(entry.path());
    }
    return found;
}

}  // namespace velvetreel::testing
