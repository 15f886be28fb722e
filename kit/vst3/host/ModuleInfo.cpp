/*
 * Builds the program's shared identity and controls how long the module holds on to it. Entry,
 * exit and on-demand access all work on one counter and one shared pointer under the same mutex.
 * The factory receives its own reference, so the data can outlive the module's.
 */
#include "kit/vst3/host/ModuleInfo.h"

#include "kit/vst3/host/Factory.h"

#include <cstdio>
#include <mutex>
#include <new>

namespace kit::vst3 {

UidBytes classUid(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3)
{
    // The lowest byte of each word goes first: 0x01020304 is stored as 04 03 02 01.
    UidBytes bytes{};
    const uint32_t words[4] = {w0, w1, w2, w3};
    for (size_t w = 0; w < 4; ++w)
        for (size_t b = 0; b < 4; ++b)
            bytes[w * 4 + b] = static_cast<uint8_t>(words[w] >> (8 * b));
    return bytes;
}

namespace {

std::unique_ptr<kit::PluginDriver> makeDriver(const ModuleDescription& description)
{
    return std::make_unique<kit::PluginDriver>(description.createPlugin, description.sampleRate,
                                               description.bufferSize);
}

} // namespace

// Members are initialised in declaration order, so driver_ must stay declared before parameters_,
// which is built from it.
ModuleInfo::ModuleInfo(const ModuleDescription& description)
    : description_(description), driver_(makeDriver(description)), parameters_(*driver_)
{
    const auto uniqueId = static_cast<uint32_t>(driver_->getUniqueId());
    componentClassId_ = classUid(description_.kitCode, description_.componentRole, uniqueId,
                                 description_.makerCode);
    controllerClassId_ = classUid(description_.kitCode, description_.controllerRole, uniqueId,
                                  description_.makerCode);
    const uint32_t version = driver_->getVersion();
    char text[40];
    // Each part is masked to 8 bits, so 0x010203 reads "1.2.3" and even "255.255.255" fits the
    // buffer.
    std::snprintf(text, sizeof(text), "%u.%u.%u", (version >> 16) & 0xFFu, (version >> 8) & 0xFFu,
                  version & 0xFFu);
    versionText_ = text;
}

namespace {

// Host calls that reach these arrive on the UI thread, but hosts with scanner threads exist:
// the lock is cheap and never taken on the audio path.
std::mutex moduleMutex;
int moduleEntries = 0;
std::shared_ptr<const ModuleInfo> moduleInfo;

} // namespace

bool enterModule()
{
    std::lock_guard<std::mutex> lock(moduleMutex);
    // Created before the entry is counted: if construction throws, the count is unchanged and the
    // exported entry function returns false.
    if (moduleInfo == nullptr)
        moduleInfo = std::make_shared<const ModuleInfo>(moduleDescription());
    ++moduleEntries;
    return true;
}

bool exitModule()
{
    std::lock_guard<std::mutex> lock(moduleMutex);
    if (moduleEntries == 0)
        return false;
    // Drops only the module's reference; holders of another one keep the object alive.
    if (--moduleEntries == 0)
        moduleInfo.reset();
    return true;
}

std::shared_ptr<const ModuleInfo> sharedModuleInfo()
{
    std::lock_guard<std::mutex> lock(moduleMutex);
    // Access on demand does not count as an entry, so what is created here stays until a later
    // entry has been matched by its exit.
    if (moduleInfo == nullptr)
        moduleInfo = std::make_shared<const ModuleInfo>(moduleDescription());
    return moduleInfo;
}

IPluginFactory* createPluginFactory()
{
    return new (std::nothrow) Factory(sharedModuleInfo());
}

} // namespace kit::vst3
