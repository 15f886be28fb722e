/*
 * Ties a library handle and the module's entry call to one object's lifetime: the constructor
 * opens and then enters, the destructor exits and then closes, and lookups give null when nothing
 * was opened.
 */
#include "tests/support/vst3/ModuleLoader.h"

namespace vst3host {

LoadedModule::LoadedModule(const std::string& path)
{
    handle_ = platform::openLibrary(path, error_);
    if (handle_ == nullptr)
        return;
    entered_ = platform::callEntry(handle_);
    if (!entered_)
        error_ = "the module's entry function failed or is missing";
}

LoadedModule::~LoadedModule()
{
    if (handle_ == nullptr)
        return;
    // After a failed entry the library is still open, so it is closed without an exit call.
    if (entered_)
        platform::callExit(handle_);
    platform::closeLibrary(handle_);
}

kit::vst3::IPluginFactory* LoadedModule::getFactory()
{
    using GetFactory = kit::vst3::IPluginFactory*(KIT_VST3_CALL*)();
    void* address = symbol("GetPluginFactory");
    if (address == nullptr)
        return nullptr;
    return reinterpret_cast<GetFactory>(address)();
}

bool LoadedModule::enter()
{
    return handle_ != nullptr && platform::callEntry(handle_);
}
bool LoadedModule::exit()
{
    return handle_ != nullptr && platform::callExit(handle_);
}

void* LoadedModule::symbol(const char* name) const
{
    return handle_ != nullptr ? platform::findSymbol(handle_, name) : nullptr;
}

} // namespace vst3host
