// The module export every platform shares. Platform entry and exit functions live in their
// own files beside this one (ModuleEntryLinux.cpp, ...).
#include "kit/vst3/abi/Platform.h"
#include "kit/vst3/host/ModuleInfo.h"

KIT_VST3_EXPORT kit::vst3::IPluginFactory* KIT_VST3_CALL GetPluginFactory()
{
    // No exception may reach the host.
    try {
        return kit::vst3::createPluginFactory();
    } catch (...) {
        return nullptr;
    }
}
