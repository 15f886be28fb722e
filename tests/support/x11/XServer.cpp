/*
 * Starts Xvfb as a child process, learns its display number through a pipe and opens a connection
 * to it. The constructor does not throw on the failures it handles: it leaves display_ null and a
 * reason in error_, so callers check running() first. The destructor undoes the steps in reverse
 * order.
 */
#include "tests/support/x11/XServer.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testx {

XServer::XServer(int width, int height)
{
    // Xvfb picks a free display itself and writes its number to this pipe when it is ready.
    int ready[2];
    if (pipe(ready) != 0) {
        error_ = "pipe failed";
        return;
    }
    // The write end stays open across fork and exec, so its number can be handed over as text.
    const std::string fd = std::to_string(ready[1]);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    pid_ = fork();
    if (pid_ == 0) {
        close(ready[0]);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
               "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        // Reached only if execlp fails. _exit skips the exit handlers copied from the parent.
        _exit(127);
    }
    // While the parent held this end open, a read would not see end of file if Xvfb died, and the
    // loop below would run to its deadline.
    close(ready[1]);
    if (pid_ < 0) {
        close(ready[0]);
        error_ = "fork failed";
        return;
    }

    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd watch{ready[0], POLLIN, 0};
        if (poll(&watch, 1, 200) <= 0)
            continue;
        char c = 0;
        const ssize_t n = read(ready[0], &c, 1);
        // Reading "99" and a newline leaves "99", which becomes the name ":99".
        if (n <= 0 || c == '\n')
            break;
        number += c;
    }
    close(ready[0]);
    if (number.empty()) {
        error_ = "Xvfb did not start (is it installed? scripts/install-deps.sh test)";
        return;
    }
    name_ = ":" + number;
    setenv("DISPLAY", name_.c_str(), 1);
    display_ = XOpenDisplay(name_.c_str());
    if (display_ == nullptr)
        error_ = "cannot connect to Xvfb on " + name_;
}

XServer::~XServer()
{
    // Closing the connection talks to the server, so it comes before the signal; waitpid then
    // reaps the child.
    if (display_ != nullptr)
        XCloseDisplay(display_);
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
}

XServer& sharedXServer()
{
    static XServer server;
    return server;
}

} // namespace testx
