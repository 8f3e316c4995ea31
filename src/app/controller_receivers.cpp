// The controller's operations on receivers: log-in and log-out, mirroring
// and layout, receiving and pointing, moderation, room presence, discovery
// and the questions the windows ask about a receiver.
//
// An operation given an address acts through a temporary device with that
// address (the engine finds the receiver's client by it and keeps no
// pointer); the operations of the current receiver use the device of the
// latest login result. Whatever waits for the receiver runs on the pool, the
// calls for one receiver one after the other, keyed by its address (a name
// to log in by is its own key until the look-up has found the address).
#include "app/controller.h"

#include "app/app_log.h"
#include "app/device_list_model.h"
#include "app/moderation_stream_list_model.h"
#include "app/settings_store.h"
#include "engine/client_engine.h"
#include "engine/device.h"

#include <QDebug>
#include <QRegularExpression>

using app_detail::AppLog;

bool Controller::isIPv4Address(const QString& text)
{
    // Static, so the expression is built on the first call and reused by later ones.
    static const QRegularExpression pattern(QStringLiteral(
        "^(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])(\\.(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])){3}$"));
    return pattern.match(text).hasMatch();
}

// ---- log-in and log-out ----

bool Controller::login(QString strInput)
{
    // False means the request was refused here. True means only that it was taken; the outcome of
    // the log-in is not known when this returns.
    if (strInput.isEmpty() || m_quitting)
        return false;
    qDebug() << "Controller::login" << "strInput = " << strInput;
    if (!m_pEngine)
        return true;
    const bool address = isIPv4Address(strInput);
    // A negative row stands for a receiver the list does not hold. The text is looked up either as
    // an address or as a name, never as both.
    const int row = address ? m_pDeviceListModel->getDeviceIndexByIP(strInput)
                            : m_pDeviceListModel->getDeviceIndexByName(strInput);
    // The tasks capture this local copy of the pointer instead of the controller, so they read no
    // member from a pool thread. The engine has to outlive them.
    ClientEngine* engine = m_pEngine;
    if (row >= 0) {
        qDebug() << "[Controller::login] deviceIndex = " << row;
        // The task carries this very pointer, so the device must stay alive until the task has
        // run.
        Device* device = m_pDeviceListModel->getDevice(row);
        // Keyed by the device's address even when the user typed a name, so the log-in lines up
        // with other calls already queued for that receiver.
        runInOrder(device->getIp(), [engine, device] { engine->login(device, QString()); });
    } else if (address) {
        // An address missing from the list can still be tried; the engine gets the bare text
        // because there is no device to hand over.
        runInOrder(strInput, [engine, strInput] { engine->loginByIP(strInput, QString()); });
    } else {
        runInOrder(strInput, [engine, strInput] { engine->loginByName(strInput); });
    }
    return true;
}

// Repeats the log-in of the current receiver with a code, so a login result must have set
// m_pDevice before. An empty code or a missing device gives false.
bool Controller::loginWithCode(QString loginCode)
{
    if (loginCode.isEmpty())
        return false;
    // Only the fact that a code was given is logged; the code itself stays out of the log.
    qDebug() << "[Controller::loginWithCode] a login code was given";
    if (!m_pDevice) {
        qCritical() << "[Controller::loginWithCode] ERROR: m_pDevice is NULL";
        return false;
    }
    ClientEngine* engine = m_pEngine;
    Device* device = m_pDevice;
    if (engine && !m_quitting)
        runInOrder(device->getIp(), [engine, device, loginCode] { engine->login(device, loginCode); });
    return true;
}

// The part shared by logout() and logoutAll(). It leaves m_pCurrentReceivers alone, so the callers
// can still walk that list while they queue log-outs.
void Controller::logoutOnPool(const QString& ip)
{
    ClientEngine* engine = m_pEngine;
    if (!engine)
        return;
    // Worked out before the task is queued, so the task carries a plain bool and does not read the
    // settings from a pool thread.
    const bool detachUsb = !engine->isToken() && storedTrue("ENABLE_UOIP");
    // All steps form one task, so no other queued call for this receiver can fall between them.
    // Mirroring ends while the receiver is still logged in, and USB is detached last.
    runForReceiver(ip, [engine, ip, detachUsb](Device* device) {
        engine->stopMirroring(device);
        engine->logout(device);
        if (detachUsb)
            engine->setUoIP(false, ip);
    });
}

// The receiver leaves the list of current receivers at once, on the calling thread, without
// waiting for the log-out to finish on the pool.
bool Controller::logout(QString deviceIP)
{
    if (deviceIP.isEmpty())
        return false;
    qDebug() << "[Controller::logout] deviceIP = " << deviceIP;
    m_pCurrentReceivers->removeDevice(m_pCurrentReceivers->getDeviceIndexByIP(deviceIP));
    if (!m_quitting)
        logoutOnPool(deviceIP);
    return true;
}

// Queues one log-out for each listed receiver, then empties the list. While the program is
// quitting, neither happens.
bool Controller::logoutAll()
{
    qDebug() << "[Controller::logoutAll]";
    if (m_quitting)
        return true;
    // The row numbers stay valid through the loop, since logoutOnPool() removes nothing. A row
    // without a device is skipped.
    for (int row = 0; row < m_pCurrentReceivers->rowCount(); ++row)
        if (Device* device = m_pCurrentReceivers->getDevice(row))
            logoutOnPool(device->getIp());
    // Has to come after the loop: the addresses to log out are read from these rows.
    m_pCurrentReceivers->clear();
    return true;
}

// The address passed in is not used; the call goes to the current receiver, and without one it
// returns false.
bool Controller::disconnectByIP(QString deviceIP)
{
    Q_UNUSED(deviceIP)
    qDebug() << "Controller::disconnectByIP";
    if (!m_pDevice) {
        qCritical() << "[Controller::disconnectByIP] ERROR: m_pDevice is NULL";
        return false;
    }
    ClientEngine* engine = m_pEngine;
    // The address is copied out first, so the task needs the text only and does not touch the
    // device later.
    const QString ip = m_pDevice->getIp();
    if (engine && !m_quitting)
        runInOrder(ip, [engine, ip] { engine->disconnectByIP(ip); });
    return true;
}

// Asks the engine directly on the calling thread. An empty name or a missing engine gives an empty
// string.
QString Controller::getIPbyName(QString deviceName)
{
    qDebug() << "Controller::getIPbyName" << "deviceName = " << deviceName;
    if (deviceName.isEmpty() || !m_pEngine)
        return QString();
    return m_pEngine->getIpByName(deviceName);
}

bool Controller::showDeviceInfo(QString deviceIP)
{
    qDebug() << "Controller::showDeviceInfo" << "deviceIP = " << deviceIP;
    if (deviceIP.isEmpty())
        return false;
    if (m_pEngine)
        m_pEngine->showDeviceInfo(deviceIP);
    return true;
}

// ---- mirroring and layout ----

bool Controller::startMirroring(QString deviceIP)
{
    // Only an empty address gives false. True does not say that the stream is running, since the
    // start is merely queued.
    if (deviceIP.isEmpty())
        return false;
    qDebug() << "[Controller::startMirroring] deviceIP = " << deviceIP;
    if (!m_pEngine || m_quitting)
        return true;
    // The PC is muted before the start is queued, so its sound is already off when the stream
    // begins. This calls the engine, not Controller::mutePC(), and so leaves the stored setting as
    // it is.
    if (storedTrue("MUTE_LOCAL_VOLUME"))
        m_pEngine->mutePC(true);
    ClientEngine* engine = m_pEngine;
    runForReceiver(deviceIP, [engine](Device* device) { engine->startMirroring(device); });
    return true;
}

// Like resumeMirroring() and stopMirroring(), it gives false only for an empty address; while
// quitting it still returns true but queues nothing.
bool Controller::pauseMirroring(QString deviceIP)
{
    if (deviceIP.isEmpty())
        return false;
    qDebug() << "[Controller::pauseMirroring] deviceIP = " << deviceIP;
    ClientEngine* engine = m_pEngine;
    if (engine && !m_quitting)
        runForReceiver(deviceIP, [engine](Device* device) { engine->pauseMirroring(device); });
    return true;
}

bool Controller::resumeMirroring(QString deviceIP)
{
    if (deviceIP.isEmpty())
        return false;
    ClientEngine* engine = m_pEngine;
    if (engine && !m_quitting)
        runForReceiver(deviceIP, [engine](Device* device) { engine->resumeMirroring(device); });
    return true;
}

// Ends the stream but keeps the receiver logged in and listed; logout() does more than this.
bool Controller::stopMirroring(QString deviceIP)
{
    if (deviceIP.isEmpty())
        return false;
    qDebug() << "[Controller::stopMirroring] deviceIP = " << deviceIP;
    ClientEngine* engine = m_pEngine;
    if (engine && !m_quitting)
        runForReceiver(deviceIP, [engine](Device* device) { engine->stopMirroring(device); });
    return true;
}

// The layout goes to the engine as a whole, without a receiver's key, so its order relative to
// calls queued for a receiver must not be relied on.
void Controller::setLayoutType(int layoutType)
{
    qDebug() << "[Controller::setLayoutType] layoutType = " << layoutType;
    ClientEngine* engine = m_pEngine;
    if (engine)
        runOnPool([engine, layoutType] { engine->changeLayoutType(layoutType); });
}

// Only emits a signal, as the pause and stop requests below do. Whoever is connected has to pick
// the receiver and start the mirroring.
void Controller::requestSenderPlay()
{
    emit hotkeyStartMirroring();
}

void Controller::requestSenderPause()
{
    emit hotkeyPauseMirroring();
}

void Controller::requestSenderStop()
{
    emit hotkeyStopMirroring();
}

// ---- receiving and pointing ----

void Controller::startReceive(QString deviceIP)
{
    // The address serves only as a check for empty input and for the log; the call itself goes to
    // the current receiver.
    if (deviceIP.isEmpty())
        return;
    qDebug() << "[Controller::startReceive] deviceIP = " << deviceIP;
    if (!m_pDevice) {
        qCritical() << "[Controller::startReceive] ERROR: m_pDevice is NULL";
        return;
    }
    ClientEngine* engine = m_pEngine;
    Device* device = m_pDevice;
    // Keyed by the address of the device that is used, not by the parameter, so a start and a
    // later stop for that receiver run in the order they were asked for.
    if (engine && !m_quitting)
        runInOrder(device->getIp(), [engine, device] { engine->startReceive(device); });
}

void Controller::stopReceive(QString deviceIP)
{
    if (deviceIP.isEmpty())
        return;
    qDebug() << "[Controller::stopReceive] deviceIP = " << deviceIP;
    if (!m_pDevice) {
        qCritical() << "[Controller::stopReceive] ERROR: m_pDevice is NULL";
        return;
    }
    ClientEngine* engine = m_pEngine;
    Device* device = m_pDevice;
    if (engine && !m_quitting)
        runInOrder(device->getIp(), [engine, device] { engine->stopReceive(device); });
}

void Controller::sendPoint(QString deviceIP, QPoint point)
{
    // A QPoint is null when both coordinates are 0, so (0, 0) counts as no point, while (0, 5) is
    // sent.
    if (deviceIP.isEmpty() || point.isNull())
        return;
    qDebug().nospace() << "[Controller::sendPoint] deviceIP = " << deviceIP << ", point[x, y] = [" << point.x()
                       << ", " << point.y() << "]";
    if (!m_pDevice) {
        qCritical() << "[Controller::sendPoint] ERROR: m_pDevice is NULL";
        return;
    }
    ClientEngine* engine = m_pEngine;
    Device* device = m_pDevice;
    // The points share the receiver's queue, so they go out in the order in which they were made.
    if (engine && !m_quitting)
        runInOrder(device->getIp(), [engine, device, point] { engine->sendPoint(device, point.x(), point.y()); });
}

// ---- moderation (the moderator's side) ----

void Controller::startModeration(QString deviceIP, QString password)
{
    ClientEngine* engine = m_pEngine;
    if (!engine || m_quitting)
        return;
    runForReceiver(deviceIP, [engine, password](Device* device) { engine->startModeration(device, password); });
}

// Unlike the other moderation calls, this one still has work to do while quitting: the local lists
// are emptied even when nothing is sent to the receiver.
void Controller::stopModeration(QString deviceIP)
{
    ClientEngine* engine = m_pEngine;
    if (!engine)
        return;
    if (!m_quitting)
        runForReceiver(deviceIP, [engine](Device* device) { engine->stopModeration(device); });
    // Emptied at once, without waiting for the receiver's answer to the queued stop.
    m_pModerationStreamListModel->clear();
    m_moderationClients.clear();
}

// The stream number and the mode go to the engine unchanged and unchecked.
void Controller::startStream(QString deviceIP, int streamID, int mode)
{
    ClientEngine* engine = m_pEngine;
    if (!engine || m_quitting)
        return;
    runForReceiver(deviceIP, [engine, streamID, mode](Device* device) { engine->startStream(device, streamID, mode); });
}

void Controller::stopStream(QString deviceIP, int streamID)
{
    ClientEngine* engine = m_pEngine;
    if (!engine || m_quitting)
        return;
    runForReceiver(deviceIP, [engine, streamID](Device* device) { engine->stopStream(device, streamID); });
}

void Controller::closeStream(QString deviceIP, int streamID)
{
    ClientEngine* engine = m_pEngine;
    if (!engine || m_quitting)
        return;
    runForReceiver(deviceIP, [engine, streamID](Device* device) { engine->closeStream(device, streamID); });
}

// ---- room presence and discovery ----

void Controller::enableRoomvia(bool isEnable)
{
    AppLog() << "Controller::enableRoomvia" << isEnable;
    if (!m_pEngine)
        return;
    if (isEnable) {
        // Started once for the process's life.
        if (storedTrue("ENABLE_ROOMVIA") && !m_roomviaStarted) {
            m_pEngine->startRoomvia();
            m_roomviaStarted = true;
        }
    } else {
        // The started flag keeps its value here, so enabling again later does not call
        // startRoomvia() a second time.
        m_pEngine->stopRoomvia();
    }
}

// Clearing comes between the stop and the new start, so receivers found by the new search are not
// wiped. Without an engine the list is just emptied.
void Controller::refreshDeviceList()
{
    if (m_pEngine)
        m_pEngine->stopDiscovery();
    m_pDeviceListModel->clear();
    if (m_pEngine)
        m_pEngine->startDiscovery();
}

// ---- questions ----

bool Controller::isConnectWithLMCv1(QString strIP)
{
    if (!m_pEngine)
        return false;
    // The device lives on the stack and ends with this call, so the engine may use the pointer
    // only until it returns. The same holds for the questions below, which also run on the calling
    // thread.
    Device device(QString(), strIP);
    return m_pEngine->isConnectWithLMCv1(&device);
}

bool Controller::isConnectWithLMCv2(QString strIP)
{
    if (!m_pEngine)
        return false;
    Device device(QString(), strIP);
    return m_pEngine->isConnectWithLMCv2(&device);
}

bool Controller::isDlnaSupported(QString strIP)
{
    if (!m_pEngine)
        return false;
    Device device(QString(), strIP);
    return m_pEngine->isDlnaSupported(&device);
}

bool Controller::isModerationSupported(QString strIP)
{
    if (!m_pEngine)
        return false;
    Device device(QString(), strIP);
    return m_pEngine->isModerationSupported(&device);
}

bool Controller::isTabwing(QString strIP)
{
    if (!m_pEngine)
        return false;
    Device device(QString(), strIP);
    return m_pEngine->isTabwing(&device);
}

bool Controller::isSupportCurrentOS(QString strIP)
{
    if (!m_pEngine)
        return false;
    // Asked first, because a receiver that answers yes here counts as supported without the
    // general question being put.
    if (isTabwing(strIP))
        return true;
    Device device(QString(), strIP);
    return m_pEngine->isSupportCurrentOS(&device);
}

// There is no separate question for this in the engine: the answer is the one isConnectWithLMCv1()
// gives, including false without an engine.
bool Controller::is4to1SplitSupported(QString strIP)
{
    return isConnectWithLMCv1(strIP);
}

bool Controller::isOneToManySupported(QString strInput)
{
    Q_UNUSED(strInput)
    return true;
}

// The pointer is tested first, so without an engine the answer is false. The four questions that
// follow work the same way.
bool Controller::isToken()
{
    return m_pEngine && m_pEngine->isToken();
}

bool Controller::isAZERTYKeyboard()
{
    return m_pEngine && m_pEngine->isAZERTYKeyboard();
}

bool Controller::isMutePC()
{
    return m_pEngine && m_pEngine->isMutePC();
}

bool Controller::isRemoteControl()
{
    return m_pEngine && m_pEngine->isRemoteControl();
}

bool Controller::isSwitchAudioDevice()
{
    return m_pEngine && m_pEngine->isSwitchAudioDevice();
}

int Controller::getVideoAmount(QString folderName)
{
    return m_pEngine ? m_pEngine->getVideoAmount(folderName) : 0;
}

void Controller::showProgressDialog()
{
    if (m_pEngine)
        m_pEngine->showProgressDialog();
}

void Controller::hideProgressDialog()
{
    if (m_pEngine)
        m_pEngine->hideProgressDialog();
}

void Controller::shareIntent()
{
    if (m_pEngine)
        m_pEngine->shareIntent();
}
