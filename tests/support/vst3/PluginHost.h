// A minimal VST 3 host around one loaded module: creates the processing component and its
// controller the way hosts do (initialise, find the controller class, connect both through
// host proxies, give the controller a handler) and offers the calls tests need.
#pragma once

#include "tests/support/vst3/HostObjects.h"
#include "tests/support/vst3/ModuleLoader.h"

#include <memory>
#include <string>
#include <vector>

namespace vst3host {

// The module under test, built by CMake (the path comes from the build).
const char* modulePath();

// Stereo audio in host layout: one vector per channel.
struct StereoBuffer {
    explicit StereoBuffer(size_t frames) : left(frames, 0.0f), right(frames, 0.0f) {}
    std::vector<float> left;
    std::vector<float> right;
};

class PluginInstance {
  public:
    // Creates and initialises both objects; check ok() before use.
    explicit PluginInstance(IPluginFactory& factory);
    ~PluginInstance();
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    bool ok() const
    {
        return component != nullptr && processor != nullptr && controller != nullptr;
    }

    // setupProcessing (32-bit, realtime), setActive(true), setProcessing(true).
    bool start(double sampleRate, int32 maxBlock);
    // setProcessing(false), setActive(false).
    void stop();

    // One process call over [offset, offset + frames) of the buffers.
    tresult process(const StereoBuffer& in, StereoBuffer& out, size_t offset, int32 frames,
                    IParameterChanges* changes = nullptr, ProcessContext* context = nullptr);
    // A zero-frame call without buffers that only delivers parameter changes.
    tresult flush(IParameterChanges& changes);

    std::string componentState();
    // Normalised value that the controller maps to this plain value.
    double normalised(ParamID id, double plain);

    HostApplication host;
    ComponentHandler handler;
    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;
    IEditController* controller = nullptr;

  private:
    std::unique_ptr<ConnectionProxy> toController_;
    std::unique_ptr<ConnectionProxy> toComponent_;
    IConnectionPoint* componentPoint_ = nullptr;
    IConnectionPoint* controllerPoint_ = nullptr;
};

} // namespace vst3host
