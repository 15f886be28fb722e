// Runs a call in a child process, for calls that might hang: false when it did not end within
// about three seconds (the child is killed) or ended with a non-zero status.
#pragma once

#if !defined(_WIN32)
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace glimmerhorn::test {

template <typename Call> bool endsInTime(Call call)
{
    const pid_t child = ::fork();
    if (child == 0) {
        call();
        ::_exit(0);
    }
    for (int i = 0; i < 300; ++i) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        ::usleep(10'000);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return false;
}

} // namespace glimmerhorn::test
#endif
