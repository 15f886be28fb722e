#include "kit/vst3/host/Controller.h"

#include "kit/vst3/host/Component.h"
#include "kit/vst3/host/Diagnostics.h"
#include "kit/vst3/host/HostStream.h"
#include "kit/vst3/state/StateChunk.h"
#include "kit/vst3/state/Utf16.h"

#include <cstring>
#include <new>

namespace kit::vst3 {

Controller::Controller(std::shared_ptr<const ModuleInfo> info)
    : info_(std::move(info)), states_(info_->declarations())
{
    const ParameterList& parameters = info_->parameters();
    values_.resize(parameters.count());
    for (uint32_t id = 0; id < parameters.count(); ++id)
        values_[id] = parameters.toPlain(id, parameters.presentation(id).defaultNormalised);
    // A fresh processor's values, exactly as the component's chunk will report them.
    const kit::PluginDriver& declarations = info_->declarations();
    for (uint32_t index = 0; index < declarations.getParameterCount(); ++index)
        values_[ParameterList::idOfPluginIndex(index)] = declarations.getParameterValue(index);
}

Controller::~Controller()
{
    dropHostReferences();
}

// ---- FUnknown -----------------------------------------------------------------------------

tresult KIT_VST3_CALL Controller::queryInterface(const TUID queried, void** obj)
{
    void* found = nullptr;
    if (isIid<FUnknown>(queried) || isIid<IPluginBase>(queried) || isIid<IEditController>(queried))
        found = static_cast<IEditController*>(this);
    else if (isIid<IConnectionPoint>(queried))
        found = static_cast<IConnectionPoint*>(this);
    return answerQuery(found, obj);
}

uint32 KIT_VST3_CALL Controller::addRef()
{
    return addReference();
}

uint32 KIT_VST3_CALL Controller::release()
{
    return releaseReference();
}

// ---- IPluginBase --------------------------------------------------------------------------

tresult KIT_VST3_CALL Controller::initialize(FUnknown* context)
{
    return hostContext_.initialize(context, "controller initialize");
}

tresult KIT_VST3_CALL Controller::terminate()
{
    if (!hostContext_.initialized())
        reportHostMisbehaviour("controller terminate", "not initialised");
    dropHostReferences();
    return kResultOk;
}

void Controller::dropHostReferences()
{
    peer_.reset();
    handler_.reset();
    hostContext_.reset();
}

// ---- States -------------------------------------------------------------------------------

namespace {

// Keeps the values the component's chunk reports. The host asked for this update, so the
// controller must not send edits back (no performEdit, no restart).
class ControllerListener final : public StateChunkListener {
  public:
    explicit ControllerListener(std::vector<float>& values) : values_(values) {}
    void parameterChanged(uint32_t pluginIndex, float plainValue) override
    {
        const uint32_t id = ParameterList::idOfPluginIndex(pluginIndex);
        if (id < values_.size())
            values_[id] = plainValue;
    }

  private:
    std::vector<float>& values_;
};

} // namespace

tresult KIT_VST3_CALL Controller::setComponentState(IBStream* state)
{
    if (state == nullptr)
        return kInvalidArgument;
    HostStreamSource source(*state);
    ControllerListener listener(values_);
    try {
        return readStateChunkForController(source, states_, info_->declarations(), listener)
                   ? kResultOk
                   : kResultFalse;
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
}

// Everything worth saving lives in the component's chunk.
tresult KIT_VST3_CALL Controller::setState(IBStream*)
{
    return kNotImplemented;
}
tresult KIT_VST3_CALL Controller::getState(IBStream*)
{
    return kNotImplemented;
}

// ---- Parameters ---------------------------------------------------------------------------

int32 KIT_VST3_CALL Controller::getParameterCount()
{
    return static_cast<int32>(info_->parameters().count());
}

tresult KIT_VST3_CALL Controller::getParameterInfo(int32 paramIndex, ParameterInfo& info)
{
    const ParameterList& parameters = info_->parameters();
    if (paramIndex < 0 || !parameters.contains(static_cast<uint32_t>(paramIndex)))
        return kInvalidArgument;
    const auto id = static_cast<ParamID>(paramIndex);
    const ParameterPresentation& shown = parameters.presentation(id);
    std::memset(&info, 0, sizeof(info));
    info.id = id;
    copyToUtf16(shown.title, info.title, 128);
    copyToUtf16(shown.shortTitle, info.shortTitle, 128);
    copyToUtf16(shown.units, info.units, 128);
    info.stepCount = shown.stepCount;
    info.defaultNormalizedValue = shown.defaultNormalised;
    info.unitId = kRootUnitId;
    int32 flags = kNoParameterFlags;
    if (shown.canAutomate)
        flags |= kCanAutomate;
    if (shown.readOnly)
        flags |= kIsReadOnly;
    if (shown.hidden)
        flags |= kIsHidden;
    if (shown.isList)
        flags |= kIsList;
    info.flags = flags;
    return kResultOk;
}

tresult KIT_VST3_CALL Controller::getParamStringByValue(ParamID id, ParamValue valueNormalized,
                                                        String128 string)
{
    const ParameterList& parameters = info_->parameters();
    if (string == nullptr || !parameters.contains(id))
        return kInvalidArgument;
    const float plain = parameters.toPlain(id, valueNormalized);
    copyToUtf16(parameters.valueText(id, plain), string, 128);
    return kResultOk;
}

tresult KIT_VST3_CALL Controller::getParamValueByString(ParamID id, TChar* string,
                                                        ParamValue& valueNormalized)
{
    const ParameterList& parameters = info_->parameters();
    if (string == nullptr || !parameters.contains(id))
        return kInvalidArgument;
    float plain = 0.0f;
    if (!parameters.parseValueText(id, toUtf8(string, 128), plain))
        return kResultFalse;
    valueNormalized = parameters.toNormalised(id, plain);
    return kResultOk;
}

ParamValue KIT_VST3_CALL Controller::normalizedParamToPlain(ParamID id, ParamValue valueNormalized)
{
    return static_cast<ParamValue>(info_->parameters().toPlain(id, valueNormalized));
}

ParamValue KIT_VST3_CALL Controller::plainParamToNormalized(ParamID id, ParamValue plainValue)
{
    return info_->parameters().toNormalised(id, static_cast<float>(plainValue));
}

ParamValue KIT_VST3_CALL Controller::getParamNormalized(ParamID id)
{
    if (id >= values_.size())
        return 0.0;
    return info_->parameters().toNormalised(id, values_[id]);
}

tresult KIT_VST3_CALL Controller::setParamNormalized(ParamID id, ParamValue value)
{
    if (id >= values_.size())
        return kInvalidArgument;
    values_[id] = info_->parameters().toPlain(id, value);
    return kResultOk;
}

tresult KIT_VST3_CALL Controller::setComponentHandler(IComponentHandler* handler)
{
    if (handler != handler_.get())
        handler_.reset(handler);
    return kResultOk;
}

IPlugView* KIT_VST3_CALL Controller::createView(FIDString)
{
    return nullptr;
}

// ---- Latency ------------------------------------------------------------------------------

void Controller::latencyChanged(float frames)
{
    values_[ParameterList::kLatencyId] = frames;
    if (handler_.get() == nullptr) {
        reportHostMisbehaviour("latency", "changed, but the host gave no component handler");
        return;
    }
    handler_->restartComponent(kLatencyChanged);
}

// ---- IConnectionPoint ---------------------------------------------------------------------

tresult KIT_VST3_CALL Controller::connect(IConnectionPoint* other)
{
    return peer_.connect(other);
}

tresult KIT_VST3_CALL Controller::disconnect(IConnectionPoint* other)
{
    return peer_.disconnect(other);
}

tresult KIT_VST3_CALL Controller::notify(IMessage* message)
{
    if (message == nullptr)
        return kInvalidArgument;
    const char* id = message->getMessageID();
    if (id == nullptr || std::strcmp(id, kLatencyMessageId) != 0)
        return kResultFalse;
    IAttributeList* attributes = message->getAttributes();
    int64 frames = 0;
    if (attributes == nullptr || attributes->getInt(kLatencyAttribute, frames) != kResultOk ||
        frames < 0)
        return kResultFalse;
    latencyChanged(static_cast<float>(frames));
    return kResultOk;
}

} // namespace kit::vst3
