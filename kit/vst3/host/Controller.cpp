/*
 * Keeps the controller's copy of parameter values, plain floats indexed by host identifier, and
 * translates between the host's normalised values, the editors' plugin indexes and the component.
 * A new value comes from the component's chunk, from the host or from an editor; it is stored in
 * values_ first and then passed to the open views, which read it from there. Edits made in an
 * editor also go to the host's handler, and editor states go to the component as messages. In the
 * other direction the component's latency arrives as a message and becomes a restart request to
 * the host.
 */
#include "kit/vst3/host/Controller.h"

#include "kit/vst3/host/Component.h"
#include "kit/vst3/host/Diagnostics.h"
#include "kit/vst3/host/HostStream.h"
#if KIT_VST3_VIEW
#include "kit/vst3/host/PlugView.h"
#endif
#include "kit/vst3/state/StateChunk.h"
#include "kit/vst3/state/Utf16.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kit::vst3 {

// states_ is built from info_, so info_ must stay declared before it in the class. The parameter
// is empty after the move; the body has to use the member.
Controller::Controller(std::shared_ptr<const ModuleInfo> info)
    : info_(std::move(info)), states_(info_->declarations())
{
    const ParameterList& parameters = info_->parameters();
    // Identifiers run from 0 to count - 1 and serve directly as indexes, so comparing an id with
    // values_.size() is the range check used throughout.
    values_.resize(parameters.count());
    for (uint32_t id = 0; id < parameters.count(); ++id)
        values_[id] = parameters.toPlain(id, parameters.presentation(id).defaultNormalised);
    // A fresh processor's values, exactly as the component's chunk will report them.
    const kit::PluginDriver& declarations = info_->declarations();
    // Overwrites the defaults for the plugin's own parameters only; the binding's other parameters
    // keep the default set above.
    for (uint32_t index = 0; index < declarations.getParameterCount(); ++index)
        values_[ParameterList::idOfPluginIndex(index)] = declarations.getParameterValue(index);
}

// Covers a host that drops its last reference without calling terminate.
Controller::~Controller()
{
    dropHostReferences();
}

// ---- FUnknown -----------------------------------------------------------------------------

tresult KIT_VST3_CALL Controller::queryInterface(const TUID queried, void** obj)
{
    // Both interface bases contain an FUnknown, so the cast has to name one. FUnknown always goes
    // through IEditController, because a host may compare FUnknown pointers to see whether two
    // interfaces belong to one object.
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
    // An unmatched terminate is reported but still clears everything and succeeds. Afterwards
    // initialize is accepted again, since the reset clears the initialised flag.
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

// Keeps the values the component's chunk reports and collects what open editors must hear.
// The host asked for this update, so the controller must not send edits back (no performEdit,
// no restart).
class ControllerListener final : public StateChunkListener {
  public:
    explicit ControllerListener(std::vector<float>& values) : values_(values) {}
    void parameterChanged(uint32_t pluginIndex, float plainValue) override
    {
        const uint32_t id = ParameterList::idOfPluginIndex(pluginIndex);
        // An index beyond the known parameters is dropped: it is neither stored nor announced.
        if (id < values_.size()) {
            values_[id] = plainValue;
            changedIds.push_back(id);
        }
    }
    void stateChanged(const std::string& key, const std::string& value) override
    {
        // Only recorded for the editors; the store itself is handed to the chunk reader
        // separately.
        changedStates.emplace_back(key, value);
    }

    std::vector<ParamID> changedIds;
    std::vector<std::pair<std::string, std::string>> changedStates;

  private:
    // Refers to the controller's own vector, so values land there while the chunk is still being
    // read.
    std::vector<float>& values_;
};

} // namespace

// Reads the whole chunk before any editor hears of it. notifyParameter looks up the stored value,
// so a parameter that occurs twice, first as 0.2 and then as 0.7, is announced twice as 0.7.
tresult KIT_VST3_CALL Controller::setComponentState(IBStream* state)
{
    if (state == nullptr)
        return kInvalidArgument;
    HostStreamSource source(*state);
    ControllerListener listener(values_);
    bool ok = false;
    try {
        ok = readStateChunkForController(source, states_, info_->declarations(), listener);
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    // What was applied stays applied, even when the chunk broke off later.
    for (const ParamID id : listener.changedIds)
        notifyParameter(id);
    // States carry their recorded text along, so a repeated key is announced with each of its
    // values in chunk order.
    for (const auto& [key, value] : listener.changedStates)
        notifyState(key, value);
    return ok ? kResultOk : kResultFalse;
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
    // The sign is tested before the cast; otherwise -1 would turn into 4294967295 and the check
    // would rest on contains alone.
    if (paramIndex < 0 || !parameters.contains(static_cast<uint32_t>(paramIndex)))
        return kInvalidArgument;
    // The position in the host's list doubles as the identifier, so reordering the list would
    // change what saved automation refers to.
    const auto id = static_cast<ParamID>(paramIndex);
    const ParameterPresentation& shown = parameters.presentation(id);
    // Clears the host's memory first, so fields and text tails not written below are zero.
    std::memset(&info, 0, sizeof(info));
    info.id = id;
    copyToUtf16(shown.title, info.title, 128);
    copyToUtf16(shown.shortTitle, info.shortTitle, 128);
    copyToUtf16(shown.units, info.units, 128);
    info.stepCount = shown.stepCount;
    info.defaultNormalizedValue = shown.defaultNormalised;
    info.unitId = kRootUnitId;
    // The flags are independent bits: a list parameter that can be automated gets kCanAutomate |
    // kIsList.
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
    // The text is made from the plain value, so the host shows what an editor would receive for
    // the same position.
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
    // The 128 limits how far the host's text is read. If it does not parse, valueNormalized keeps
    // what the caller had in it.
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
    // Plain values are floats throughout the binding, so the host's double is narrowed before the
    // conversion.
    return info_->parameters().toNormalised(id, static_cast<float>(plainValue));
}

ParamValue KIT_VST3_CALL Controller::getParamNormalized(ParamID id)
{
    // This call has no way to return an error, so an unknown identifier reads as 0.
    if (id >= values_.size())
        return 0.0;
    // Converted back from the stored plain float, so the result can differ slightly from the
    // number the host last set.
    return info_->parameters().toNormalised(id, values_[id]);
}

// The change came from the host, so every open editor is told but no performEdit goes back; that
// would echo the host's own change.
tresult KIT_VST3_CALL Controller::setParamNormalized(ParamID id, ParamValue value)
{
    if (id >= values_.size())
        return kInvalidArgument;
    values_[id] = info_->parameters().toPlain(id, value);
    notifyParameter(id);
    return kResultOk;
}

tresult KIT_VST3_CALL Controller::setComponentHandler(IComponentHandler* handler)
{
    // Null is accepted and drops the current handler; from then on edits still update values and
    // editors, but the host no longer hears of them.
    if (handler != handler_.get())
        handler_.reset(handler);
    return kResultOk;
}

IPlugView* KIT_VST3_CALL Controller::createView(FIDString name)
{
    const kit::ui::UIFactory createUI = info_->description().createUI;
    // A null result tells the host there is no such view: either it asked for something other than
    // "editor" or the plugin supplies no user interface.
    if (name == nullptr || std::strcmp(name, "editor") != 0 || createUI == nullptr)
        return nullptr;
#if KIT_VST3_VIEW
    try {
        auto* view = new PlugView(*this, *static_cast<IEditController*>(this), createUI);
        // A plain pointer that holds no reference; the view has to report its end through
        // viewDestroyed, or later notifications would call into a dead object.
        views_.push_back(view);
        return view;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
#else
    return nullptr;
#endif
}

// ---- Editor traffic -----------------------------------------------------------------------

// An editor gesture reaches the host as the edit calls on its handler, by host identifier.
void Controller::editorEditParameter(uint32_t index, bool started)
{
    const ParamID id = ParameterList::idOfPluginIndex(index);
    // Without a handler nobody can receive the gesture, so it is dropped. The host expects
    // beginEdit and endEdit to enclose the performEdit calls of one gesture.
    if (id >= values_.size() || handler_.get() == nullptr)
        return;
    if (started)
        handler_->beginEdit(id);
    else
        handler_->endEdit(id);
}

void Controller::editorSetParameterValue(EditorView& from, uint32_t index, float value)
{
    const ParamID id = ParameterList::idOfPluginIndex(index);
    if (id >= values_.size())
        return;
    // Stored before the notification, because notifyParameter sends what values_ holds and not an
    // argument.
    values_[id] = value;
    // Other open editors follow; the one that made the change knows it already.
    notifyParameter(id, &from);
    if (handler_.get() != nullptr)
        handler_->performEdit(id, info_->parameters().toNormalised(id, value));
}

// The state goes to the component's store (which the chunk is written from) as a message; the
// controller keeps a copy for editors opened later.
void Controller::editorSetState(const char* key, const char* value)
{
    // When the store does not take the pair, neither the editors nor the component hear of it.
    if (key == nullptr || value == nullptr || !states_.set(key, value))
        return;
    // Unlike a parameter change, this goes to all views, including the one that set the state.
    notifyState(key, value);
    peer_.send(hostContext_.get(), "editor state", kStateMessageId,
               [key, value](IAttributeList& attributes) {
                   // UTF-8 bytes as they are: a preset name may hold any character.
                   attributes.setBinary(kStateKeyAttribute, key,
                                        static_cast<uint32>(std::strlen(key)));
                   // The length is in bytes without the closing zero: "abc" is sent as 3 bytes,
                   // and "é" as 2. The receiver must take the size from the attribute and not look
                   // for a terminator.
                   attributes.setBinary(kStateValueAttribute, value,
                                        static_cast<uint32>(std::strlen(value)));
               });
}

// Speaks to the new editor directly and leaves other views alone. Parameters go first, then the
// stored states.
void Controller::editorCatchUp(kit::ui::UI& ui)
{
    const uint32_t count = info_->declarations().getParameterCount();
    for (uint32_t index = 0; index < count; ++index) {
        const ParamID id = ParameterList::idOfPluginIndex(index);
        if (id < values_.size())
            ui.parameterChanged(index, values_[id]);
    }
    for (const auto& [key, value] : states_.entries())
        ui.stateChanged(key.c_str(), value.c_str());
}

// Removes the pointer from the notification list; a view that is not listed changes nothing.
void Controller::viewDestroyed(EditorView& view)
{
    views_.erase(std::remove(views_.begin(), views_.end(), &view), views_.end());
}

void Controller::notifyParameter(ParamID id, const EditorView* except)
{
    // Identifiers below the first plugin parameter belong to the binding and have no editor index.
    // The test also keeps the subtraction below from wrapping around.
    if (id < ParameterList::idOfPluginIndex(0) || id >= values_.size())
        return;
    // If the first plugin parameter had identifier 2, identifier 5 would give index 3.
    const uint32_t index = id - ParameterList::idOfPluginIndex(0);
    // Walks a copy, because a callback may create or destroy a view and so change views_ during
    // the loop.
    for (EditorView* view : std::vector<EditorView*>(views_))
        if (view != except)
            view->parameterChanged(index, values_[id]);
}

void Controller::notifyState(const std::string& key, const std::string& value)
{
    for (EditorView* view : std::vector<EditorView*>(views_))
        view->stateChanged(key.c_str(), value.c_str());
}

// ---- Latency ------------------------------------------------------------------------------

void Controller::latencyChanged(float frames)
{
    values_[ParameterList::kLatencyId] = frames;
    // The value is already stored, so the host can still read it although it cannot be told.
    if (handler_.get() == nullptr) {
        reportHostMisbehaviour("latency", "changed, but the host gave no component handler");
        return;
    }
    // Asks the host to query the latency again; the number itself is not passed.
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
    // Only latency messages are handled here; kResultFalse tells the sender that others were not
    // taken.
    if (id == nullptr || std::strcmp(id, kLatencyMessageId) != 0)
        return kResultFalse;
    IAttributeList* attributes = message->getAttributes();
    int64 frames = 0;
    if (attributes == nullptr || attributes->getInt(kLatencyAttribute, frames) != kResultOk ||
        frames < 0)
        return kResultFalse;
    // A float holds whole frame counts exactly up to 16777216.
    latencyChanged(static_cast<float>(frames));
    return kResultOk;
}

} // namespace kit::vst3
