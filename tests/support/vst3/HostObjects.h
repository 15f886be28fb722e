// The host side of the VST 3 interfaces, as small as the harness needs: streams, messages,
// the host application, the component handler, parameter changes and connection proxies.
// Objects live on the test's stack or heap; their reference counts are checked rather than
// trusted for deletion, so a module that releases too often shows up as a failed count.
#pragma once

#include "kit/vst3/abi/Interfaces.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vst3host {

using namespace kit::vst3;

// Reference counting without self-deletion: the test owns the object.
template <class Interface> class HostObject : public Interface {
  public:
    // Virtual destructors only add slots after the interface's own.
    virtual ~HostObject() = default;
    uint32 KIT_VST3_CALL addRef() override { return ++refs_; }
    uint32 KIT_VST3_CALL release() override { return --refs_; }
    // References held by the module (the test's own reference is the initial 1).
    uint32 heldByModule() const { return refs_ - 1; }

  protected:
    tresult answer(const TUID queried, void** obj)
    {
        if (isIid<FUnknown>(queried) || isIid<Interface>(queried)) {
            addRef();
            *obj = static_cast<Interface*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }

  private:
    std::atomic<uint32> refs_{1};
};

// A memory stream with optional misbehaviour: reads and writes of at most `chunk` bytes and
// an error once `failAfter` bytes have passed.
class MemoryStream final : public HostObject<IBStream> {
  public:
    MemoryStream() = default;
    explicit MemoryStream(std::string bytes) : bytes_(std::move(bytes)) {}

    tresult KIT_VST3_CALL queryInterface(const TUID queried, void** obj) override
    {
        return answer(queried, obj);
    }
    tresult KIT_VST3_CALL read(void* buffer, int32 numBytes, int32* numBytesRead) override;
    tresult KIT_VST3_CALL write(void* buffer, int32 numBytes, int32* numBytesWritten) override;
    tresult KIT_VST3_CALL seek(int64 pos, int32 mode, int64* result) override;
    tresult KIT_VST3_CALL tell(int64* pos) override;

    const std::string& bytes() const { return bytes_; }
    void rewind() { position_ = 0; }

    int32 chunk = 1 << 30;
    int64 failAfter = -1;

  private:
    std::string bytes_;
    size_t position_ = 0;
    int64 passed_ = 0;
};

class AttributeList final : public HostObject<IAttributeList> {
  public:
    tresult KIT_VST3_CALL queryInterface(const TUID queried, void** obj) override
    {
        return answer(queried, obj);
    }
    tresult KIT_VST3_CALL setInt(AttrID id, int64 value) override;
    tresult KIT_VST3_CALL getInt(AttrID id, int64& value) override;
    tresult KIT_VST3_CALL setFloat(AttrID id, double value) override;
    tresult KIT_VST3_CALL getFloat(AttrID id, double& value) override;
    tresult KIT_VST3_CALL setString(AttrID id, const TChar* string) override;
    tresult KIT_VST3_CALL getString(AttrID id, TChar* string, uint32 sizeInBytes) override;
    tresult KIT_VST3_CALL setBinary(AttrID id, const void* data, uint32 sizeInBytes) override;
    tresult KIT_VST3_CALL getBinary(AttrID id, const void*& data, uint32& sizeInBytes) override;

  private:
    std::map<std::string, int64> ints_;
    std::map<std::string, double> floats_;
    std::map<std::string, std::u16string> strings_;
    std::map<std::string, std::string> binaries_;
};

// Created by the host application on the module's request; deletes itself at count 0 like a
// real host's message.
class Message final : public IMessage {
  public:
    virtual ~Message() = default;
    tresult KIT_VST3_CALL queryInterface(const TUID queried, void** obj) override;
    uint32 KIT_VST3_CALL addRef() override { return ++refs_; }
    uint32 KIT_VST3_CALL release() override;
    FIDString KIT_VST3_CALL getMessageID() override { return id_.c_str(); }
    void KIT_VST3_CALL setMessageID(FIDString id) override { id_ = id != nullptr ? id : ""; }
    IAttributeList* KIT_VST3_CALL getAttributes() override { return &attributes_; }

  private:
    std::atomic<uint32> refs_{1};
    std::string id_;
    AttributeList attributes_;
};

class HostApplication final : public HostObject<IHostApplication> {
  public:
    tresult KIT_VST3_CALL queryInterface(const TUID queried, void** obj) override
    {
        return answer(queried, obj);
    }
    tresult KIT_VST3_CALL getName(String128 name) override;
    tresult KIT_VST3_CALL createInstance(TUID cid, TUID iid, void** obj) override;

    int messagesCreated = 0;
};

class ComponentHandler final : public HostObject<IComponentHandler> {
  public:
    tresult KIT_VST3_CALL queryInterface(const TUID queried, void** obj) override
    {
        return answer(queried, obj);
    }
    tresult KIT_VST3_CALL beginEdit(ParamID) override;
    tresult KIT_VST3_CALL performEdit(ParamID, ParamValue) override;
    tresult KIT_VST3_CALL endEdit(ParamID) override;
    tresult KIT_VST3_CALL restartComponent(int32 flags) override;

    std::vector<int32> restarts;
    int edits = 0;
};

class ParamValueQueue final : public HostObject<IParamValueQueue> {
  public:
    explicit ParamValueQueue(ParamID id) : id_(id) {}
    tresult KIT_VST3_CALL queryInterface(const TUID queried, void** obj) override
    {
        return answer(queried, obj);
    }
    ParamID KIT_VST3_CALL getParameterId() override { return id_; }
    int32 KIT_VST3_CALL getPointCount() override { return static_cast<int32>(points_.size()); }
    tresult KIT_VST3_CALL getPoint(int32 index, int32& sampleOffset, ParamValue& value) override;
    tresult KIT_VST3_CALL addPoint(int32 sampleOffset, ParamValue value, int32& index) override;

  private:
    ParamID id_;
    std::vector<std::pair<int32, ParamValue>> points_;
};

// Input parameter changes for one process call: add(id, offset, normalised value).
class ParameterChanges final : public HostObject<IParameterChanges> {
  public:
    tresult KIT_VST3_CALL queryInterface(const TUID queried, void** obj) override
    {
        return answer(queried, obj);
    }
    int32 KIT_VST3_CALL getParameterCount() override;
    IParamValueQueue* KIT_VST3_CALL getParameterData(int32 index) override;
    IParamValueQueue* KIT_VST3_CALL addParameterData(const ParamID& id, int32& index) override;

    void add(ParamID id, int32 offset, ParamValue value);

  private:
    std::vector<std::unique_ptr<ParamValueQueue>> queues_;
};

// What a host puts between the component and the controller: forwards messages, and is not
// the peer object itself (a module that casts its peer to its own class fails here).
class ConnectionProxy final : public HostObject<IConnectionPoint> {
  public:
    explicit ConnectionProxy(IConnectionPoint* destination) : destination_(destination) {}
    tresult KIT_VST3_CALL queryInterface(const TUID queried, void** obj) override
    {
        return answer(queried, obj);
    }
    tresult KIT_VST3_CALL connect(IConnectionPoint*) override { return kResultOk; }
    tresult KIT_VST3_CALL disconnect(IConnectionPoint*) override { return kResultOk; }
    tresult KIT_VST3_CALL notify(IMessage* message) override;

    int forwarded = 0;

  private:
    IConnectionPoint* destination_;
};

// ASCII/BMP text of a UTF-16 buffer, for comparisons in tests.
std::string narrow(const char16_t* text, size_t maxUnits);

} // namespace vst3host
