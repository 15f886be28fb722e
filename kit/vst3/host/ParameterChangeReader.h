// Walks the host's parameter changes of one process call in sample order, so that the block
// can be split at every point and each value applied from its own frame on. Holds borrowed
// queue pointers for one call only; never allocates after construction.
#pragma once

#include "kit/vst3/abi/Interfaces.h"

#include <vector>

namespace kit::vst3 {

class ParameterChangeReader {
  public:
    // Room for this many queues per call. A host sends at most one queue per parameter, so
    // capacity = parameter count suffices; further queues are ignored and flagged.
    explicit ParameterChangeReader(size_t capacity);

    // Takes the queues of `changes` (may be null) for a block of `frames` frames. Point
    // offsets are clamped into the block; a flush (0 frames) puts every point at 0.
    void begin(IParameterChanges* changes, int32 frames);

    // The offset of the earliest point not yet applied, or the block length when none is left.
    int32 nextOffset() const;

    // Calls apply(id, normalisedValue) for every point at or before `offset`, queue by queue
    // in point order.
    template <class Apply> void applyUpTo(int32 offset, Apply&& apply);

    // Queues did not fit in the last begin(); the caller reports it off the audio thread.
    bool overflowed() const { return overflowed_; }

  private:
    struct Cursor {
        IParamValueQueue* queue = nullptr;
        ParamID id = 0;
        int32 count = 0;
        int32 next = 0;       // index of the next point to apply
        int32 nextOffset = 0; // its clamped offset
        ParamValue nextValue = 0.0;
    };

    void load(Cursor& cursor);

    std::vector<Cursor> cursors_;
    size_t used_ = 0;
    int32 frames_ = 0;
    bool overflowed_ = false;
};

template <class Apply> void ParameterChangeReader::applyUpTo(int32 offset, Apply&& apply)
{
    for (size_t i = 0; i < used_; ++i) {
        Cursor& cursor = cursors_[i];
        while (cursor.next < cursor.count && cursor.nextOffset <= offset) {
            apply(cursor.id, cursor.nextValue);
            ++cursor.next;
            load(cursor);
        }
    }
}

} // namespace kit::vst3
