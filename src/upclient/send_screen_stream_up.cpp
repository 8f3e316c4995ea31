/*
 * Shares a screen with a receiver: starts and stops the share and sends pictures, sound and
 * thumbnails through the session client of the owning client. Methods that need the session mostly
 * go through Open, which holds the client's call lock until the method returns. A successful Start
 * stores the screen parameters; SendVideo checks each frame's codec against them and SendAudio
 * takes its sample format from them. Start and SendVideo wait while holding the call lock, so Stop
 * and CloseStream raise m_bStopped without it to make them give way.
 */
#include "upclient/send_screen_stream_up.h"

#include "upclient/lumacast2_client_up.h"
#include "upclient/my_unified_client.h"
#include "upclient/sdk_codes.h"

#include "foundation/logger.h"

#include <cstdarg>

namespace Lumacast2 {

using namespace unifiedprotocol;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kLogLevel = kRoutineLogLevel;
// Applies to each of the two waits in Start, so one Start can hold the call lock for about 20
// seconds.
constexpr auto kStartWait = std::chrono::seconds(10);
// The longest pause between two looks at the condition in Start; a missed wake-up or a Stop costs
// no more than this.
constexpr auto kStep = std::chrono::milliseconds(10);
constexpr auto kSendWait = std::chrono::milliseconds(20);

} // namespace

SendScreenStreamUP::SendScreenStreamUP() : m_ScreenParam(DefaultScreenParam())
{
    SetGenderType(GENDER_TYPE_SEND);
}

SendScreenStreamUP::~SendScreenStreamUP()
{
    // The client must not keep a pointer to a destroyed stream. If the stream was closed before,
    // the second call finds no client and detaches nothing.
    CloseStream();
}

// The line comes from the caller, so the log entry shows where the message was raised and not this
// wrapper.
void SendScreenStreamUP::Log(int line, int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    GetLog()->VPrint(__FILE__, line, level, format, args);
    va_end(args);
}

ScreenParamType SendScreenStreamUP::GetScreenParam()
{
    // The whole structure is copied under the lock, so a Start that is storing new values cannot
    // leave the caller with a mixture.
    std::lock_guard<std::mutex> lock(m_ParamLock);
    return m_ScreenParam;
}

// An unlisted codec, such as 5, becomes OTHER instead of an error; refusing codecs is left to
// Start and SendVideo.
int32_t SendScreenStreamUP::DataPlaneFormat(std::int32_t codec)
{
    switch (codec) {
    case 4: return VideoFrameDescriptor::JPEG;
    case 7: return VideoFrameDescriptor::H264;
    case 8: return VideoFrameDescriptor::THIRD;
    default: return VideoFrameDescriptor::OTHER;
    }
}

// Only type 2 changes its number. With codec 7 it becomes 3, while type 1 stays 1 and unlisted
// types fall back to 0. With codec 4 the type is ignored, so type 2 gives 0 there.
int32_t SendScreenStreamUP::DataPlaneFrameType(std::int32_t codec, std::int32_t type)
{
    if (codec == 4)
        return 0;
    switch (type) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 3;
    default: return 0;
    }
}

// Fills the session in a fixed order: client, call lock, session client. With record false a
// failure leaves the stream's error code untouched, for callers to which a missing session is no
// error. The lock stays with the session object, even after a failure, until the caller's object
// goes out of scope.
bool SendScreenStreamUP::Open(Session& session, bool record)
{
    // Loaded once into a local pointer, so a concurrent CloseStream cannot turn it null between
    // the test and its use.
    session.client = m_pClient.load();
    if (!session.client) {
        if (record)
            SetError(kCreateFailed, "m_pClient");
        return false;
    }
    // The mutex is recursive, so a thread already inside one of these calls can make another
    // without blocking itself. Other threads wait here for as long as a Start or SendVideo is
    // waiting.
    session.call = std::unique_lock<std::recursive_mutex>(session.client->m_CallLock);
    session.up = session.client->GetSessionClient();
    if (!session.up) {
        if (record)
            SetError(kCreateFailed, "m_pClient->m_pUPClient");
        return false;
    }
    return true;
}

// Stream control.

std::int32_t SendScreenStreamUP::Stop(std::int32_t)
{
    // At once, without any lock: a Start that waits sees it within a step.
    m_bStopped = true;
    // Done before Open, because Open blocks on the call lock that a waiting Start or SendVideo
    // holds.
    if (Lumacast2ClientUP* client = m_pClient.load())
        client->NotifyShare();
    // Having no client or session is fine here: there is then nothing to remove and Stop still
    // succeeds.
    Session opened;
    if (Open(opened, false))
        opened.up->removeFromDisplay();
    return SetError(0);
}

std::int32_t SendScreenStreamUP::Pause()
{
    Log(__LINE__, kLogLevel, "Pause this:%p", static_cast<void*>(this));
    return SetError(kNotImplemented);
}

std::int32_t SendScreenStreamUP::Resume()
{
    Log(__LINE__, kLogLevel, "Resume this:%p", static_cast<void*>(this));
    return SetError(kNotImplemented);
}

// False means either that there is no session or that no picture can be sent at the moment. The
// question itself may block while another thread holds the call lock.
bool SendScreenStreamUP::IsVideoConnected()
{
    Log(__LINE__, kLogLevel, "IsVideoConnected this:%p", static_cast<void*>(this));
    Session opened;
    return Open(opened, false) && opened.up->canSendVideo();
}

bool SendScreenStreamUP::IsAudioConnected()
{
    Log(__LINE__, kLogLevel, "IsAudioConnected this:%p", static_cast<void*>(this));
    // The audio connection itself: connected and encrypted, so that sound
    // sent now is heard.
    Session opened;
    return Open(opened, false) && opened.up->isMediaReady(AVStreamHandler::kAudio);
}

std::int32_t SendScreenStreamUP::SendPointerNotification(PointerParamType)
{
    return SetError(kNotImplemented);
}

void SendScreenStreamUP::CloseStream()
{
    Log(__LINE__, kLogLevel, "CloseStream this:%p", static_cast<void*>(this));
    // Raised first, so that a Start or SendVideo in progress leaves its wait. The call lock is not
    // taken here.
    m_bStopped = true;
    // The exchange hands the client pointer to a single caller, so ForgetStream runs once even if
    // two threads close the stream. Calls that go through Open fail with kCreateFailed afterwards.
    if (Lumacast2ClientUP* client = m_pClient.exchange(nullptr)) {
        client->ForgetStream(this);
        client->NotifyShare();
    }
}

// This and the callbacks down to OnAudioDisconnect only leave a trace; they do not change
// m_bStopped or the client pointer.
void SendScreenStreamUP::OnStop()
{
    Log(__LINE__, kLogLevel, "OnStop this:%p", static_cast<void*>(this));
}

void SendScreenStreamUP::OnPause()
{
    Log(__LINE__, kLogLevel, "OnPause this:%p", static_cast<void*>(this));
}

void SendScreenStreamUP::OnResume()
{
    Log(__LINE__, kLogLevel, "OnResume this:%p", static_cast<void*>(this));
}

void SendScreenStreamUP::OnDisconnect()
{
    Log(__LINE__, kLogLevel, "OnDisconnect this:%p", static_cast<void*>(this));
}

void SendScreenStreamUP::OnVideoDisconnect()
{
    Log(__LINE__, kLogLevel, "OnVideoDisconnect this:%p", static_cast<void*>(this));
}

void SendScreenStreamUP::OnAudioDisconnect()
{
    Log(__LINE__, kLogLevel, "OnAudioDisconnect this:%p", static_cast<void*>(this));
}

void SendScreenStreamUP::OnPointerNotification(PointerParamType pointer)
{
    Log(__LINE__, Logger::LEVEL_DEBUG, "OnPointerNotification id:%d x:%d y:%d this:%p", pointer.id, pointer.x,
        pointer.y, static_cast<void*>(this));
}

std::int32_t SendScreenStreamUP::SetRetransmit(bool)
{
    return SetError(kNotImplemented);
}

// Works in two waits: first until the session is ready for a source, then, after startSharing,
// until the source shows and its media are ready. The parameters are stored only when both
// succeed, so a failed Start leaves the earlier ones in force.
std::int32_t SendScreenStreamUP::Start(ScreenParamType* param, std::int32_t layout)
{
    Session opened;
    if (!Open(opened))
        return GetErrorCode();
    if (!param)
        return SetError(kCreateFailed, "param");
    Lumacast2ClientUP* client = opened.client;
    MyUnifiedClient* session = opened.up.get();
    // From here on a Stop or CloseStream ends the waits below.
    m_bStopped = false;
    const std::uint32_t codec = param->VideoParam.VideoCodec;
    // Checked before startSharing, so an unsupported codec never reaches the session.
    if (codec != kVideoCodecJpeg && codec != kVideoCodecH264)
        return SetError(kRejected, "No supportted video codec");
    const bool jpeg = codec == kVideoCodecJpeg;

    // Ready for the source: with a base unit on offer, its report and the
    // resource module; otherwise what the codec needs.
    auto waitUntil = [&](const std::function<bool()>& done) {
        // The condition is tested before the stop flag and the deadline, so one that already holds
        // costs no pause and one that comes true at the last moment still counts. The steady clock
        // keeps the limit unaffected by changes of the system time.
        const auto giveUp = Clock::now() + kStartWait;
        for (;;) {
            if (done())
                return true;
            if (m_bStopped || Clock::now() > giveUp)
                return false;
            std::unique_lock<std::mutex> lock(client->m_ShareWaitLock);
            // Only a pause that can be cut short. The condition is evaluated outside this lock, so
            // correctness rests on the repeated test and not on the notification.
            client->m_ShareWait.wait_for(lock, kStep);
        }
    };
    // The two ways to fail get different codes: a Stop gives kCreateFailed, running out of time
    // gives kBusy.
    if (!waitUntil([&] { return session->isReadyForSource(jpeg); }))
        return SetError(m_bStopped ? kCreateFailed : kBusy);

    session->startSharing(jpeg ? 1 : 0, param->VideoParam.usWidth, param->VideoParam.usHeight, 0, 0,
                          layout == LAYOUT_ACTION_FULL_SCREEN);
    // The stream is started once the source shows and every medium it sends
    // on can carry data: sound or pictures sent right after Start must not
    // meet a media connection that is still being encrypted.
    const bool needVideo = param->bVideo && !jpeg && session->hasMediaConnection(AVStreamHandler::kVideo);
    // A medium without a connection is not waited for; otherwise a session that has no audio
    // connection would make each Start with sound time out. JPEG needs no video connection, as its
    // pictures go as resources.
    const bool needAudio = param->bAudio && session->hasMediaConnection(AVStreamHandler::kAudio);
    // Stays kBusy unless the wait below decides otherwise, so it is also the result of a time-out.
    int32_t result = kBusy;
    const char* waitingFor = nullptr;
    // Returning true ends the wait, for a failure as well as for success; the outcome is in
    // result, so the value of waitUntil is not needed. waitingFor keeps the last unmet condition
    // for the error text.
    waitUntil([&] {
        // These two refusals are final and are tested before the share state; otherwise a full
        // screen would look like a source not yet shown and use up the whole ten seconds.
        if (session->isUpdateInProgress()) {
            result = kUpdateInProgress;
            return true;
        }
        if (session->isScreenFull()) {
            result = kCompositionFull;
            return true;
        }
        const SourceState share = session->getShareState();
        if (share != SOURCE_STATE_VISIBLE && share != SOURCE_STATE_SHARING) {
            waitingFor = "source not shown";
            return false;
        }
        if (needVideo && !session->isMediaReady(AVStreamHandler::kVideo)) {
            waitingFor = "Video Channel not connected";
            return false;
        }
        if (needAudio && !session->isMediaReady(AVStreamHandler::kAudio)) {
            waitingFor = "Audio Channel not connected";
            return false;
        }
        result = 0;
        return true;
    });
    // Tested before the result: a Stop that comes just as the source shows still makes Start fail.
    if (m_bStopped)
        return SetError(kCreateFailed);
    if (result == kBusy && waitingFor)
        return SetError(kBusy, waitingFor);
    if (result == 0) {
        // The caller's structure is also an output: it gets the display's size, which may differ
        // from the size asked for. The size is taken only as a pair, so 1920 by 0 leaves the
        // caller's values as they are.
        const int32_t width = session->getDisplayWidth();
        const int32_t height = session->getDisplayHeight();
        if (width > 0 && height > 0) {
            param->VideoParam.usWidth = static_cast<std::uint16_t>(width);
            param->VideoParam.usHeight = static_cast<std::uint16_t>(height);
        }
        std::lock_guard<std::mutex> lock(m_ParamLock);
        m_ScreenParam = *param;
    }
    return SetError(result);
}

std::int32_t SendScreenStreamUP::ChangeLayout(std::int32_t layout)
{
    Log(__LINE__, kLogLevel, "ChangeLayout %d this:%p", static_cast<int>(layout), static_cast<void*>(this));
    return SetError(kNotImplemented);
}

// Answers only whether a client and a session exist, without taking the call lock. The stored
// parameters stay as Start left them, so SendVideo goes on checking against that codec.
std::int32_t SendScreenStreamUP::NotifyScreenParamChanged(ScreenParamType param)
{
    Log(__LINE__, kLogLevel, "NotifyScreenParamChanged w:%d h%d this:%p", param.VideoParam.usWidth,
        param.VideoParam.usHeight, static_cast<void*>(this));
    Lumacast2ClientUP* client = m_pClient.load();
    if (!client)
        return SetError(kCreateFailed, "m_pClient");
    if (!client->GetSessionClient())
        return SetError(kCreateFailed, "m_pUPClient");
    return SetError(0);
}

std::int32_t SendScreenStreamUP::VolumeNotification(std::int32_t volume)
{
    Log(__LINE__, kLogLevel, "VolumeNotification Volume:%d this:%p", static_cast<int>(volume),
        static_cast<void*>(this));
    return SetError(kNotImplemented);
}

// Blocks for up to about waitMs while holding the call lock, so other calls on the same client
// wait too. A result of 0 does not prove that the picture left: frames dropped because the source
// is hidden or the stream stopped also return 0.
std::int32_t SendScreenStreamUP::SendVideo(VideoFrame* frame, std::int32_t, std::int32_t waitMs)
{
    Session opened;
    if (!Open(opened))
        return GetErrorCode();
    Lumacast2ClientUP* client = opened.client;
    MyUnifiedClient* session = opened.up.get();
    if (!frame)
        return SetError(kCreateFailed, "frame");
    const std::int32_t codec = frame->GetCodec();
    {
        // The lock covers only the comparison and is released before the wait for credit, so
        // GetScreenParam is not held up. A JPEG frame after a Start with H264 is refused here.
        std::lock_guard<std::mutex> lock(m_ParamLock);
        if (static_cast<std::uint32_t>(codec) != m_ScreenParam.VideoParam.VideoCodec)
            return SetError(kCreateFailed, "Codec not match.");
    }
    // Both time-out tests below measure from this point, so a retry does not get fresh time: with
    // waitMs 100 and 90 ms spent before a NotReady, about 10 ms remain.
    const auto start = Clock::now();
    VideoFrameDescriptor descriptor;
    // The descriptor points into the frame and copies nothing, so the frame must stay valid until
    // this call returns.
    descriptor.data = static_cast<const uint8_t*>(frame->GetData());
    descriptor.size = frame->GetSize();
    descriptor.width = frame->GetWidth();
    descriptor.height = frame->GetHeight();
    descriptor.timestamp = static_cast<uint32_t>(frame->GetTimestamp());
    descriptor.format = DataPlaneFormat(codec);
    descriptor.frameType = DataPlaneFrameType(codec, frame->GetType());
    // Still images go as resources in segments; everything else is one media
    // message, and one that cannot fit is refused before it waits for credit.
    if (static_cast<std::uint32_t>(codec) != kVideoCodecJpeg &&
        descriptor.size > unifiedprotocoldataplane::DataPacketStream::kMaxFrameDataLength)
        return SetError(kTooBig, "Video frame size exceeds the limit!");
    // The frame waits for send credit (the receiver's feedback) or its time
    // out; it is never sent without, and what the session did with it is the
    // result.
    for (;;) {
        // Each round waits up to 20 ms, looks again, and only then considers giving up, so credit
        // that arrives late still wins over the time-out. If nothing ends the waits early, waitMs
        // 50 is tested at about 20, 40 and 60 ms and gives up at 60.
        while (!session->canSendVideo()) {
            session->waitForVideoReady(kSendWait);
            if (session->canSendVideo())
                break;
            // Reported as success, because a source that is connected but not shown is a normal
            // state and the caller should keep sending.
            if (client->m_LastShareState.load() == SOURCE_STATE_CONNECTED)
                return SetError(0); // not shown: dropped
            // A Stop waits for the call lock this send holds: the frame
            // gives way within a step instead of at its time-out.
            if (m_bStopped)
                return SetError(0);
            if (Clock::now() - start > std::chrono::milliseconds(waitMs))
                return SetError(kSendTimedOut, "SendScreenStreamUP::SendVideo");
        }
        switch (session->sendVideo(descriptor)) {
        case MediaSendResult::Sent:
        case MediaSendResult::Dropped: return SetError(0);
        case MediaSendResult::TooLarge: return SetError(kTooBig, "Video frame size exceeds the limit!");
        case MediaSendResult::Failed: return SetError(kCreateFailed, "Video Channel refused the frame");
        // This break leaves only the switch; the outer loop then tries the same frame again.
        case MediaSendResult::NotReady: break; // the connection changed meanwhile: wait again
        }
        // Needed besides the test in the inner loop: if canSendVideo stays true while sendVideo
        // keeps answering NotReady, the inner loop is skipped and this is what ends the retries.
        if (Clock::now() - start > std::chrono::milliseconds(waitMs))
            return SetError(kSendTimedOut, "SendScreenStreamUP::SendVideo");
    }
}

std::int32_t SendScreenStreamUP::GetSendVideoQueueUsed()
{
    Log(__LINE__, kLogLevel, "GetSendVideoQueueUsed this:%p", static_cast<void*>(this));
    return SetError(kNotImplemented);
}

// Unlike SendVideo this does not wait for a connection that is not ready; the error comes back at
// once and the caller decides what to do with the samples.
std::int32_t SendScreenStreamUP::SendAudio(AudioFrame* frame)
{
    Session opened;
    if (!Open(opened))
        return GetErrorCode();
    MyUnifiedClient* session = opened.up.get();
    if (!frame || frame->GetCodec() != kAudioCodecPcm)
        return SetError(kCreateFailed, "Not supported codec");
    AudioParamType audio;
    {
        // The format comes from the last successful Start, not from the frame, so the samples must
        // match what was given there. The copy lets the lock go before sending.
        std::lock_guard<std::mutex> lock(m_ParamLock);
        audio = m_ScreenParam.AudioParam;
    }
    AVStreamHandler::SampleRecord sample;
    sample.data = static_cast<const uint8_t*>(frame->GetData());
    sample.size = frame->GetSize();
    // The stream's real format: the rate is not cut to 16 bits.
    sample.sampleRate = static_cast<uint32_t>(audio.nSampleRate);
    sample.channels = static_cast<uint8_t>(audio.nChannels);
    sample.bitsPerSample = static_cast<uint8_t>(audio.nBitsPerSample);
    sample.timestamp = static_cast<uint32_t>(frame->GetTimestamp());
    // Sound that did not leave is an error: the caller must not believe it
    // was heard.
    switch (session->sendAudio(sample)) {
    case MediaSendResult::Sent:
    case MediaSendResult::Dropped: return SetError(0);
    case MediaSendResult::TooLarge: return SetError(kTooBig, "Audio frame size exceeds the limit!");
    case MediaSendResult::NotReady: return SetError(kCreateFailed, "Audio Channel not connected");
    case MediaSendResult::Failed: break;
    }
    return SetError(kCreateFailed, "Audio Channel refused the samples");
}

// Agrees to the start without looking at the parameters. The callbacks after it, down to
// OnPeerGenderChanged, answer false.
bool SendScreenStreamUP::OnStart(ScreenParamType*, std::int32_t)
{
    Log(__LINE__, kLogLevel, "OnStart this:%p", static_cast<void*>(this));
    return true;
}

bool SendScreenStreamUP::OnRequestFullFrame()
{
    Log(__LINE__, kLogLevel, "OnRequestFullFrame this:%p", static_cast<void*>(this));
    return false;
}

bool SendScreenStreamUP::OnRequestChangeScreenParam(ScreenParamType param)
{
    Log(__LINE__, kLogLevel, "OnRequestChangeScreenParam W:%d H:%d this:%p", param.VideoParam.usWidth,
        param.VideoParam.usHeight, static_cast<void*>(this));
    return false;
}

bool SendScreenStreamUP::OnPeerGenderChanged()
{
    Log(__LINE__, kLogLevel, "OnPeerGenderChanged this:%p", static_cast<void*>(this));
    return false;
}

// Does not take the call lock, so it can answer while a Start or SendVideo is waiting on another
// thread. The shared pointer keeps the session alive during the question.
bool SendScreenStreamUP::IsThumbnailConnected()
{
    Lumacast2ClientUP* client = m_pClient.load();
    std::shared_ptr<MyUnifiedClient> session = client ? client->GetSessionClient() : nullptr;
    return session && session->isSharing();
}

std::int32_t SendScreenStreamUP::SendThumbnail(VideoFrame* frame)
{
    // Tested here because the frame is unpacked before the other overload runs.
    if (!frame)
        return SetError(kCreateFailed, "frame");
    return SendThumbnail(frame->GetWidth(), frame->GetHeight(), frame->GetSize(),
                         static_cast<const std::uint8_t*>(frame->GetData()));
}

std::int32_t SendScreenStreamUP::KeyboardLEDNotification(bool, bool, bool)
{
    return SetError(kNotImplemented);
}

// Moderation, thumbnails and files.

std::int32_t SendScreenStreamUP::SendThumbnail(std::int32_t width, std::int32_t height, std::uint32_t size,
                                               const std::uint8_t* data)
{
    Lumacast2ClientUP* client = m_pClient.load();
    if (!client) {
        Log(__LINE__, Logger::LEVEL_ERROR, "%s: client is null!", __func__);
        return SetError(kCreateFailed, "m_pClient");
    }
    // The client's handling of the picture is not reported back: 0 means handed over, not shown.
    client->SendThumbnail(width, height, size, data);
    return SetError(0);
}

std::int32_t SendScreenStreamUP::AddSourceToDisplay(const std::string& sourceID, const std::string& displayID,
                                                    std::int32_t positionX, std::int32_t positionY, bool fullscreen)
{
    Log(__LINE__, kLogLevel, "%s:%d source:%s, display:%s, fullscreen:%s", __func__, __LINE__, sourceID.c_str(),
        displayID.c_str(), fullscreen ? "true" : "false");
    Session opened;
    if (!Open(opened))
        return GetErrorCode();
    MyUnifiedClient* session = opened.up.get();
    AddSourceToDisplayParams params;
    params.moderationSourceID = sourceID;
    params.displayID = displayID;
    params.positionX = positionX;
    params.positionY = positionY;
    params.fullscreen = fullscreen;
    // The session's answer is returned directly while the recorded error is set to 0, so callers
    // must look at the return value and not at GetErrorCode.
    const int32_t result = session->addSourceToDisplay(params);
    SetError(0);
    return result;
}

std::int32_t SendScreenStreamUP::RemoveSourceFromDisplay(const std::string& sourceID, const std::string& displayID)
{
    Log(__LINE__, kLogLevel, "%s:%d source: %s, display:%s", __func__, __LINE__, sourceID.c_str(),
        displayID.c_str());
    Session opened;
    if (!Open(opened))
        return GetErrorCode();
    MyUnifiedClient* session = opened.up.get();
    RemoveSourceFromDisplayParams params;
    params.moderationSourceID = sourceID;
    params.displayID = displayID;
    // As in AddSourceToDisplay, a refusal shows only in the return value.
    const int32_t result = session->removeSourceFromDisplay(params);
    SetError(0);
    return result;
}

void SendScreenStreamUP::SetThumbnailFormat(std::int32_t width, std::int32_t height, std::int32_t intervalMs,
                                            std::int32_t format, const char* sourceID)
{
    Log(__LINE__, kLogLevel, "%s:%d id:%s (%dx%d) %dms format=%d.", __func__, __LINE__, sourceID ? sourceID : "",
        static_cast<int>(width), static_cast<int>(height), static_cast<int>(intervalMs), static_cast<int>(format));
    // Format 100 selects PNG and 4 JPEG; another number, such as 7, keeps this JPEG default and
    // logs a warning.
    MimeType mime = MIME_IMAGE_JPG;
    if (format == 100) {
        mime = MIME_IMAGE_PNG;
    } else if (format != 4) {
        Log(__LINE__, Logger::LEVEL_WARN, "Unsupported thumbnail format! Use jpeg instead.");
    }
    ModerationThumbnailSourceParams params;
    // A null ID becomes an empty string, as a std::string must not be built from a null pointer.
    params.moderationSourceID = sourceID ? sourceID : "";
    params.horResolution = width;
    params.verResolution = height;
    params.timeInterval = intervalMs;
    params.mimeType = mime;
    Session opened;
    // There is no result to return, so without a session the request is dropped and the stream's
    // error code stays as it was.
    if (Open(opened, false))
        opened.up->setThumbnailFormat(params);
}

std::int32_t SendScreenStreamUP::GetAttachedFile(std::int32_t fileId, std::vector<std::uint8_t>* bytes)
{
    Log(__LINE__, kLogLevel, "%s:%d file id:%d.", __func__, __LINE__, static_cast<int>(fileId));
    // Cleared before anything can fail, so the caller does not mistake bytes of an earlier file
    // for this one.
    if (bytes)
        bytes->clear();
    Session opened;
    if (!Open(opened))
        return GetErrorCode();
    MyUnifiedClient* session = opened.up.get();
    uint32_t size = 0;
    // The bytes belong to the session, so they are copied while the call lock is still held. The
    // size is returned even when bytes is null, which lets a caller ask for it alone; an absent
    // file gives 0, and a missing session the error code.
    const uint8_t* data = session->GetAttachedFile(fileId, &size);
    if (data && bytes)
        bytes->assign(data, data + size);
    SetError(0);
    return data ? static_cast<std::int32_t>(size) : 0;
}

std::int32_t SendScreenStreamUP::GetAttachedFileList(std::vector<FileMetaData>* files)
{
    Log(__LINE__, kLogLevel, "%s:%d", __func__, __LINE__);
    // Emptied first for the same reason as in GetAttachedFile.
    if (files)
        files->clear();
    Session opened;
    if (!Open(opened))
        return GetErrorCode();
    MyUnifiedClient* session = opened.up.get();
    int32_t count = 0;
    const FileMetaData* list = session->GetAttachedFileList(&count);
    // Copied under the call lock as well, since the list is the session's. The count is returned
    // whether or not the caller wants the entries.
    if (list && files)
        files->assign(list, list + count);
    SetError(0);
    return count;
}

// The notifications from here to OnFileAttached are only logged; the frames passed with thumbnails
// and wallpapers are not touched.
void SendScreenStreamUP::OnDisplayNotification(const std::vector<DisplayRecord>& displays)
{
    Log(__LINE__, kLogLevel, "%s:%d %d display(s)", __func__, __LINE__, static_cast<int>(displays.size()));
}

void SendScreenStreamUP::OnThumbnailReceived(const std::string& sourceID, VideoFrame*)
{
    Log(__LINE__, kLogLevel, "%s:%d source:%s", __func__, __LINE__, sourceID.c_str());
}

void SendScreenStreamUP::OnWallpaperReceived(const std::string& displayID, VideoFrame*)
{
    Log(__LINE__, kLogLevel, "%s:%d display:%s", __func__, __LINE__, displayID.c_str());
}

void SendScreenStreamUP::OnSourceNotification(const std::string& sourceID, const std::string& name, std::int32_t)
{
    Log(__LINE__, kLogLevel, "%s:%d source:%s, name:%s", __func__, __LINE__, sourceID.c_str(), name.c_str());
}

void SendScreenStreamUP::OnFileAttached(FileMetaData file)
{
    Log(__LINE__, kLogLevel, "%s:%d file id:%d, name:%s", __func__, __LINE__, static_cast<int>(file.id),
        file.name.c_str());
}

// Turns a new size into an OnRequestChangeScreenParam call, but only while the source is shown;
// before that, Start determines the size itself. The call lock is not taken.
void SendScreenStreamUP::OnResolutionChanged(std::uint32_t width, std::uint32_t height)
{
    Log(__LINE__, kLogLevel, "OnResolutionChanged w:%u h:%u this:%p", width, height, static_cast<void*>(this));
    Lumacast2ClientUP* client = m_pClient.load();
    std::shared_ptr<MyUnifiedClient> session = client ? client->GetSessionClient() : nullptr;
    if (!session)
        return;
    const SourceState share = session->getShareState();
    if (share != SOURCE_STATE_VISIBLE && share != SOURCE_STATE_SHARING)
        return;
    // A copy is changed, so codec and sound settings go along unaltered and the stored parameters
    // keep the old size. The answer of the request is not used.
    ScreenParamType changed = GetScreenParam();
    changed.VideoParam.usWidth = static_cast<std::uint16_t>(width);
    changed.VideoParam.usHeight = static_cast<std::uint16_t>(height);
    OnRequestChangeScreenParam(changed);
}

} // namespace Lumacast2
