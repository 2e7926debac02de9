// A fixture for the measuring code's test: holds MB of touched memory, spends CPU time (or has
// a child of its own that holds more spend it, and waits for the child), and exits with a status.
//
// Usage: velvetreel-memory-user HOLD_MB [CHILD_MB [CPU_MS [EXIT_STATUS]]] (CHILD_MB 0: no child)
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

extern char** environ;

namespace {

double cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::size_t hold = std::strtoul(argv[1], nullptr, 10) << 20;
    std::vector<char> held(hold);
    if (!held.empty()) std::memset(held.data(), 1, held.size());  // resident, page for page
    std::string spend = argc > 3 ? argv[3] : "0";
    if (argc > 2 && std::strtoul(argv[2], nullptr, 10) > 0) {
        std::string program = argv[0];
        std::string none = "0";
        std::vector<char*> child_argv = {program.data(), argv[2], none.data(), spend.data(),
                                         nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, child_argv.data(), environ) != 0) return 3;
        int status = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return 4;
        spend = "0";
    }
    const double spend_ms = std::strtod(spend.c_str(), nullptr);
    for (const double start = cpu_ms(); cpu_ms() - start < spend_ms;) {
    }
    volatile char sum = held.empty() ? 0 : held[held.size() / 2];
    (void)sum;
    return argc > 4 ? std::atoi(argv[4]) : 0;
}
