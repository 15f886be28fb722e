// Entry and exit functions that hosts on Linux and other non-Windows systems call right after
// loading the module and right before unloading it.
#if !defined(_WIN32)

#include "kit/vst3/abi/Platform.h"
#include "kit/vst3/host/ModuleInfo.h"

KIT_VST3_EXPORT bool ModuleEntry(void* /*sharedLibraryHandle*/)
{
    try {
        return kit::vst3::enterModule();
    } catch (...) {
        return false;
    }
}

KIT_VST3_EXPORT bool ModuleExit()
{
    try {
        return kit::vst3::exitModule();
    } catch (...) {
        return false;
    }
}

#endif
