#pragma once
// One sender's control session at the test receiver: a server-role Protocol
// on the TLS channel, null or PIN authentication, protocol.connect and the
// base module's set-up (the receiver-side hosts of the library's tests), and
// the compositor's receiver role, which answers every request and announces
// the media keys and port. Everything is reported as JSON lines.
#include "base_unit_files.h"
#include "base_unit_role.h"
#include "feature_roles.h"
#include "peer_tls.h"

#include "unifiedprotocol/engine/default_packet_channel.h"
#include "unifiedprotocol/engine/protocol.h"
#include "unifiedprotocol/modules/compositor_module_server_v1_1.h"
#include "unifiedprotocol/support/session_hosts.h"

#include <map>
#include <memory>
#include <set>
#include <string>

namespace peers {

struct ReceiverOptions {
    std::string passcode; // empty: null authentication
    // The protocol versions the receiver speaks; a session runs the highest
    // one the sender offers too, and a sender that offers none of them is
    // refused.
    std::set<unifiedprotocol::Version> versions{{1, 0}, {1, 1}};
    bool offerResource = true; // the resource module (server role)
    bool offerBaseUnit = false; // the base unit's extension module "vantaboard"
    uint16_t mediaPort = 0;
    // What the receiver does with a wrong PIN, and the code it names.
    unifiedprotocol::test::WrongPinAnswer wrongPin = unifiedprotocol::test::WrongPinAnswer::FailureNotification;
    unifiedprotocol::ErrorCodes wrongPinCode = unifiedprotocol::ERR_UNDEFINED_AUTHENTICATION_ERROR;
    // Offer only the certificate box (dcap), which a sender without
    // certificates cannot speak: its authentication fails with 5002.
    bool certificateBox = false;
    int connectError = 0; // answer protocol.connect with this error code
    int shareError = 0; // answer compositor.shareSource with this error code
    // (1.1) accept shares but never tell the source's state: a receiver that
    // does not put the source on the screen.
    bool noSourceState = false;
    // (1.1) answer "stop sharing" first and tell the source's new state in a
    // second write, as some receivers do; by default the state goes first.
    bool stateAfterUnshare = false;
    // The compositor's encryption list starts with a NULL entry and ends with
    // a SALSA20 entry of other keys: only the first SALSA20 entry counts.
    bool decoyKeys = false;
    // Every media connection of a session starts with the same counters.
    bool sameCounters = false;
    uint32_t feedbackDelayMs = 0; // each frame's feedback this much later
    // The encryption start of each audio (video) connection this much after
    // its preamble: a receiver slow to get a medium ready.
    uint32_t audioEncryptionDelayMs = 0;
    uint32_t videoEncryptionDelayMs = 0;
    // The base unit offers one file of this many bytes (whiteboard, 1.1).
    uint32_t offerFile = 0;
    std::string thumbnailFile; // the moderation thumbnails' bytes
    // The media keys of every session (Base64), in place of fresh random
    // ones: a benchmark's bare stream can then join a session's receiving
    // path. Empty: random keys.
    std::string cipherKey;
    std::string macKey;
    std::string dumpDir; // received payloads appended to <session>-video/-audio there
};

class ReceiverSession;

// The base module's listener: accepts set-ups and hands the compositor over.
class SessionBase : public unifiedprotocol::test::BaseEvents {
public:
    explicit SessionBase(ReceiverSession& session) : session_(session) {}
    // Accepts a set-up of offered modules only, and answers the base unit's
    // extension with its notification.
    void setupModulesRequestEvent(std::shared_ptr<unifiedprotocol::IncomingSetupModules> request) override;
    // Reports the sender's capabilities.
    void capsNotificationEvent(unifiedprotocol::CapsNotificationParams caps) override;
    // The receiver says it shows messages: it reports each and answers "OK".
    void showMessageRequestEvent(std::shared_ptr<unifiedprotocol::IncomingShowMessage> request) override;
    void modulesConfiguredEvent(std::vector<std::pair<unifiedprotocol::ModuleType, unifiedprotocol::Module*>> modules,
                                unifiedprotocol::RoleType role) override;

private:
    ReceiverSession& session_;
};

class SessionHost : public unifiedprotocol::test::ReceiverHost {
public:
    SessionHost(ReceiverSession& session, unifiedprotocol::Protocol* protocol);
    void connectRequestEvent(std::shared_ptr<unifiedprotocol::Protocol::IncomingConnectRequest> request) override;
    void baseModuleCreatedEvent(unifiedprotocol::BaseModule* module) override;
    void disconnectedEvent() override;
    void channelDisconnectedEvent() override;

private:
    ReceiverSession& session_;
    SessionBase base_;
};

class ReceiverSession : public unifiedprotocol::CompositorModuleServerV1_1::CompositorModuleServerEventListenerV1_1 {
public:
    using Server = unifiedprotocol::CompositorModuleServer;
    using ServerV1_1 = unifiedprotocol::CompositorModuleServerV1_1;

    ReceiverSession(unifiedprotocol::Platform* platform, TlsChannel* channel, const ReceiverOptions& options,
                    std::string sessionId);
    ~ReceiverSession() override;

    void poll() { channel_->poll(); }
    int fd() const { return channel_->fd(); }
    bool isOpen() const { return channel_->isOpen() && !ended_; }
    const std::string& sessionId() const { return sessionId_; }
    const std::string& cipherKey() const { return cipherKey_; }
    const std::string& macKey() const { return macKey_; }
    const ReceiverOptions& options() const { return options_; }
    // Frames may come once a share was granted (1.0) or a source was said to
    // be sharing (1.1).
    bool streamingAllowed() const { return streamingAllowed_; }
    // What the receiver offers in the server role at the negotiated version.
    unifiedprotocol::CapsNotificationParams capabilities() const;
    unifiedprotocol::Protocol* protocol() const { return protocol_.get(); }
    // The base unit's extension module (null unless offered).
    BaseUnitRole* baseUnit() const { return baseUnit_.get(); }
    // The base unit's file (null unless offered).
    BaseUnitFiles* files() const { return files_.get(); }
    // Closes the control channel; the main loop then drops the session.
    void close(const char* why);

    void compositorConfigured(Server* compositor);
    // The moderation, pointer and resource roles (feature_roles.h).
    FeatureRoles& features() { return features_; }
    void ended(const char* why);
    void reportEvent(const char* event, Json::Value fields = Json::Value(Json::objectValue));

    // Compositor receiver role.
    void senderNotificationEvent(const std::vector<unifiedprotocol::SenderSourceParams>& sources) override;
    void setupSourceRequestEvent(std::shared_ptr<Server::SetupRequest> request) override;
    void shareSourceRequestEvent(std::shared_ptr<Server::ShareRequest> request) override;
    void shareSourceRequestEvent(std::shared_ptr<ServerV1_1::ShareRequestV1_1> request) override;
    void unshareSourceRequestEvent(std::shared_ptr<Server::UnshareRequest> request) override;
    void replaceSourceRequestEvent(std::shared_ptr<Server::ReplaceRequest> request) override;
    void showResourceRequestEvent(std::shared_ptr<Server::ShowResourceRequest> request) override;
    void thumbnailNotificationEvent(const unifiedprotocol::ThumbnailNotificationParams& params, uint32_t length,
                                    const uint8_t* binary) override;
    void moduleRemovedEvent() override { compositor_ = nullptr; }

private:
    std::string nextSlot() { return "slot-" + std::to_string(++slots_); }
    // In 1.1 the receiver tells the sender the state of its source (a sender
    // waits for "sharing" before it streams).
    void announceSourceState(const std::string& sourceID, unifiedprotocol::SourceState state);
    // With --share-error: answers the share with that error; true when it did.
    bool refuseShare(const std::string& sourceID, const unifiedprotocol::JsonRpcID& id);
    // Answers a request that breaks the compositor's rules with an error and
    // reports it ("compositorRefused").
    void refuse(const char* method, unifiedprotocol::ErrorCodes code, const std::string& why,
                const unifiedprotocol::JsonRpcID& id);
    bool announced(const std::string& sourceID) const { return announced_.count(sourceID) > 0; }

    unifiedprotocol::Platform* platform_;
    TlsChannel* channel_; // owned by packets_
    ReceiverOptions options_;
    std::string sessionId_;
    std::string cipherKey_;
    std::string macKey_;
    std::unique_ptr<unifiedprotocol::DefaultPacketChannel> packets_;
    std::unique_ptr<unifiedprotocol::Protocol> protocol_;
    std::unique_ptr<SessionHost> host_;
    std::unique_ptr<unifiedprotocol::test::ReceiverAuthenticator> authenticator_;
    std::unique_ptr<BaseUnitRole> baseUnit_;
    std::unique_ptr<BaseUnitFiles> files_;
    Server* compositor_ = nullptr;
    FeatureRoles features_;
    int slots_ = 0;
    std::map<std::string, std::string> sharedSources_; // shared source id -> source id
    std::set<std::string> announced_; // source ids of the sender's latest notification
    std::set<unifiedprotocol::EncryptionType> encryptionTypes_; // offered for media
    bool ended_ = false;
    bool streamingAllowed_ = false;
};

} // namespace peers
