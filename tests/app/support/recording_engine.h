/*
 * Lets controller tests run against a ClientEngine whose behaviour they script and whose calls
 * they can read back. A test sets answers, and a hold if it needs one, before it drives the
 * controller. It then waits for a line or reads the list. The overrides run on whatever thread the
 * controller uses, while the test's own methods are usually called from the main thread, so both
 * sides meet in the locked members at the end of the class.
 */
#pragma once
// An engine that records what the controller asks of it, as
// "name(arg,arg)" lines in order, and answers from a table the test fills
// ("name" -> value). Devices are written as their address. Calls may come
// from pool threads; the record is locked.

#include "engine/client_engine.h"

#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <condition_variable>
#include <mutex>

namespace app_test {

// An override goes through the private helpers: record() to leave its line, waitWhileHeld() if a
// test may pause it, and answer() if its result can be set. A new override should do the same and
// must not touch the members without the lock.
class RecordingEngine : public ClientEngine {
    Q_OBJECT
public:
    RecordingEngine();
    ~RecordingEngine() override;

    // Returns a copy made under the lock, so a test can walk it while other threads go on
    // recording.
    QStringList calls() const;
    void clearCalls();
    // The calls whose name is `name`, in order.
    QStringList callsOf(const QString& name) const;
    // Compares the whole line, arguments included, and not just the name. Lines recorded before
    // the wait began count too, so call clearCalls() first when waiting for a repeat of the same
    // call.
    bool waitForCall(const QString& line, int timeoutMs = 10000) const;
    // The answer is not used up by a call: it stays until it is replaced. The value should convert
    // to the method's return type.
    void setAnswer(const QString& name, const QVariant& value);
    // While held, the log-ins, the disconnect and the layout change wait
    // (after recording themselves) until released.
    void holdWaits(bool hold);
    // The calls of that name that ran on a thread other than the main one.
    int offMainThread(const QString& name) const;

    // Hands out the inherited clientInfo itself, so what a test changes through it is what users
    // of the engine's clientInfo see.
    ClientInfo* info() { return clientInfo; }

    void startDiscovery() override;
    void stopDiscovery() override;
    void loginByIP(QString ip, QString loginCode) override;
    void loginByName(QString hostName) override;
    void login(Device* device, QString loginCode) override;
    void logout(Device* device) override;
    bool isConnected(QString ip) override;
    void disconnectByIP(QString ip) override;
    QString getIpByName(QString hostName) override;
    void mirroringByIP(QString ip, QString loginCode, bool mirroring, bool tabwing) override;
    void startSendImage(Device* device) override;
    void sendImage(Device* device, QImage image, QRect rect, int rotation) override;
    void sendImage(Device* device, unsigned char* data, int width, int height, int format) override;
    void sendImagePath(Device* device, QString path, QRect rect, int rotation, int page) override;
    void sendImagePath(Device* device, QString path, QRect rect, int rotation) override;
    void sendImageById(Device* device, QString identifier, QRect rect, int rotation) override;
    void stopSendImage(Device* device, int streamId) override;
    void stopSendImage(Device* device) override;
    void startMirroring(Device* device) override;
    void pauseMirroring(Device* device) override;
    void resumeMirroring(Device* device) override;
    void stopMirroring(Device* device) override;
    void startReceive(Device* device) override;
    void stopReceive(Device* device) override;
    void sendPoint(Device* device, int x, int y) override;
    QStringList getVideoFolderList() override;
    int getVideoAmount(QString folder) override;
    QStringList getVideos(QString folder) override;
    QString getVideoFileByIdentifier(QString folder, QString identifier) override;
    void startCameraSharing(Device* device, QSize size) override;
    void sendCameraFrame(Device* device, QVideoFrame frame) override;
    void stopCameraSharing(Device* device) override;
    QString saveImageToAlbum(QString path) override;
    int setDlnaVideo(QString rendererAddress, QString fileUrl) override;
    int setDlnaPlayingState(ClientInfo::StreamState state) override;
    int seekDlnaVideo(int seconds) override;
    int getDlnaVolume() override;
    int setDlnaVolume(int level) override;
    void showProgressDialog() override;
    void hideProgressDialog() override;
    bool changeLayoutType(int layout) override;
    void switchAutoLayout() override;
    void startRoomvia() override;
    void stopRoomvia() override;
    void closestRoomvia(Device* device) override;
    void unregisterHotkey() override;
    void registerHotkey(unsigned int id, QString keys) override;
    void registerHotkey() override;
    QString getCurrentKeyFromCode(unsigned int code) override;
    bool isAZERTYKeyboard() override;
    void setAudioProjecton(bool on) override;
    void mutePC(bool mute) override;
    bool isMutePC() override;
    bool isSwitchAudioDevice() override;
    void switchAudioProjection() override;
    void setRemoteControl(bool enableRemote, bool enableMouseAndTouch, bool allowKeyboard) override;
    bool isRemoteControl() override;
    void setUoIPFlag(bool on) override;
    bool setUoIP(bool on, QString ip) override;
    bool isToken() override;
    void getUpdateInfo() override;
    void setServerForUpdate(QString address) override;
    QString getAppVersion() override;
    void updateApp() override;
    void stopDownloadApp() override;
    void checkForUpdate(bool explicitCheck) override;
    int startModeration(Device* device, QString password) override;
    int stopModeration(Device* device) override;
    int startStream(Device* device, int streamId, int layout) override;
    int stopStream(Device* device, int streamId) override;
    int closeStream(Device* device, int streamId) override;
    bool activateExtendDisplay(bool on) override;
    bool setExtendDisplay(bool on) override;
    void reInitializMirroringResources() override;
    void screenShot(Device* device, QString path) override;
    void setTabwing(bool on, QString code) override;
    void setWebSlide(bool on) override;
    void setUserName(QString name) override;
    QString getUserName() override;
    void shareIntent() override;
    void setKeepAspectRatio(bool keep) override;
    void showDeviceInfo(QString ip) override;
    void setLog() override;
    void downloadDriver(int type) override;
    bool isConnectWithLMCv1(Device* device) override;
    bool isConnectWithLMCv2(Device* device) override;
    bool isSupportCurrentOS(Device* device) override;
    bool isTabwing(Device* device) override;
    bool isDlnaSupported(Device* device) override;
    bool isModerationSupported(Device* device) override;
    void setDeviceProfileLoginOnly() override;

private:
    // Takes the lock itself, so it must not be called with lock_ held.
    void record(const QString& name, const QStringList& args = {});
    // Call it after record() and without the lock. The wait gives the mutex up while it sleeps, so
    // other threads can still record and the test can release the hold.
    void waitWhileHeld();
    QVariant answer(const QString& name, const QVariant& fallback) const;

    // Mutable because const readers such as calls() and answer() lock it too.
    mutable std::mutex lock_;
    // Shared by two kinds of waiter, those waiting for a line and those waiting for a release. It
    // is therefore signalled with notify_all(), since notify_one() could wake the wrong kind and
    // leave the other asleep.
    mutable std::condition_variable changed_;
    QStringList calls_;
    QVariantMap answers_;
    // Starts out false, so nothing blocks unless a test asks for it.
    bool held_ = false;
    // One entry for each recorded call made off the main thread, by bare name and with repeats,
    // which is what makes counting work.
    QStringList offMain_;
};

} // namespace app_test
