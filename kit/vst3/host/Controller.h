// The edit-controller class hosts instantiate as the "Component Controller Class": the host's
// view of the parameters (infos, normalisation, value texts, current values), kept in step
// with the component through the component's state chunk and its messages. It has no editor
// view yet and keeps no state of its own.
//
// Threads: every entry comes from the host's UI thread.
#pragma once

#include "kit/vst3/abi/Interfaces.h"
#include "kit/vst3/host/HostContext.h"
#include "kit/vst3/host/HostReference.h"
#include "kit/vst3/host/ModuleInfo.h"
#include "kit/vst3/host/PeerConnection.h"
#include "kit/vst3/host/RefCounted.h"
#include "kit/vst3/state/StateStore.h"

#include <memory>
#include <vector>

namespace kit::vst3 {

class Controller final : public IEditController,
                         public IConnectionPoint,
                         private RefCounted<Controller> {
  public:
    explicit Controller(std::shared_ptr<const ModuleInfo> info);

    // FUnknown
    tresult KIT_VST3_CALL queryInterface(const TUID queried, void** obj) override;
    uint32 KIT_VST3_CALL addRef() override;
    uint32 KIT_VST3_CALL release() override;

    // IPluginBase
    tresult KIT_VST3_CALL initialize(FUnknown* context) override;
    tresult KIT_VST3_CALL terminate() override;

    // IEditController
    tresult KIT_VST3_CALL setComponentState(IBStream* state) override;
    tresult KIT_VST3_CALL setState(IBStream* state) override;
    tresult KIT_VST3_CALL getState(IBStream* state) override;
    int32 KIT_VST3_CALL getParameterCount() override;
    tresult KIT_VST3_CALL getParameterInfo(int32 paramIndex, ParameterInfo& info) override;
    tresult KIT_VST3_CALL getParamStringByValue(ParamID id, ParamValue valueNormalized,
                                                String128 string) override;
    tresult KIT_VST3_CALL getParamValueByString(ParamID id, TChar* string,
                                                ParamValue& valueNormalized) override;
    ParamValue KIT_VST3_CALL normalizedParamToPlain(ParamID id,
                                                    ParamValue valueNormalized) override;
    ParamValue KIT_VST3_CALL plainParamToNormalized(ParamID id, ParamValue plainValue) override;
    ParamValue KIT_VST3_CALL getParamNormalized(ParamID id) override;
    tresult KIT_VST3_CALL setParamNormalized(ParamID id, ParamValue value) override;
    tresult KIT_VST3_CALL setComponentHandler(IComponentHandler* handler) override;
    IPlugView* KIT_VST3_CALL createView(FIDString name) override;

    // IConnectionPoint
    tresult KIT_VST3_CALL connect(IConnectionPoint* other) override;
    tresult KIT_VST3_CALL disconnect(IConnectionPoint* other) override;
    tresult KIT_VST3_CALL notify(IMessage* message) override;

  private:
    friend class RefCounted<Controller>;
    ~Controller();

    void latencyChanged(float frames);
    void dropHostReferences();

    std::shared_ptr<const ModuleInfo> info_;
    // Plain value per parameter identifier, as the component last reported or the host set.
    std::vector<float> values_;
    StateStore states_;

    HostContext hostContext_;
    HostReference<IComponentHandler> handler_;
    PeerConnection peer_{"controller"};
};

} // namespace kit::vst3
