/*
 * Tracks one initialize and terminate cycle; a second initialize is reported and leaves the first
 * context in place.
 */
#include "kit/vst3/host/HostContext.h"

#include "kit/vst3/host/Diagnostics.h"

namespace kit::vst3 {

tresult HostContext::initialize(FUnknown* context, const char* entry)
{
    if (initialized_) {
        reportHostMisbehaviour(entry, "already initialised; call ignored");
        return kResultFalse;
    }
    context_.reset(context);
    // A separate flag, because the host may pass a null context.
    initialized_ = true;
    return kResultOk;
}

void HostContext::reset()
{
    context_.reset();
    initialized_ = false;
}

} // namespace kit::vst3
