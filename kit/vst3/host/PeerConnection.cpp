#include "kit/vst3/host/PeerConnection.h"

#include "kit/vst3/host/Diagnostics.h"

#include <cstring>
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
    if (other == nullptr || other != peer_.get()) {
        reportHostMisbehaviour((std::string(side_) + " disconnect").c_str(),
                               "not connected to this peer");
        return kInvalidArgument;
    }
    peer_.reset();
    return kResultOk;
}

IMessage* PeerConnection::createMessage(FUnknown* hostContext, const char* what) const
{
    if (peer_.get() == nullptr || hostContext == nullptr) {
        reportHostMisbehaviour(what, "no peer connected to tell");
        return nullptr;
    }
    IHostApplication* host = nullptr;
    if (hostContext->queryInterface(iidOf<IHostApplication>(), reinterpret_cast<void**>(&host)) !=
            kResultOk ||
        host == nullptr) {
        reportHostMisbehaviour(what, "the host offers no IHostApplication");
        return nullptr;
    }
    TUID messageIid;
    std::memcpy(messageIid, IMessage::kIid.data(), 16);
    IMessage* message = nullptr;
    if (host->createInstance(messageIid, messageIid, reinterpret_cast<void**>(&message)) !=
            kResultOk ||
        message == nullptr) {
        reportHostMisbehaviour(what, "the host created no message");
        message = nullptr;
    }
    host->release();
    return message;
}

} // namespace kit::vst3
