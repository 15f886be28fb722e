// The module's class factory: describes the processing class and the controller class and
// creates instances of them.
#pragma once

#include "kit/vst3/abi/Interfaces.h"
#include "kit/vst3/host/HostReference.h"
#include "kit/vst3/host/ModuleInfo.h"
#include "kit/vst3/host/RefCounted.h"

#include <memory>

namespace kit::vst3 {

// Counted by reference through the private RefCounted base, which supplies the counting behind
// addRef and release. Both class indexes are resolved by the two private helpers, so the info
// calls agree on what an index means.
class Factory final : public IPluginFactory3, private RefCounted<Factory> {
  public:
    explicit Factory(std::shared_ptr<const ModuleInfo> info);

    tresult KIT_VST3_CALL queryInterface(const TUID queried, void** obj) override;
    uint32 KIT_VST3_CALL addRef() override;
    uint32 KIT_VST3_CALL release() override;

    tresult KIT_VST3_CALL getFactoryInfo(PFactoryInfo* info) override;
    int32 KIT_VST3_CALL countClasses() override;
    tresult KIT_VST3_CALL getClassInfo(int32 index, PClassInfo* info) override;
    tresult KIT_VST3_CALL createInstance(FIDString cid, FIDString wanted, void** obj) override;
    tresult KIT_VST3_CALL getClassInfo2(int32 index, PClassInfo2* info) override;
    tresult KIT_VST3_CALL getClassInfoUnicode(int32 index, PClassInfoW* info) override;
    tresult KIT_VST3_CALL setHostContext(FUnknown* context) override;

  private:
    // Lets the counting base reach the private destructor; outside code cannot delete a factory
    // and has to call release.
    friend class RefCounted<Factory>;
    ~Factory() = default;

    // Index 0: the processing class, 1: the controller class.
    static constexpr int32 kClassCount = 2;
    const UidBytes& classId(int32 index) const;
    const char* category(int32 index) const;

    // Shared with each component and controller created, so the information outlives the factory
    // if they do.
    std::shared_ptr<const ModuleInfo> info_;
    // Held until replaced or until the factory is destroyed.
    HostReference<FUnknown> hostContext_;
};

} // namespace kit::vst3
