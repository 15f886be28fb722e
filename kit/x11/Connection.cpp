#include "kit/x11/Connection.h"

#include <mutex>

namespace kit::x11 {

namespace {

std::mutex sharedMutex;
std::weak_ptr<Connection> shared;

} // namespace

std::shared_ptr<Connection> Connection::acquire()
{
    const std::lock_guard<std::mutex> lock(sharedMutex);
    std::shared_ptr<Connection> connection = shared.lock();
    if (connection != nullptr)
        return connection;
    ::Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return nullptr;
    connection.reset(new Connection(display));
    shared = connection;
    return connection;
}

Connection::Connection(::Display* display) : display_(display)
{
    atoms_.xembed = XInternAtom(display_, "_XEMBED", False);
    atoms_.xembedInfo = XInternAtom(display_, "_XEMBED_INFO", False);
}

Connection::~Connection()
{
    if (inputMethod_ != nullptr)
        XCloseIM(inputMethod_);
    XCloseDisplay(display_);
}

XIM Connection::inputMethod()
{
    // Locale and modifiers are the host's to set (process-wide); we only use what it chose.
    if (!inputMethodTried_) {
        inputMethodTried_ = true;
        inputMethod_ = XOpenIM(display_, nullptr, nullptr, nullptr);
    }
    return inputMethod_;
}

void Connection::addListener(::Window window, Listener& listener)
{
    listeners_[window] = &listener;
}

void Connection::removeListener(::Window window)
{
    listeners_.erase(window);
}

void Connection::dispatch()
{
    // A listener may close the last window, and with it this connection, while it handles an
    // event.
    const std::shared_ptr<Connection> keepAlive = shared_from_this();
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (inputMethod_ != nullptr && XFilterEvent(&event, None) == True)
            continue;
        // The keyboard's layout changed (the user switched it, or a key was remapped): key
        // lookups must use the new one. These events name no window.
        if (event.type == MappingNotify) {
            XRefreshKeyboardMapping(&event.xmapping);
            continue;
        }
        // Looked up per event: a listener may remove itself (or another) while handling one.
        const auto found = listeners_.find(event.xany.window);
        if (found != listeners_.end())
            found->second->handleEvent(event);
    }
}

} // namespace kit::x11
