/*
 * Implements the loader's platform functions with dlopen and dlsym; the entry function receives
 * the library handle, while the exit function takes no argument.
 */
#if !defined(_WIN32)

#include "tests/support/vst3/ModuleLoader.h"

#include <dlfcn.h>

namespace vst3host::platform {

void* openLibrary(const std::string& path, std::string& error)
{
    // RTLD_NOW makes an unresolved function fail here rather than at its first call; RTLD_LOCAL
    // keeps the module's symbols from resolving those of libraries loaded later.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* message = dlerror();
        error = message != nullptr ? message : "dlopen failed";
    }
    return handle;
}

void* findSymbol(void* handle, const char* name)
{
    return dlsym(handle, name);
}

void closeLibrary(void* handle)
{
    dlclose(handle);
}

bool callEntry(void* handle)
{
    using Entry = bool (*)(void*);
    void* address = dlsym(handle, "ModuleEntry");
    return address != nullptr && reinterpret_cast<Entry>(address)(handle);
}

bool callExit(void* handle)
{
    using Exit = bool (*)();
    void* address = dlsym(handle, "ModuleExit");
    return address != nullptr && reinterpret_cast<Exit>(address)();
}

} // namespace vst3host::platform

#endif
