// Loads a built VST 3 module the way a host does: open the library, call the platform's entry
// function, ask for the factory; and the reverse on destruction. The platform-specific part
// is the small set of functions in ModuleLoader<Platform>.cpp.
#pragma once

#include "kit/vst3/abi/Interfaces.h"

#include <string>

namespace vst3host {

class LoadedModule {
  public:
    // The path of the binary inside the bundle.
    explicit LoadedModule(const std::string& path);
    ~LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    bool loaded() const { return handle_ != nullptr && entered_; }
    const std::string& error() const { return error_; }

    // A new reference from GetPluginFactory (the caller releases it), or null.
    kit::vst3::IPluginFactory* getFactory();

    // The module's entry and exit functions, for tests of their counting.
    bool enter();
    bool exit();

    // Looks up an exported symbol.
    void* symbol(const char* name) const;

  private:
    void* handle_ = nullptr;
    bool entered_ = false;
    std::string error_;
};

// ---- Platform seam (ModuleLoaderLinux.cpp, ...) ------------------------------------------

namespace platform {
void* openLibrary(const std::string& path, std::string& error);
void* findSymbol(void* handle, const char* name);
void closeLibrary(void* handle);
// Calls the module's entry (ModuleEntry on Linux) or exit function; false if missing or failed.
bool callEntry(void* handle);
bool callExit(void* handle);
} // namespace platform

} // namespace vst3host
