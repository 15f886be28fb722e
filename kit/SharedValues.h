// What the host's threads share on the way to the processor, without locks: the latest value
// of every parameter, and states waiting for the audio thread.
//
// Parameter values are atomics that any thread may read or write one at a time. A thread that
// writes several as one (a restored state on the UI thread, the automation points of one
// frame on the audio thread) marks them as a group with a sequence counter of its own, so that
// a reader on the other thread can tell a whole set from a half-written one and try again
// later instead of waiting. Each counter has exactly one writing thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kit::detail {

class SharedParameters {
  public:
    enum Writer { kUiThread = 0, kAudioThread = 1 };

    explicit SharedParameters(const std::vector<float>& initial);

    size_t size() const { return count_; }
    float load(size_t index) const { return values_[index].load(std::memory_order_acquire); }
    void store(size_t index, float value)
    {
        values_[index].store(value, std::memory_order_release);
    }

    // Only `writer`'s thread calls these, and never nested.
    void beginGroup(Writer writer);
    void endGroup(Writer writer);

    // One attempt at reading every value into `out` (size() floats) while no group of
    // `writer` is being written. False if one was: `out` may then mix old and new values.
    bool tryRead(Writer writer, float* out) const;

  private:
    size_t count_;
    std::unique_ptr<std::atomic<float>[]> values_;
    std::atomic<uint32_t> sequences_[2];
};

// States on their way from the UI thread to the audio thread: three slots that the two sides
// swap (one being filled, one waiting, one being read), so that neither ever waits for the
// other and the reading side never allocates. A slot holds every state's value and marks the
// ones that changed since the reading side last took a slot.
class StateMailbox {
  public:
    explicit StateMailbox(size_t count);

    // UI thread: a new value, taken along by the next publish().
    void post(size_t index, const char* value);
    void publish();

    // Reading side (the audio thread, or the UI thread while no run can happen): calls
    // deliver(index, value) for every state changed in the newest published slot.
    template <class Deliver> void take(Deliver&& deliver);

  private:
    static constexpr uint32_t kFresh = 4; // the waiting slot has not been taken yet
    static constexpr uint32_t kSlotMask = 3;

    struct Slot {
        std::vector<std::string> values;
        std::vector<uint8_t> changed;
    };

    Slot slots_[3];
    std::atomic<uint32_t> waiting_{2};
    uint32_t filling_ = 0;             // UI thread
    uint32_t reading_ = 1;             // reading side
    std::vector<std::string> latest_;  // UI thread: every state's latest value
    std::vector<uint8_t> posted_;      // UI thread: changed since the last publish()
    std::vector<uint8_t> outstanding_; // UI thread: published, not known to be taken
};

template <class Deliver> void StateMailbox::take(Deliver&& deliver)
{
    // Only this side clears the mark, so a slot seen fresh here is still fresh below.
    if ((waiting_.load(std::memory_order_relaxed) & kFresh) == 0)
        return;
    reading_ = waiting_.exchange(reading_, std::memory_order_acq_rel) & kSlotMask;
    const Slot& slot = slots_[reading_];
    for (size_t i = 0; i < slot.changed.size(); ++i)
        if (slot.changed[i] != 0)
            deliver(i, slot.values[i]);
}

} // namespace kit::detail
