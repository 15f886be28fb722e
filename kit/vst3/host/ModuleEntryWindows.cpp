// Entry and exit functions that hosts on Windows call right after LoadLibrary and right before
// FreeLibrary. DllMain itself runs under the loader lock, so it only remembers the instance
// handle; everything else waits for InitDll.
#if defined(_WIN32)

#include "kit/vst3/abi/Platform.h"
#include "kit/vst3/host/ModuleInfo.h"

#include <windows.h>

namespace {
HINSTANCE moduleInstance = nullptr;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/)
{
    if (reason == DLL_PROCESS_ATTACH)
        moduleInstance = instance;
    return TRUE;
}

KIT_VST3_EXPORT bool InitDll()
{
    try {
        return kit::vst3::enterModule();
    } catch (...) {
        return false;
    }
}

KIT_VST3_EXPORT bool ExitDll()
{
    try {
        return kit::vst3::exitModule();
    } catch (...) {
        return false;
    }
}

#endif
