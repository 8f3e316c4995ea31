// The controller's update relays, logs and texts, and the switches that
// change an engine behaviour and remember it: each pushes the value into
// the engine first and stores it afterwards, so the start-up can push it
// again.
#include "app/controller.h"

#include "app/app_log.h"
#include "app/app_paths.h"
#include "app/device_list_model.h"
#include "app/log_mail.h"
#include "app/settings_store.h"
#include "engine/client_engine.h"
#include "engine/client_info.h"
#include "engine/device.h"

#include <QDebug>
#include <QFile>
#include <QMutex>
#include <QTextStream>

using app_detail::AppLog;

namespace {

// Guards the two paths below, which belong to the whole process and not to one controller. Every
// read and write in this part of the program goes through it.
QMutex gPathsLock;
QString gModulesFile = QStringLiteral("/proc/modules");
// As long as this is empty, mailSettingsFile() falls back to the usual place.
QString gMailSettingsFile;

// Returns a copy made under the lock, so the file is opened and read later without holding it.
QString modulesFile()
{
    QMutexLocker locker(&gPathsLock);
    return gModulesFile;
}

QString mailSettingsFile()
{
    QMutexLocker locker(&gPathsLock);
    // The choice is made on each call, so a path set later takes effect with the next mail.
    return gMailSettingsFile.isEmpty() ? logmail::settingsPath() : gMailSettingsFile;
}

// The kernel's USB/IP virtual host controller plays the part of the
// USB-over-IP driver here.
bool usbOverIpDriverLoaded()
{
    // A file that cannot be opened counts as no driver, so haveUoIPDriver() then takes the path
    // for a missing one.
    QFile file(modulesFile());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // One line per module: "<name> <size> ...". A machine has a few hundred.
    for (int line = 0; line < 100000 && !file.atEnd(); ++line) {
        const QByteArray text = file.readLine(4096);
        // Only the first field is compared, and as a whole. "vhci_hcd 49152 0" matches; a module
        // whose name merely starts that way does not, nor does one that mentions it in a later
        // field.
        if (text.split(' ').value(0) == "vhci_hcd")
            return true;
    }
    return false;
}

} // namespace

// Replaces the file for every controller in the process, from the next check on.
void Controller::setLoadedModulesFile(const QString& path)
{
    QMutexLocker locker(&gPathsLock);
    gModulesFile = path;
}

// An empty path brings the default place back.
void Controller::setMailSettingsFile(const QString& path)
{
    QMutexLocker locker(&gPathsLock);
    gMailSettingsFile = path;
}

// ---- update ----

void Controller::checkForUpdate()
{
    if (m_pEngine)
        m_pEngine->checkForUpdate(true);
}

void Controller::getUpdateInfo()
{
    if (m_pEngine)
        m_pEngine->getUpdateInfo();
}

void Controller::updateApp()
{
    qDebug() << "Controller::updateApp";
    if (m_pEngine)
        m_pEngine->updateApp();
}

void Controller::stopDownloadApp()
{
    qDebug() << "Controller::stopDownloadApp";
    if (m_pEngine)
        m_pEngine->stopDownloadApp();
}

// An empty address is ignored, so a server set earlier is not overwritten.
void Controller::setServerForUpdate(QString ip)
{
    if (!ip.isEmpty() && m_pEngine)
        m_pEngine->setServerForUpdate(ip);
}

void Controller::downloadDriver(int type)
{
    AppLog() << "Controller::downloadDriver" << " type:" << type;
    if (m_pEngine)
        m_pEngine->downloadDriver(type);
}

// The engine's result number is used directly as the number of the event, with the message as its
// text.
void Controller::onSoftwareUpdateResult(QString msg, int result)
{
    qDebug() << "[Controller::onSoftwareUpdateResult] msg = " << msg << ", result = " << result;
    emit notifyEvent(result, msg);
}

void Controller::onSoftwareUpdateProgressChange(qlonglong ist, qlonglong max)
{
    qDebug() << "[Controller::onSoftwareUpdateProgressChange] ist = " << ist << ", max = " << max;
    emit requestProgessChange(ist, max);
}

// Connected to the engine's reports by its form, but also called directly by haveUoIPDriver(), so
// a missing driver reaches the windows as the same kind of event.
void Controller::onDownloadFile(int type)
{
    qDebug() << "[Controller::onDownloadFile] type = " << type;
    emit notifyEvent(type, QString());
}

void Controller::onSetUoIPResult(int type)
{
    qDebug() << "[Controller::onSetUoIPResult] type = " << type;
    emit notifyEvent(type, QString());
}

// ---- logs and texts ----

QString Controller::getLogPath()
{
    // The same path supplies the attachment in sendLogByEmail().
    return AppPaths::logFilePath();
}

void Controller::setLog()
{
    qDebug() << "Controller::setLog";
    if (m_pEngine)
        m_pEngine->setLog();
}

bool Controller::sendLogByEmail()
{
    // Works on the calling thread and returns only when sendMail() has given its result. False
    // covers both missing settings and a failed sending; the reason is found only in the log.
    AppLog() << "Controller::sendLogByEmail";
    logmail::MailSettings settings;
    QString error;
    // Loaded anew for each mail, so changed settings count without a restart. On failure nothing
    // is sent.
    if (!logmail::loadMailSettings(mailSettingsFile(), &settings, &error)) {
        AppLog() << "Controller::sendLogByEmail: " << error;
        return false;
    }
    const logmail::MailResult result =
        logmail::sendMail(settings, QStringLiteral("The Log Report of Varnelle"),
                          QStringLiteral("Hi!\n This is an email with some attachments."), getLogPath());
    if (!result.sent) {
        AppLog() << "Controller::sendLogByEmail: the log was not sent: " << result.error;
        return false;
    }
    AppLog() << "Controller::sendLogByEmail: sent";
    return true;
}

QString Controller::readEULA()
{
    // The path starts with ":/", so the text comes from the resources built into the program. If
    // it is absent, the caller gets a readable sentence instead of an empty string.
    QFile file(QStringLiteral(":/desktop/eula/EULA.htm"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QStringLiteral("No EULA file found!");
    QTextStream in(&file);
    // Set before the first read; otherwise the stream would decode the text with the system's own
    // encoding and could garble letters outside ASCII.
    in.setCodec("UTF-8");
    return in.readAll();
}

// ---- switches ----

void Controller::mutePC(bool isEnable)
{
    AppLog() << "Controller::mutePC" << " enable:" << isEnable;
    if (m_pEngine)
        m_pEngine->mutePC(isEnable);
    // Stored even without an engine, so the choice is not lost. startMirroring() and
    // setExtendDisplay() read this key before they start a stream.
    m_pSettings->setSettingsValue(QStringLiteral("MUTE_LOCAL_VOLUME"), isEnable);
}

void Controller::setWebSlide(bool isEnable)
{
    AppLog() << "Controller::setWebSlide" << " enable:" << isEnable;
    if (m_pEngine)
        m_pEngine->setWebSlide(isEnable);
    m_pSettings->setSettingsValue(QStringLiteral("ENABLE_WEB_SLIDE"), isEnable);
}

void Controller::setTabwing(bool enable, QString code)
{
    // Logs the switch only; the code is left out of the log.
    AppLog() << "Controller::setTabwing" << " enable:" << enable;
    if (m_pEngine)
        m_pEngine->setTabwing(enable, code);
    m_pSettings->setSettingsValue(QStringLiteral("ENABLE_TABWING"), enable);
    // The code is stored whether the switch is on or off, and so always replaces the earlier one.
    m_pSettings->setSettingsValue(QStringLiteral("TABWING_CODE"), code);
}

// The three values are passed and stored independently. Switching remote control off does not
// clear the mouse and keyboard choices; they are kept as given.
void Controller::setRemoteControl(bool enableRemoteControl, bool enableMouseAndTouch, bool enableKeyboard)
{
    AppLog() << "Controller::setRemoteControl" << " enableRemote:" << enableRemoteControl
             << " enableMouseAndTouch:" << enableMouseAndTouch << " allowKeyboard:" << enableKeyboard;
    if (m_pEngine)
        m_pEngine->setRemoteControl(enableRemoteControl, enableMouseAndTouch, enableKeyboard);
    m_pSettings->setSettingsValue(QStringLiteral("ENABLE_REMOTE_CONTROL"), enableRemoteControl);
    m_pSettings->setSettingsValue(QStringLiteral("REMOTE_CONTROL_ALLOW_MOUSE_AND_TOUCH"), enableMouseAndTouch);
    m_pSettings->setSettingsValue(QStringLiteral("REMOTE_CONTROL_ALLOW_KEYBOARD"), enableKeyboard);
}

void Controller::setKeepAspectRatio(bool keepAspectRatio)
{
    if (m_pEngine) {
        // Must reach the engine before the restart below is queued, because the new stream picks
        // the setting up as it starts.
        m_pEngine->setKeepAspectRatio(keepAspectRatio);
        // A running screen stream takes the new setting only when it starts
        // (again, on the pool: stopping waits for the receiver).
        if (m_pDevice && m_pEngine->getClientInfo()->sharingType() == ClientInfo::SCREEN_MIRROR && !m_quitting) {
            ClientEngine* engine = m_pEngine;
            // Stop and start form one task, so no other queued call for this receiver can come
            // between them.
            runForReceiver(m_pDevice->getIp(), [engine](Device* device) {
                engine->stopMirroring(device);
                engine->startMirroring(device);
            });
        }
    }
    m_pSettings->setSettingsValue(QStringLiteral("KEEP_ASPECT_RATIO"), keepAspectRatio);
}

void Controller::setAudioProjecton(bool isEnable)
{
    if (m_pEngine) {
        // Switching on and off go through different engine calls, while the stored value below is
        // simply the one asked for.
        if (isEnable)
            m_pEngine->switchAudioProjection();
        else
            m_pEngine->setAudioProjecton(false);
    }
    m_pSettings->setSettingsValue(QStringLiteral("ENABLE_AUDIO_MIRRORING"), isEnable);
}

// Acts on the engine alone; unlike setAudioProjecton(), it does not change the stored setting.
void Controller::switchAudioProjection()
{
    AppLog() << "Controller::switchAudioProjection";
    if (m_pEngine)
        m_pEngine->switchAudioProjection();
}

bool Controller::setExtendDisplay(bool isEnable)
{
    // Without an engine this is false, and everything that depends on the new screen is skipped.
    const bool success = m_pEngine && m_pEngine->activateExtendDisplay(isEnable);
    if (success) {
        // Type and state are read now, before the restart is queued, because stopping the stream
        // would hide whether it had been paused.
        const ClientInfo* info = m_pEngine->getClientInfo();
        const int sharing = info->sharingType();
        const int state = info->streamState();
        ClientEngine* engine = m_pEngine;
        if (m_pDevice && sharing == ClientInfo::SCREEN_MIRROR &&
            (state == ClientInfo::STREAM_START || state == ClientInfo::STREAM_PAUSE)) {
            // The stream restarts on the other screen, paused again if it was
            // (on the pool: stopping waits for the receiver).
            const bool paused = state == ClientInfo::STREAM_PAUSE;
            // The restart below calls the engine directly and so bypasses startMirroring(), which
            // otherwise does this muting.
            if (storedTrue("MUTE_LOCAL_VOLUME"))
                engine->mutePC(true);
            // The order matters: the stream must have stopped before its resources are rebuilt,
            // and it must run again before it can be paused. One task keeps other calls for the
            // receiver out of the sequence.
            runForReceiver(m_pDevice->getIp(), [engine, paused](Device* device) {
                engine->stopMirroring(device);
                engine->reInitializMirroringResources();
                engine->startMirroring(device);
                if (paused)
                    engine->pauseMirroring(device);
            });
        } else {
            // Its worker threads end and start again: not on this thread.
            runOnPool([engine] { engine->reInitializMirroringResources(); });
        }
    }
    // Only a successful switch to on is stored as true. If enabling fails, false is stored, so the
    // next start does not take the extended display for active.
    m_pSettings->setSettingsValue(QStringLiteral("ENABLE_EXTEND_DISPLAY"), isEnable && success);
    // Emitted after a failure as well, so listeners can bring their display back in line with the
    // real state.
    emit switchExtendDisplay();
    return success;
}

// Sets the engine's flag only. No receiver is attached or detached and nothing is stored.
void Controller::setUoIPFlag(bool isEnable)
{
    AppLog() << "Controller::setUoIPFlag" << ": Enable: " << isEnable;
    if (m_pEngine)
        m_pEngine->setUoIPFlag(isEnable);
}

bool Controller::setUoIP(bool isEnable, QString ip)
{
    AppLog() << "Controller::setUoIP" << ", Enable:" << isEnable << ", IP:" << ip;
    if (!m_pEngine)
        return false;
    // Attaching requires a running screen mirror in automatic or full-screen layout. With the
    // camera being shared, for instance, the answer is false even in full screen. Detaching has no
    // such condition, so it stays possible after the sharing has changed.
    if (isEnable) {
        const ClientInfo* info = m_pEngine->getClientInfo();
        const int layout = info->layoutType();
        if (info->sharingType() != ClientInfo::SCREEN_MIRROR ||
            (layout != ClientInfo::AUTO_LAYOUT && layout != ClientInfo::FULL_SCREEN))
            return false;
    }
    return m_pEngine->setUoIP(isEnable, ip);
}

// More than a question: if the driver is missing, it also emits a request about multi-touch and a
// notification, so each call can cause these again.
bool Controller::haveUoIPDriver()
{
    if (usbOverIpDriverLoaded()) {
        AppLog() << "Controller::haveUoIPDriver" << ": Yes";
        return true;
    }
    AppLog() << "Controller::haveUoIPDriver" << ": No";
    emit requestSetMultiTouch();
    // Sends the event that names the missing driver. The download itself is not started here;
    // downloadDriver() does that.
    onDownloadFile(ClientInfo::DOWNLOAD_UOIP_DRIVER);
    return false;
}

// Takes the name from the first row of the current receivers. An empty list is expected to give a
// null device and so leads to an empty name.
QString Controller::getFirstDeviceName()
{
    const Device* first = m_pCurrentReceivers->getDevice(0);
    return first ? first->getName() : QString();
}

// Only remembers the name; no audio device is switched here.
void Controller::setDisconnectAudioDeviceName(QString name)
{
    m_disconnectAudioDeviceName = name;
}
