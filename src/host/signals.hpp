// Ctrl+C and SIGTERM: a flag the hosts look at on every refresh and idle pass.
#pragma once

namespace velvetreel::host {

// SIGINT and SIGTERM set the flag; the program then leaves through its quick exit.
void install_quit_signal_handlers();
bool quit_signalled();
void clear_quit_signal();

}  // namespace velvetreel::host
