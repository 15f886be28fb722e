/*
 * Holds the link to the one connected peer and reports connect and disconnect calls that do not
 * fit its current state.
 */
#include "kit/vst3/host/PeerConnection.h"

#include "kit/vst3/host/Diagnostics.h"

#include <string>

namespace kit::vst3 {

tresult PeerConnection::connect(IConnectionPoint* other)
{
    if (other == nullptr)
        return kInvalidArgument;
    if (peer_.get() != nullptr)
        reportHostMisbehaviour((std::string(side_) + " connect").c_str(),
                               "already connected; replacing the peer");
    peer_.reset(other);
    return kResultOk;
}

tresult PeerConnection::disconnect(IConnectionPoint* other)
{
    // Null is tested on its own because an unconnected peer_ is null too, and the comparison alone
    // would accept the call.
    if (other == nullptr || other != peer_.get()) {
        reportHostMisbehaviour((std::string(side_) + " disconnect").c_str(),
                               "not connected to this peer");
        return kInvalidArgument;
    }
    peer_.reset();
    return kResultOk;
}

} // namespace kit::vst3
