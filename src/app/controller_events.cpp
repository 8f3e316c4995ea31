// The controller's answers to the engine's events: login outcomes and code
// prompts, lost connections, mirroring and media errors, log-ins the engine
// starts by itself, room presence, the moderated receiver's streams and
// senders, and the receiver's requests; each becomes a signal of the
// controller or a notification (notifyEvent) for the warning window.
#include "app/controller.h"

#include "app/app_log.h"
#include "app/device_list_model.h"
#include "app/moderation_stream.h"
#include "engine/client_engine.h"
#include "engine/client_info.h"
#include "engine/device.h"

#include <QDebug>

using app_detail::AppLog;

// The engine is told of the login-only profile before login() starts, so the order of the two
// calls matters. Without an engine that step is skipped and login() still runs.
void Controller::onLogin(QString deviceIP)
{
    qDebug() << "onLogin:" << deviceIP;
    if (m_pEngine)
        m_pEngine->setDeviceProfileLoginOnly();
    login(deviceIP);
}

void Controller::onLoginResult(Device* pDevice, LoginResultCode result)
{
    // Runs ahead of every early return, so the device is handed over for each outcome, even while
    // quitting or when the pointer is null.
    keepDevice(pDevice);
    // Quitting: a log-in given up (or one that made it) is nothing to show
    // any more; the windows are going.
    if (m_quitting)
        return;
    // A null device and a failed preparation give the same warning. Past this point pDevice can be
    // dereferenced without another check.
    if (!pDevice || result == LOGIN_PREPARE_FAILED) {
        emit notifyEvent(ClientInfo::WRONG_HOST_OR_IP, QString());
        return;
    }
    const QString name = pDevice->getName();
    const QString ip = pDevice->getIp();
    qDebug() << "[Controller::onLoginResult] deviceName = " << name << ", deviceIP = " << ip
             << ", result = " << static_cast<int>(result);
    // Set for failed log-ins and code prompts too, not only for a success: it is the device that
    // answered last. onVideoFrameProbed sends its camera frames to this one.
    m_pDevice = pDevice;
    switch (result) {
    case LOGIN_SUCCESS:
        // The device joins the list before loginSuccess goes out, so a directly connected slot
        // already finds it there. Its position counts later: onConnectClose treats row 0 as the
        // receiver with the sound.
        m_pCurrentReceivers->appendDevice(pDevice);
        emit loginSuccess(ip, name);
        break;
    case LOGIN_FAILED:
        emit loginFail(ip);
        break;
    // The two code outcomes share one signal; its last argument tells the prompt whether letters
    // are allowed, false here and true for the alphanumeric case.
    case LOGIN_CODE_REQUIRED:
        emit lackCode(ip, name, false);
        break;
    case LOGIN_ALPHANUMERIC_CODE_REQUIRED:
        emit lackCode(ip, name, true);
        break;
    case LOGIN_CONNECT_FAILED:
        emit notifyEvent(ClientInfo::CONNECTION_FAILED, QString());
        break;
    // Other results are logged above and emit nothing, though m_pDevice has already changed.
    default:
        break;
    }
}

// Only two refusals reach the user, a full composition and conference mode; any other result is
// just logged. The device serves the log alone, so it may be null.
void Controller::onMirrorResult(Device* pDevice, int result)
{
    qDebug() << "[Controller::onMirrorResult] deviceName = " << (pDevice ? pDevice->getName() : QString())
             << ", deviceIP = " << (pDevice ? pDevice->getIp() : QString()) << ", result = " << result;
    if (m_quitting)
        return;
    if (result == kMirrorCompositionFull)
        emit notifyEvent(ClientInfo::COMPOSITION_FULL, QString());
    else if (result == kMirrorConferenceMode)
        emit notifyEvent(ClientInfo::CONFERENCE_CONTROL, QString());
}

void Controller::onConnectClose(QString deviceIP)
{
    qDebug() << "[Controller::onConnectClose] deviceIP = " << deviceIP;
    if (deviceIP.isEmpty() || m_quitting)
        return;
    // Row and name are read before logout(), since the list may no longer hold the device
    // afterwards. For example, losing "Room A" at row 0 stores "Room A" as the lost audio device,
    // while losing it at row 2 clears that field. When no device is found the name is empty, but
    // the logout and the notification still happen.
    const int row = m_pCurrentReceivers->getDeviceIndexByIP(deviceIP);
    const Device* device = m_pCurrentReceivers->getDevice(row);
    const QString name = device ? device->getName() : QString();
    // The first receiver carried the sound; the windows offer to move it.
    m_disconnectAudioDeviceName = row == 0 ? name : QString();
    logout(deviceIP);
    emit notifyEvent(ClientInfo::RECEIVER_DISCONNECT, name);
}

void Controller::onLoginByDefaultIP(QString IP, QString loginCode, bool mirroring, bool tabwing)
{
    qDebug() << "[Controller::onLoginByDefaultIP] IP = " << IP;
    // The address comes from outside the controller, so anything that is not an IPv4 address is
    // dropped before work is queued.
    if (IP.isEmpty() || !isIPv4Address(IP) || !m_pEngine)
        return;
    // A tablet's request makes this PC log in and mirror its screen: only
    // while the user has pairing switched on (the engine checked the code).
    if (tabwing && !storedTrue("ENABLE_TABWING")) {
        AppLog() << "[Controller::onLoginByDefaultIP] a tablet's request is ignored: pairing is off";
        return;
    }
    // The task may run after this method has returned, so it captures copies of the strings and
    // flags, and the engine pointer instead of the controller. The engine must therefore outlive
    // the queued task.
    ClientEngine* engine = m_pEngine;
    runOnPool([engine, IP, loginCode, mirroring, tabwing] { engine->mirroringByIP(IP, loginCode, mirroring, tabwing); });
}

// Passes on the device's name and address first and then stops the engine's roomvia work. A null
// device returns early and leaves that work running.
void Controller::onRoomviaResult(Device* pDevice)
{
    if (!pDevice)
        return;
    qDebug() << "[Controller::onRoomviaResult] device = " << pDevice->getName();
    emit roomviaDevice(pDevice->getName(), pDevice->getIp());
    if (m_pEngine)
        m_pEngine->stopRoomvia();
}

// ---- moderation ----

void Controller::onModerationStartResult(int errorCode, int clientID)
{
    qDebug() << "[Controller::onModerationStartResult] errorCode = " << errorCode << ", clientID = " << clientID;
    // Zero means success, and only then is the client ID passed on; a failure carries just its
    // error code.
    if (errorCode != 0)
        emit moderationStartFail(errorCode);
    else
        emit moderationStartSuccess(clientID);
}

// The layout number goes to the stream's constructor as received, whereas
// onModerationStreamStatusChanged translates it before emitting.
void Controller::onModerationStreamAdded(int clientID, int streamID, QString name, int status, int layout)
{
    // The moderation list takes the stream (and deletes it with its row).
    emit moderationStreamAdded(new ModerationStream(clientID, streamID, name, status, layout));
}

void Controller::onModerationStreamStatusChanged(int streamID, int status, int layout)
{
    // The starting value covers every layout but two: 200 becomes FOCUS_SCREEN, 300 becomes
    // FULL_SCREEN, and 100, for instance, stays AUTO_SCREEN.
    int displayMode = ModerationStream::AUTO_SCREEN;
    if (layout == 200)
        displayMode = ModerationStream::FOCUS_SCREEN;
    else if (layout == 300)
        displayMode = ModerationStream::FULL_SCREEN;
    emit moderationStreamStatusChanged(streamID, status, displayMode);
}

// Keeps a record of the client for the two lookups by ID below. The list owns it through a
// unique_ptr, so erasing the entry at log-out also frees it.
void Controller::onModerationClientLoggedIn(int clientID, int osType, int protocolType)
{
    qDebug() << "[Controller::onModerationClientLoggedIn] clientID = " << clientID << ", osType = " << osType;
    auto client = std::make_unique<ModerationClient>();
    client->clientID = clientID;
    client->osType = osType;
    client->protocolType = protocolType;
    m_moderationClients.push_back(std::move(client));
}

void Controller::onModerationClientLoggedOut(int clientID)
{
    for (auto it = m_moderationClients.begin(); it != m_moderationClients.end(); ++it) {
        if ((*it)->clientID == clientID) {
            // Erasing invalidates the iterator, so the loop has to end here. One entry goes per
            // call, and an unknown ID changes nothing.
            m_moderationClients.erase(it);
            return;
        }
    }
}

// Replaces the three values together and emits no signal; the getters below return whatever
// arrived last.
void Controller::onModerationStateChanged(bool isEnabled, QString type, QString name)
{
    m_isModeratingByOthers = isEnabled;
    m_moderatorType = type;
    m_moderatorName = name;
}

// Returns 0 for an unknown client, which a caller cannot tell from a stored type of 0. The
// protocol lookup below works the same way.
int Controller::getOSTypeByClientID(int clientID)
{
    for (const auto& client : m_moderationClients)
        if (client->clientID == clientID)
            return client->osType;
    return 0;
}

int Controller::getProtocolTypeByClientID(int clientID)
{
    for (const auto& client : m_moderationClients)
        if (client->clientID == clientID)
            return client->protocolType;
    return 0;
}

bool Controller::isModertaingByOthers()
{
    return m_isModeratingByOthers;
}

QString Controller::getModertorName()
{
    return m_moderatorName;
}

QString Controller::getModertorType()
{
    return m_moderatorType;
}

// ---- the receiver's requests and relays ----

void Controller::onKeyDown(HardwareKeyCode keyCode)
{
    qDebug() << "[Controller::onKeyDown] keyCode = " << static_cast<int>(keyCode);
    // Key codes other than 301 and 302 are logged and otherwise ignored.
    if (static_cast<int>(keyCode) == 301)
        emit volumeUp();
    else if (static_cast<int>(keyCode) == 302)
        emit volumeDown();
}

void Controller::onRecvResolutionChanged(QRect rect)
{
    qDebug() << "[Controller::onRecvResolutionChanged]";
    emit recvResolutionChanged(rect);
}

void Controller::onSenderStartPlay()
{
    qDebug() << "[Controller::onSenderStartPlay] ";
    emit requestSenderStartSend();
    // The PC is muted only if the user's stored setting asks for it, and after the start request
    // has gone out.
    if (m_pEngine && storedTrue("MUTE_LOCAL_VOLUME"))
        m_pEngine->mutePC(true);
}

void Controller::onSenderStopPlay()
{
    qDebug() << "[Controller::onSenderStopPlay] ";
    emit requestSenderStopSend();
}

void Controller::onShowRemoteControlAttackMessage()
{
    AppLog() << "Controller::onShowRemoteControlAttackMessage";
    emit requestShowRemoteControlAttackMessage();
}

void Controller::onSaveTestingResult()
{
    emit requestSaveTestingResult();
}

void Controller::onChangeTestingResult()
{
    emit requestChangeTestingResult();
}

// Frames are dropped until a log-in result has set m_pDevice, and whenever there is no engine.
void Controller::onVideoFrameProbed(QVideoFrame videoFrame)
{
    if (m_pDevice && m_pEngine)
        m_pEngine->sendCameraFrame(m_pDevice, videoFrame);
}

void Controller::onCheckFolderExist()
{
    qDebug() << "[Controller::onCheckFolderExist]";
    QFuture<bool> future = m_folderCheckWatcher.future();
    // Blocks the calling thread until the check is done; a future that has already finished
    // returns at once.
    future.waitForFinished();
    // A cancelled future can finish without a result, and result() must not be called then, so
    // that case is reported as false.
    const bool result = future.resultCount() > 0 ? future.result() : false;
    qDebug() << "result = " << (result ? "true" : "false");
    emit checkFolderFinished(result);
}

// ---- media errors ----

void Controller::notifyDlnaError(int code)
{
    if (m_quitting)
        return;
    // Maps the media error codes to notifications: -6528905, for example, is shown as
    // STREAMING_PENDING. A code without a row here falls through the loop and raises no warning.
    static const struct {
        int sdk;
        int notification;
    } table[] = {
        {-6528907, ClientInfo::STREAMING_AUDIO_FORMAT_NOT_SUPPORT},
        {-6528906, ClientInfo::STREAMING_VIDEO_FORMAT_NOT_SUPPORT},
        {-6528905, ClientInfo::STREAMING_PENDING},
        {-6528904, ClientInfo::STREAMING_ACTION_NOT_SUPPORT},
        {-6528903, ClientInfo::STREAMING_NULL_RENDER},
        {-6528902, ClientInfo::STREAMING_ACTION_TIMEOUT},
        {-6528901, ClientInfo::STREAMING_ACTION_FAILED},
    };
    for (const auto& row : table) {
        if (row.sdk == code) {
            emit notifyEvent(row.notification, QString());
            return;
        }
    }
}
