/*
 * Acts as plug-in frame and run loop for an editor view on X11. Registration fills two lists, each
 * entry holding a reference to its handler; run, runUntil and tick all go through serve, which
 * polls the descriptors and fires timers on the calling thread. Handlers can change those lists
 * while being called, so serve walks copies and checks the live lists before each call.
 */
#include "tests/support/vst3/ViewHost.h"

#include <algorithm>
#include <poll.h>

namespace vst3host {

ViewFrame::ViewFrame(::Display* display, int width, int height) : display_(display)
{
    parent_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0,
                                  static_cast<unsigned>(width), static_cast<unsigned>(height), 0, 0,
                                  0x202020);
    XMapWindow(display_, parent_);
    // Xlib buffers requests; the sync makes sure the server has created the window before its id
    // is used over another connection.
    XSync(display_, False);
}

ViewFrame::~ViewFrame()
{
    // Gives back the references of handlers that were never unregistered.
    for (const EventEntry& entry : events_)
        entry.handler->release();
    for (const TimerEntry& entry : timers_)
        entry.handler->release();
    if (parent_ != 0) {
        XDestroyWindow(display_, parent_);
        XSync(display_, False);
    }
}

tresult KIT_VST3_CALL ViewFrame::queryInterface(const TUID queried, void** obj)
{
    // The run loop is a second base class that answer() does not know, and its pointer needs its
    // own cast.
    if (isIid<Linux::IRunLoop>(queried)) {
        addRef();
        *obj = static_cast<Linux::IRunLoop*>(this);
        return kResultOk;
    }
    return answer(queried, obj);
}

tresult KIT_VST3_CALL ViewFrame::resizeView(IPlugView* view, ViewRect* newSize)
{
    if (view == nullptr || newSize == nullptr)
        return kInvalidArgument;
    // Recorded before the answer is chosen, so refused and silent requests are listed too.
    resizeRequests.push_back(*newSize);
    switch (resizeAnswer) {
    case ResizeAnswer::Refuse:
        return kResultFalse;
    case ResizeAnswer::Silent:
        return kResultOk;
    case ResizeAnswer::CallOnSize:
        break;
    }
    // The rectangle holds edges, not a size: left 10 and right 410 make the parent 400 wide. The
    // parent is resized before the view hears of it through onSize.
    XResizeWindow(display_, parent_, static_cast<unsigned>(newSize->right - newSize->left),
                  static_cast<unsigned>(newSize->bottom - newSize->top));
    XSync(display_, False);
    ViewRect rect = *newSize;
    return view->onSize(&rect);
}

tresult KIT_VST3_CALL ViewFrame::registerEventHandler(Linux::IEventHandler* handler, int fd)
{
    if (handler == nullptr || fd < 0)
        return kInvalidArgument;
    handler->addRef();
    events_.push_back({handler, fd});
    return kResultOk;
}

tresult KIT_VST3_CALL ViewFrame::unregisterEventHandler(Linux::IEventHandler* handler)
{
    // A handler registered for two descriptors has two entries, and one call removes only the
    // first.
    const auto found = std::find_if(events_.begin(), events_.end(),
                                    [&](const EventEntry& e) { return e.handler == handler; });
    if (found == events_.end())
        return kInvalidArgument;
    // The entry goes before the release, which may destroy the handler and would otherwise leave a
    // dangling pointer in the list.
    events_.erase(found);
    handler->release();
    return kResultOk;
}

tresult KIT_VST3_CALL ViewFrame::registerTimer(Linux::ITimerHandler* handler, uint64 milliseconds)
{
    if (handler == nullptr || milliseconds == 0)
        return kInvalidArgument;
    handler->addRef();
    const std::chrono::milliseconds interval(milliseconds);
    // The first firing comes one full interval after registration.
    timers_.push_back({handler, interval, std::chrono::steady_clock::now() + interval});
    return kResultOk;
}

tresult KIT_VST3_CALL ViewFrame::unregisterTimer(Linux::ITimerHandler* handler)
{
    const auto found = std::find_if(timers_.begin(), timers_.end(),
                                    [&](const TimerEntry& e) { return e.handler == handler; });
    if (found == timers_.end())
        return kInvalidArgument;
    timers_.erase(found);
    handler->release();
    return kResultOk;
}

bool ViewFrame::stillRegistered(Linux::IEventHandler* handler) const
{
    return std::any_of(events_.begin(), events_.end(),
                       [&](const EventEntry& e) { return e.handler == handler; });
}

bool ViewFrame::stillRegistered(Linux::ITimerHandler* handler) const
{
    return std::any_of(timers_.begin(), timers_.end(),
                       [&](const TimerEntry& e) { return e.handler == handler; });
}

// One round: wait up to timeoutMs for a descriptor, serve the ready ones, fire due timers.
// Handlers may unregister themselves or others while being called, as in a real host.
void ViewFrame::serve(int timeoutMs, bool fireAllTimers)
{
    std::vector<pollfd> watched;
    // Entry i and watched[i] belong together, which holds only because this copy stays unchanged
    // while handlers edit events_. The copy adds no references, so a handler that an earlier one
    // unregistered may be gone; stillRegistered compares the pointer without dereferencing it.
    std::vector<EventEntry> entries = events_;
    for (const EventEntry& entry : entries)
        watched.push_back({entry.fd, POLLIN, 0});
    if (!watched.empty())
        poll(watched.data(), watched.size(), timeoutMs);
    for (size_t i = 0; i < entries.size(); ++i)
        if ((watched[i].revents & POLLIN) != 0 && stillRegistered(entries[i].handler))
            entries[i].handler->onFDIsSet(entries[i].fd);

    const auto now = std::chrono::steady_clock::now();
    std::vector<TimerEntry> due;
    for (TimerEntry& entry : timers_)
        if (fireAllTimers || entry.due <= now) {
            // Counted from now, not from the old due time: a 16 ms timer due at 100 but served at
            // 130 is next due at 146, and missed firings are dropped.
            entry.due = now + entry.interval;
            due.push_back(entry);
        }
    // Firing waits until the scan is over, since onTimer may add or remove timers and invalidate
    // an iteration over timers_.
    for (const TimerEntry& entry : due) {
        if (stillRegistered(entry.handler))
            entry.handler->onTimer();
    }
}

void ViewFrame::run(std::chrono::milliseconds duration)
{
    runUntil([] { return false; }, duration);
}

bool ViewFrame::runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        int timeout = 5;
        if (events_.empty() && timers_.empty()) {
            // Polling no descriptors is a plain 5 ms sleep between checks of done.
            poll(nullptr, 0, timeout);
            continue;
        }
        serve(timeout, false);
    }
    // One last check counts a condition met during the final round, and a zero limit still tests
    // it once.
    return done();
}

void ViewFrame::tick()
{
    // This also restarts each timer's interval, moving its next regular firing.
    serve(0, true);
}

} // namespace vst3host
