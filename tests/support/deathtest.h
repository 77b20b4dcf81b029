#pragma once

// Runs a function in a child process and reports whether it died on an
// assertion (SIGABRT). Contract violations abort, so this is how they are seen.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

inline bool abortsOnAssertion(const std::function<void()>& body)
{
    const pid_t pid = fork();
    if (pid == 0) {
        // Keep the expected assertion report out of the test's output.
        if (std::freopen("/dev/null", "w", stderr) == nullptr)
            _exit(3);
        body();
        _exit(0);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return false;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT;
}
