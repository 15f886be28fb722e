// A private X server for tests: Xvfb on a display number it picks itself, started by the
// test and stopped with it, so window tests run the same on a desktop and a build machine.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <sys/types.h>

namespace testx {

class XServer {
  public:
    // Starts Xvfb with one screen of this size (24-bit) and points DISPLAY at it.
    XServer(int width = 1280, int height = 1024);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool running() const { return display_ != nullptr; }
    const std::string& error() const { return error_; }
    const std::string& name() const { return name_; } // ":N"
    // The test's own connection.
    ::Display* display() const { return display_; }

  private:
    pid_t pid_ = -1;
    std::string name_;
    std::string error_;
    ::Display* display_ = nullptr;
};

// The process-wide server of a test program, started on first use.
XServer& sharedXServer();

} // namespace testx
