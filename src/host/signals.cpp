/*
 * Turns SIGINT and SIGTERM into a flag that ordinary code polls and can reset.
 */
#include "host/signals.hpp"

#include <csignal>

namespace velvetreel::host {

namespace {

// A handler may portably write this type.
volatile std::sig_atomic_t quit_flag = 0;

extern "C" void on_quit_signal(int) {
    quit_flag = 1;
}

}  // namespace

void install_quit_signal_handlers() {
    struct sigaction action {};
    action.sa_handler = on_quit_signal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls that can be restarted resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool quit_signalled() {
    return quit_flag != 0;
}

void clear_quit_signal() {
    quit_flag = 0;
}

}  // namespace velvetreel::host
