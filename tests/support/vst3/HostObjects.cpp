/*
 * The host side of VST3, reduced to what tests need to drive a plug-in and watch what it does.
 * Streams, attribute lists and parameter queues keep their data in memory, and the stream can be
 * told to move data in small pieces or to fail part way. The handler, the application object and
 * the connection proxy count or record the calls they get, for a test to read afterwards. Results
 * go back through out-parameters, with a tresult telling whether they were filled.
 */
#include "tests/support/vst3/HostObjects.h"

#include <algorithm>
#include <cstring>

namespace vst3host {

// ---- MemoryStream -------------------------------------------------------------------------

tresult KIT_VST3_CALL MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead)
{
    if (numBytesRead != nullptr)
        *numBytesRead = 0;
    if (buffer == nullptr || numBytes < 0)
        return kInvalidArgument;
    // A negative failAfter means no failure. Otherwise it is a byte budget that reads and writes
    // share through passed_. With failAfter 10 and chunk 4, large requests move 4, 4 and 2 bytes,
    // and the next call fails.
    if (failAfter >= 0 && passed_ >= failAfter)
        return kInternalError;
    // A short read is still kResultOk, so callers must go by numBytesRead and loop; at the end of
    // the data that count is 0.
    size_t n = std::min<size_t>(
        {static_cast<size_t>(numBytes), static_cast<size_t>(chunk), bytes_.size() - position_});
    if (failAfter >= 0)
        n = std::min<size_t>(n, static_cast<size_t>(failAfter - passed_));
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    passed_ += static_cast<int64>(n);
    if (numBytesRead != nullptr)
        *numBytesRead = static_cast<int32>(n);
    return kResultOk;
}

tresult KIT_VST3_CALL MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (numBytesWritten != nullptr)
        *numBytesWritten = 0;
    if (buffer == nullptr || numBytes < 0)
        return kInvalidArgument;
    if (failAfter >= 0 && passed_ >= failAfter)
        return kInternalError;
    size_t n = std::min<size_t>(static_cast<size_t>(numBytes), static_cast<size_t>(chunk));
    if (failAfter >= 0)
        n = std::min<size_t>(n, static_cast<size_t>(failAfter - passed_));
    // Grows the buffer but does not shrink it: writing over the middle keeps the bytes that
    // follow.
    if (position_ + n > bytes_.size())
        bytes_.resize(position_ + n);
    std::memcpy(bytes_.data() + position_, buffer, n);
    position_ += n;
    passed_ += static_cast<int64>(n);
    if (numBytesWritten != nullptr)
        *numBytesWritten = static_cast<int32>(n);
    return kResultOk;
}

tresult KIT_VST3_CALL MemoryStream::seek(int64 pos, int32 mode, int64* result)
{
    // Modes other than the two below count from the start of the stream.
    int64 base = 0;
    if (mode == kIBSeekCur)
        base = static_cast<int64>(position_);
    else if (mode == kIBSeekEnd)
        base = static_cast<int64>(bytes_.size());
    const int64 target = base + pos;
    // A refused seek leaves both the position and `result` as they were.
    if (target < 0)
        return kInvalidArgument;
    position_ = static_cast<size_t>(target);
    if (result != nullptr)
        *result = target;
    return kResultOk;
}

tresult KIT_VST3_CALL MemoryStream::tell(int64* pos)
{
    if (pos == nullptr)
        return kInvalidArgument;
    *pos = static_cast<int64>(position_);
    return kResultOk;
}

// ---- AttributeList ------------------------------------------------------------------------

tresult KIT_VST3_CALL AttributeList::setInt(AttrID id, int64 value)
{
    // Each value type has its own map, so one id can hold an integer and a string at once, and a
    // getter of another type does not find it.
    ints_[id] = value;
    return kResultOk;
}

tresult KIT_VST3_CALL AttributeList::getInt(AttrID id, int64& value)
{
    const auto found = ints_.find(id);
    // A missing id leaves the caller's value untouched.
    if (found == ints_.end())
        return kResultFalse;
    value = found->second;
    return kResultOk;
}

tresult KIT_VST3_CALL AttributeList::setFloat(AttrID id, double value)
{
    floats_[id] = value;
    return kResultOk;
}

tresult KIT_VST3_CALL AttributeList::getFloat(AttrID id, double& value)
{
    const auto found = floats_.find(id);
    if (found == floats_.end())
        return kResultFalse;
    value = found->second;
    return kResultOk;
}

tresult KIT_VST3_CALL AttributeList::setString(AttrID id, const TChar* string)
{
    strings_[id] = string != nullptr ? std::u16string(string) : std::u16string();
    return kResultOk;
}

tresult KIT_VST3_CALL AttributeList::getString(AttrID id, TChar* string, uint32 sizeInBytes)
{
    const auto found = strings_.find(id);
    if (found == strings_.end() || string == nullptr || sizeInBytes < sizeof(TChar))
        return kResultFalse;
    // The size is in bytes, not characters: 10 bytes hold 5 units, so 4 characters and the
    // terminator. A longer string is cut and still reported as kResultOk.
    const size_t units = std::min<size_t>(found->second.size(), sizeInBytes / sizeof(TChar) - 1);
    std::memcpy(string, found->second.data(), units * sizeof(TChar));
    string[units] = u'\0';
    return kResultOk;
}

tresult KIT_VST3_CALL AttributeList::setBinary(AttrID id, const void* data, uint32 sizeInBytes)
{
    // The explicit length keeps zero bytes inside the data.
    binaries_[id] = std::string(static_cast<const char*>(data), sizeInBytes);
    return kResultOk;
}

tresult KIT_VST3_CALL AttributeList::getBinary(AttrID id, const void*& data, uint32& sizeInBytes)
{
    const auto found = binaries_.find(id);
    if (found == binaries_.end())
        return kResultFalse;
    // Lends a pointer into the list's own storage, so it holds only until this id is set again or
    // the list is destroyed.
    data = found->second.data();
    sizeInBytes = static_cast<uint32>(found->second.size());
    return kResultOk;
}

// ---- Message ------------------------------------------------------------------------------

tresult KIT_VST3_CALL Message::queryInterface(const TUID queried, void** obj)
{
    if (isIid<FUnknown>(queried) || isIid<IMessage>(queried)) {
        // The caller receives a reference of its own and must release it.
        addRef();
        *obj = static_cast<IMessage*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 KIT_VST3_CALL Message::release()
{
    // The count is copied to a local because refs_ no longer exists after the delete. Messages
    // must therefore be made with new.
    const uint32 left = --refs_;
    if (left == 0)
        delete this;
    return left;
}

// ---- HostApplication ----------------------------------------------------------------------

tresult KIT_VST3_CALL HostApplication::getName(String128 name)
{
    const char16_t text[] = u"Glimmerhorn test host";
    // sizeof counts bytes and includes the terminator: 22 units, well within the 128 of String128.
    std::memcpy(name, text, sizeof(text));
    return kResultOk;
}

tresult KIT_VST3_CALL HostApplication::createInstance(TUID cid, TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    *obj = nullptr;
    // Messages are the one class offered here, and both ids must ask for IMessage; `*obj` is
    // already null when this refuses.
    if (!isIid<IMessage>(cid) || !isIid<IMessage>(iid))
        return kNoInterface;
    *obj = static_cast<IMessage*>(new Message);
    ++messagesCreated;
    return kResultOk;
}

// ---- ComponentHandler ---------------------------------------------------------------------

tresult KIT_VST3_CALL ComponentHandler::beginEdit(ParamID)
{
    // Begin, perform and end share one counter, so a gesture with a single change adds 3.
    ++edits;
    return kResultOk;
}

tresult KIT_VST3_CALL ComponentHandler::performEdit(ParamID, ParamValue)
{
    ++edits;
    return kResultOk;
}

tresult KIT_VST3_CALL ComponentHandler::endEdit(ParamID)
{
    ++edits;
    return kResultOk;
}

tresult KIT_VST3_CALL ComponentHandler::restartComponent(int32 flags)
{
    // Flags are kept per call, in order, so a test can tell repeated restarts apart.
    restarts.push_back(flags);
    return kResultOk;
}

// ---- Parameter changes --------------------------------------------------------------------

tresult KIT_VST3_CALL ParamValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value)
{
    if (index < 0 || index >= getPointCount())
        return kInvalidArgument;
    sampleOffset = points_[static_cast<size_t>(index)].first;
    value = points_[static_cast<size_t>(index)].second;
    return kResultOk;
}

tresult KIT_VST3_CALL ParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index)
{
    // The new point's index is the count before it is added. Points stay in the order they were
    // added and are not sorted by offset, so add them in ascending order where that matters.
    index = getPointCount();
    points_.emplace_back(sampleOffset, value);
    return kResultOk;
}

int32 KIT_VST3_CALL ParameterChanges::getParameterCount()
{
    return static_cast<int32>(queues_.size());
}

IParamValueQueue* KIT_VST3_CALL ParameterChanges::getParameterData(int32 index)
{
    if (index < 0 || index >= getParameterCount())
        return nullptr;
    return queues_[static_cast<size_t>(index)].get();
}

IParamValueQueue* KIT_VST3_CALL ParameterChanges::addParameterData(const ParamID& id, int32& index)
{
    // Reuses the queue of a known id, which keeps one queue per parameter.
    for (size_t i = 0; i < queues_.size(); ++i)
        if (queues_[i]->getParameterId() == id) {
            index = static_cast<int32>(i);
            return queues_[i].get();
        }
    index = getParameterCount();
    // Queues are held by pointer, so those already handed out stay valid when the vector grows.
    queues_.push_back(std::make_unique<ParamValueQueue>(id));
    return queues_.back().get();
}

void ParameterChanges::add(ParamID id, int32 offset, ParamValue value)
{
    int32 index = 0;
    int32 pointIndex = 0;
    // Adding id 7 at offsets 0 and 64 gives one queue with two points. Both indices are required
    // by the interface and dropped here.
    addParameterData(id, index)->addPoint(offset, value, pointIndex);
}

// ---- ConnectionProxy ----------------------------------------------------------------------

tresult KIT_VST3_CALL ConnectionProxy::notify(IMessage* message)
{
    // Counted before forwarding, so a message that the destination refuses is included.
    ++forwarded;
    return destination_->notify(message);
}

std::string narrow(const char16_t* text, size_t maxUnits)
{
    std::string out;
    // Stops at the terminator or at maxUnits, whichever comes first. Replacement is per UTF-16
    // unit, so a character stored as a surrogate pair becomes two question marks.
    for (size_t i = 0; i < maxUnits && text[i] != u'\0'; ++i)
        out += text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
    return out;
}

} // namespace vst3host
