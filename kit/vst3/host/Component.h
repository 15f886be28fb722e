// The processing class hosts instantiate as the "Audio Module Class": one processor behind a
// kit::PluginDriver, its buses, its state chunk and the audio entry.
//
// Threads: process() runs on the host's audio thread and never allocates, locks or prints;
// setProcessing(), getLatencySamples() and getTailSamples() may come from either thread;
// everything else comes from the UI thread. States restored and saved there while the audio
// runs meet it only in the driver's lock-free hand-over.
// Every entry checks the life-cycle state first; a host that calls out of order gets a
// one-line diagnostic and the closest sensible behaviour, never a crash.
#pragma once

#include "kit/PluginDriver.h"
#include "kit/vst3/abi/Interfaces.h"
#include "kit/vst3/host/HostContext.h"
#include "kit/vst3/host/HostReference.h"
#include "kit/vst3/host/ModuleInfo.h"
#include "kit/vst3/host/ParameterChangeReader.h"
#include "kit/vst3/host/PeerConnection.h"
#include "kit/vst3/host/RefCounted.h"
#include "kit/vst3/state/StateStore.h"

#include <atomic>
#include <memory>
#include <vector>

namespace kit::vst3 {

// The message the component sends its controller when the latency changed at a moment the
// host would not read it again by itself (while active). Attribute: kLatencyAttribute (int).
inline constexpr const char* kLatencyMessageId = "LatencyChanged";
inline constexpr const char* kLatencyAttribute = "frames";

class Component final : public IComponent,
                        public IAudioProcessor,
                        public IProcessContextRequirements,
                        public IConnectionPoint,
                        private RefCounted<Component> {
  public:
    explicit Component(std::shared_ptr<const ModuleInfo> info);

    // FUnknown
    tresult KIT_VST3_CALL queryInterface(const TUID queried, void** obj) override;
    uint32 KIT_VST3_CALL addRef() override;
    uint32 KIT_VST3_CALL release() override;

    // IPluginBase
    tresult KIT_VST3_CALL initialize(FUnknown* context) override;
    tresult KIT_VST3_CALL terminate() override;

    // IComponent
    tresult KIT_VST3_CALL getControllerClassId(TUID classId) override;
    tresult KIT_VST3_CALL setIoMode(IoMode mode) override;
    int32 KIT_VST3_CALL getBusCount(MediaType type, BusDirection dir) override;
    tresult KIT_VST3_CALL getBusInfo(MediaType type, BusDirection dir, int32 index,
                                     BusInfo& bus) override;
    tresult KIT_VST3_CALL getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) override;
    tresult KIT_VST3_CALL activateBus(MediaType type, BusDirection dir, int32 index,
                                      TBool state) override;
    tresult KIT_VST3_CALL setActive(TBool state) override;
    tresult KIT_VST3_CALL setState(IBStream* state) override;
    tresult KIT_VST3_CALL getState(IBStream* state) override;

    // IAudioProcessor
    tresult KIT_VST3_CALL setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                             SpeakerArrangement* outputs, int32 numOuts) override;
    tresult KIT_VST3_CALL getBusArrangement(BusDirection dir, int32 index,
                                            SpeakerArrangement& arr) override;
    tresult KIT_VST3_CALL canProcessSampleSize(int32 symbolicSampleSize) override;
    uint32 KIT_VST3_CALL getLatencySamples() override;
    tresult KIT_VST3_CALL setupProcessing(ProcessSetup& setup) override;
    tresult KIT_VST3_CALL setProcessing(TBool state) override;
    tresult KIT_VST3_CALL process(ProcessData& data) override;
    uint32 KIT_VST3_CALL getTailSamples() override;

    // IProcessContextRequirements
    uint32 KIT_VST3_CALL getProcessContextRequirements() override;

    // IConnectionPoint
    tresult KIT_VST3_CALL connect(IConnectionPoint* other) override;
    tresult KIT_VST3_CALL disconnect(IConnectionPoint* other) override;
    tresult KIT_VST3_CALL notify(IMessage* message) override;

  private:
    friend class RefCounted<Component>;
    ~Component();

    // Host misbehaviour seen on the audio thread, reported later from a UI-thread entry.
    enum PendingReport : uint32 {
        kProcessWhileInactive = 1u << 0,
        kUnsupportedSampleSize = 1u << 1,
        kBlockTooLong = 1u << 2,
        kTooManyQueues = 1u << 3,
        kNegativeFrameCount = 1u << 4,
        kProcessingWhileInactive = 1u << 5,
    };

    int32 channelCount(BusDirection dir) const;
    SpeakerArrangement arrangement(BusDirection dir) const;
    void resizeScratch(int32 pieceFrames);
    void applyChange(ParamID id, ParamValue normalised);
    void applyAllChanges(IParameterChanges* changes);
    void silenceOutputs(ProcessData& data) const;
    void runBlock(ProcessData& data);
    void flushReports();
    void announceLatencyIfChanged();
    void dropHostReferences();

    std::shared_ptr<const ModuleInfo> info_;
    std::unique_ptr<kit::PluginDriver> driver_;
    StateStore states_;

    HostContext hostContext_;
    PeerConnection peer_{"component"};

    bool setupDone_ = false;
    std::atomic<bool> active_{false}; // also read on the audio thread
    std::atomic<bool> processing_{false};
    bool inputBusActive_ = true;
    bool outputBusActive_ = true;
    int32 maxFrames_ = 0;   // the host's announced block size
    int32 pieceFrames_ = 0; // the scratch length: blocks are processed in pieces of this
    // The processor's latency as of the last life-cycle call, for hosts that ask for it from
    // the audio thread, and the value the host last read.
    std::atomic<uint32> latency_{0};
    std::atomic<uint32> latencyKnownToHost_{0};

    // Audio-thread scratch, sized in setupProcessing: a copy of the input (in-place hosts
    // and missing input buffers) and a sink for missing output buffers.
    std::vector<float> inputScratch_;
    std::vector<float> outputScratch_;
    ParameterChangeReader changes_;
    std::atomic<uint32> pendingReports_{0};
};

} // namespace kit::vst3
