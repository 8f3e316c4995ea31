#pragma once
// The sender's listener of the Protocol: the few events a sender cares about
// become calls on a small delegate (the session handler); what only a
// receiver or a resuming peer would need is reported as not implemented.
#include "unifiedprotocol/engine/protocol.h"

#include <string>

namespace unifiedprotocol {

class Platform;

class ProtocolHandler : public Protocol::ProtocolEventListener {
public:
    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual void onBaseModuleAdded() = 0;
        virtual void onChannelOpened() = 0;
        virtual void onChannelClosed() = 0;
        virtual void onConnected(std::string sessionId, std::string peerUserName) = 0;
        virtual void onDisconnected() = 0;
        // The receiver answered protocol.connect with an error: the session
        // is refused and must not count as connected.
        virtual void onConnectRefused(int32_t code, std::string message) = 0;
    };

    // Becomes the Protocol's listener; the destructor lets go again.
    ProtocolHandler(Platform* platform, Protocol* protocol);
    ~ProtocolHandler() override;
    ProtocolHandler(const ProtocolHandler&) = delete;
    ProtocolHandler& operator=(const ProtocolHandler&) = delete;

    void channelConnectedEvent() override;
    void channelDisconnectedEvent() override;
    void connectRequestEvent(std::shared_ptr<Protocol::IncomingConnectRequest> request) override;
    void resumeSessionRequestEvent(std::shared_ptr<Protocol::IncomingConnectRequest> request,
                                   PacketChannel* channel) override;
    void resumeSessionStartedEvent(PacketChannel* channel) override;
    void resumeSessionClosedEvent() override;
    void connectedEvent(ConnectReplyParams reply, void* context) override;
    void baseModuleCreatedEvent(BaseModule* baseModule) override;
    void disconnectedEvent() override;
    void detachMediaChannelRequestEvent(std::shared_ptr<Protocol::IncomingConnectRequest> request,
                                        PacketChannel* channel) override;
    void detachedMediaChannelEvent(ConnectParams params, PacketChannel* channel) override;

    virtual void setDelegate(Delegate* delegate) { delegate_ = delegate; }

private:
    static void notImplemented(Platform* platform, const char* signature);

    Delegate* delegate_ = nullptr;
    Platform* platform_;
    Protocol* protocol_;
};

} // namespace unifiedprotocol
