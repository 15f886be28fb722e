/*
 * Plays the host for one component and controller pair. The constructor builds the pair step by
 * step and returns early on failure, leaving later pointers null; the destructor undoes whatever
 * was reached. Between them, start must succeed before process, which wraps a slice of the
 * caller's buffers in one stereo bus each way. The host and handler members are lent to the
 * module, so they have to outlive its objects.
 */
#include "tests/support/vst3/PluginHost.h"

namespace vst3host {

const char* modulePath()
{
    return GLIMMERHORN_VST3_MODULE_PATH;
}

namespace {

// A successful query carries a new reference, which the destructor releases; a null object or a
// refused interface gives null.
template <class I> I* query(FUnknown* object)
{
    void* result = nullptr;
    if (object == nullptr || object->queryInterface(iidOf<I>(), &result) != kResultOk)
        return nullptr;
    return static_cast<I*>(result);
}

} // namespace

PluginInstance::PluginInstance(IPluginFactory& factory)
{
    PClassInfo info{};
    void* created = nullptr;
    // Only class 0 is tried, so the factory must list the processing component first.
    if (factory.getClassInfo(0, &info) != kResultOk ||
        factory.createInstance(info.cid, iidOf<IComponent>(), &created) != kResultOk)
        return;
    component = static_cast<IComponent*>(created);
    component->initialize(&host);
    processor = query<IAudioProcessor>(component);

    TUID controllerId{};
    created = nullptr;
    // The component names its controller class, so it has to exist before the controller can be
    // created.
    if (component->getControllerClassId(controllerId) != kResultOk ||
        factory.createInstance(controllerId, iidOf<IEditController>(), &created) != kResultOk)
        return;
    controller = static_cast<IEditController*>(created);
    controller->initialize(&host);
    controller->setComponentHandler(&handler);

    componentPoint_ = query<IConnectionPoint>(component);
    controllerPoint_ = query<IConnectionPoint>(controller);
    if (componentPoint_ != nullptr && controllerPoint_ != nullptr) {
        // Each side is given a proxy aimed at the other: the component talks to toController_,
        // which forwards to the controller's connection point.
        toController_ = std::make_unique<ConnectionProxy>(controllerPoint_);
        toComponent_ = std::make_unique<ConnectionProxy>(componentPoint_);
        componentPoint_->connect(toController_.get());
        controllerPoint_->connect(toComponent_.get());
    }
}

PluginInstance::~PluginInstance()
{
    // Disconnecting comes first, while both objects and both proxies are still alive; the proxies
    // are destroyed only after this body ends.
    if (componentPoint_ != nullptr) {
        componentPoint_->disconnect(toController_.get());
        componentPoint_->release();
    }
    if (controllerPoint_ != nullptr) {
        controllerPoint_->disconnect(toComponent_.get());
        controllerPoint_->release();
    }
    if (controller != nullptr) {
        controller->terminate();
        controller->release();
    }
    if (processor != nullptr) {
        processor->setProcessing(0);
        processor->release();
    }
    if (component != nullptr) {
        component->setActive(0);
        component->terminate();
        component->release();
    }
}

bool PluginInstance::start(double sampleRate, int32 maxBlock)
{
    ProcessSetup setup{kRealtime, kSample32, maxBlock, sampleRate};
    // The && chain fixes the order and stops at the first refusal, so a failed setup never
    // activates the component.
    return processor->setupProcessing(setup) == kResultOk && component->setActive(1) == kResultOk &&
           processor->setProcessing(1) == kResultOk;
}

void PluginInstance::stop()
{
    processor->setProcessing(0);
    component->setActive(0);
}

tresult PluginInstance::process(const StereoBuffer& in, StereoBuffer& out, size_t offset,
                                int32 frames, IParameterChanges* changes, ProcessContext* context)
{
    // Input and output share the offset: offset 64 with 32 frames covers samples 64 to 95 of both,
    // and each channel must be at least that long. The cast only satisfies the non-const pointer
    // type.
    float* inputs[2] = {const_cast<float*>(in.left.data()) + offset,
                        const_cast<float*>(in.right.data()) + offset};
    float* outputs[2] = {out.left.data() + offset, out.right.data() + offset};
    AudioBusBuffers inBus{};
    inBus.numChannels = 2;
    inBus.channelBuffers32 = inputs;
    AudioBusBuffers outBus{};
    outBus.numChannels = 2;
    outBus.channelBuffers32 = outputs;

    ProcessData data{};
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = frames;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    data.inputParameterChanges = changes;
    data.processContext = context;
    return processor->process(data);
}

tresult PluginInstance::flush(IParameterChanges& changes)
{
    ProcessData data{};
    data.symbolicSampleSize = kSample32;
    data.inputParameterChanges = &changes;
    return processor->process(data);
}

std::string PluginInstance::componentState()
{
    MemoryStream stream;
    // The marker text stands in for the bytes, so a failure shows up in a comparison of states.
    if (component->getState(&stream) != kResultOk)
        return "(getState failed)";
    return stream.bytes();
}

double PluginInstance::normalised(ParamID id, double plain)
{
    return controller->plainParamToNormalized(id, plain);
}

} // namespace vst3host
