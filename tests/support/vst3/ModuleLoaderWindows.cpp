/*
 * Implements the loader's platform functions with LoadLibraryW and GetProcAddress. The UTF-8 path
 * is converted before loading, and the module's InitDll and ExitDll, called without arguments,
 * stand behind the entry and exit calls; a missing export counts as failure.
 */
#if defined(_WIN32)

#include "tests/support/vst3/ModuleLoader.h"

#include <windows.h>

#include <string>

namespace vst3host::platform {

namespace {

// LoadLibraryW takes UTF-16 and, unlike most of Windows, backslashes only.
std::wstring windowsPath(const std::string& path)
{
    std::wstring wide;
    // This first call only measures. Because the length is passed explicitly, the count has no
    // terminator: "a/b" gives 3, and wide becomes exactly 3 units long. An empty path or a failed
    // conversion leaves wide empty.
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
    if (size > 0) {
        wide.resize(static_cast<size_t>(size));
        MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), wide.data(),
                            size);
    }
    for (wchar_t& c : wide)
        if (c == L'/')
            c = L'\\';
    return wide;
}

FARPROC exported(void* handle, const char* name)
{
    return GetProcAddress(static_cast<HMODULE>(handle), name);
}

} // namespace

void* openLibrary(const std::string& path, std::string& error)
{
    HMODULE module = LoadLibraryW(windowsPath(path).c_str());
    // A null module handle is returned as null, with the error text as its only explanation.
    if (module == nullptr)
        error = "LoadLibraryW failed with error " + std::to_string(GetLastError()) + " for " + path;
    return reinterpret_cast<void*>(module);
}

void* findSymbol(void* handle, const char* name)
{
    return reinterpret_cast<void*>(exported(handle, name));
}

void closeLibrary(void* handle)
{
    FreeLibrary(static_cast<HMODULE>(handle));
}

bool callEntry(void* handle)
{
    using Entry = bool (*)();
    FARPROC address = exported(handle, "InitDll");
    return address != nullptr && reinterpret_cast<Entry>(reinterpret_cast<void*>(address))();
}

bool callExit(void* handle)
{
    using Exit = bool (*)();
    FARPROC address = exported(handle, "ExitDll");
    return address != nullptr && reinterpret_cast<Exit>(reinterpret_cast<void*>(address))();
}

} // namespace vst3host::platform

#endif
