// The VST 3 interfaces this layer implements or calls, declared from the published vtable
// order. Rules that keep the tables identical to what hosts expect on every platform:
// - pure virtual methods only, single inheritance from the base interface, no data members;
// - no virtual destructor (it would add slots) and no overloaded names (MSVC reorders them);
//   the destructor is protected so nobody deletes through an interface pointer;
// - methods are declared in slot order.
#pragma once

#include "kit/vst3/abi/Platform.h"
#include "kit/vst3/abi/Types.h"

#include <cstring>

// Gives an interface its identifier and restricts how it can be handled. kIid is a static
// constexpr member, so it takes no room in the object and no slot in the vtable. The protected
// constructor, destructor and copies stay usable by an implementing class, while outside code can
// neither delete nor slice through the interface. The closing public: makes the methods declared
// after the macro callable.
#define KIT_VST3_INTERFACE(Name, l1, l2, l3, l4)                                                   \
  public:                                                                                          \
    static constexpr UidBytes kIid = interfaceUid(l1, l2, l3, l4);                                 \
                                                                                                   \
  protected:                                                                                       \
    Name() = default;                                                                              \
    ~Name() = default;                                                                             \
    Name(const Name&) = default;                                                                   \
    Name& operator=(const Name&) = default;                                                        \
                                                                                                   \
  public:

namespace kit::vst3 {

// The root of every interface below. Its three methods fill slots 0 to 2 of each table, so the
// first method added by a direct child lands in slot 3.
class FUnknown {
    // The first two words are zero and the last two are stored alike everywhere, so these bytes
    // are the same on all platforms: C0 at byte 8, 46 at byte 15, zeros elsewhere.
    KIT_VST3_INTERFACE(FUnknown, 0x00000000, 0x00000000, 0xC0000000, 0x00000046)
    virtual tresult KIT_VST3_CALL queryInterface(const TUID iid, void** obj) = 0;
    // A pointer obtained from a successful queryInterface carries a reference, which its receiver
    // gives back with release().
    virtual uint32 KIT_VST3_CALL addRef() = 0;
    virtual uint32 KIT_VST3_CALL release() = 0;
};

// The identifier of interface I as the pointer queryInterface and createInstance take.
template <class I> const char* iidOf()
{
    // The result points to 16 raw bytes with static lifetime, not to NUL-terminated text, although
    // its type looks like a string.
    return reinterpret_cast<const char*>(I::kIid.data());
}

// True if the 16 bytes at `iid` name interface I. Identifiers may contain zero bytes.
template <class I> bool isIid(const void* iid)
{
    // A string comparison would stop at the first zero byte, which for FUnknown is the very first
    // one. A null pointer matches nothing.
    return iid != nullptr && std::memcmp(iid, I::kIid.data(), 16) == 0;
}

class IPluginBase : public FUnknown {
    // The first two words show the platform difference: they are stored as 22 88 8D DB 15 6E 45 AE
    // in general, but as DB 8D 88 22 6E 15 AE 45 on Windows.
    KIT_VST3_INTERFACE(IPluginBase, 0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625)
    virtual tresult KIT_VST3_CALL initialize(FUnknown* context) = 0;
    virtual tresult KIT_VST3_CALL terminate() = 0;
};

class IPluginFactory : public FUnknown {
    KIT_VST3_INTERFACE(IPluginFactory, 0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F)
    virtual tresult KIT_VST3_CALL getFactoryInfo(PFactoryInfo* info) = 0;
    virtual int32 KIT_VST3_CALL countClasses() = 0;
    // Valid indices run from 0 to countClasses() - 1, here and in the later getClassInfo variants.
    virtual tresult KIT_VST3_CALL getClassInfo(int32 index, PClassInfo* info) = 0;
    // Both identifiers are raw bytes despite the FIDString type. The pointer stored in obj must be
    // the one for the requested interface, since an object with several interface bases can have a
    // different address for each.
    virtual tresult KIT_VST3_CALL createInstance(FIDString cid, FIDString iid, void** obj) = 0;
};

class IPluginFactory2 : public IPluginFactory {
    KIT_VST3_INTERFACE(IPluginFactory2, 0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB)
    virtual tresult KIT_VST3_CALL getClassInfo2(int32 index, PClassInfo2* info) = 0;
};

// Each version extends the same table: slots 3 to 6 come from IPluginFactory, slot 7 from
// IPluginFactory2, and slots 8 and 9 are added here. One pointer can therefore answer for all
// three identifiers.
class IPluginFactory3 : public IPluginFactory2 {
    KIT_VST3_INTERFACE(IPluginFactory3, 0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931)
    virtual tresult KIT_VST3_CALL getClassInfoUnicode(int32 index, PClassInfoW* info) = 0;
    virtual tresult KIT_VST3_CALL setHostContext(FUnknown* context) = 0;
};

class IBStream : public FUnknown {
    KIT_VST3_INTERFACE(IBStream, 0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B)
    virtual tresult KIT_VST3_CALL read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;
    virtual tresult KIT_VST3_CALL write(void* buffer, int32 numBytes, int32* numBytesWritten) = 0;
    // The mode is one of SeekModes, which decides what pos is counted from.
    virtual tresult KIT_VST3_CALL seek(int64 pos, int32 mode, int64* result) = 0;
    virtual tresult KIT_VST3_CALL tell(int64* pos) = 0;
};

// IPluginBase takes slots 3 and 4, so the methods added here start at slot 5.
class IComponent : public IPluginBase {
    KIT_VST3_INTERFACE(IComponent, 0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802)
    virtual tresult KIT_VST3_CALL getControllerClassId(TUID classId) = 0;
    virtual tresult KIT_VST3_CALL setIoMode(IoMode mode) = 0;
    virtual int32 KIT_VST3_CALL getBusCount(MediaType type, BusDirection dir) = 0;
    virtual tresult KIT_VST3_CALL getBusInfo(MediaType type, BusDirection dir, int32 index,
                                             BusInfo& bus) = 0;
    virtual tresult KIT_VST3_CALL getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
    virtual tresult KIT_VST3_CALL activateBus(MediaType type, BusDirection dir, int32 index,
                                              TBool state) = 0;
    virtual tresult KIT_VST3_CALL setActive(TBool state) = 0;
    // IEditController declares setState and getState with the same signatures. A class deriving
    // from both interfaces has one override serving both tables, which cannot tell the two callers
    // apart.
    virtual tresult KIT_VST3_CALL setState(IBStream* state) = 0;
    virtual tresult KIT_VST3_CALL getState(IBStream* state) = 0;
};

class IAudioProcessor : public FUnknown {
    KIT_VST3_INTERFACE(IAudioProcessor, 0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D)
    virtual tresult KIT_VST3_CALL setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                     SpeakerArrangement* outputs,
                                                     int32 numOuts) = 0;
    virtual tresult KIT_VST3_CALL getBusArrangement(BusDirection dir, int32 index,
                                                    SpeakerArrangement& arr) = 0;
    // The answer is a tresult and kResultTrue is 0, so compare with the constant instead of
    // testing the value as a boolean.
    virtual tresult KIT_VST3_CALL canProcessSampleSize(int32 symbolicSampleSize) = 0;
    virtual uint32 KIT_VST3_CALL getLatencySamples() = 0;
    // Comes before process(), whose blocks rely on the sample rate, sample size and largest block
    // length given here.
    virtual tresult KIT_VST3_CALL setupProcessing(ProcessSetup& setup) = 0;
    virtual tresult KIT_VST3_CALL setProcessing(TBool state) = 0;
    virtual tresult KIT_VST3_CALL process(ProcessData& data) = 0;
    virtual uint32 KIT_VST3_CALL getTailSamples() = 0;
};

// The result combines ProcessContextRequirementFlags, whose bit positions differ from those of
// ProcessContext::state.
class IProcessContextRequirements : public FUnknown {
    KIT_VST3_INTERFACE(IProcessContextRequirements, 0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0)
    virtual uint32 KIT_VST3_CALL getProcessContextRequirements() = 0;
};

class IAttributeList : public FUnknown {
    KIT_VST3_INTERFACE(IAttributeList, 0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4)
    using AttrID = const char*;
    virtual tresult KIT_VST3_CALL setInt(AttrID id, int64 value) = 0;
    virtual tresult KIT_VST3_CALL getInt(AttrID id, int64& value) = 0;
    virtual tresult KIT_VST3_CALL setFloat(AttrID id, double value) = 0;
    virtual tresult KIT_VST3_CALL getFloat(AttrID id, double& value) = 0;
    virtual tresult KIT_VST3_CALL setString(AttrID id, const TChar* string) = 0;
    // The size counts bytes, not characters: a String128 buffer is 256.
    virtual tresult KIT_VST3_CALL getString(AttrID id, TChar* string, uint32 sizeInBytes) = 0;
    virtual tresult KIT_VST3_CALL setBinary(AttrID id, const void* data, uint32 sizeInBytes) = 0;
    // Hands out a pointer to the list's own data, so copy what must outlive the list.
    virtual tresult KIT_VST3_CALL getBinary(AttrID id, const void*& data, uint32& sizeInBytes) = 0;
};

class IMessage : public FUnknown {
    KIT_VST3_INTERFACE(IMessage, 0x936F033B, 0xC6C047DB, 0xBB0882F8, 0x13C1E613)
    virtual FIDString KIT_VST3_CALL getMessageID() = 0;
    virtual void KIT_VST3_CALL setMessageID(FIDString id) = 0;
    virtual IAttributeList* KIT_VST3_CALL getAttributes() = 0;
};

// A host may place its own object between the two sides, so other must not be cast to a concrete
// class.
class IConnectionPoint : public FUnknown {
    KIT_VST3_INTERFACE(IConnectionPoint, 0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1)
    virtual tresult KIT_VST3_CALL connect(IConnectionPoint* other) = 0;
    virtual tresult KIT_VST3_CALL disconnect(IConnectionPoint* other) = 0;
    virtual tresult KIT_VST3_CALL notify(IMessage* message) = 0;
};

class IComponentHandler : public FUnknown {
    KIT_VST3_INTERFACE(IComponentHandler, 0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6)
    virtual tresult KIT_VST3_CALL beginEdit(ParamID id) = 0;
    virtual tresult KIT_VST3_CALL performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult KIT_VST3_CALL endEdit(ParamID id) = 0;
    virtual tresult KIT_VST3_CALL restartComponent(int32 flags) = 0;
};

class IHostApplication : public FUnknown {
    KIT_VST3_INTERFACE(IHostApplication, 0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5)
    virtual tresult KIT_VST3_CALL getName(String128 name) = 0;
    // Unlike the factory's method of this name, this one takes non-const identifiers, so the
    // result of iidOf cannot be passed directly.
    virtual tresult KIT_VST3_CALL createInstance(TUID cid, TUID iid, void** obj) = 0;
};

class IParamValueQueue : public FUnknown {
    KIT_VST3_INTERFACE(IParamValueQueue, 0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA)
    virtual ParamID KIT_VST3_CALL getParameterId() = 0;
    virtual int32 KIT_VST3_CALL getPointCount() = 0;
    // The offset is counted in samples from the start of the current block.
    virtual tresult KIT_VST3_CALL getPoint(int32 index, int32& sampleOffset, ParamValue& value) = 0;
    virtual tresult KIT_VST3_CALL addPoint(int32 sampleOffset, ParamValue value, int32& index) = 0;
};

class IParameterChanges : public FUnknown {
    KIT_VST3_INTERFACE(IParameterChanges, 0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D)
    virtual int32 KIT_VST3_CALL getParameterCount() = 0;
    virtual IParamValueQueue* KIT_VST3_CALL getParameterData(int32 index) = 0;
    // The returned queue is the one to fill with addPoint; index receives its place in the list.
    virtual IParamValueQueue* KIT_VST3_CALL addParameterData(const ParamID& id, int32& index) = 0;
};

// createView needs only the name, because it returns a pointer.
class IPlugView;

class IEditController : public IPluginBase {
    KIT_VST3_INTERFACE(IEditController, 0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E)
    virtual tresult KIT_VST3_CALL setComponentState(IBStream* state) = 0;
    virtual tresult KIT_VST3_CALL setState(IBStream* state) = 0;
    virtual tresult KIT_VST3_CALL getState(IBStream* state) = 0;
    virtual int32 KIT_VST3_CALL getParameterCount() = 0;
    virtual tresult KIT_VST3_CALL getParameterInfo(int32 paramIndex, ParameterInfo& info) = 0;
    virtual tresult KIT_VST3_CALL getParamStringByValue(ParamID id, ParamValue valueNormalized,
                                                        String128 string) = 0;
    virtual tresult KIT_VST3_CALL getParamValueByString(ParamID id, TChar* string,
                                                        ParamValue& valueNormalized) = 0;
    virtual ParamValue KIT_VST3_CALL normalizedParamToPlain(ParamID id,
                                                            ParamValue valueNormalized) = 0;
    virtual ParamValue KIT_VST3_CALL plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
    virtual ParamValue KIT_VST3_CALL getParamNormalized(ParamID id) = 0;
    virtual tresult KIT_VST3_CALL setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult KIT_VST3_CALL setComponentHandler(IComponentHandler* handler) = 0;
    virtual IPlugView* KIT_VST3_CALL createView(FIDString name) = 0;
};

// Declared only so that createView can name its result type; this layer offers no view yet.
class IPlugView : public FUnknown {
    // Since no methods are added, only the three FUnknown slots can be called through this type.
    KIT_VST3_INTERFACE(IPlugView, 0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29)
};

} // namespace kit::vst3

#undef KIT_VST3_INTERFACE
