/*
 * Turns engine calls into text lines and, where a call returns something, mostly answers from a
 * table keyed by method name. The bulk of the overrides only format their arguments with of() and
 * pass them to record(). The few that can be held record first and then block in waitWhileHeld(),
 * so a test sees the line while the caller is still inside. One mutex guards the lines, the
 * answers, the hold flag and the off-main list, and one condition variable wakes both
 * waitForCall() and the held callers.
 */
#include "app/support/recording_engine.h"

#include "engine/device.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>

namespace app_test {
namespace {

// A null device is written as the word null, so a call made without a device still leaves a
// readable line. The text is made while the call runs, so the record keeps no pointer to the
// device.
QString of(const Device* device) { return device ? device->getIp() : QStringLiteral("null"); }
// Flags are written as 1 and 0, so the line to expect for mutePC(true) is mutePC(1).
QString of(bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); }
QString of(int value) { return QString::number(value); }
// A rect's parts are separated by spaces because commas separate arguments: x 10, y 20, width 300
// and height 200 give "10 20 300x200". QRect::isNull() looks at the size alone, so a rect of width
// 0 and height 0 gives "norect" at any position.
QString of(const QRect& rect)
{
    return rect.isNull() ? QStringLiteral("norect")
                         : QStringLiteral("%1 %2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

} // namespace

RecordingEngine::RecordingEngine() = default;
RecordingEngine::~RecordingEngine() = default;

QStringList RecordingEngine::calls() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return calls_;
}

// Clears the lines only. The off-main counts, the answers and the hold stay as they are, so a
// count taken later still includes calls from before the clear.
void RecordingEngine::clearCalls()
{
    std::lock_guard<std::mutex> guard(lock_);
    calls_.clear();
}

QStringList RecordingEngine::callsOf(const QString& name) const
{
    QStringList found;
    // Works on the copy that calls() returns and takes no lock here, since calls() locks the same
    // non-recursive mutex. The opening bracket is part of the match, so asking for "login" does
    // not also return loginByIP or loginByName.
    for (const QString& call : calls())
        if (call.startsWith(name + QLatin1Char('(')))
            found.append(call);
    return found;
}

bool RecordingEngine::waitForCall(const QString& line, int timeoutMs) const
{
    std::unique_lock<std::mutex> guard(lock_);
    // The predicate is checked before the first sleep and after each wake-up, so a line that is
    // already recorded returns true at once. On a timeout the result is false unless the line is
    // there at the last check.
    return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return calls_.contains(line); });
}

void RecordingEngine::setAnswer(const QString& name, const QVariant& value)
{
    std::lock_guard<std::mutex> guard(lock_);
    // Inserting under a name that is already in the table replaces the earlier answer.
    answers_.insert(name, value);
}

void RecordingEngine::holdWaits(bool hold)
{
    std::lock_guard<std::mutex> guard(lock_);
    held_ = hold;
    // Wakes the held callers after a release. When a hold is being set the wake-up changes
    // nothing, because each waiter tests its own condition again.
    changed_.notify_all();
}

int RecordingEngine::offMainThread(const QString& name) const
{
    std::lock_guard<std::mutex> guard(lock_);
    // Counts exact names without arguments, so "login" does not include loginByIP.
    return offMain_.count(name);
}

void RecordingEngine::waitWhileHeld()
{
    std::unique_lock<std::mutex> guard(lock_);
    // There is no timeout: the caller stays here until holdWaits(false). A test that sets a hold
    // must release it before anything joins the calling thread, and a held call made on the main
    // thread would block the test itself.
    changed_.wait(guard, [this] { return !held_; });
}

void RecordingEngine::record(const QString& name, const QStringList& args)
{
    std::lock_guard<std::mutex> guard(lock_);
    // Needs a living QCoreApplication, whose thread counts as the main one. The name goes into
    // offMain_ under the same lock as the line, so a test woken by waitForCall() already finds the
    // matching count.
    if (QThread::currentThread() != QCoreApplication::instance()->thread())
        offMain_.append(name);
    // The name with "null", "3" and "1" becomes startStream(null,3,1). A call without arguments
    // still gets its brackets, as in startDiscovery(), and an empty argument keeps its comma.
    calls_.append(name + QLatin1Char('(') + args.join(QLatin1Char(',')) + QLatin1Char(')'));
    changed_.notify_all();
}

QVariant RecordingEngine::answer(const QString& name, const QVariant& fallback) const
{
    std::lock_guard<std::mutex> guard(lock_);
    // The fallback is used only when the test has set nothing under the name. The caller then
    // converts the variant to its own return type.
    return answers_.value(name, fallback);
}

void RecordingEngine::startDiscovery() { record("startDiscovery"); }
void RecordingEngine::stopDiscovery() { record("stopDiscovery"); }
void RecordingEngine::loginByIP(QString ip, QString loginCode)
{
    // Recording has to come before the wait: a test uses waitForCall() on this line to know that
    // the caller has reached the hold. The other held calls keep the same order.
    record("loginByIP", {ip, loginCode});
    waitWhileHeld();
}
void RecordingEngine::loginByName(QString hostName)
{
    record("loginByName", {hostName});
    waitWhileHeld();
}
void RecordingEngine::login(Device* device, QString loginCode)
{
    record("login", {of(device), loginCode});
    waitWhileHeld();
}
void RecordingEngine::logout(Device* device) { record("logout", {of(device)}); }
bool RecordingEngine::isConnected(QString ip)
{
    record("isConnected", {ip});
    return answer("isConnected", false).toBool();
}
void RecordingEngine::disconnectByIP(QString ip)
{
    record("disconnectByIP", {ip});
    waitWhileHeld();
}
QString RecordingEngine::getIpByName(QString hostName)
{
    record("getIpByName", {hostName});
    return answer("getIpByName", QString()).toString();
}
void RecordingEngine::mirroringByIP(QString ip, QString loginCode, bool mirroring, bool tabwing)
{
    record("mirroringByIP", {ip, loginCode, of(mirroring), of(tabwing)});
    waitWhileHeld();
}
void RecordingEngine::startSendImage(Device* device) { record("startSendImage", {of(device)}); }
void RecordingEngine::sendImage(Device* device, QImage image, QRect rect, int rotation)
{
    // The image is recorded by its size alone, for example 1920x1080, so a test cannot tell two
    // pictures of equal size apart by this line.
    record("sendImage", {of(device), QStringLiteral("%1x%2").arg(image.width()).arg(image.height()), of(rect),
                         of(rotation)});
}
void RecordingEngine::sendImage(Device* device, unsigned char*, int width, int height, int format)
{
    // The raw buffer form is recorded under a name of its own, so callsOf("sendImage") returns
    // only the QImage form. The buffer pointer is neither read nor recorded.
    record("sendImageData", {of(device), of(width), of(height), of(format)});
}
void RecordingEngine::sendImagePath(Device* device, QString path, QRect rect, int rotation, int page)
{
    // Both sendImagePath forms share one name and differ by argument count: this one writes five
    // arguments, the last being the page, and the other writes four.
    record("sendImagePath", {of(device), path, of(rect), of(rotation), of(page)});
}
void RecordingEngine::sendImagePath(Device* device, QString path, QRect rect, int rotation)
{
    record("sendImagePath", {of(device), path, of(rect), of(rotation)});
}
void RecordingEngine::sendImageById(Device* device, QString identifier, QRect rect, int rotation)
{
    record("sendImageById", {of(device), identifier, of(rect), of(rotation)});
}
// The stream id is the second argument here. The form without an id writes the device alone, which
// is how a test tells the two apart.
void RecordingEngine::stopSendImage(Device* device, int streamId) { record("stopSendImage", {of(device), of(streamId)}); }
void RecordingEngine::stopSendImage(Device* device) { record("stopSendImage", {of(device)}); }
void RecordingEngine::startMirroring(Device* device) { record("startMirroring", {of(device)}); }
void RecordingEngine::pauseMirroring(Device* device) { record("pauseMirroring", {of(device)}); }
void RecordingEngine::resumeMirroring(Device* device) { record("resumeMirroring", {of(device)}); }
void RecordingEngine::stopMirroring(Device* device) { record("stopMirroring", {of(device)}); }
void RecordingEngine::startReceive(Device* device) { record("startReceive", {of(device)}); }
void RecordingEngine::stopReceive(Device* device) { record("stopReceive", {of(device)}); }
void RecordingEngine::sendPoint(Device* device, int x, int y) { record("sendPoint", {of(device), of(x), of(y)}); }
QStringList RecordingEngine::getVideoFolderList()
{
    record("getVideoFolderList");
    return answer("getVideoFolderList", QStringList()).toStringList();
}
int RecordingEngine::getVideoAmount(QString folder)
{
    record("getVideoAmount", {folder});
    return answer("getVideoAmount", 0).toInt();
}
QStringList RecordingEngine::getVideos(QString folder)
{
    record("getVideos", {folder});
    return answer("getVideos", QStringList()).toStringList();
}
QString RecordingEngine::getVideoFileByIdentifier(QString folder, QString identifier)
{
    record("getVideoFileByIdentifier", {folder, identifier});
    return answer("getVideoFileByIdentifier", QString()).toString();
}
void RecordingEngine::startCameraSharing(Device* device, QSize size)
{
    record("startCameraSharing", {of(device), QStringLiteral("%1x%2").arg(size.width()).arg(size.height())});
}
// The frame is dropped, so only the number of frames and their device can be checked.
void RecordingEngine::sendCameraFrame(Device* device, QVideoFrame) { record("sendCameraFrame", {of(device)}); }
void RecordingEngine::stopCameraSharing(Device* device) { record("stopCameraSharing", {of(device)}); }
QString RecordingEngine::saveImageToAlbum(QString path)
{
    record("saveImageToAlbum", {path});
    return answer("saveImageToAlbum", QString()).toString();
}
int RecordingEngine::setDlnaVideo(QString rendererAddress, QString fileUrl)
{
    record("setDlnaVideo", {rendererAddress, fileUrl});
    return answer("setDlnaVideo", 0).toInt();
}
int RecordingEngine::setDlnaPlayingState(ClientInfo::StreamState state)
{
    // The state is written as the integer value of its enumerator, so expected lines depend on the
    // order of the enum.
    record("setDlnaPlayingState", {of(static_cast<int>(state))});
    return answer("setDlnaPlayingState", 0).toInt();
}
int RecordingEngine::seekDlnaVideo(int seconds)
{
    record("seekDlnaVideo", {of(seconds)});
    return answer("seekDlnaVideo", 0).toInt();
}
int RecordingEngine::getDlnaVolume()
{
    record("getDlnaVolume");
    return answer("getDlnaVolume", 0).toInt();
}
int RecordingEngine::setDlnaVolume(int level)
{
    record("setDlnaVolume", {of(level)});
    return answer("setDlnaVolume", 0).toInt();
}
void RecordingEngine::showProgressDialog() { record("showProgressDialog"); }
void RecordingEngine::hideProgressDialog() { record("hideProgressDialog"); }
bool RecordingEngine::changeLayoutType(int layout)
{
    record("changeLayoutType", {of(layout)});
    waitWhileHeld();
    // Fixed result: an answer set for changeLayoutType has no effect.
    return true;
}
void RecordingEngine::switchAutoLayout() { record("switchAutoLayout"); }
void RecordingEngine::startRoomvia() { record("startRoomvia"); }
void RecordingEngine::stopRoomvia() { record("stopRoomvia"); }
void RecordingEngine::closestRoomvia(Device* device) { record("closestRoomvia", {of(device)}); }
void RecordingEngine::unregisterHotkey() { record("unregisterHotkey"); }
void RecordingEngine::registerHotkey(unsigned int id, QString keys)
{
    // of() has no unsigned overload, and an unsigned argument would be ambiguous between its bool
    // and int forms, so the number is formatted directly.
    record("registerHotkey", {QString::number(id), keys});
}
void RecordingEngine::registerHotkey() { record("registerHotkey"); }
QString RecordingEngine::getCurrentKeyFromCode(unsigned int code)
{
    record("getCurrentKeyFromCode", {QString::number(code)});
    return answer("getCurrentKeyFromCode", QString()).toString();
}
// Answered but not recorded, so asking leaves no line, and neither callsOf() nor waitForCall() can
// find it. The same holds for isMutePC, isSwitchAudioDevice, isRemoteControl, isToken,
// getAppVersion and getUserName.
bool RecordingEngine::isAZERTYKeyboard() { return answer("isAZERTYKeyboard", false).toBool(); }
void RecordingEngine::setAudioProjecton(bool on) { record("setAudioProjecton", {of(on)}); }
void RecordingEngine::mutePC(bool mute) { record("mutePC", {of(mute)}); }
bool RecordingEngine::isMutePC() { return answer("isMutePC", false).toBool(); }
bool RecordingEngine::isSwitchAudioDevice() { return answer("isSwitchAudioDevice", false).toBool(); }
void RecordingEngine::switchAudioProjection() { record("switchAudioProjection"); }
void RecordingEngine::setRemoteControl(bool enableRemote, bool enableMouseAndTouch, bool allowKeyboard)
{
    record("setRemoteControl", {of(enableRemote), of(enableMouseAndTouch), of(allowKeyboard)});
}
bool RecordingEngine::isRemoteControl() { return answer("isRemoteControl", false).toBool(); }
void RecordingEngine::setUoIPFlag(bool on) { record("setUoIPFlag", {of(on)}); }
bool RecordingEngine::setUoIP(bool on, QString ip)
{
    record("setUoIP", {of(on), ip});
    // Succeeds by default. A test of the refusal has to set this answer to false.
    return answer("setUoIP", true).toBool();
}
bool RecordingEngine::isToken() { return answer("isToken", false).toBool(); }
void RecordingEngine::getUpdateInfo() { record("getUpdateInfo"); }
void RecordingEngine::setServerForUpdate(QString address) { record("setServerForUpdate", {address}); }
QString RecordingEngine::getAppVersion() { return answer("getAppVersion", QStringLiteral("2.5.4.70")).toString(); }
void RecordingEngine::updateApp() { record("updateApp"); }
void RecordingEngine::stopDownloadApp() { record("stopDownloadApp"); }
void RecordingEngine::checkForUpdate(bool explicitCheck) { record("checkForUpdate", {of(explicitCheck)}); }
int RecordingEngine::startModeration(Device* device, QString password)
{
    record("startModeration", {of(device), password});
    // The moderation and stream calls return a fixed 0 and do not look in the answer table.
    return 0;
}
int RecordingEngine::stopModeration(Device* device)
{
    record("stopModeration", {of(device)});
    return 0;
}
int RecordingEngine::startStream(Device* device, int streamId, int layout)
{
    record("startStream", {of(device), of(streamId), of(layout)});
    return 0;
}
int RecordingEngine::stopStream(Device* device, int streamId)
{
    record("stopStream", {of(device), of(streamId)});
    return 0;
}
int RecordingEngine::closeStream(Device* device, int streamId)
{
    record("closeStream", {of(device), of(streamId)});
    return 0;
}
bool RecordingEngine::activateExtendDisplay(bool on)
{
    record("activateExtendDisplay", {of(on)});
    // Falls back to true but can be made to fail through the table, unlike setExtendDisplay below,
    // which returns true regardless.
    return answer("activateExtendDisplay", true).toBool();
}
bool RecordingEngine::setExtendDisplay(bool on)
{
    record("setExtendDisplay", {of(on)});
    return true;
}
void RecordingEngine::reInitializMirroringResources() { record("reInitializMirroringResources"); }
void RecordingEngine::screenShot(Device* device, QString path) { record("screenShot", {of(device), path}); }
void RecordingEngine::setTabwing(bool on, QString code) { record("setTabwing", {of(on), code}); }
void RecordingEngine::setWebSlide(bool on) { record("setWebSlide", {of(on)}); }
void RecordingEngine::setUserName(QString name) { record("setUserName", {name}); }
// setUserName() only records, so the name given there does not come back here. The result changes
// through setAnswer() alone.
QString RecordingEngine::getUserName() { return answer("getUserName", QStringLiteral("engine-user")).toString(); }
void RecordingEngine::shareIntent() { record("shareIntent"); }
void RecordingEngine::setKeepAspectRatio(bool keep) { record("setKeepAspectRatio", {of(keep)}); }
void RecordingEngine::showDeviceInfo(QString ip) { record("showDeviceInfo", {ip}); }
void RecordingEngine::setLog() { record("setLog"); }
void RecordingEngine::downloadDriver(int type) { record("downloadDriver", {of(type)}); }
bool RecordingEngine::isConnectWithLMCv1(Device* device)
{
    record("isConnectWithLMCv1", {of(device)});
    // The table is keyed by method name and not by device, so one answer applies to whichever
    // device is asked about. The same goes for the other device queries below.
    return answer("isConnectWithLMCv1", false).toBool();
}
bool RecordingEngine::isConnectWithLMCv2(Device* device)
{
    record("isConnectWithLMCv2", {of(device)});
    return answer("isConnectWithLMCv2", false).toBool();
}
bool RecordingEngine::isSupportCurrentOS(Device* device)
{
    record("isSupportCurrentOS", {of(device)});
    return answer("isSupportCurrentOS", false).toBool();
}
bool RecordingEngine::isTabwing(Device* device)
{
    record("isTabwing", {of(device)});
    return answer("isTabwing", false).toBool();
}
bool RecordingEngine::isDlnaSupported(Device* device)
{
    record("isDlnaSupported", {of(device)});
    return answer("isDlnaSupported", false).toBool();
}
bool RecordingEngine::isModerationSupported(Device* device)
{
    record("isModerationSupported", {of(device)});
    return answer("isModerationSupported", false).toBool();
}
void RecordingEngine::setDeviceProfileLoginOnly() { record("setDeviceProfileLoginOnly"); }

} // namespace app_test
