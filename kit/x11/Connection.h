// The X server connection editor windows share: one per process, opened by the first window
// and closed with the last. Events are read from it in one place and handed to the window they
// belong to, so several editors open at once (or a host that polls the descriptor from one
// editor only) still see all their events.
//
// Threads: the editor thread only (the host's UI thread).
#pragma once

#include <X11/Xlib.h>

#include <map>
#include <memory>

namespace kit::x11 {

class Connection : public std::enable_shared_from_this<Connection> {
  public:
    // Receives the events of one window.
    class Listener {
      public:
        virtual void handleEvent(XEvent& event) = 0;

      protected:
        ~Listener() = default;
    };

    // The process's connection, opened on first use; null when no X server can be reached.
    static std::shared_ptr<Connection> acquire();

    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    ::Display* display() const { return display_; }
    // The descriptor a run loop watches for incoming events.
    int descriptor() const { return ConnectionNumber(display_); }

    void addListener(::Window window, Listener& listener);
    void removeListener(::Window window);

    // Reads every queued event and hands each to its window's listener; events of windows that
    // are gone are dropped; events the input method takes (the keys of a composition) go no
    // further. Safe against listeners removed while events are handed out.
    void dispatch();

    // The input method typed text goes through (composed and non-ASCII characters), opened on
    // first use in the host's locale; null when none can be opened (plain key lookup then).
    XIM inputMethod();

    struct Atoms {
        Atom xembed = None;
        Atom xembedInfo = None;
    };
    const Atoms& atoms() const { return atoms_; }

  private:
    explicit Connection(::Display* display);

    ::Display* display_;
    XIM inputMethod_ = nullptr;
    bool inputMethodTried_ = false;
    Atoms atoms_;
    std::map<::Window, Listener*> listeners_;
};

} // namespace kit::x11
