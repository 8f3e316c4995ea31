#pragma once
// The engine of one unified-protocol session: it numbers and sends requests,
// matches replies, routes received messages to modules through the current
// connection state, runs protocol.connect and keeps the session's modules.
// It takes no lock; the host serialises every call and event into it.
#include "unifiedprotocol/engine/connect_config.h"
#include "unifiedprotocol/engine/json_rpc_message.h"
#include "unifiedprotocol/engine/module_type.h"
#include "unifiedprotocol/engine/packet_channel.h"
#include "unifiedprotocol/engine/platform_event_listener.h"
#include "unifiedprotocol/engine/version.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace unifiedprotocol {

class AuthenticationModule;
class BaseModule;
class ExtensionModule;
class Module;
class Platform;
class State;

class Protocol : public PacketChannelEventListener, public PlatformEventListener {
public:
    // Liveness constants (milliseconds).
    static constexpr int32_t kKeepAliveIntervalMs = 2000;
    static constexpr uint32_t kSilenceThresholdMs = 5000;
    static constexpr uint32_t kMissedChecksToClose = 2;
    static constexpr int32_t kResumeSessionTimeoutMs = 15000;
    static constexpr int32_t kAuthenticationTimeoutMs = 120000;

    struct PendingRequest {
        Module* module = nullptr;
        std::string method;
        void* context = nullptr;
    };

    // A received protocol.connect (server role), answered later by its id.
    struct IncomingConnectRequest {
        ConnectParams request;
        JsonRpcID id;
        Protocol* protocol = nullptr;
    };

    class ProtocolEventListener {
    public:
        virtual void channelConnectedEvent() = 0;
        virtual void channelDisconnectedEvent() = 0;
        virtual void connectRequestEvent(std::shared_ptr<IncomingConnectRequest> request) = 0;
        virtual void resumeSessionRequestEvent(std::shared_ptr<IncomingConnectRequest> request,
                                               PacketChannel* channel) = 0;
        virtual void resumeSessionStartedEvent(PacketChannel* channel) = 0;
        virtual void resumeSessionClosedEvent() = 0;
        virtual void connectedEvent(ConnectReplyParams reply, void* context) = 0;
        virtual void baseModuleCreatedEvent(BaseModule* baseModule) = 0;
        virtual void disconnectedEvent() = 0;
        virtual void detachMediaChannelRequestEvent(std::shared_ptr<IncomingConnectRequest> request,
                                                    PacketChannel* channel) = 0;
        virtual void detachedMediaChannelEvent(ConnectParams params, PacketChannel* channel) = 0;
        virtual ~ProtocolEventListener() = default;
    };

    Protocol(Platform* platform, bool isClient);
    virtual ~Protocol();
    Protocol(const Protocol&) = delete;
    Protocol& operator=(const Protocol&) = delete;

    void setEventListener(ProtocolEventListener* listener) { listener_ = listener; }
    ProtocolEventListener* getEventListener() const { return listener_; }
    // Stores the local description; raises for an empty or unsupported version
    // set (the description stays stored all the same).
    void configure(const ConnectConfig& config);
    // Attaches the channel (not owned), makes the authentication module and
    // starts connecting.
    void setPacketChannel(PacketChannel* channel);
    // Client role: sends protocol.connect (after authentication).
    void connect(bool useForMedia, void* context);
    // Sends protocol.disconnect.
    void disconnect();

    // Sending. Requests get the next id and are remembered until answered.
    JsonRpcID sendRequestMessage(JsonRpcMessage message, Module* module, void* context,
                                 const uint8_t* binary = nullptr, uint32_t length = 0);
    int64_t sendResponseMessage(const JsonRpcMessage& message, const uint8_t* binary = nullptr,
                                uint32_t length = 0);
    void sendErrorPacket(int32_t code, const std::string& message, const JsonRpcID& id);
    // Used by the states once they have judged a message.
    int64_t sendMessage(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length);
    // Bypasses the state; an empty text is a keep-alive.
    int64_t sendTextMessage(const std::string& text);

    // Called by the states after they let a message pass.
    void handleRequest(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length);
    void handleReply(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length);

    // States.
    void setState(State* state);
    State* getState() const { return state_; }
    std::string getStateName() const;

    // Module registry.
    void createBaseModuleAndNotify();
    void createOptionalModule(ModuleType type, RoleType role);
    Module* getOptionalModule(ModuleType type, RoleType role);
    void setExtensionModule(const std::string& name, ExtensionModule* module, RoleType role);
    ExtensionModule* getExtensionModule(const std::string& name, RoleType role);
    void removeOptionalModule(ModuleType type, RoleType role);
    void removeExtensionModule(const std::string& name, RoleType role);
    void removeRequestsOfModule(Module* module);
    void deleteAllModules();

    // Liveness, resume and session end.
    void registerAuthenticationTimer();
    void unregisterAuthenticationTimer();
    void registerKeepAliveTimer();
    void registerResumeSessionTimer();
    void unregisterTimer(int32_t timerId);
    void checkAlive();
    void enableResume() { resumeCounter_ = 1; }
    void decideOnResume();
    void clearSession();
    void detachChannel();
    void handleDisconnect();

    // PacketChannelEventListener
    void packetReceived(const Packet& packet) override;
    void connectedEvent() override;
    void disconnectedEvent(std::string reason) override;
    // PlatformEventListener
    void timerEvent(int32_t timerId, void* context) override;

    // Readers.
    Platform* getPlatform() const { return platform_; }
    PacketChannel* getPacketChannel() const { return packetChannel_; }
    bool isClient() const { return isClient_; }
    const std::set<Version>& getSupportedVersions() const { return supportedVersions_; }
    Version getNegotiatedVersion() const { return negotiatedVersion_; }
    // The server role agrees the version when it answers protocol.connect.
    void setNegotiatedVersion(const Version& version) { negotiatedVersion_ = version; }
    const std::string& getSessionId() const { return sessionId_; }
    const ConnectConfig& getLocalParams() const { return localParams_; }
    const ConnectConfig& getPeerParams() const { return peerParams_; }
    void setPeerParams(const ConnectConfig& params) { peerParams_ = params; }
    BaseModule* getBaseModule() const { return baseModule_; }
    AuthenticationModule* getAuthenticationModule() const { return authenticationModule_; }
    size_t getPendingRequestCount() const { return pendingRequests_.size(); }
    int32_t getKeepAliveTimerId() const { return keepAliveTimerId_; }
    int32_t getResumeSessionTimerId() const { return resumeSessionTimerId_; }
    int32_t getAuthenticationTimerId() const { return authenticationTimerId_; }
    uint32_t getResumeCounter() const { return resumeCounter_; }
    // The number of the last request sent; the next request gets the one after
    // it (ids run 1 .. 2147483647 and start again at 1).
    void setRequestCounter(int32_t last) { requestCounter_ = last < 0 ? 0 : last; }
    // Sets the deadline by which authentication must be over (ms).
    void setAuthenticationTimeout(int32_t milliseconds) { authenticationTimeout_ = milliseconds; }

    static ModuleType moduleTypeFromMethod(const std::string& method);
    // Reads protocol.connect parameters; complaints are appended to error.
    void connectCreateConfig(const Json::Value& params, ConnectParams& result, std::string& error);

private:
    void handleProtocolModuleRequest(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length);
    void handleConnectReply(const JsonRpcMessage& reply, void* context);
    void handleErrorPacket(const Json::Value& error, ErrorParams& params);
    void validateProtocolVersion(const std::set<Version>& versions);
    void validateAndClearExistingJsonID(const JsonRpcID& id);
    void answerRefusedRequest(const JsonRpcMessage& message, int32_t code, const std::string& text);
    void clearChannel();

    int32_t keepAliveTimerId_ = 0;
    int32_t resumeSessionTimerId_ = 0;
    int32_t authenticationTimerId_ = 0;
    std::string sessionId_;
    int32_t authenticationTimeout_ = kAuthenticationTimeoutMs;
    PacketChannel* packetChannel_ = nullptr;
    Platform* platform_;
    ProtocolEventListener* listener_ = nullptr;
    bool isClient_;
    std::set<Version> supportedVersions_;
    Version negotiatedVersion_;
    uint32_t lastMessageTick_ = 0;
    // Whether lastMessageTick_ holds a tick yet. A flag rather than 0 as the
    // mark: 0 is an ordinary tick value once the counter wraps.
    bool haveMessageTick_ = false;
    uint32_t previousLastMessageTick_ = 0;
    uint32_t lastCheckTick_ = 0;
    uint32_t previousCheckTick_ = 0;
    uint32_t missedAliveChecks_ = 0;
    BaseModule* baseModule_ = nullptr;
    AuthenticationModule* authenticationModule_ = nullptr;
    int32_t requestCounter_ = 0;
    std::map<JsonRpcID, PendingRequest> pendingRequests_;
    ConnectConfig localParams_;
    ConnectConfig peerParams_;
    std::map<ModuleType, Module*> clientModules_;
    std::map<ModuleType, Module*> serverModules_;
    std::map<std::string, ExtensionModule*> clientExtensionModules_;
    std::map<std::string, ExtensionModule*> serverExtensionModules_;
    State* state_ = nullptr;
    uint32_t resumeCounter_ = 0;
};

} // namespace unifiedprotocol
