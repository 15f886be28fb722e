// Entry and exit functions that hosts on Windows call right after LoadLibrary and right before
// FreeLibrary. DllMain itself runs under the loader lock, so it only remembers the instance
// handle (and drops the editor's window class on an unload without ExitDll); everything else
// waits for InitDll.
#if defined(_WIN32)

#include "kit/vst3/abi/Platform.h"
#include "kit/vst3/host/ModuleInfo.h"
#if KIT_VST3_VIEW
#include "kit/win32/EditorWindow.h"
#endif

#include <windows.h>

namespace {
HINSTANCE moduleInstance = nullptr;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_ATTACH)
        moduleInstance = instance;
#if KIT_VST3_VIEW
    // Unloaded by a host that skipped ExitDll (not at process exit, when nothing matters):
    // the window class must not outlive the window procedure's code.
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr)
        kit::win32::EditorWindow::releaseWindowClass();
#else
    (void)reserved;
#endif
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
#if KIT_VST3_VIEW
    // The editor's window class goes with the module (or with its last window).
    kit::win32::EditorWindow::releaseWindowClass();
#endif
    try {
        return kit::vst3::exitModule();
    } catch (...) {
        return false;
    }
}

#endif
