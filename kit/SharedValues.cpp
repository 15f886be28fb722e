#include "kit/SharedValues.h"

namespace kit::detail {

// Values are stored with release and loaded with acquire (plain moves on common processors):
// a reader that sees any value of a group then also sees the counter that opened the group,
// which is what tryRead's second look at the counter relies on.

SharedParameters::SharedParameters(const std::vector<float>& initial)
    : count_(initial.size()), values_(new std::atomic<float>[initial.size()])
{
    for (size_t i = 0; i < count_; ++i)
        values_[i].store(initial[i], std::memory_order_relaxed);
    for (std::atomic<uint32_t>& sequence : sequences_)
        sequence.store(0, std::memory_order_relaxed);
}

void SharedParameters::beginGroup(Writer writer)
{
    std::atomic<uint32_t>& sequence = sequences_[writer];
    sequence.store(sequence.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

void SharedParameters::endGroup(Writer writer)
{
    std::atomic<uint32_t>& sequence = sequences_[writer];
    sequence.store(sequence.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

bool SharedParameters::tryRead(Writer writer, float* out) const
{
    const std::atomic<uint32_t>& sequence = sequences_[writer];
    const uint32_t before = sequence.load(std::memory_order_acquire);
    if ((before & 1u) != 0)
        return false;
    for (size_t i = 0; i < count_; ++i)
        out[i] = load(i);
    return sequence.load(std::memory_order_acquire) == before;
}

StateMailbox::StateMailbox(size_t count) : latest_(count), posted_(count, 0), outstanding_(count, 0)
{
    for (Slot& slot : slots_) {
        slot.values.resize(count);
        slot.changed.assign(count, 0);
    }
}

void StateMailbox::post(size_t index, const char* value)
{
    latest_[index] = value;
    posted_[index] = 1;
}

void StateMailbox::publish()
{
    // Once the waiting slot has been taken, everything published before has arrived.
    if ((waiting_.load(std::memory_order_acquire) & kFresh) == 0)
        outstanding_.assign(outstanding_.size(), 0);
    for (size_t i = 0; i < posted_.size(); ++i) {
        outstanding_[i] |= posted_[i];
        posted_[i] = 0;
    }
    // A slot that is replaced before it was taken loses nothing: this one carries its marks.
    Slot& slot = slots_[filling_];
    slot.values = latest_;
    slot.changed = outstanding_;
    filling_ = waiting_.exchange(filling_ | kFresh, std::memory_order_acq_rel) & kSlotMask;
}

} // namespace kit::detail
