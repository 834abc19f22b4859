#pragma once

// Small timing helpers for the benchmark programs.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace lumiplex_bench {

using Clock = std::chrono::steady_clock;

inline double secondsOf(const std::function<void()> &work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Best of `runs`: the least disturbed measurement.
inline double bestOf(int runs, const std::function<void()> &work)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i)
        best = std::min(best, secondsOf(work));
    return best;
}

inline double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t index = std::min(values.size() - 1, static_cast<std::size_t>(p * (values.size() - 1) + 0.5));
    return values[index];
}

// Runs this program again, in a fresh process, with these arguments, and
// returns what it printed; false when it could not run or did not exit 0.
// A fresh process measures a first load, not one into a warmed-up heap.
// `usage`, when given, gets what the child used (ru_maxrss: its peak memory in KB).
inline bool runSelf(const std::vector<std::string> &args, std::string *printed, rusage *usage = nullptr)
{
    int out[2];
    if (pipe(out) != 0)
        return false;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::vector<char *> argv;
        for (const std::string &arg : args)
            argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    close(out[1]);
    printed->clear();
    char buffer[256];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0)
        printed->append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    rusage used{};
    wait4(pid, &status, 0, &used);
    if (usage)
        *usage = used;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace lumiplex_bench
