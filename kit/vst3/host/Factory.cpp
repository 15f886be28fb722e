/*
 * Describes the plugin's two classes to the host and creates them on request. A host reads the
 * class count, asks for each index in one of three info formats, and passes the class identifier
 * it found there to createInstance. The descriptions and the created objects draw on the same
 * ModuleInfo, so the identifiers match.
 */
#include "kit/vst3/host/Factory.h"

#include "kit/vst3/host/Component.h"
#include "kit/vst3/host/Controller.h"
#include "kit/vst3/host/Diagnostics.h"
#include "kit/vst3/state/Utf16.h"

#include <cstring>
#include <new>

namespace kit::vst3 {

namespace {

// Clears any flavour of class info and fills the fields all flavours share.
template <class ClassInfo>
void startClassInfo(ClassInfo& info, const UidBytes& classId, const char* category)
{
    // Must run before a caller fills its own fields, since it wipes the whole structure.
    std::memset(&info, 0, sizeof(info));
    std::memcpy(info.cid, classId.data(), 16);
    info.cardinality = kManyInstances;
    // The category is plain char even in the Unicode format, so one template serves all three.
    copyToChars(category, info.category, sizeof(info.category));
}

} // namespace

Factory::Factory(std::shared_ptr<const ModuleInfo> info) : info_(std::move(info)) {}

tresult KIT_VST3_CALL Factory::queryInterface(const TUID queried, void** obj)
{
    // The factory interfaces form a single chain of inheritance, so one pointer answers for each
    // version.
    void* found = nullptr;
    if (isIid<FUnknown>(queried) || isIid<IPluginFactory>(queried) ||
        isIid<IPluginFactory2>(queried) || isIid<IPluginFactory3>(queried))
        found = static_cast<IPluginFactory3*>(this);
    return answerQuery(found, obj);
}

uint32 KIT_VST3_CALL Factory::addRef()
{
    return addReference();
}

uint32 KIT_VST3_CALL Factory::release()
{
    return releaseReference();
}

const UidBytes& Factory::classId(int32 index) const
{
    // Any index other than 0 means the controller class; callers check the range first.
    return index == 0 ? info_->componentClassId() : info_->controllerClassId();
}

const char* Factory::category(int32 index) const
{
    return index == 0 ? kVstAudioEffectClass : kVstComponentControllerClass;
}

tresult KIT_VST3_CALL Factory::getFactoryInfo(PFactoryInfo* info)
{
    if (info == nullptr)
        return kInvalidArgument;
    // Fields not set below, such as the contact e-mail, reach the host empty.
    std::memset(info, 0, sizeof(*info));
    const kit::PluginDriver& driver = info_->declarations();
    copyToChars(driver.getMaker(), info->vendor, sizeof(info->vendor));
    copyToChars(driver.getHomePage(), info->url, sizeof(info->url));
    // Tells the host that class texts are also available as UTF-16, through getClassInfoUnicode.
    info->flags = kUnicode;
    return kResultOk;
}

int32 KIT_VST3_CALL Factory::countClasses()
{
    return kClassCount;
}

tresult KIT_VST3_CALL Factory::getClassInfo(int32 index, PClassInfo* info)
{
    if (info == nullptr || index < 0 || index >= kClassCount)
        return kInvalidArgument;
    startClassInfo(*info, classId(index), category(index));
    // Both classes carry the same name; the host tells them apart by category and class
    // identifier.
    copyToChars(info_->declarations().getName(), info->name, sizeof(info->name));
    return kResultOk;
}

tresult KIT_VST3_CALL Factory::getClassInfo2(int32 index, PClassInfo2* info)
{
    if (info == nullptr || index < 0 || index >= kClassCount)
        return kInvalidArgument;
    startClassInfo(*info, classId(index), category(index));
    const kit::PluginDriver& driver = info_->declarations();
    copyToChars(driver.getName(), info->name, sizeof(info->name));
    // Declares that component and controller may run apart, so they must keep exchanging data
    // through the state chunk and messages, not through direct pointers.
    info->classFlags = kDistributable;
    copyToChars(info_->description().subCategories, info->subCategories,
                sizeof(info->subCategories));
    copyToChars(driver.getMaker(), info->vendor, sizeof(info->vendor));
    copyToChars(info_->versionText(), info->version, sizeof(info->version));
    copyToChars(info_->description().sdkVersion, info->sdkVersion, sizeof(info->sdkVersion));
    return kResultOk;
}

tresult KIT_VST3_CALL Factory::getClassInfoUnicode(int32 index, PClassInfoW* info)
{
    if (info == nullptr || index < 0 || index >= kClassCount)
        return kInvalidArgument;
    startClassInfo(*info, classId(index), category(index));
    const kit::PluginDriver& driver = info_->declarations();
    // The limit counts UTF-16 units, not bytes: the field holds 64 units in 128 bytes, so sizeof
    // would be twice too large here.
    copyToUtf16(driver.getName(), info->name, 64);
    info->classFlags = kDistributable;
    copyToChars(info_->description().subCategories, info->subCategories,
                sizeof(info->subCategories));
    copyToUtf16(driver.getMaker(), info->vendor, 64);
    copyToUtf16(info_->versionText(), info->version, 64);
    copyToUtf16(info_->description().sdkVersion, info->sdkVersion, 64);
    return kResultOk;
}

tresult KIT_VST3_CALL Factory::createInstance(FIDString cid, FIDString wanted, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    *obj = nullptr;
    // Checked after *obj is cleared, so the caller finds null there on this failure and the later
    // ones.
    if (cid == nullptr || wanted == nullptr)
        return kInvalidArgument;

    FUnknown* created = nullptr;
    try {
        // A class identifier is 16 raw bytes and may contain zeros, so it is compared by length
        // and not as a string.
        if (std::memcmp(cid, info_->componentClassId().data(), 16) == 0)
            created = static_cast<IComponent*>(new Component(info_));
        else if (std::memcmp(cid, info_->controllerClassId().data(), 16) == 0)
            created = static_cast<IEditController*>(new Controller(info_));
        else
            return kInvalidArgument;
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    } catch (...) {
        // Exceptions must not cross the binary interface to the host, so whatever a constructor
        // throws ends here as a result code.
        reportHostMisbehaviour("createInstance", "the processor could not be created");
        return kInternalError;
    }

    // The new object starts with one reference: the query adds the caller's, then ours goes.
    const tresult result = created->queryInterface(wanted, obj);
    // If the wanted interface is not supported, this drops the only reference, from 1 to 0, and
    // the object goes away again.
    created->release();
    return result;
}

tresult KIT_VST3_CALL Factory::setHostContext(FUnknown* context)
{
    // Replaces any earlier context and holds a reference to the new one; null just lets go.
    hostContext_.reset(context);
    return kResultOk;
}

} // namespace kit::vst3
