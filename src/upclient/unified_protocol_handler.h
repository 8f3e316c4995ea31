#pragma once
// The application-side facade of one unified-protocol session on the sender:
// it owns the host platform, the Protocol with its TLS control channel, the
// protocol event adapter and every module adapter, keeps the connection
// state, logs in (null box or PIN), sets up the modules the receiver offers,
// opens the two media connections when the receiver hands out the keys,
// sends frames, images and sound, and runs moderation, thumbnails and
// attached files. What the application must hear goes to its EventListener.
//
// Threads: the delegate callbacks run on the session's client loop (which
// also connects the control channel), always under the platform's callback
// lock. Every operation an application thread calls takes that lock around
// its calls into the protocol library, and never holds it while it waits
// for an answer. State, share state and flags are atomics.
#include "upclient/av_stream_handler.h"
#include "upclient/base_protocol_handler.h"
#include "upclient/compositor_protocol_handler_v1_1.h"
#include "sdk/moderation_records.h"
#include "upclient/moderation_module_handler.h"
#include "upclient/protocol_handler.h"
#include "upclient/resource_protocol_handler.h"
#include "upclient/vantaboard_module_handler.h"
#include "upclient/white_board_module_handler.h"

#include "unifiedprotocol/auth/authentication_protocol_handler.h"
#include "unifiedprotocol/engine/connect_config.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class CBasePlatform;

namespace unifiedprotocol {

class DefaultPacketChannel;
class NetworkedChannel;
class Protocol;

enum CONNECTION_STATE : int32_t {
    DISCONNECTED = 0,
    CONNECTING = 1,
    CHANNEL_OPENED = 2,
    PASSCODE_REQUESTED = 3,
    CONNECTED = 4,
    AUTHENTICATION_FAILED = 5,
};

// A frame handed to the session by the send stream.
struct VideoFrameDescriptor {
    enum Format : int32_t { OTHER = 0, H264 = 1, THIRD = 2, JPEG = 3 };
    const uint8_t* data = nullptr;
    uint32_t reserved = 0;
    uint32_t size = 0;
    uint32_t reserved2 = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint64_t timestamp = 0;
    int32_t format = OTHER;
    int32_t frameType = 0; // the data plane's frame type
};

// What became of a frame or block of samples handed to the session.
enum class MediaSendResult : int32_t {
    Sent,
    Dropped,  // the source is not shown: nothing is sent, by design
    NotReady, // the media connection cannot carry it yet (or no longer)
    TooLarge, // more than one media message carries
    Failed,   // the media connection refused it
};

class UnifiedProtocolHandlerInterface : public virtual ProtocolHandler::Delegate,
                                        public virtual AuthenticationProtocolHandler::Delegate,
                                        public virtual BaseProtocolHandler::Delegate,
                                        public virtual CompositorProtocolHandlerV1_1::DelegateV1_1,
                                        public virtual ResourceProtocolHandler::Delegate,
                                        public virtual VantaboardModuleHandler::Delegate,
                                        public virtual AVStreamHandler::Delegate,
                                        public virtual ModerationModuleHandler::Delegate,
                                        public virtual WhiteBoardModuleHandler::Delegate {
};

class UnifiedProtocolHandler : public UnifiedProtocolHandlerInterface {
public:
    static constexpr int32_t kControlPort = 6542;
    static constexpr int32_t kMediaConnectTimeoutSeconds = 5;
    // How long a sent disconnect waits for the receiver's answer.
    static constexpr uint32_t kDisconnectAnswerMs = 2000;
    static constexpr int kReplyWaitMs = 10000;

    class EventListener {
    public:
        virtual ~EventListener() = default;
        virtual void onConnectionStateChanged(CONNECTION_STATE state) = 0;
        virtual void onShareStateChanged(SourceState state) = 0;
        virtual void onSourceCompositorReady() = 0;
        virtual void onResolutionChanged(int32_t width, int32_t height) = 0;
        virtual void onError(int32_t code) = 0;
        virtual void onThumbnailRegistery(bool registered, RegisterSourceForThumbnailParams params) = 0;
        virtual void onRemoteControl(bool enabled) = 0;
        virtual void onModerationControlReady(bool ready, ErrorCodes code) = 0;
        virtual void onModerationSourceList(const std::vector<SourcesNotificationParams>& sources) = 0;
        virtual void onModerationDisplayList(const std::vector<DisplayObjectsParams>& displays) = 0;
        // The image is valid during the call only.
        virtual void onModerationThumbnailReceived(ModerationSendThumbnailParams params, uint32_t size,
                                                   const uint8_t* data) = 0;
        virtual void onModerationWallpaperReceived(const WallpaperNotificationParams& params, const char* data,
                                                   const uint32_t& size) = 0;
        virtual void onFileAttached(Lumacast2::FileMetaData file) = 0;
    };

    // What moderation reports back to the generation client.
    struct ModerationState {
        std::string moderationId;
        bool enabled = false;
    };

    explicit UnifiedProtocolHandler(EventListener* listener);
    ~UnifiedProtocolHandler() override;
    UnifiedProtocolHandler(const UnifiedProtocolHandler&) = delete;
    UnifiedProtocolHandler& operator=(const UnifiedProtocolHandler&) = delete;

    virtual void init();
    virtual void deinit();

    // Connection and log-in (application threads).
    void configureClientProperty(const char* userName);
    // Prepares the control channel and has it connected (scheduleConnect).
    void startWithPeerAddress(const std::string& host, int32_t port, int32_t timeoutSeconds);
    void submitPasscode(const char* code);
    void disconnect();

    CONNECTION_STATE getConnectionState() const { return static_cast<CONNECTION_STATE>(state_.load()); }
    CONNECTION_STATE getPreviousConnectionState() const { return static_cast<CONNECTION_STATE>(previousState_.load()); }
    SourceState getShareState() const { return static_cast<SourceState>(shareState_.load()); }
    ConnectConfig getConnectParams() const;
    // What the receiver said of itself in its connect reply.
    ConnectConfig getPeerParams() const;
    int32_t getAuthenticationFailureCode() const { return authenticationFailureCode_.load(); }
    PinType getPinType() const { return static_cast<PinType>(pinType_.load()); }
    uint16_t getPinLength() const { return pinLength_.load(); }
    std::string getSessionId() const;
    // Why the last start could not even try the receiver (no usable
    // receivers' certificate authority), naming the setting; "" otherwise.
    std::string getSetupProblem() const;
    bool isSessionActive() const { return state_.load() > CONNECTING; }

    // Sharing and sending (application threads).
    void startSharing(int32_t sourceType, int32_t width, int32_t height, int32_t, int32_t, bool fullScreen);
    void removeFromDisplay();
    MediaSendResult sendVideoFrame(const VideoFrameDescriptor& frame);
    void sendImageFrame(const VideoFrameDescriptor& frame, bool show);
    MediaSendResult sendAudioSample(const AVStreamHandler::SampleRecord& sample);
    void sendThumbnail(const VideoFrameDescriptor& frame);

    bool isVisible() const;
    bool isSharing() const;
    bool canSendVideo() const;
    // Waits at most `limit` for a change that may let video go (feedback,
    // encryption, share state); returns canSendVideo().
    bool waitForVideoReady(std::chrono::milliseconds limit);
    bool isSlideshowReady() const;
    // Whether the media connection of a kind (AVStreamHandler::kVideo,
    // kAudio) is connected and encrypted, so that what is sent now arrives.
    bool isMediaReady(int kind) const;
    // Whether the session opened a media connection of the kind (it does
    // once the receiver hands out the media keys).
    bool hasMediaConnection(int kind) const;
    // Whether the receiver offered the base unit's extension module.
    bool isBaseUnitOffered() const { return baseUnitOffered_.load(); }
    // Connected with a compositor, the resource module ready for JPEG, and
    // the base unit reported when the receiver offered one.
    bool isReadyForSource(bool jpeg) const;
    int32_t getDisplayWidth() const;
    int32_t getDisplayHeight() const;
    bool isScreenFull() const { return screenFull_.load(); }
    bool isUpdateInProgress() const { return updateInProgress_.load(); }
    int32_t getSourceType() const { return sourceType_.load(); }
    // Media connections up (0 to 2).
    int mediaConnections() const;

    // Moderation (application threads; each waits up to 10 s for its answer).
    ModerationState setModerationMode(bool enable);
    int32_t checkModerationMode() const;
    int32_t addSourceToDisplay(const AddSourceToDisplayParams& params);
    int32_t removeSourceFromDisplay(const RemoveSourceFromDisplayParams& params);
    void registerSourcesForThumbnails(const RegisterSourcesForThumbnailsParams& params);
    void unregisterSourcesForThumbnails(const UnregisterSourcesForThumbnailsParams& params);
    void setThumbnailFormat(const ModerationThumbnailSourceParams& params);
    ModerationThumbnailSourceParams getThumbnailFormat() const;

    // Attached files of a base unit.
    void StartSendingFile(int32_t localId);
    // The bytes of the file, copied for the caller and kept until the next
    // call; null when it did not arrive within 10 s.
    const uint8_t* GetAttachedFile(int32_t localId, uint32_t* size);
    Lumacast2::FileMetaData* GetAttachedFileList(int32_t* count);

    // How long a moderation or file request waits for its answer (10 s).
    void setReplyWait(std::chrono::milliseconds wait) { replyWaitMs_ = static_cast<int>(wait.count()); }

    CBasePlatform* platform() const { return platform_; }
    Protocol* protocol() const { return protocol_; }

    // ProtocolHandler::Delegate
    void onBaseModuleAdded() override;
    void onChannelOpened() override;
    void onChannelClosed() override;
    void onConnected(std::string sessionId, std::string peerUserName) override;
    void onDisconnected() override;
    void onConnectRefused(int32_t code, std::string message) override;
    // AuthenticationProtocolHandler::Delegate
    void onAuthenticationSucceeded(AuthenticationType type) override;
    void onAuthenticationFailed(AuthenticationType type, const int32_t& code) override;
    void onPasscodeRequested(uint8_t pinLength, PinType pinType) override;
    // BaseProtocolHandler::Delegate
    void onCompositorModuleAvailable(const RoleType& role) override;
    void onResourceModuleAvailable(const RoleType& role) override;
    void onModerationModuleAvailable(const RoleType& role) override;
    void onPointerModuleAvailable(const RoleType& role) override;
    void onWhiteBoardModuleAvailable(const RoleType& role) override;
    ExtensionModule* onVantaboardModuleAvailable(Version version) override;
    void onConfigureModulesDone() override;
    // Compositor delegates
    void onIsSharing(bool sharing, int32_t code) override;
    void onResolutionChanged(SourceResolution resolution) override;
    void onKeysReceived(std::string encryptionKey, std::string authenticationKey, uint16_t mediaPort) override;
    void onSourceStateChanged(int sourceType, SourceState state, int32_t code) override;
    void onThumbnailRegistery(bool registered, RegisterSourceForThumbnailParams params) override;
    // ResourceProtocolHandler::Delegate
    void onResourceModuleReadyToSend() override;
    void onResourceModuleReadyToShow(std::string resourceId) override;
    void onResourceReceived(std::string resourceId, const uint8_t* data, uint32_t size) override;
    // VantaboardModuleHandler::Delegate
    void onVantaboardModuleReady() override;
    // AVStreamHandler::Delegate
    void onAVStreamConnectionStateChanged(int kind, bool connected) override;
    bool onAVStreamCountersOffered(int kind, const unifiedprotocoldataplane::EncryptionCounters& counters) override;
    void onAVStreamReadyToSend(int kind) override;
    // ModerationModuleHandler::Delegate
    void onModerationControlStateChanged(bool enabled) override;
    void onModerationControl(bool started, int32_t code) override;
    void onModerationDisplayList(const std::vector<DisplayObjectsParams>& displays) override;
    void onModerationSourceList(const std::vector<SourcesNotificationParams>& sources) override;
    void onModerationThumbnailReceived(ModerationSendThumbnailParams params, uint32_t size,
                                       const uint8_t* image) override;
    void onModerationAddToDisplay(int32_t code) override;
    void onModerationRemoveFromDisplay(int32_t code) override;
    void onModerationWallpaperReceived(const WallpaperNotificationParams& params, const uint8_t* image,
                                       const uint32_t& size) override;
    // WhiteBoardModuleHandler::Delegate
    void onStartSendingFileReplyEvent(const StartSendingFileReply& reply, void* context) override;
    void onFileAvailableNotificationEvent(const FileAvailableNotificationParams& params) override;
    void onFileRemovedNotificationEvent(const FileRemovedNotificationParams& params) override;

protected:
    void triggerConnectionStateChanged(CONNECTION_STATE newState);
    void triggerShareStateChanged(int32_t state, int32_t code);

    // The client loop's part of the session (the loop thread only).
    // Connects the control channel (blocking, bounded by the time-out).
    void connectControlChannel();
    // Hands received bytes of the control and media channels on.
    void pollChannels();
    // The open channels' descriptors, and whether one of them holds bytes
    // already taken from its socket (then the loop must not wait).
    std::vector<int> channelHandles(bool& bytesWaiting);
    // Whether the loop must end now; the decision also covers a disconnect
    // that is still waiting for the receiver's answer.
    bool loopShouldEnd(bool stopRequested, bool abandon);
    // Closes every channel still open; the loop's last step.
    void closeChannels();
    void markLoopRunning(bool running);
    // Starts the control channel's connect; the bare handler connects on
    // the calling thread, the client connects on its loop thread.
    virtual void scheduleConnect() { connectControlChannel(); }
    bool hasPendingConnect() const { return connectPending_.load(); }

    EventListener* listener() const { return listener_; }
    std::set<std::string> sharedSourceIds() const;
    int32_t nextDisplayListSequence() { return ++displayListSequence_; }

private:
    struct ReceivedResource {
        uint64_t sequence = 0;
        std::shared_ptr<std::vector<uint8_t>> bytes;
    };

    bool requestGracefulClose();
    void noListener(int line, const char* trigger) const;
    void createMediaStream(int kind, const std::string& address, uint16_t port, const std::string& encryptionKey,
                           const std::string& authenticationKey);
    void updateSlideshowReadiness();
    std::string fileIdOf(int32_t localId) const;
    void moderationRequests(const std::vector<SourcesNotificationParams>& sources);
    // Sends a placement of a source moderation reported as shared, then
    // waits for its answer; 1000 when none came.
    int32_t placeSource(const std::string& sourceId, const std::function<void()>& request);

    Protocol* protocol_ = nullptr;
    CBasePlatform* platform_ = nullptr;
    std::atomic<NetworkedChannel*> controlChannel_{nullptr};
    DefaultPacketChannel* packetChannel_ = nullptr;
    ProtocolHandler* protocolHandler_ = nullptr;
    BaseProtocolHandler* baseHandler_ = nullptr;
    AuthenticationProtocolHandler* authenticationHandler_ = nullptr;
    CompositorProtocolHandler* compositorHandler_ = nullptr;
    ResourceProtocolHandler* resourceHandler_ = nullptr;
    ModerationModuleHandler* moderationHandler_ = nullptr;
    AVStreamHandler* videoStream_ = nullptr;
    AVStreamHandler* audioStream_ = nullptr;
    VantaboardModuleHandler* vantaboardHandler_ = nullptr;
    WhiteBoardModuleHandler* whiteBoardHandler_ = nullptr;

    mutable std::mutex thumbnailFormatMutex_;
    ModerationThumbnailSourceParams thumbnailFormat_;
    std::atomic<int32_t> displayListSequence_{0};
    std::atomic<int32_t> moderationAvailability_{2};
    std::atomic<int32_t> authenticationFailureCode_{0};
    EventListener* listener_;
    std::atomic<int32_t> sourceType_{1};
    std::recursive_mutex stateMutex_;
    std::atomic<int32_t> state_{DISCONNECTED};
    std::atomic<int32_t> previousState_{DISCONNECTED};
    std::mutex shareMutex_;
    std::atomic<int32_t> shareState_{0};
    mutable std::mutex paramsMutex_;
    ConnectConfig localParams_;
    ConnectConfig peerParams_;
    std::string sessionId_;
    std::string peerUserName_;
    std::string setupProblem_;
    std::atomic<int32_t> pinType_{0};
    std::atomic<uint16_t> pinLength_{0};
    std::atomic<bool> vantaboardReady_{false};
    std::atomic<bool> baseUnitOffered_{false};
    std::atomic<bool> moderationEnabled_{false};
    std::atomic<bool> updateInProgress_{false};
    std::atomic<bool> screenFull_{false};

    // Connecting and ending.
    std::atomic<bool> connectPending_{false};
    std::atomic<bool> disconnectRequested_{false};
    std::mutex closeMutex_;
    bool loopRunning_ = false;
    bool closing_ = false;
    uint32_t closeStart_ = 0;

    // The session's wait point for moderation answers (never shared with
    // another session); each kind of answer has its own count.
    mutable std::mutex moderationMutex_;
    std::condition_variable moderationCondition_;
    uint64_t controlAnswers_ = 0;
    uint64_t displayAnswers_ = 0;
    int32_t displayResult_ = 0;
    std::set<std::string> sharedSources_;

    // The session's wait point for attached files.
    std::mutex resourceMutex_;
    std::condition_variable resourceCondition_;
    uint64_t resourceArrivals_ = 0;
    std::map<std::string, ReceivedResource> receivedResources_;
    std::map<uint64_t, std::string> fileReplies_;
    uint64_t fileTickets_ = 0;
    std::vector<uint8_t> attachedFileCopy_;
    std::mutex resourceSendMutex_;
    std::mutex readyMutex_;
    std::condition_variable readyCondition_;
    uint64_t readyChanges_ = 0;
    std::atomic<int> replyWaitMs_{kReplyWaitMs};

    mutable std::mutex filesMutex_;
    std::vector<std::pair<int32_t, std::string>> attachedFileList_;
    std::vector<Lumacast2::FileMetaData> attachedFiles_;
    std::unique_ptr<Lumacast2::FileMetaData[]> attachedFileListCopy_;
    int32_t nextFileId_ = 1;
};

} // namespace unifiedprotocol
