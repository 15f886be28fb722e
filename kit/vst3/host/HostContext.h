// What IPluginBase::initialize and terminate keep for the component and the controller:
// whether the host initialised the object, and the context object it passed.
#pragma once

#include "kit/vst3/abi/Interfaces.h"
#include "kit/vst3/host/HostReference.h"

namespace kit::vst3 {

class HostContext {
  public:
    // A second initialize without terminate is refused; `entry` names the call in the
    // diagnostic ("component initialize").
    tresult initialize(FUnknown* context, const char* entry);

    // Lets go of the context; the object counts as not initialised again.
    void reset();

    bool initialized() const { return initialized_; }
    FUnknown* get() const { return context_.get(); }

  private:
    HostReference<FUnknown> context_;
    bool initialized_ = false;
};

} // namespace kit::vst3
