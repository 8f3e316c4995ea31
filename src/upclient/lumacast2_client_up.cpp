/*
 * Drives a sender's session with one receiver: connecting, logging in with a code, describing the
 * receiver, and passing on thumbnails and moderation. Connect starts a session client that has not
 * been tried before and polls its state until a code is asked for or the session is up; Login
 * submits the code and polls likewise, both woken early by NotifyConnection. m_CallLock keeps the
 * calls that drive the session apart, while m_ClientLock guards just the session pointer, which
 * callers copy out so the client outlives their use of it. Disconnect works without m_CallLock and
 * can therefore break off a waiting Connect.
 */
#include "upclient/lumacast2_client_up.h"

#include "upclient/my_unified_client.h"
#include "upclient/sdk_codes.h"
#include "upclient/send_screen_stream_up.h"

#include "foundation/logger.h"

#include <cctype>
#include <thread>

namespace Lumacast2 {

using namespace unifiedprotocol;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kLogLevel = kRoutineLogLevel;
// Login's own limit for the receiver's verdict on a code; the time-out given to Connect plays no
// part in it.
constexpr auto kLoginWait = std::chrono::seconds(10);

// Up to four decimal numbers of a version text into the four elements; a
// text shorter than seven characters leaves them as they are.
void parseVersion(const std::string& text, VersionQuad& version)
{
    if (text.size() < 7)
        return;
    // From here the text counts as a version, so one without digits still gives 0 first. "10.4.12"
    // has just the seven characters needed and sets 10, 4 and 12; the fourth element keeps its
    // value.
    version[0] = 0;
    size_t element = 0;
    size_t i = 0;
    while (i < text.size() && element < version.size()) {
        while (i < text.size() && !std::isdigit(static_cast<unsigned char>(text[i])))
            ++i;
        if (i == text.size())
            break;
        uint32_t value = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            value = value * 10 + static_cast<uint32_t>(text[i] - '0');
            // Clamping at each digit keeps value from overflowing however long the number is:
            // 70000 becomes 65535, and a further digit gives at most 655359 before it is clamped
            // again.
            if (value > 0xFFFF)
                value = 0xFFFF;
            ++i;
        }
        version[element++] = static_cast<uint16_t>(value);
    }
}

} // namespace

// A macro, so that __FILE__ and __LINE__ name the calling line; it works only where GetLog() can
// be called.
#define CLIENT_LOG(level, ...) GetLog()->Print(__FILE__, __LINE__, level, __VA_ARGS__)

Lumacast2ClientUP::Lumacast2ClientUP() : m_pUPClient(std::make_shared<MyUnifiedClient>(this))
{
    m_pUPClient->configureClientProperty("Anonymous");
}

Lumacast2ClientUP::~Lumacast2ClientUP()
{
    Shutdown();
}

void Lumacast2ClientUP::Shutdown()
{
    std::shared_ptr<MyUnifiedClient> client;
    {
        std::lock_guard<std::recursive_mutex> call(m_CallLock);
        {
            std::lock_guard<std::mutex> lock(m_ClientLock);
            // Emptying the member first means that other threads find no session from now on,
            // while this call keeps the client alive to end it. A second Shutdown finds nothing to
            // disconnect.
            client.swap(m_pUPClient);
        }
        if (client && client->getConnectionState() != DISCONNECTED) {
            client->disconnect();
            // Gives the session up to one second to reach DISCONNECTED, looking every 10 ms, and
            // then goes on regardless, so a silent receiver cannot hold up the shutdown.
            const auto giveUp = Clock::now() + std::chrono::seconds(1);
            while (client->getConnectionState() != DISCONNECTED && Clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_StreamLock);
        // The stream belongs to the caller and may outlive this object, so its pointer back is
        // cleared before it is forgotten.
        if (m_pScreenStream)
            m_pScreenStream->m_pClient = nullptr;
        m_pScreenStream = nullptr;
    }
    // The session's threads end here (the event thread by itself when this
    // runs on it).
    client.reset();
}

std::string Lumacast2ClientUP::GetSetupProblem() const
{
    std::lock_guard<std::mutex> lock(m_ProblemLock);
    return m_SetupProblem;
}

// Returns a share of the client, not a bare pointer: a Connect that replaces the session meanwhile
// cannot destroy it under the caller.
std::shared_ptr<MyUnifiedClient> Lumacast2ClientUP::GetSessionClient() const
{
    std::lock_guard<std::mutex> lock(m_ClientLock);
    return m_pUPClient;
}

void Lumacast2ClientUP::SetReplyWait(std::chrono::milliseconds wait)
{
    // Kept as well as passed on, because FreshSessionClient hands the value to each session client
    // it creates later.
    m_ReplyWait = wait;
    if (auto client = GetSessionClient())
        client->setReplyWait(wait);
}

// A session client serves one connection attempt. One that has not been tried is handed out as it
// is; a spent or absent one is replaced, so Connect also works again after Shutdown.
std::shared_ptr<MyUnifiedClient> Lumacast2ClientUP::FreshSessionClient()
{
    std::shared_ptr<MyUnifiedClient> old;
    std::shared_ptr<MyUnifiedClient> fresh;
    {
        std::lock_guard<std::mutex> lock(m_ClientLock);
        if (m_pUPClient && !m_pUPClient->HasTried())
            return m_pUPClient;
        fresh = std::make_shared<MyUnifiedClient>(this);
        old.swap(m_pUPClient);
        m_pUPClient = fresh;
    }
    fresh->setReplyWait(m_ReplyWait);
    // The spent client ends outside the pointer's lock.
    old.reset();
    return fresh;
}

void Lumacast2ClientUP::NotifyConnection()
{
    {
        std::lock_guard<std::mutex> lock(m_ConnWaitLock);
    }
    // Waiters read the session's state again after each wake-up. They also wake by themselves,
    // after 100 ms in Connect and 10 ms in Login, so a notification that comes just before a wait
    // begins merely delays them that long.
    m_ConnWait.notify_all();
}

void Lumacast2ClientUP::NotifyShare()
{
    {
        std::lock_guard<std::mutex> lock(m_ShareWaitLock);
    }
    m_ShareWait.notify_all();
}

SendScreenStreamUP* Lumacast2ClientUP::CurrentStream()
{
    return m_pScreenStream;
}

// Compares first, because a stream that OpenStream has since replaced must not remove its
// successor.
void Lumacast2ClientUP::ForgetStream(SendScreenStreamUP* stream)
{
    std::lock_guard<std::recursive_mutex> lock(m_StreamLock);
    if (m_pScreenStream == stream)
        m_pScreenStream = nullptr;
}

// Just 5001 and 5002 have results of their own; any other code, 0 included, ends as
// kLoginRejected.
std::int32_t Lumacast2ClientUP::FailureCode(int32_t authenticationCode)
{
    switch (authenticationCode) {
    case 5001: return SetError(kUserLocked);
    case 5002: return SetError(kRejected);
    default: return SetError(kLoginRejected);
    }
}

// Yields one id at most, as a single stream is kept; having no stream is a success with an empty
// list.
std::int32_t Lumacast2ClientUP::GetStreamIDs(std::vector<std::int32_t>& ids)
{
    ids.clear();
    std::lock_guard<std::recursive_mutex> lock(m_StreamLock);
    if (m_pScreenStream)
        ids.push_back(m_pScreenStream->GetStreamID());
    return SetError(0);
}

std::int32_t Lumacast2ClientUP::SetSenderProperty(const SenderProperty* property)
{
    if (!property)
        return SetError(kCreateFailed, "property");
    std::lock_guard<std::recursive_mutex> call(m_CallLock);
    // Just the CommonProperty part is assigned. The name goes into a string of this object, so
    // Connect does not depend on the caller's buffer, and the flag keeps a null name apart from an
    // empty one.
    static_cast<CommonProperty&>(m_SenderProperty) = *property;
    m_bUserNameSet = property->UserName != nullptr;
    m_UserName = property->UserName ? property->UserName : "";
    return SetError(0);
}

std::int32_t Lumacast2ClientUP::Connect(const char* host, std::int32_t port, std::int32_t timeoutSeconds)
{
    CLIENT_LOG(kLogLevel, "Connect %s %d this:%p", host ? host : "(null)", static_cast<int>(port),
               static_cast<void*>(this));
    m_bConnecting = true;
    // Cleared before the lock is awaited, so a Disconnect that arrives while this call queues
    // behind another is still seen by the loop below.
    m_bDisconnectRequested = false;
    std::lock_guard<std::recursive_mutex> call(m_CallLock);
    // Resets the flag on every way out of the function, and does so before m_CallLock is released,
    // since it is destroyed first.
    struct ConnectingFlag {
        std::atomic<bool>& flag;
        ~ConnectingFlag() { flag = false; }
    } connecting{m_bConnecting};

    std::shared_ptr<MyUnifiedClient> client = FreshSessionClient();
    if (!client)
        return SetError(kCreateFailed, "m_pUPClient");
    if (!host || !*host)
        return SetError(kConnectFailed);
    const auto start = Clock::now();
    // Widened before the multiplication, as 3000000 seconds would overflow 32 bits in
    // milliseconds. A negative time-out counts as 0, which still allows one look at the state.
    const auto limit = std::chrono::milliseconds(static_cast<int64_t>(std::max(timeoutSeconds, 0)) * 1000);
    client->configureClientProperty(m_bUserNameSet ? m_UserName.c_str() : nullptr);
    // The session dials m_ControlPort. The port argument is logged and remembered for the
    // reconnect in Login, but not dialled here.
    client->startWithPeerAddress(host, m_ControlPort, timeoutSeconds);
    // A session that could not even try the receiver (no usable receivers'
    // authority) says at once which setting is missing.
    const std::string problem = client->getSetupProblem();
    if (!problem.empty()) {
        CLIENT_LOG(Logger::LEVEL_ERROR, "Connect %s: %s", host, problem.c_str());
        {
            std::lock_guard<std::mutex> lock(m_ProblemLock);
            m_SetupProblem = problem;
        }
        return SetError(kCreateFailed, problem);
    }
    {
        std::lock_guard<std::mutex> lock(m_ProblemLock);
        // An earlier attempt's problem must not be reported for this one.
        m_SetupProblem.clear();
    }
    std::int32_t result = kConnectFailed;
    for (;;) {
        if (m_bDisconnectRequested) {
            result = kConnectFailed;
            break;
        }
        const CONNECTION_STATE state = client->getConnectionState();
        if (state == PASSCODE_REQUESTED || state == CONNECTED) {
            RefreshReceiverProperty();
            // A request for a code counts as success only once the kind of code is known, because
            // Login decides by it whether there is anything to submit. Until then the loop keeps
            // waiting.
            if (client->getPinType() != PIN_NONE || state == CONNECTED) {
                m_Host = host;
                m_Port = port;
                m_UsedPort = m_ControlPort;
                m_TimeoutSeconds = timeoutSeconds;
                result = 0;
                break;
            }
        } else if (state == AUTHENTICATION_FAILED) {
            // A Disconnect that came meanwhile ends the wait, whatever the
            // broken exchange left behind.
            if (m_bDisconnectRequested) {
                result = kConnectFailed;
                break;
            }
            return FailureCode(client->getAuthenticationFailureCode());
        } else if (state == DISCONNECTED) {
            // The attempt has ended (the connection was refused, or closed
            // before the session came up): nothing more can come of it, so
            // the caller hears it now rather than at its time-out.
            result = kConnectFailed;
            break;
        }
        // Tested after the state, so a session that came up just at the limit still counts.
        // Otherwise the attempt is ended, so that it cannot complete after the caller was told it
        // failed.
        if (Clock::now() - start > limit) {
            client->disconnect();
            result = kConnectFailed;
            break;
        }
        std::unique_lock<std::mutex> lock(m_ConnWaitLock);
        m_ConnWait.wait_for(lock, std::chrono::milliseconds(100));
    }
    return SetError(result);
}

std::int32_t Lumacast2ClientUP::Login(const char* userName, const char* loginCode)
{
    // The code itself is never written anywhere.
    CLIENT_LOG(kLogLevel, "Login %s this:%p", userName ? userName : "(null)", static_cast<void*>(this));
    if (!IsConnected())
        return SetError(kBusy);
    std::shared_ptr<MyUnifiedClient> client = GetSessionClient();
    if (!client)
        return SetError(kCreateFailed, "m_pUPClient");
    const bool asksCode = client->getPinType() != PIN_NONE;
    CONNECTION_STATE state = client->getConnectionState();
    // Without a code there is nothing to submit: the login has succeeded if the session is up, and
    // is refused as busy if not.
    if (!asksCode)
        return SetError(state == CONNECTED ? 0 : kBusy);
    if (state != PASSCODE_REQUESTED) {
        // The session is past the code: a new session client connects again
        // (with the caller's own time-out), and the next Login hands the
        // code to it.
        if (!m_Host.empty()) {
            // Connect assigns m_Host from its argument, so it gets a copy that does not point into
            // that member.
            const std::string host = m_Host;
            Connect(host.c_str(), m_Port, m_TimeoutSeconds);
        }
        return SetError(kConnectFailed);
    }
    {
        // The lock covers the submission alone; the wait below runs without it, so other calls can
        // go on while the receiver checks the code.
        std::lock_guard<std::recursive_mutex> call(m_CallLock);
        client->submitPasscode(loginCode ? loginCode : "");
    }
    const auto giveUp = Clock::now() + kLoginWait;
    for (;;) {
        if (m_bDisconnectRequested)
            return SetError(kConnectFailed);
        state = client->getConnectionState();
        switch (state) {
        // These states mean that the session has dropped back behind the code request, so no
        // verdict can follow. States not listed, such as PASSCODE_REQUESTED, keep the loop
        // waiting.
        case DISCONNECTED:
        case CONNECTING:
        case CHANNEL_OPENED: return SetError(kConnectFailed);
        case CONNECTED: RefreshReceiverProperty(); return SetError(0);
        case AUTHENTICATION_FAILED: return FailureCode(client->getAuthenticationFailureCode());
        default: break;
        }
        // Unlike the time-out in Connect, this one leaves the session as it is.
        if (Clock::now() > giveUp)
            return SetError(kConnectFailed);
        std::unique_lock<std::mutex> lock(m_ConnWaitLock);
        m_ConnWait.wait_for(lock, std::chrono::milliseconds(10));
    }
}

void Lumacast2ClientUP::RefreshReceiverProperty()
{
    std::shared_ptr<MyUnifiedClient> client = GetSessionClient();
    if (!client)
        return;
    // What the receiver said of itself in its connect reply: its own
    // identity, not the one this sender sends.
    const ConnectConfig peer = client->getPeerParams();
    const PinType pinType = client->getPinType();
    std::lock_guard<std::mutex> lock(m_PropertyLock);
    BaseStationProperty& p = m_ReceiverProperty;
    p.ClientModeration = 0;
    p.ProtocolType = PROTOCOL_TYPE_UP;
    p.usPort = kControlPort;
    p.WiFiSSID.clear();
    p.RequestLoginCode = pinType != PIN_NONE ? 1 : 0;
    p.LoginCodeAlph = pinType == PIN_ALPHANUMERIC ? 1 : 0;
    p.LoginCodeLen = client->getPinLength();
    p.Reserved.fill(0);
    p.ProductRange = peer.productName;
    p.ModelName = peer.productRange;
    p.VendorName = peer.vendor;
    p.OSName = peer.os;
    parseVersion(peer.productVersion, p.ProductVer);
}

std::int32_t Lumacast2ClientUP::GetBaseStationProperty(BaseStationProperty* property)
{
    if (!IsConnected())
        return SetError(kBusy);
    {
        std::lock_guard<std::recursive_mutex> call(m_CallLock);
        if (!GetSessionClient())
            return SetError(kCreateFailed, "m_pUPClient");
        RefreshReceiverProperty();
    }
    // A null property is allowed and just refreshes the stored one. The copy is made under the
    // lock so that it cannot mix old and new fields.
    if (property) {
        std::lock_guard<std::mutex> lock(m_PropertyLock);
        *property = m_ReceiverProperty;
    }
    return SetError(0);
}

// A fixed answer that asks nothing of the receiver, so it needs no connection; a null pointer is
// accepted too.
std::int32_t Lumacast2ClientUP::GetBaseStationCapability(BaseStationCapability* capability)
{
    if (capability) {
        capability->usWidth = 1920;
        capability->usHeight = 1080;
        capability->Features = {1, 0, 1, 0, 1};
    }
    return SetError(0);
}

std::int32_t Lumacast2ClientUP::GetBaseStationStatus(BaseStationStatus*)
{
    CLIENT_LOG(kLogLevel, "GetBaseStationStatus this:%p", static_cast<void*>(this));
    return SetError(kNotImplemented);
}

std::int32_t Lumacast2ClientUP::ForwardMessage(std::uint32_t, std::uint32_t, const std::uint8_t*)
{
    CLIENT_LOG(kLogLevel, "ForwardMessage this:%p", static_cast<void*>(this));
    return SetError(kNotImplemented);
}

std::int32_t Lumacast2ClientUP::ForwardMessage(std::uint32_t, std::uint32_t, const std::uint8_t*, std::string&)
{
    CLIENT_LOG(kLogLevel, "ForwardMessage this:%p", static_cast<void*>(this));
    return SetError(kNotImplemented);
}

std::int32_t Lumacast2ClientUP::OpenStream(ScreenStreamBase* stream, std::int32_t streamId, bool audio, bool video)
{
    CLIENT_LOG(kLogLevel, "OpenStream id:%d a:%d v:%d this:%p", static_cast<int>(streamId), audio ? 1 : 0,
               video ? 1 : 0, static_cast<void*>(this));
    if (!stream)
        return SetError(kCreateFailed, "pScreenStream");
    if (stream->GetGenderType() == GENDER_TYPE_RECV)
        return SetError(kCreateFailed, "UP doesn't support recvStream");
    auto* up = dynamic_cast<SendScreenStreamUP*>(stream);
    std::lock_guard<std::recursive_mutex> lock(m_StreamLock);
    // One stream is kept at a time, and the newest wins. A stream of another type fails, and the
    // one opened before it is forgotten as well.
    if (!up) {
        m_pScreenStream = nullptr;
        return SetError(kCreateFailed, "pScreenStreamUP bad_cast");
    }
    m_pScreenStream = up;
    up->m_pClient = this;
    up->SetStreamID(streamId);
    up->SetLog(GetLog());
    return SetError(0);
}

std::int32_t Lumacast2ClientUP::Disconnect()
{
    CLIENT_LOG(kLogLevel, "Disconnect this:%p", static_cast<void*>(this));
    const bool wasConnected = IsConnected();
    // The flag is set before the wake-up, so a woken Connect or Login finds it. Taking m_CallLock
    // here would block until Connect, which holds it throughout its wait, had ended by itself.
    m_bDisconnectRequested = true;
    NotifyConnection();
    if (std::shared_ptr<MyUnifiedClient> client = GetSessionClient())
        client->disconnect();
    // A client that was not connected keeps its last failure on record: a
    // refused Connect must not read as a success once it is cleaned up (and
    // a Connect or Login ending meanwhile records its own outcome).
    if (!wasConnected)
        return 0;
    return SetError(0);
}

bool Lumacast2ClientUP::IsConnected()
{
    std::shared_ptr<MyUnifiedClient> client = GetSessionClient();
    if (!client)
        return false;
    const CONNECTION_STATE state = client->getConnectionState();
    // Waiting for a code counts as connected, since Login refuses to run unless this returns true.
    return state == PASSCODE_REQUESTED || state == CONNECTED;
}

void Lumacast2ClientUP::SendThumbnail(std::int32_t width, std::int32_t height, std::uint32_t size,
                                      const std::uint8_t* data)
{
    std::shared_ptr<MyUnifiedClient> client = GetSessionClient();
    if (!client || !client->isSharing()) {
        CLIENT_LOG(Logger::LEVEL_WARN, "%s:%d Cannot send thumbnail now.", __func__, __LINE__);
        return;
    }
    VideoFrameDescriptor frame;
    // The descriptor refers to the caller's bytes, which must already be a JPEG image and stay
    // valid for the whole call.
    frame.data = data;
    frame.size = size;
    frame.width = width;
    frame.height = height;
    frame.timestamp = 0;
    frame.format = VideoFrameDescriptor::JPEG;
    std::lock_guard<std::recursive_mutex> call(m_CallLock);
    client->sendThumbnail(frame);
}

std::int32_t Lumacast2ClientUP::CheckModerationMode()
{
    std::shared_ptr<MyUnifiedClient> client = GetSessionClient();
    return client ? client->checkModerationMode() : -1;
}

const char* Lumacast2ClientUP::StartModeration()
{
    CLIENT_LOG(kLogLevel, "StartModeration this:%p", static_cast<void*>(this));
    std::lock_guard<std::recursive_mutex> call(m_CallLock);
    std::shared_ptr<MyUnifiedClient> client = GetSessionClient();
    if (!client)
        return nullptr;
    m_ModerationId = client->setModerationMode(true).moderationId;
    // The text belongs to m_ModerationId and stays valid until the next StartModeration or the end
    // of this object. Null means no session client or an empty id.
    return m_ModerationId.empty() ? nullptr : m_ModerationId.c_str();
}

// The id is just logged; moderation is switched off for the current session whichever id is given.
void Lumacast2ClientUP::StopModeration(const char* moderationId)
{
    CLIENT_LOG(kLogLevel, "%s: moderationId=%s", __func__, moderationId ? moderationId : "(null)");
    std::lock_guard<std::recursive_mutex> call(m_CallLock);
    if (std::shared_ptr<MyUnifiedClient> client = GetSessionClient())
        client->setModerationMode(false);
}

void Lumacast2ClientUP::OnModerationStateChanged(bool enabled)
{
    CLIENT_LOG(kLogLevel, "%s:%d isEnabled=%s\n", __func__, __LINE__, enabled ? "true" : "false");
}

// Answers false whatever is asked and opens nothing.
bool Lumacast2ClientUP::OnOpenStream(std::int32_t, std::int32_t, bool, bool)
{
    CLIENT_LOG(kLogLevel, "OnRequestNewStream this:%p", static_cast<void*>(this));
    return false;
}

void Lumacast2ClientUP::OnConnectClose()
{
    CLIENT_LOG(kLogLevel, "OnConnectClose");
}

void Lumacast2ClientUP::OnForwardMessage(std::uint32_t id, std::uint32_t size, const std::uint8_t*, std::string&)
{
    CLIENT_LOG(kLogLevel, "OnForwardMessage id:%d size:%d this:%p", static_cast<int>(id), static_cast<int>(size),
               static_cast<void*>(this));
}

} // namespace Lumacast2
