// Hosts may deliver a key both to the editor's window and through the plug-in format's own key
// calls, in either order; it must count once. Each way notes the keys it delivered, and the
// other way recognises its copy arriving moments later: the window drops it, the format's call
// answers what the editor said the first time.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace kit::ui {

class KeyEcho {
  public:
    // A key the window delivered, and whether the editor took it.
    void windowDelivered(uint32_t key, bool press, bool taken);
    // A key the host forwarded and the editor was given.
    void hostDelivered(uint32_t key, bool press);
    // A key the host forwards: if the window delivered it moments ago, whether the editor took
    // it then (and the copy is spent), else nothing.
    std::optional<bool> windowCopyOf(uint32_t key, bool press);
    // A key the window is about to deliver: true if the host forwarded it moments ago (and
    // that copy is spent).
    bool hostCopyOf(uint32_t key, bool press);

    // A monotonic clock in milliseconds.
    static int64_t nowMillis();

  private:
    // The last few keys each way (a press and its release may both come before the copy).
    struct RecentKey {
        uint32_t key = 0;
        bool press = false;
        bool taken = false;
        int64_t millis = -1000;
    };
    using RecentKeys = std::array<RecentKey, 4>;
    static void note(RecentKeys& keys, const RecentKey& key);
    // The matching key, forgotten once found.
    static std::optional<RecentKey> take(RecentKeys& keys, uint32_t key, bool press);

    RecentKeys windowKeys_{};
    RecentKeys hostKeys_{};
};

} // namespace kit::ui
