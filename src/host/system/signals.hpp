// The signals that end a run, and the process state the hosts need before anything runs.
#pragma once

namespace velvetreel::host {

// The quit signals end the show the way Esc's quick exit does, with every recording and shot
// finished and put in place: Ctrl+C, SIGTERM, the terminal closed (SIGHUP), SIGQUIT, SIGUSR1,
// SIGUSR2, SIGALRM, and SIGPIPE (a pipe we write to was closed; the write itself then fails
// and is reported).
//
// Sets the flag on any quit signal. A signal also ends a write or an open that is blocked, so
// the flag is seen (no SA_RESTART). SIGXFSZ is ignored: a file grown past `ulimit -f` is a
// failed write, reported with the file's name.
void install_quit_signal_handlers();
bool quit_signalled();
void clear_quit_signal();

// Descriptors 0, 1 and 2 that are closed are opened on /dev/null, so that no file the program
// opens takes their place and receives its messages. Standard output is opened for reading
// only: what the program was to print fails to be written (EBADF), as it would have on the
// closed descriptor, and is reported, not lost in silence.
void open_missing_standard_descriptors();

}  // namespace velvetreel::host
