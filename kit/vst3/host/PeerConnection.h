// The other end of the component's and the controller's IConnectionPoint: the host connects
// the two to each other. One peer at a time, held counted until disconnect or terminate.
#pragma once

#include "kit/vst3/abi/Interfaces.h"
#include "kit/vst3/host/HostReference.h"

namespace kit::vst3 {

class PeerConnection {
  public:
    // `side` names the holder in diagnostics ("component" gives "component connect").
    explicit PeerConnection(const char* side) : side_(side) {}

    // A second connect replaces the peer (reported); null is refused.
    tresult connect(IConnectionPoint* other);
    // Only the connected peer may disconnect.
    tresult disconnect(IConnectionPoint* other);
    void reset() { peer_.reset(); }

    IConnectionPoint* get() const { return peer_.get(); }
    IConnectionPoint* operator->() const { return peer_.get(); }

  private:
    const char* side_;
    HostReference<IConnectionPoint> peer_;
};

} // namespace kit::vst3
