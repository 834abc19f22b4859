#pragma once

// A process standing in for a virtual projector: alive until ended, so that
// its id names a running process (and, once ended, one that has gone).

#include <csignal>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumiplex_test {

struct LiveChild
{
    pid_t pid = fork();
    LiveChild()
    {
        if (pid == 0) {
            pause();
            _exit(0);
        }
    }
    ~LiveChild() { End(); }
    LiveChild(const LiveChild &) = delete;
    LiveChild &operator=(const LiveChild &) = delete;
    void End()
    {
        if (pid <= 0)   // fork failed: kill(-1) would reach every process
            return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = 0;
    }
};

} // namespace lumiplex_test
