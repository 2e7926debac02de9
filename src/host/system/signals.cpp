/*
 * Records that a quitting signal arrived in one flag for the rest of the program to poll, and
 * readies descriptors 0 to 2. The handler does nothing but set the flag, which stays set until
 * clear_quit_signal, so several signals before a poll count as one.
 */
#include "host/system/signals.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

namespace velvetreel::host {

namespace {

// Volatile and of this type because a handler may interrupt the code at any point, and the
// language lets it write such an object.
volatile std::sig_atomic_t quit_flag = 0;

constexpr std::array<int, 8> quitting = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,
                                         SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE};

extern "C" void on_quit_signal(int) {
    quit_flag = 1;
}

}  // namespace

void install_quit_signal_handlers() {
    struct sigaction action {};
    action.sa_handler = on_quit_signal;
    sigemptyset(&action.sa_mask);
    // While the handler runs for one quitting signal the others are held back, so it is not
    // interrupted by them.
    for (const int signal_number : quitting)
        sigaddset(&action.sa_mask, signal_number);
    action.sa_flags = 0;
    for (const int signal_number : quitting)
        sigaction(signal_number, &action, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

bool quit_signalled() {
    return quit_flag != 0;
}

void clear_quit_signal() {
    quit_flag = 0;
}

void open_missing_standard_descriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        // Any result but EBADF means the descriptor is open and is left as it is.
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = ::open("/dev/null", fd == STDERR_FILENO ? O_WRONLY : O_RDONLY);
        // The lowest free descriptor is the one closed, as the ones below it are open.
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

}  // namespace velvetreel::host
