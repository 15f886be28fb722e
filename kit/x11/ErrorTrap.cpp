/*
 * Installs one Xlib error handler that records failures of the trapped display in per-thread
 * variables and passes other errors on. Each trap saves the state it finds and puts it back when
 * destroyed, so nested traps must end in reverse order.
 */
#include "kit/x11/ErrorTrap.h"

namespace kit::x11 {

namespace {

// The trap in force on this thread (traps nest on one thread only).
thread_local ::Display* trappedDisplay = nullptr;
thread_local bool trappedFailure = false;
thread_local XErrorHandler forwardHandler = nullptr;

int onError(::Display* display, XErrorEvent* error)
{
    if (display == trappedDisplay) {
        trappedFailure = true;
        return 0;
    }
    return forwardHandler != nullptr ? forwardHandler(display, error) : 0;
}

} // namespace

ErrorTrap::ErrorTrap(::Display* display)
    : display_(display), outerDisplay_(trappedDisplay), outerFailed_(trappedFailure),
      outerHandler_(XSetErrorHandler(onError))
{
    // In a nested trap the handler found is onError itself; forwarding to it would recurse without
    // end.
    if (outerHandler_ != onError)
        forwardHandler = outerHandler_;
    trappedDisplay = display_;
    trappedFailure = false;
}

ErrorTrap::~ErrorTrap()
{
    trappedDisplay = outerDisplay_;
    trappedFailure = outerFailed_ || trappedFailure;
    XSetErrorHandler(outerHandler_);
}

bool ErrorTrap::sync()
{
    XSync(display_, False);
    return trappedFailure;
}

} // namespace kit::x11
