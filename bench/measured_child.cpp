#include "measured_child.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/personality.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <map>
#include <set>

namespace velvetreel::bench {

namespace {

// What /proc says of a process standing at its exit.
struct ExitingProcess {
    pid_t tgid = 0;
    std::string name;
    long peak_kb = 0;
};

ExitingProcess read_exiting(pid_t tid) {
    ExitingProcess process;
    std::ifstream status("/proc/" + std::to_string(tid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "Tgid:")
            status >> process.tgid;
        else if (key == "VmHWM:")
            status >> process.peak_kb;
        std::getline(status, key);
    }
    // The name of the whole process, not of the thread that ends.
    std::ifstream comm("/proc/" + std::to_string(process.tgid) + "/comm");
    std::getline(comm, process.name);
    return process;
}

[[noreturn]] void become_child(const std::string& program, const std::vector<std::string>& args,
                               const ChildSettings& settings) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    if (settings.fixed_addresses) personality(ADDR_NO_RANDOMIZE);
    if (settings.quiet) {
        const int null = open("/dev/null", O_RDWR);
        const int out = settings.output_file.empty() ? null
                                                     : open(settings.output_file.c_str(),
                                                            O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (null >= 0) dup2(null, STDIN_FILENO);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
        }
    }
    for (const auto& variable : settings.environment) {
        const auto equals = variable.find('=');
        if (equals != std::string::npos)
            setenv(variable.substr(0, equals).c_str(), variable.c_str() + equals + 1, 1);
    }
    // Stopped by the exec until the parent has set the tracing up.
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
}

constexpr long tracing = PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL | PTRACE_O_TRACEFORK |
                         PTRACE_O_TRACEVFORK | PTRACE_O_TRACECLONE | PTRACE_O_TRACEEXEC;

double seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

}  // namespace

long MeasuredRun::descendant_peak_kb(const std::string& name) const {
    long peak = 0;
    for (const auto& process : descendants)
        if (process.name == name) peak = std::max(peak, process.peak_kb);
    return peak;
}

// Every process and thread of the tree is traced: each stops at its exit, where its process's
// peak is read (the largest over its threads' exits: the memory lives until the last one), and
// is let go; every other stop is passed on as it came.
MeasuredRun run_measured(const std::string& program, const std::vector<std::string>& args,
                         const ChildSettings& settings) {
    MeasuredRun run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) become_child(program, args, settings);
    if (child < 0) return run;

    std::set<pid_t> seen;
    std::map<pid_t, std::size_t> process_index;  // tgid -> entry of `run.descendants`
    bool exec_seen = false;
    for (;;) {
        int status = 0;
        rusage usage{};
        const pid_t pid = wait4(-1, &status, __WALL, &usage);
        if (pid < 0) {
            if (errno == EINTR) continue;
            break;  // no tracee left
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            if (pid == child) {
                run.wall_seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                run.cpu_seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
                run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            continue;
        }
        if (!WIFSTOPPED(status)) continue;
        const bool first_stop = seen.insert(pid).second;
        const int signal = WSTOPSIG(status);
        const int event = status >> 16;
        int passed_on = 0;
        if (pid == child && !exec_seen && signal == SIGTRAP) {
            exec_seen = true;
            ptrace(PTRACE_SETOPTIONS, pid, nullptr, tracing);
        } else if (signal == SIGTRAP && event == PTRACE_EVENT_EXIT) {
            const ExitingProcess exiting = read_exiting(pid);
            if (exiting.tgid == child) {
                run.peak_kb = std::max(run.peak_kb, exiting.peak_kb);
            } else if (exiting.tgid > 0) {
                const auto [entry, added] =
                    process_index.try_emplace(exiting.tgid, run.descendants.size());
                if (added) run.descendants.push_back({exiting.name, 0});
                ProcessPeak& peak = run.descendants[entry->second];
                peak.peak_kb = std::max(peak.peak_kb, exiting.peak_kb);
                if (exiting.tgid == pid) peak.name = exiting.name;
            }
        } else if (signal == SIGTRAP && event != 0) {
            // A fork, a thread or an exec: followed already.
        } else if (!(first_stop && signal == SIGSTOP)) {
            passed_on = signal;  // a new tracee's first stop is the tracing's own
        }
        ptrace(PTRACE_CONT, pid, nullptr, passed_on);
    }
    return run;
}

}  // namespace velvetreel::bench
