#pragma once
// A ProtocolEventListener for tests that records every event by name and,
// on the server side, can answer protocol.connect by itself.
#include "unifiedprotocol/engine/protocol.h"

#include <memory>
#include <string>
#include <vector>

namespace unifiedprotocol::test {

class RecordingListener : public Protocol::ProtocolEventListener {
public:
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

    size_t count(const std::string& event) const;
    std::string joined() const;

    // Answers a connect request at once with a result listing these versions
    // (server role), unless empty.
    std::vector<std::string> answerVersions{"1.0", "1.1"};
    std::string answerSessionId = "session-1";
    bool answerConnect = true;

    std::vector<std::string> events;
    std::shared_ptr<Protocol::IncomingConnectRequest> lastRequest;
    ConnectReplyParams lastReply;
    ConnectParams lastDetachedParams;
    void* lastContext = nullptr;
    BaseModule* baseModule = nullptr;
    PacketChannel* lastChannel = nullptr;
};

// Sends the result to a received protocol.connect (server role); without
// versions the result has no "supportedProtocols" member.
void answerConnectRequest(const Protocol::IncomingConnectRequest& request, const std::vector<std::string>& versions,
                          const std::string& sessionId, bool useForMedia = false);

} // namespace unifiedprotocol::test
