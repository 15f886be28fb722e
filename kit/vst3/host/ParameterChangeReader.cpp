/*
 * Merges the host's queues of one process call by giving each a cursor with its next readable
 * point already loaded. begin() must come first in a call; nextOffset() then finds the earliest
 * waiting point, and applyUpTo() consumes points and reloads the cursors.
 */
#include "kit/vst3/host/ParameterChangeReader.h"

#include <cmath>

namespace kit::vst3 {

ParameterChangeReader::ParameterChangeReader(size_t capacity) : cursors_(capacity) {}

void ParameterChangeReader::begin(IParameterChanges* changes, int32 frames)
{
    used_ = 0;
    overflowed_ = false;
    frames_ = frames > 0 ? frames : 0;
    if (changes == nullptr)
        return;
    const int32 queueCount = changes->getParameterCount();
    for (int32 q = 0; q < queueCount; ++q) {
        IParamValueQueue* queue = changes->getParameterData(q);
        if (queue == nullptr)
            continue;
        const int32 points = queue->getPointCount();
        if (points <= 0)
            continue;
        // The loop goes on only to skip the remaining queues; those already taken stay usable.
        if (used_ == cursors_.size()) {
            overflowed_ = true;
            continue;
        }
        Cursor& cursor = cursors_[used_++];
        cursor.queue = queue;
        cursor.id = queue->getParameterId();
        cursor.count = points;
        cursor.next = 0;
        load(cursor);
    }
}

void ParameterChangeReader::load(Cursor& cursor)
{
    // Ends either on a readable finite point or with next == count, which the other methods take
    // as an exhausted queue.
    while (cursor.next < cursor.count) {
        int32 offset = 0;
        ParamValue value = 0.0;
        if (cursor.queue->getPoint(cursor.next, offset, value) == kResultOk &&
            std::isfinite(value)) {
            // In a block of 64 frames, offset 70 becomes 63. Left at 64 or more it would look like
            // "no point left" to nextOffset().
            const int32 last = frames_ > 0 ? frames_ - 1 : 0;
            cursor.nextOffset = offset < 0 ? 0 : (offset > last ? last : offset);
            cursor.nextValue = value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value);
            return;
        }
        ++cursor.next; // an unreadable point is skipped
    }
}

int32 ParameterChangeReader::nextOffset() const
{
    // In a flush this is 0 whether or not points are waiting, so applyUpTo(0) is still needed to
    // deliver them.
    int32 earliest = frames_;
    for (size_t i = 0; i < used_; ++i) {
        const Cursor& cursor = cursors_[i];
        if (cursor.next < cursor.count && cursor.nextOffset < earliest)
            earliest = cursor.nextOffset;
    }
    return earliest;
}

} // namespace kit::vst3
