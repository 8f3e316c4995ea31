#pragma once
// The generation client for unified-protocol receivers (protocol type 20):
// the generation-client interface over one asynchronous session, turned into
// blocking calls with time-outs and the SDK's negative codes. It owns the
// session client (a MyUnifiedClient), builds the receiver records from what
// the session learned, binds one SendScreenStreamUP, and carries the
// session's moderation, thumbnail, wallpaper and file notifications to it.
//
// The session's event thread calls this object's virtual callbacks: a
// subclass calls Shutdown() first in its destructor.
#include "sdk/base_station_property.h"
#include "sdk/common_property.h"
#include "sdk/lumacast2_client_base.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Lumacast2 {

class MyUnifiedClient;
class SendScreenStreamUP;

class Lumacast2ClientUP : public Lumacast2ClientBase {
public:
    static constexpr uint16_t kControlPort = 6542;

    Lumacast2ClientUP();
    ~Lumacast2ClientUP() override;

    std::int32_t GetStreamIDs(std::vector<std::int32_t>& ids) override;
    std::int32_t SetSenderProperty(const SenderProperty* property) override;
    // The port argument is remembered; the control connection goes to the
    // unified protocol's port (SetControlPort).
    std::int32_t Connect(const char* host, std::int32_t port, std::int32_t timeoutSeconds) override;
    std::int32_t GetBaseStationProperty(BaseStationProperty* property) override;
    std::int32_t GetBaseStationCapability(BaseStationCapability* capability) override;
    std::int32_t Login(const char* userName, const char* loginCode) override;
    std::int32_t GetBaseStationStatus(BaseStationStatus* status) override;
    std::int32_t ForwardMessage(std::uint32_t id, std::uint32_t size, const std::uint8_t* data) override;
    std::int32_t ForwardMessage(std::uint32_t id, std::uint32_t size, const std::uint8_t* data,
                                std::string& reply) override;
    std::int32_t OpenStream(ScreenStreamBase* stream, std::int32_t streamId, bool audio, bool video) override;
    std::int32_t Disconnect() override;
    bool IsConnecting() override { return m_bConnecting.load(); }
    bool IsConnected() override;
    std::int32_t GetProtocolType() override { return PROTOCOL_TYPE_UP; }
    void SendThumbnail(std::int32_t width, std::int32_t height, std::uint32_t size,
                       const std::uint8_t* data) override;
    void OnThumbnailRegistered(bool registered, std::int32_t width, std::int32_t height,
                               std::int32_t intervalMs) override {}
    std::int32_t CheckModerationMode() override;
    const char* StartModeration() override;
    void StopModeration(const char* moderationId) override;
    void OnModerationStateChanged(bool enabled) override;
    bool OnOpenStream(std::int32_t streamId, std::int32_t gender, bool audio, bool video) override;
    void OnConnectClose() override;
    using Lumacast2ClientBase::OnForwardMessage;
    void OnForwardMessage(std::uint32_t id, std::uint32_t size, const std::uint8_t* data,
                          std::string& reply) override;

    // Ends the session and joins its threads (never from one of its own
    // callbacks' threads other than the event thread).
    void Shutdown();

    // The receivers' control port (6542); tests reach a receiver on the
    // port it was given.
    void SetControlPort(uint16_t port) { m_ControlPort = port; }
    // How long a moderation or file request waits for its answer (10 s).
    void SetReplyWait(std::chrono::milliseconds wait);

    // Why the last Connect could not try the receiver at all (no usable
    // receivers' certificate authority), naming the missing setting; "" when
    // it did try.
    std::string GetSetupProblem() const;

    // The session client (tests; null after Shutdown).
    std::shared_ptr<MyUnifiedClient> GetSessionClient() const;

private:
    friend class MyUnifiedClient;
    friend class SendScreenStreamUP;

    // A session client for the next connection attempt: the current one
    // when it never tried, else a fresh one (a session client connects once).
    std::shared_ptr<MyUnifiedClient> FreshSessionClient();
    std::int32_t FailureCode(int32_t authenticationCode);
    // Reads the receiver's description from the session into the record.
    void RefreshReceiverProperty();
    void NotifyConnection();
    void NotifyShare();
    // The stream notifications go to this stream (null: dropped).
    SendScreenStreamUP* CurrentStream();
    void ForgetStream(SendScreenStreamUP* stream);

    std::shared_ptr<MyUnifiedClient> m_pUPClient;
    mutable std::mutex m_ClientLock; // guards the pointer above
    std::mutex m_ConnWaitLock;
    std::condition_variable m_ConnWait;
    std::mutex m_ShareWaitLock;
    std::condition_variable m_ShareWait;
    std::recursive_mutex m_CallLock;
    std::recursive_mutex m_StreamLock;
    SendScreenStreamUP* m_pScreenStream = nullptr;
    std::string m_Host;
    std::int32_t m_Port = 0;
    uint16_t m_UsedPort = 0;
    std::int32_t m_TimeoutSeconds = 10;
    uint16_t m_ControlPort = kControlPort;
    std::atomic<bool> m_bConnecting{false};
    SenderProperty m_SenderProperty;
    std::string m_UserName;
    bool m_bUserNameSet = false;
    std::mutex m_PropertyLock;
    BaseStationProperty m_ReceiverProperty;
    std::atomic<std::int32_t> m_LastShareState{0};
    std::atomic<bool> m_bDisconnectRequested{false};
    std::string m_ModerationId;
    std::chrono::milliseconds m_ReplyWait{10000};
    mutable std::mutex m_ProblemLock;
    std::string m_SetupProblem;
};

} // namespace Lumacast2
