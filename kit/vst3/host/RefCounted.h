// The reference counting and interface hand-out every object given to hosts shares. A base
// without virtual functions: the concrete class still implements the FUnknown methods itself
// (one final overrider for all its interfaces) and forwards here, so the tables hosts see
// through the interface pointers stay as the interfaces declare them.
#pragma once

#include "kit/vst3/abi/Interfaces.h"

#include <atomic>

namespace kit::vst3 {

// Owner: the final class; it deletes itself when the last reference goes (reaching its private
// destructor through a private base needs `friend class RefCounted<Owner>;`).
template <class Owner> class RefCounted {
  protected:
    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;
    ~RefCounted() = default;

    // Hosts may add and release references from any thread.
    uint32 addReference() { return ++refCount_; }

    uint32 releaseReference()
    {
        const uint32 left = --refCount_;
        if (left == 0)
            delete static_cast<Owner*>(this);
        return left;
    }

    // The end of every queryInterface: `found` is the interface asked for, or null when the
    // object does not offer it. The caller gets a reference of its own.
    tresult answerQuery(void* found, void** obj)
    {
        if (obj == nullptr)
            return kInvalidArgument;
        *obj = found;
        if (found == nullptr)
            return kNoInterface;
        addReference();
        return kResultOk;
    }

  private:
    std::atomic<uint32> refCount_{1};
};

} // namespace kit::vst3
