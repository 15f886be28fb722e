// Catches X protocol errors of our own connection while it lives, so that a host destroying
// its parent window before telling us (or handing us a stale window id) costs us a failed
// request instead of Xlib's default handler ending the host's process. Errors of other
// connections go on to whatever handler was installed before.
#pragma once

#include <X11/Xlib.h>

namespace kit::x11 {

class ErrorTrap {
  public:
    explicit ErrorTrap(::Display* display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Waits for the server to answer everything sent so far; true if any request failed since
    // the trap was set.
    bool sync();

  private:
    ::Display* display_;
    ::Display* outerDisplay_;
    bool outerFailed_;
    XErrorHandler outerHandler_;
};

} // namespace kit::x11
