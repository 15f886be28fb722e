// Everything the factory, the component and the controller share about the program, gathered
// once per module load: identity, class identifiers and the host view of the parameters.
// Read-only after construction, so several threads may use it at once.
#pragma once

#include "kit/PluginDriver.h"
#include "kit/vst3/abi/Platform.h"
#include "kit/vst3/host/ModuleDescription.h"
#include "kit/vst3/state/ParameterList.h"

#include <memory>
#include <string>

namespace kit::vst3 {

// The 16 bytes of a class identifier: four words, each stored little-endian. Unlike interface
// identifiers this layout is the same on every platform.
UidBytes classUid(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3);

class ModuleInfo {
  public:
    explicit ModuleInfo(const ModuleDescription& description);

    const ModuleDescription& description() const { return description_; }
    // The processor created for identity and declarations; it is never activated or run.
    const kit::PluginDriver& declarations() const { return *driver_; }
    const ParameterList& parameters() const { return parameters_; }

    const UidBytes& componentClassId() const { return componentClassId_; }
    const UidBytes& controllerClassId() const { return controllerClassId_; }
    // "major.minor.micro" from the packed version.
    const std::string& versionText() const { return versionText_; }

  private:
    ModuleDescription description_;
    std::unique_ptr<kit::PluginDriver> driver_;
    ParameterList parameters_;
    UidBytes componentClassId_{};
    UidBytes controllerClassId_{};
    std::string versionText_;
};

class IPluginFactory;

// Module entry and exit (ModuleEntry/ModuleExit, InitDll/ExitDll) may nest: the first entry
// creates the shared ModuleInfo, the matching last exit drops it. An exit without an entry
// returns false.
bool enterModule();
bool exitModule();

// The shared ModuleInfo; created on demand for hosts that ask for the factory without entering
// the module first. Objects keep their own reference, so they outlive a premature exit.
std::shared_ptr<const ModuleInfo> sharedModuleInfo();

// A new factory with one reference owned by the caller (what GetPluginFactory returns).
IPluginFactory* createPluginFactory();

} // namespace kit::vst3
