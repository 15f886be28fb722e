// A counted reference to an object the host lent us (its context, handler, the peer
// connection point). Released at the latest when the holder goes.
#pragma once

namespace kit::vst3 {

template <class T> class HostReference {
  public:
    HostReference() = default;
    HostReference(const HostReference&) = delete;
    HostReference& operator=(const HostReference&) = delete;
    ~HostReference() { reset(); }

    // Keeps `object` (may be null) and lets go of the one held before. The new reference is
    // taken first, so passing the object already held is harmless.
    void reset(T* object = nullptr)
    {
        if (object != nullptr)
            object->addRef();
        if (object_ != nullptr)
            object_->release();
        object_ = object;
    }

    T* get() const { return object_; }
    T* operator->() const { return object_; }

  private:
    T* object_ = nullptr;
};

} // namespace kit::vst3
