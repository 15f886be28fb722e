/*
 * Pairs the two deliveries of one key event through two four-slot memories, one per route. Each
 * route's notes are searched on behalf of the other, and a match must agree on key and on press or
 * release. Finding a record clears it, so one delivery cancels one copy at most.
 */
#include "kit/ui/KeyEcho.h"

#include <algorithm>
#include <chrono>

namespace kit::ui {

namespace {

// How long a key counts as the copy of the same key delivered the other way.
constexpr int64_t kEchoMillis = 200;

} // namespace

int64_t KeyEcho::nowMillis()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void KeyEcho::note(RecentKeys& keys, const RecentKey& key)
{
    // Spent and unused slots hold -1000, so they go before newer records; with four live ones the
    // oldest is lost.
    const auto oldest =
        std::min_element(keys.begin(), keys.end(), [](const RecentKey& a, const RecentKey& b) {
            return a.millis < b.millis;
        });
    *oldest = key;
}

std::optional<KeyEcho::RecentKey> KeyEcho::take(RecentKeys& keys, uint32_t key, bool press)
{
    const int64_t now = nowMillis();
    for (RecentKey& k : keys)
        if (k.key == key && k.press == press && now - k.millis < kEchoMillis) {
            // Copied first, because k refers to the slot cleared next.
            const RecentKey found = k;
            k = RecentKey{};
            return found;
        }
    return std::nullopt;
}

void KeyEcho::windowDelivered(uint32_t key, bool press, bool taken)
{
    note(windowKeys_, RecentKey{key, press, taken, nowMillis()});
}

void KeyEcho::hostDelivered(uint32_t key, bool press)
{
    note(hostKeys_, RecentKey{key, press, false, nowMillis()});
}

std::optional<bool> KeyEcho::windowCopyOf(uint32_t key, bool press)
{
    if (const std::optional<RecentKey> found = take(windowKeys_, key, press))
        return found->taken;
    return std::nullopt;
}

bool KeyEcho::hostCopyOf(uint32_t key, bool press)
{
    return take(hostKeys_, key, press).has_value();
}

} // namespace kit::ui
