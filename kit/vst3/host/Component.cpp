/*
 * Puts one audio processor, owned through a driver, behind the VST3 component, audio processor and
 * connection point interfaces. The expected order of host calls is initialize, setupProcessing,
 * setActive, setProcessing and then process; a call out of order is refused, ignored or worked
 * around, and often noted for a report. Audio blocks are cut at parameter changes and at the
 * scratch length before they reach the driver. Problems met on the audio thread are kept as bits
 * in an atomic mask, and a later life-cycle or state call prints them. Latency travels the other
 * way: it is cached for any thread to read, and a change during activity is sent to the connected
 * peer as a message.
 */
#include "kit/vst3/host/Component.h"

#include "kit/vst3/host/Diagnostics.h"
#include "kit/vst3/host/HostStream.h"
#include "kit/vst3/host/HostTransport.h"
#include "kit/vst3/state/StateChunk.h"
#include "kit/vst3/state/Utf16.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace kit::vst3 {

namespace {

// The kit's processors have at most this many channels per direction (as in PluginDriver).
constexpr int32 kMaxChannels = 8;

// Far above any rate hosts run at (768 kHz is the highest in use).
constexpr double kHighestSampleRate = 1536000.0;
// Far below (8 kHz is the lowest in use); lower rates leave no room for a processor's delays.
constexpr double kLowestSampleRate = 1000.0;

// The longest piece of a block handed to the processor at once, and so the length of the
// scratch buffers: hosts may announce any block size (some say 2^31), longer blocks are cut.
constexpr int32 kLongestPiece = 32768;

} // namespace

// The initialisers rely on the order in which the members are declared: the driver is built from
// info_, and the state store from the finished driver. Moving those members in the class would
// hand out something not yet constructed.
Component::Component(std::shared_ptr<const ModuleInfo> info)
    : info_(std::move(info)),
      driver_(std::make_unique<kit::PluginDriver>(info_->description().createPlugin,
                                                  info_->description().sampleRate,
                                                  info_->description().bufferSize)),
      states_(*driver_), changes_(info_->parameters().count())
{
    // The processor's own default block size serves until setupProcessing runs, so the scratch
    // buffers already have a matching length if a host activates without any setup.
    maxFrames_ = static_cast<int32>(driver_->getBufferSize());
    resizeScratch(maxFrames_);
    latency_ = driver_->getLatency();
    // Both values start out equal, so no change is announced until the driver really reports a
    // different latency.
    latencyKnownToHost_ = latency_.load();
}

// The destructor is private and runs through RefCounted when the object is given up. A host may
// release without calling terminate, so the driver may still need deactivating here.
Component::~Component()
{
    if (active_)
        driver_->deactivate();
    dropHostReferences();
}

// ---- FUnknown -----------------------------------------------------------------------------

tresult KIT_VST3_CALL Component::queryInterface(const TUID queried, void** obj)
{
    // Each interface base has its own address inside the object, so the cast has to name the base
    // that was asked for. FUnknown is a base of several of them; it is answered through IComponent
    // every time, which gives hosts one stable pointer for comparing identity.
    void* found = nullptr;
    if (isIid<FUnknown>(queried) || isIid<IPluginBase>(queried) || isIid<IComponent>(queried))
        found = static_cast<IComponent*>(this);
    else if (isIid<IAudioProcessor>(queried))
        found = static_cast<IAudioProcessor*>(this);
    else if (isIid<IProcessContextRequirements>(queried))
        found = static_cast<IProcessContextRequirements*>(this);
    else if (isIid<IConnectionPoint>(queried))
        found = static_cast<IConnectionPoint*>(this);
    return answerQuery(found, obj);
}

uint32 KIT_VST3_CALL Component::addRef()
{
    // This single override serves every interface base, so references taken through any of them
    // land in the same count.
    return addReference();
}

uint32 KIT_VST3_CALL Component::release()
{
    return releaseReference();
}

// ---- IPluginBase --------------------------------------------------------------------------

tresult KIT_VST3_CALL Component::initialize(FUnknown* context)
{
    // Whether this has happened is kept in hostContext_, which setActive, setupProcessing and
    // terminate ask before they go on.
    return hostContext_.initialize(context, "component initialize");
}

tresult KIT_VST3_CALL Component::terminate()
{
    flushReports();
    // Terminating twice, or without initialize, is reported but still answered with success, since
    // there is nothing left to undo.
    if (!hostContext_.initialized()) {
        reportHostMisbehaviour("component terminate", "not initialised");
        return kResultOk;
    }
    if (active_) {
        reportHostMisbehaviour("component terminate", "still active; deactivating first");
        processing_ = false;
        driver_->deactivate();
        active_ = false;
    }
    dropHostReferences();
    // Forgetting the setup means that an activation after a new initialize is reported again if no
    // setupProcessing came in between. The driver itself keeps its last rate and block size.
    setupDone_ = false;
    return kResultOk;
}

void Component::dropHostReferences()
{
    // After terminate the destructor comes through here again, so both resets have to be harmless
    // on holders that are already empty.
    peer_.reset();
    hostContext_.reset();
}

// ---- IComponent ---------------------------------------------------------------------------

tresult KIT_VST3_CALL Component::getControllerClassId(TUID classId)
{
    if (classId == nullptr)
        return kInvalidArgument;
    // The length is written out because an array parameter is only a pointer here, and sizeof
    // would give the pointer's size instead of the 16 bytes of a class id.
    std::memcpy(classId, info_->controllerClassId().data(), 16);
    return kResultOk;
}

tresult KIT_VST3_CALL Component::setIoMode(IoMode)
{
    return kResultOk;
}

int32 Component::channelCount(BusDirection dir) const
{
    // Any direction other than kInput counts as output, so callers taking a direction from the
    // host check it first. The cap matches the fixed pointer arrays in runBlock: a processor with
    // 10 ports is shown to the host, and run, with 8 channels.
    const uint32_t ports =
        dir == kInput ? driver_->getAudioInputCount() : driver_->getAudioOutputCount();
    return std::min(static_cast<int32>(ports), kMaxChannels);
}

SpeakerArrangement Component::arrangement(BusDirection dir) const
{
    const int32 channels = channelCount(dir);
    if (channels == 1)
        return kSpeakerArrMono;
    // One bit is set per channel, from the lowest up: 6 channels give (1 << 6) - 1 = 63. No
    // channels give 0, and the cap in channelCount keeps the shift well inside the type.
    return (SpeakerArrangement{1} << channels) - 1; // 2 channels: left | right
}

int32 KIT_VST3_CALL Component::getBusCount(MediaType type, BusDirection dir)
{
    if (type != kAudio || (dir != kInput && dir != kOutput))
        return 0;
    // A direction has one bus holding all its channels, or no bus at all. Event buses and unknown
    // directions count as none.
    return channelCount(dir) > 0 ? 1 : 0;
}

tresult KIT_VST3_CALL Component::getBusInfo(MediaType type, BusDirection dir, int32 index,
                                            BusInfo& bus)
{
    // getBusCount answers 0 for a media type or direction it does not know, so this one range
    // check rejects those as well as a bad index.
    if (index < 0 || index >= getBusCount(type, dir))
        return kInvalidArgument;
    // Clearing the whole struct first leaves no stale host memory in parts that are not filled in
    // below.
    std::memset(&bus, 0, sizeof(bus));
    bus.mediaType = kAudio;
    bus.direction = dir;
    bus.channelCount = channelCount(dir);
    const ModuleDescription& description = info_->description();
    copyToUtf16(dir == kInput ? description.inputBusName : description.outputBusName, bus.name,
                128);
    bus.busType = kMain;
    bus.flags = kDefaultActive;
    return kResultOk;
}

tresult KIT_VST3_CALL Component::getRoutingInfo(RoutingInfo&, RoutingInfo&)
{
    return kNotImplemented;
}

tresult KIT_VST3_CALL Component::activateBus(MediaType type, BusDirection dir, int32 index,
                                             TBool state)
{
    // Switching off the input bus does not change its channel count; runBlock then feeds the
    // processor zeros in place of the host's buffers.
    if (index < 0 || index >= getBusCount(type, dir))
        return kInvalidArgument;
    (dir == kInput ? inputBusActive_ : outputBusActive_) = state != 0;
    return kResultTrue;
}

tresult KIT_VST3_CALL Component::setActive(TBool state)
{
    flushReports();
    if (!hostContext_.initialized()) {
        reportHostMisbehaviour("setActive", "called before initialize; refused");
        return kNotInitialized;
    }
    if (state != 0) {
        if (active_) {
            reportHostMisbehaviour("setActive", "already active");
            return kResultOk;
        }
        // Activation goes ahead without a setup, on whatever rate and block size the driver
        // currently holds.
        if (!setupDone_) {
            char text[120];
            std::snprintf(text, sizeof(text),
                          "activated before setupProcessing; using %.0f Hz and %u frames",
                          driver_->getSampleRate(), driver_->getBufferSize());
            reportHostMisbehaviour("setActive", text);
        }
        // The driver is activated before the flag is set, because process() on the audio thread
        // takes active_ as its permission to run the driver.
        driver_->activate();
        active_ = true;
        // Hosts read the latency after every activation.
        latency_ = driver_->getLatency();
        // The host is about to read this value, so it becomes the baseline against which
        // announceLatencyIfChanged compares.
        latencyKnownToHost_ = latency_.load();
    } else {
        if (!active_)
            return kResultOk;
        if (processing_) {
            reportHostMisbehaviour("setActive", "deactivated while processing");
            processing_ = false;
        }
        driver_->deactivate();
        active_ = false;
    }
    return kResultOk;
}

namespace {

// The component needs no notifications from the reader: the host refreshes its own views.
class SilentListener final : public StateChunkListener {};

} // namespace

tresult KIT_VST3_CALL Component::setState(IBStream* state)
{
    flushReports();
    if (state == nullptr)
        return kInvalidArgument;
    HostStreamSource source(*state);
    SilentListener listener;
    bool ok = false;
    // Hosts restore states on their UI thread while the audio may run: the processor takes
    // the whole state at the start of one block.
    driver_->beginRestore();
    try {
        // Running out of memory has its own exit, which also calls endRestore; otherwise the
        // restore begun above would stay open.
        ok = readStateChunk(source, states_, *driver_, listener);
    } catch (const std::bad_alloc&) {
        driver_->endRestore();
        return kOutOfMemory;
    }
    driver_->endRestore();
    // A restored state can alter the processor's delay. The check comes after endRestore and runs
    // whether or not the chunk could be read.
    announceLatencyIfChanged();
    return ok ? kResultOk : kResultFalse;
}

tresult KIT_VST3_CALL Component::getState(IBStream* state)
{
    flushReports();
    if (state == nullptr)
        return kInvalidArgument;
    HostStreamSink sink(*state);
    try {
        // A failed write gives kResultFalse, while running out of memory is caught here so that
        // the exception does not cross the interface into the host.
        return writeStateChunk(sink, states_, *driver_) ? kResultOk : kResultFalse;
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
}

// ---- IAudioProcessor ----------------------------------------------------------------------

tresult KIT_VST3_CALL Component::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                    SpeakerArrangement* outputs, int32 numOuts)
{
    if (active_) {
        reportHostMisbehaviour("setBusArrangements", "called while active; refused");
        return kResultFalse;
    }
    // A null array is acceptable only together with a count of zero, which is how a direction
    // without buses is described.
    if ((numIns > 0 && inputs == nullptr) || (numOuts > 0 && outputs == nullptr))
        return kInvalidArgument;
    // Only the one arrangement per direction that the processor declares is possible; it
    // stays current whatever the host asked for.
    const bool inputsMatch =
        numIns == getBusCount(kAudio, kInput) && (numIns == 0 || inputs[0] == arrangement(kInput));
    const bool outputsMatch = numOuts == getBusCount(kAudio, kOutput) &&
                              (numOuts == 0 || outputs[0] == arrangement(kOutput));
    // For a processor with stereo input and output, a request for mono in and stereo out gets
    // kResultFalse. Nothing is stored, and getBusArrangement goes on answering stereo for both.
    return inputsMatch && outputsMatch ? kResultTrue : kResultFalse;
}

tresult KIT_VST3_CALL Component::getBusArrangement(BusDirection dir, int32 index,
                                                   SpeakerArrangement& arr)
{
    if (index < 0 || index >= getBusCount(kAudio, dir))
        return kInvalidArgument;
    arr = arrangement(dir);
    return kResultOk;
}

tresult KIT_VST3_CALL Component::canProcessSampleSize(int32 symbolicSampleSize)
{
    return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

uint32 KIT_VST3_CALL Component::getLatencySamples()
{
    // Some hosts ask from the audio thread: no reports (they print) and no processor calls.
    const uint32 latency = latency_;
    // A host that has read the value needs no message about it. The local copy makes sure that the
    // value recorded is the value returned, even if latency_ changes in between.
    latencyKnownToHost_ = latency;
    return latency;
}

void Component::resizeScratch(int32 pieceFrames)
{
    // The channels lie one after another in a single array, each pieceFrames long. With 2 channels
    // and 512 frames the array holds 1024 floats and channel 1 starts at index 512; runBlock uses
    // pieceFrames_ as this stride, so the length and the buffers have to change together.
    const auto frames = static_cast<size_t>(pieceFrames);
    inputScratch_.assign(frames * static_cast<size_t>(channelCount(kInput)), 0.0f);
    outputScratch_.assign(frames * static_cast<size_t>(channelCount(kOutput)), 0.0f);
    pieceFrames_ = pieceFrames;
}

tresult KIT_VST3_CALL Component::setupProcessing(ProcessSetup& setup)
{
    flushReports();
    if (!hostContext_.initialized()) {
        reportHostMisbehaviour("setupProcessing", "called before initialize; refused");
        return kNotInitialized;
    }
    // The buffers resized below are the ones process() works in, so a setup during processing must
    // not get that far.
    if (processing_) {
        reportHostMisbehaviour("setupProcessing", "called while processing; refused");
        return kResultFalse;
    }
    if (setup.symbolicSampleSize != kSample32) {
        reportHostMisbehaviour("setupProcessing", "only 32-bit float processing is offered");
        return kResultFalse;
    }
    // An absurd rate would have the processor size its buffers until memory runs out.
    if (setup.maxSamplesPerBlock <= 0 || !std::isfinite(setup.sampleRate) ||
        setup.sampleRate < kLowestSampleRate || setup.sampleRate > kHighestSampleRate) {
        reportHostMisbehaviour("setupProcessing", "invalid sample rate or block size; refused");
        return kInvalidArgument;
    }
    if (active_)
        reportHostMisbehaviour("setupProcessing", "called while active; reactivating");
    try {
        // An announced 512 frames gives pieces of 512, while 1000000 gives 32768.
        const int32 pieceFrames = std::min(setup.maxSamplesPerBlock, kLongestPiece);
        if (pieceFrames != pieceFrames_)
            resizeScratch(pieceFrames);
        driver_->setBufferSize(static_cast<uint32_t>(pieceFrames));
        // The host's full figure is kept only to notice blocks longer than announced. The cutting
        // in runBlock goes by pieceFrames_.
        maxFrames_ = setup.maxSamplesPerBlock;
        driver_->setSampleRate(setup.sampleRate);
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    setupDone_ = true;
    // The processor's delay in samples may depend on the rate just set.
    announceLatencyIfChanged();
    return kResultOk;
}

tresult KIT_VST3_CALL Component::setProcessing(TBool state)
{
    // Switching off is accepted in any state; only switching on needs an active component.
    if (state != 0 && !active_) {
        // May arrive on the audio thread: reported later.
        pendingReports_ |= kProcessingWhileInactive;
        return kResultFalse;
    }
    processing_ = state != 0;
    return kResultOk;
}

uint32 KIT_VST3_CALL Component::getTailSamples()
{
    return kNoTail;
}

uint32 KIT_VST3_CALL Component::getProcessContextRequirements()
{
    // These flags tell the host which fields of the process context it should fill in for the time
    // position that runBlock passes on.
    return kNeedProjectTimeMusic | kNeedBarPositionMusic | kNeedTempo | kNeedTimeSignature |
           kNeedTransportState;
}

void Component::applyChange(ParamID id, ParamValue normalised)
{
    const ParameterList& parameters = info_->parameters();
    if (!parameters.isPluginParameter(id))
        return; // the binding's read-only parameters and unknown ids
    // The host's ids and 0 to 1 values are translated into the processor's own index and plain
    // range. Both callers wrap this in beginAutomation and endAutomation.
    driver_->automateParameter(ParameterList::pluginIndex(id), parameters.toPlain(id, normalised));
}

void Component::applyAllChanges(IParameterChanges* changes)
{
    // Used where no audio is rendered: the block length is given as 0 and everything due at offset
    // 0 is applied in one go, without spreading changes over frames.
    changes_.begin(changes, 0);
    driver_->beginAutomation();
    changes_.applyUpTo(0, [this](ParamID id, ParamValue value) { applyChange(id, value); });
    driver_->endAutomation();
    if (changes_.overflowed())
        pendingReports_ |= kTooManyQueues;
}

void Component::silenceOutputs(ProcessData& data) const
{
    // Stands in for the processor when a block cannot be run, so that the host does not play
    // whatever its buffers held before.
    if (data.outputs == nullptr || data.numSamples <= 0)
        return;
    const auto frames = static_cast<size_t>(data.numSamples);
    for (int32 b = 0; b < data.numOutputs; ++b) {
        AudioBusBuffers& bus = data.outputs[b];
        for (int32 c = 0; c < bus.numChannels && c < 64; ++c) {
            // The 32-bit and 64-bit pointers share storage in the bus struct, so the declared
            // sample size decides which one is valid and whether a sample takes 4 or 8 bytes.
            if (data.symbolicSampleSize == kSample64) {
                if (bus.channelBuffers64 != nullptr && bus.channelBuffers64[c] != nullptr)
                    std::memset(bus.channelBuffers64[c], 0, frames * sizeof(double));
            } else if (bus.channelBuffers32 != nullptr && bus.channelBuffers32[c] != nullptr) {
                std::memset(bus.channelBuffers32[c], 0, frames * sizeof(float));
            }
        }
        // One bit is set per channel: 2 channels give binary 11. A count of 64 or more is handled
        // apart because shifting a 64-bit value by 64 is undefined, and a negative count is taken
        // as 0.
        bus.silenceFlags =
            bus.numChannels >= 64 ? ~uint64{0} : (uint64{1} << std::max(bus.numChannels, 0)) - 1;
    }
}

tresult KIT_VST3_CALL Component::process(ProcessData& data)
{
    if (data.numSamples < 0) {
        // Only a bit is set here, since printing is not allowed on the audio thread; flushReports
        // turns it into text later.
        pendingReports_ |= kNegativeFrameCount;
        return kInvalidArgument;
    }
    // A flush delivers parameter changes only; no buffer may be touched.
    if (data.numSamples == 0) {
        applyAllChanges(data.inputParameterChanges);
        return kResultOk;
    }
    if (!active_) {
        pendingReports_ |= kProcessWhileInactive;
        // Parameter changes are still taken in while no audio runs, so the processor does not miss
        // what the host sent in the meantime.
        applyAllChanges(data.inputParameterChanges);
        silenceOutputs(data);
        return kResultOk;
    }
    if (data.symbolicSampleSize != kSample32) {
        pendingReports_ |= kUnsupportedSampleSize;
        applyAllChanges(data.inputParameterChanges);
        silenceOutputs(data);
        return kResultOk;
    }
    if (data.numSamples > maxFrames_)
        pendingReports_ |= kBlockTooLong;
    // A block longer than announced is still rendered in full, because runBlock never hands over
    // more than pieceFrames_ frames at once.
    runBlock(data);
    return kResultOk;
}

void Component::runBlock(ProcessData& data)
{
    // Renders the block in pieces that end at the next parameter change, at the scratch length or
    // at the block's end, whichever is first. With a scratch length of 512, 1000 frames and
    // changes due at 0 and 700, the pieces are 0 to 512, 512 to 700 and 700 to 1000.
    const int32 frames = data.numSamples;
    const int32 inChannels = channelCount(kInput);
    const int32 outChannels = channelCount(kOutput);
    const auto stride = static_cast<size_t>(pieceFrames_);

    // A null entry marks a channel for which the host gave no buffer. It is replaced by zeros on
    // the input side and by scratch memory on the output side.
    const float* hostIn[kMaxChannels] = {};
    float* hostOut[kMaxChannels] = {};
    // At most one bus per direction is declared, so only the first one is connected to the
    // processor.
    AudioBusBuffers* inBus = data.numInputs > 0 ? data.inputs : nullptr;
    AudioBusBuffers* outBus = data.numOutputs > 0 ? data.outputs : nullptr;
    for (int32 c = 0; c < inChannels; ++c)
        if (inBus != nullptr && inputBusActive_ && c < inBus->numChannels &&
            inBus->channelBuffers32 != nullptr)
            hostIn[c] = inBus->channelBuffers32[c];
    for (int32 c = 0; c < outChannels; ++c)
        if (outBus != nullptr && c < outBus->numChannels && outBus->channelBuffers32 != nullptr)
            hostOut[c] = outBus->channelBuffers32[c];

    changes_.begin(data.inputParameterChanges, frames);
    if (changes_.overflowed())
        pendingReports_ |= kTooManyQueues;
    const auto apply = [this](ParamID id, ParamValue value) { applyChange(id, value); };

    const float* in[kMaxChannels] = {};
    float* out[kMaxChannels] = {};
    for (int32 position = 0; position < frames;) {
        // Due changes are applied before the piece that starts at their offset. This must move
        // nextOffset beyond position, or the piece below would have no frames and the loop would
        // not advance.
        if (changes_.nextOffset() <= position) {
            driver_->beginAutomation();
            changes_.applyUpTo(position, apply);
            driver_->endAutomation();
        }
        // In 64 bits: a piece may start close to the largest block a host can send.
        const auto end = static_cast<int32>(
            std::min<int64>({changes_.nextOffset(), frames, int64{position} + pieceFrames_}));
        const auto count = static_cast<size_t>(end - position);
        for (int32 c = 0; c < inChannels; ++c) {
            // A copy: the host may process in place, and the processor must see its input
            // even where it has already written its output.
            float* copy = inputScratch_.data() + static_cast<size_t>(c) * stride;
            if (hostIn[c] != nullptr)
                std::memcpy(copy, hostIn[c] + position, count * sizeof(float));
            else
                std::memset(copy, 0, count * sizeof(float));
            in[c] = copy;
        }
        // Output goes straight into the host's buffer, moved on to this piece. Channels without a
        // buffer are written to scratch and discarded, so the processor gets a usable pointer for
        // each of its channels.
        for (int32 c = 0; c < outChannels; ++c)
            out[c] = hostOut[c] != nullptr
                         ? hostOut[c] + position
                         : outputScratch_.data() + static_cast<size_t>(c) * stride;
        // The host's context describes the start of the block, so the position is worked out anew
        // for each piece's offset.
        driver_->setTimePosition(
            timePositionAt(data.processContext, position, driver_->getSampleRate()));
        driver_->run(in, out, static_cast<uint32_t>(count));
        position = end;
    }

    if (outBus == nullptr)
        return;
    // Channels the processor does not have are silent; the others are checked.
    uint64 silence = 0;
    // The flags cover the whole block, not single pieces. If a 2-channel processor feeds a
    // 4-channel bus and only channel 0 has sound, channel 1 is found to be all zeros, channels 2
    // and 3 are cleared, and the mask is 2 + 4 + 8 = 14.
    for (int32 c = 0; c < outBus->numChannels && c < 64; ++c) {
        float* channel =
            outBus->channelBuffers32 != nullptr ? outBus->channelBuffers32[c] : nullptr;
        if (channel == nullptr)
            continue;
        if (c >= outChannels) {
            std::memset(channel, 0, static_cast<size_t>(frames) * sizeof(float));
            silence |= uint64{1} << c;
        } else if (std::all_of(channel, channel + frames, [](float s) { return s == 0.0f; })) {
            silence |= uint64{1} << c;
        }
    }
    outBus->silenceFlags = silence;
    // Nothing is written to further buses, so they must not carry a leftover claim of silence.
    for (int32 b = 1; b < data.numOutputs; ++b)
        data.outputs[b].silenceFlags = 0;
}

// ---- IConnectionPoint ---------------------------------------------------------------------

tresult KIT_VST3_CALL Component::connect(IConnectionPoint* other)
{
    return peer_.connect(other);
}

tresult KIT_VST3_CALL Component::disconnect(IConnectionPoint* other)
{
    return peer_.disconnect(other);
}

tresult KIT_VST3_CALL Component::notify(IMessage* message)
{
    // No message is handled in this direction; a valid one is answered with kResultFalse.
    return message == nullptr ? kInvalidArgument : kResultFalse;
}

// ---- Reports and announcements ------------------------------------------------------------

void Component::flushReports()
{
    // Reading and clearing happen in one atomic step, so a bit set by the audio thread at the same
    // moment shows up either now or at the next flush. Repeated events of one kind merge into a
    // single line.
    const uint32 pending = pendingReports_.exchange(0);
    if (pending == 0)
        return;
    if (pending & kProcessWhileInactive)
        reportHostMisbehaviour("process", "called while inactive; output silenced");
    if (pending & kUnsupportedSampleSize)
        reportHostMisbehaviour("process", "64-bit samples were never offered; output silenced");
    if (pending & kBlockTooLong)
        reportHostMisbehaviour("process", "block longer than maxSamplesPerBlock; split");
    if (pending & kTooManyQueues)
        reportHostMisbehaviour("process", "more parameter queues than parameters; extra ignored");
    if (pending & kNegativeFrameCount)
        reportHostMisbehaviour("process", "negative frame count; refused");
    if (pending & kProcessingWhileInactive)
        reportHostMisbehaviour("setProcessing", "switched on while inactive; refused");
}

void Component::announceLatencyIfChanged()
{
    // The cached value is refreshed even when nothing is announced, as getLatencySamples answers
    // from it alone.
    const uint32 latency = driver_->getLatency();
    latency_ = latency;
    // While inactive the host reads the latency again at the next activation by itself.
    if (latency == latencyKnownToHost_ || !active_)
        return;
    // Recorded before the delivery is tried, so a failure below is reported once for this value
    // and not again on each later call that finds the same latency.
    latencyKnownToHost_ = latency;

    // Both ends are needed: the peer to receive the message and the host to create it.
    if (peer_.get() == nullptr || hostContext_.get() == nullptr) {
        reportHostMisbehaviour("latency", "changed, but no controller is connected to tell");
        return;
    }
    IHostApplication* host = nullptr;
    // A successful query hands over a reference, which is given back at the end of the method.
    // From here on there must be no return that skips that release.
    if (hostContext_.get()->queryInterface(iidOf<IHostApplication>(),
                                           reinterpret_cast<void**>(&host)) != kResultOk ||
        host == nullptr) {
        reportHostMisbehaviour("latency", "changed, but the host offers no IHostApplication");
        return;
    }
    TUID messageIid;
    // createInstance takes ids that are not const, so the constant is copied into a local. The
    // same id names both the class to create and the interface wanted.
    std::memcpy(messageIid, IMessage::kIid.data(), 16);
    IMessage* message = nullptr;
    if (host->createInstance(messageIid, messageIid, reinterpret_cast<void**>(&message)) ==
            kResultOk &&
        message != nullptr) {
        message->setMessageID(kLatencyMessageId);
        if (IAttributeList* attributes = message->getAttributes())
            attributes->setInt(kLatencyAttribute, static_cast<int64>(latency));
        peer_->notify(message);
        // The reference from createInstance belongs to this method and is dropped once the peer
        // has been notified; a peer that needs the message for longer has to take its own.
        message->release();
    } else {
        reportHostMisbehaviour("latency", "changed, but the host created no message");
    }
    host->release();
}

} // namespace kit::vst3
