#pragma once
// Controller: the one object through which the QML windows reach the rest
// of the sender (context property "ctrl"). It owns the engine (the desktop
// client container), the settings, the favourites and history, and the
// three list models, publishes itself and the models as context properties
// with the "thumbnails" image provider, and turns the engine's signals into
// its own signals and notifications for the windows.
//
// Threads. The controller, its models and its settings live on the main
// thread; every slot runs there. The engine emits from the main thread, the
// client-creator thread, the SDK's threads and the pool; such signals reach
// the controller queued, in the order they were raised, after the QML call
// that runs returns. Engine calls that wait for a receiver (log-ins, the
// disconnect, log-outs, starting and stopping a stream, layout changes,
// image sharing, the media push) run on the controller's own thread pool and
// report back through the engine's signals or the controller's; the GUI
// thread never waits for a receiver, a renderer or a thread join. The calls
// for one receiver (and those of the media push) run one after the other,
// in the order asked.
//
// Quitting (quit(): the window's close, "-X", "CLOSE", a signal) hides the
// windows, gives up the log-ins still pending, logs out of every receiver on
// the pool and says quitFinished (the program then leaves its event loop)
// once that is done or, at the latest, kQuitGraceMs later, when whatever
// still waits for a receiver is given up; the controller's destruction then
// waits only for calls that have already been told to end.
//
// Secrets: login codes, the moderator password and the tablet code are
// passed on and written to no log or debug message.

#include "app/command_line_parser.h"

#include <QCamera>
#include <QElapsedTimer>
#include <QHash>
#include <QFuture>
#include <QFutureWatcher>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVideoFrame>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/result_codes.h"

class ClientEngine;
class Device;
class DeviceListModel;
class FavoritesAndHistory;
class ModerationStream;
class ModerationStreamListModel;
class QQmlContext;
class QTimer;
class QVideoProbe;
class SettingsStore;

Q_DECLARE_METATYPE(CCommandLineParser::SParserData)

class Controller : public QObject {
    Q_OBJECT
public:
    // A sender logged in to the moderated receiver.
    struct ModerationClient {
        int clientID = 0;
        int osType = 0;
        int protocolType = 0;
    };

    // The hot-key numbers and their settings keys, in number order.
    static constexpr int kHotkeyCount = 10;
    static const char* const kHotkeyKeys[kHotkeyCount];
    static const char* const kHotkeyDefaults[kHotkeyCount];
    static const char* const kHotkeyAzertyDefaults[kHotkeyCount];

    // Builds the engine (a DesktopClientContainer) and everything else; the
    // context receives the context properties and, through its engine, the
    // image provider (no context: nothing is published).
    explicit Controller(QQmlContext* rootContext);
    // The same over an engine given by the caller (taken over).
    Controller(QQmlContext* rootContext, ClientEngine* engine);
    ~Controller() override;

    // ---- not for the QML ----
    // The start step: the engine's hot keys and discovery, then the stored
    // settings.
    void init();
    void loadDefaultSetting();
    // Turns a negative result of a media-push operation into a notification.
    void notifyDlnaError(int code);
    // Four decimal numbers 0-255 without leading zeros, joined by dots.
    static bool isIPv4Address(const QString& text);

    ClientEngine* engine() const { return m_pEngine; }
    SettingsStore* settings() const { return m_pSettings; }
    DeviceListModel* deviceListModel() const { return m_pDeviceListModel; }
    DeviceListModel* currentReceivers() const { return m_pCurrentReceivers; }
    ModerationStreamListModel* moderationStreamListModel() const { return m_pModerationStreamListModel; }
    Device* currentDevice() const { return m_pDevice; }
    QString uuid() const { return m_Uuid; }
    // Waits for every engine call handed to the pool so far; calls still
    // running after kAbortAfterMs are told to give up their waits.
    void waitForPoolTasks();
    bool isQuitting() const { return m_quitting; }
    // How long quitting gives the log-outs before it gives them up.
    static constexpr int kQuitGraceMs = 500;
    static constexpr int kAbortAfterMs = 500;
    // Where haveUoIPDriver looks for the loaded kernel modules.
    static void setLoadedModulesFile(const QString& path);
    // Where sendLogByEmail reads its account ([LogMail]).
    static void setMailSettingsFile(const QString& path);

signals:
    void loginSuccess(QString deviceIP, QString deviceName);
    void loginFail(QString deviceIP);
    void lackCode(QString deviceIP, QString deviceName, bool isAlphabet);
    void receiverImageRefresh(QImage* pImage);
    void reloadHotkey();
    void volumeUp();
    void volumeDown();
    void muteAudio();
    void hotkeyStartMirroring();
    void hotkeyPauseMirroring();
    void hotkeyStopMirroring();
    void switchExtendDisplay();
    void checkFolderFinished(bool isExist);
    void cloudSyncDone();
    void recvResolutionChanged(QRect rect);
    void requestWebviewToOpenDoc(QUrl documentUrl);
    void requestSenderStartSend();
    void requestSenderStopSend();
    void notifyEvent(int eventCode, QString msg);
    void requestProgessChange(qlonglong ist, qlonglong max);
    void moderationStartSuccess(int clientID);
    void moderationStartFail(int errorCode);
    void moderationStreamAdded(ModerationStream* stream);
    void moderationStreamStatusChanged(int streamID, int status, int layoutState);
    void roomviaDevice(QString deviceName, QString deviceIP);
    void requestSaveTestingResult();
    void requestChangeTestingResult();
    void requestShowAutotestingWindow();
    void requestSetMultiTouch();
    void requestRefreshItems();
    void requestShowRemoteControlAttackMessage();
    // Quitting has begun: the windows go now.
    void quitStarted();
    // Quitting is done: the event loop may end (the program ends it with
    // the exit code).
    void quitFinished(int exitCode);
    // The outcome of setDlnaVideo (the video's duration in seconds, or a
    // negative error) and the renderer's volume that getDlnaVolume asked for.
    void dlnaVideoSet(QString deviceIp, int duration);
    void dlnaVolumeChanged(int volume);

public slots:
    void onLogin(QString deviceIP);
    void onLoginResult(Device* pDevice, LoginResultCode result);
    void onSoftwareUpdateResult(QString msg, int result);
    void onSoftwareUpdateProgressChange(qlonglong ist, qlonglong max);
    void onDownloadFile(int type);
    void onLoginByDefaultIP(QString IP, QString loginCode, bool mirroring, bool tabwing);
    void onRoomviaResult(Device* pDevice);
    void onSetUoIPResult(int type);
    void onMirrorResult(Device* pDevice, int result);
    void onSendImageResult(Device* pDevice, int result);
    void onImageReceived(Device* pDevice, QImage* pImage);
    void onKeyDown(HardwareKeyCode keyCode);
    void onVideoFrameProbed(QVideoFrame videoFrame);
    void onCameraStatusChanged(QCamera::Status cameraStatus);
    void onCameraStateChanged(QCamera::State cameraState);
    void onCheckFolderExist();
    void onRecvResolutionChanged(QRect rect);
    void onRecvHotkey(int iID);
    void onSenderStartPlay();
    void onSenderStopPlay();
    void onStopLiveCamera(Device* pDevice);
    void onConnectClose(QString deviceIP);
    void onRecvDataFromIPC(QByteArray data);
    void onModerationClientLoggedIn(int clientID, int osType, int protocolType);
    void onModerationClientLoggedOut(int clientID);
    void onModerationStateChanged(bool isEnabled, QString type, QString name);
    void onSaveTestingResult();
    void onChangeTestingResult();
    void onShowRemoteControlAttackMessage();
    void onModerationStartResult(int errorCode, int clientID);
    void onModerationStreamAdded(int clientID, int streamID, QString name, int status, int layout);
    void onModerationStreamStatusChanged(int streamID, int status, int layout);

public:
    // ---- receiver operations ----
    Q_INVOKABLE bool login(QString strInput);
    Q_INVOKABLE bool loginWithCode(QString loginCode);
    Q_INVOKABLE bool logout(QString deviceIP);
    Q_INVOKABLE bool logoutAll();
    Q_INVOKABLE bool disconnectByIP(QString deviceIP);
    Q_INVOKABLE bool showDeviceInfo(QString deviceIP);
    Q_INVOKABLE QString getIPbyName(QString deviceName);
    Q_INVOKABLE bool startMirroring(QString deviceIP);
    Q_INVOKABLE bool pauseMirroring(QString deviceIP);
    Q_INVOKABLE bool resumeMirroring(QString deviceIP);
    Q_INVOKABLE bool stopMirroring(QString deviceIP);

    // ---- content sharing ----
    Q_INVOKABLE void shareImage(QImage image, QString deviceIP, int rotation);
    Q_INVOKABLE void shareImage(QUrl imageUrl, QString deviceIP, int rotation);
    Q_INVOKABLE void shareImage(QUrl imageUrl, QRect visualArea, QString deviceIP, int rotation);
    Q_INVOKABLE void stopShareImage(QString deviceIP);
    Q_INVOKABLE QList<QUrl> getDocFolderList();
    Q_INVOKABLE QStringList getDocPagesAndThumbnail(QUrl fileUrl);
    Q_INVOKABLE QString getDocImageByPage(QUrl fileUrl, int page);
    Q_INVOKABLE QList<QString> getVideoFolderList();
    Q_INVOKABLE int getVideoAmount(QString folderName);
    Q_INVOKABLE QList<QString> getVideoIds(QString folderName);
    Q_INVOKABLE QString getVideoPathByIds(QString id);
    Q_INVOKABLE void setCameraObject(QObject* cameraObject);
    Q_INVOKABLE void startLiveCamera(QString deviceIP);
    Q_INVOKABLE void stopLiveCamera(QString deviceIP);
    Q_INVOKABLE QString saveImage(QString filePath);
    Q_INVOKABLE QString getCurrentTimeStamp();
    Q_INVOKABLE QString getAppDocFileUrl(QUrl oriUrl);

    // ---- switches, USB over IP ----
    Q_INVOKABLE bool haveUoIPDriver();
    Q_INVOKABLE void setUoIPFlag(bool isEnable);
    Q_INVOKABLE bool setUoIP(bool isEnable, QString ip);
    Q_INVOKABLE bool setExtendDisplay(bool isEnable);
    Q_INVOKABLE bool supportExtendDisplay();
    Q_INVOKABLE void refreshHotkeyItems();

    // ---- receiving, pointing ----
    Q_INVOKABLE void startReceive(QString deviceIP);
    Q_INVOKABLE void stopReceive(QString deviceIP);
    Q_INVOKABLE void sendPoint(QString deviceIP, QPoint point);

    // ---- settings ----
    Q_INVOKABLE QVariant getSettingsValue(QString key);
    Q_INVOKABLE void setSettingsValue(QString key, QVariant value);
    Q_INVOKABLE QString getUserName();
    Q_INVOKABLE void setUsername(QString userName);
    Q_INVOKABLE void shareIntent();
    Q_INVOKABLE QString getAppVersion();
    Q_INVOKABLE QString getCurrentKeyFromCode(uint code);

    // ---- hot keys ----
    Q_INVOKABLE void setHotkey(int index, QString hotkeyValue, bool regsiter);
    Q_INVOKABLE void setHotkey(int index, QString hotkeyValue);
    Q_INVOKABLE void updateHotkey(int indexNew, int indexOld, QString hotkeyValue);
    Q_INVOKABLE void confirmHotkey();

    Q_INVOKABLE bool isOneToManySupported(QString strInput);
    Q_INVOKABLE QString readEULA();

    // ---- favourites and history ----
    Q_INVOKABLE QUrl getAutoCompletionHistoryUrl();
    Q_INVOKABLE void updateAutoCompletionHistory(QString keyword);
    Q_INVOKABLE QUrl getFavoritesFileUrl();
    Q_INVOKABLE void addFavoriteDevice(QString name, QString IP);
    Q_INVOKABLE void removeFavoriteDevice(QString name, QString IP);

    // ---- media push ----
    // Each reaches the renderer on the pool. setDlnaVideo answers 0 at once
    // and dlnaVideoSet with the outcome; getDlnaVolume answers the volume
    // known last and dlnaVolumeChanged once the renderer told the current
    // one.
    Q_INVOKABLE bool isDlnaSupported(QString strIP);
    Q_INVOKABLE int setDlnaVideo(QString deviceIp, QString file);
    Q_INVOKABLE void setVideoPlayingState(int state);
    Q_INVOKABLE void seekDlnaVideo(int position);
    Q_INVOKABLE int getDlnaVolume();
    Q_INVOKABLE void setDlnaVolume(int volume);
    Q_INVOKABLE void showProgressDialog();
    Q_INVOKABLE void hideProgressDialog();

    // ---- layout, room presence, logs ----
    Q_INVOKABLE bool is4to1SplitSupported(QString strIP);
    Q_INVOKABLE void setLayoutType(int layoutType);
    Q_INVOKABLE void enableRoomvia(bool isEnable);
    Q_INVOKABLE QString getLogPath();
    Q_INVOKABLE bool sendLogByEmail();
    Q_INVOKABLE void onRecvCommandLine(CCommandLineParser::SParserData parserData);
    // Logs out of every receiver and quits (see above); again while quitting
    // changes nothing.
    Q_INVOKABLE void quit(int exitCode = 0);
    Q_INVOKABLE void openDocumentWithWebview(QString documentUrl);
    Q_INVOKABLE void showiCloudView(bool isVisible);
    Q_INVOKABLE bool isDropBoxInstalledIcloud();
    Q_INVOKABLE bool isGoogleDriveInstalledIcloud();
    Q_INVOKABLE bool isOneDriveInstalledIcloud();
    Q_INVOKABLE void screenShot(QString deviceIP);

    // ---- switches ----
    Q_INVOKABLE void setAudioProjecton(bool isEnable);
    Q_INVOKABLE void setRemoteControl(bool enableRemoteControl, bool enableMouseAndTouch, bool enableKeyboard);
    Q_INVOKABLE void setTabwing(bool enable, QString code);
    Q_INVOKABLE void setWebSlide(bool isEnable);
    Q_INVOKABLE void mutePC(bool isEnable);
    Q_INVOKABLE void refreshDeviceList();
    Q_INVOKABLE bool isRemoteControl();
    Q_INVOKABLE bool isMutePC();

    // ---- update ----
    Q_INVOKABLE void setServerForUpdate(QString ip);
    Q_INVOKABLE void getUpdateInfo();
    Q_INVOKABLE void checkForUpdate();
    Q_INVOKABLE void updateApp();
    Q_INVOKABLE void stopDownloadApp();

    Q_INVOKABLE void setKeepAspectRatio(bool keepAspectRatio);
    Q_INVOKABLE bool isToken();
    Q_INVOKABLE bool isSwitchAudioDevice();
    Q_INVOKABLE void switchAudioProjection();
    Q_INVOKABLE QString getDisconnectAudioDeviceName();
    Q_INVOKABLE void setDisconnectAudioDeviceName(QString name);
    Q_INVOKABLE QString getFirstDeviceName();
    Q_INVOKABLE void downloadDriver(int type);
    Q_INVOKABLE bool isAZERTYKeyboard();

    // ---- hot keys ----
    Q_INVOKABLE void registerHotkey();
    Q_INVOKABLE void unregisterHotkey();
    Q_INVOKABLE void resetHotkey();
    Q_INVOKABLE QString getHotkeyValue(QString name);
    Q_INVOKABLE QString transformHotkeyValue(QString name);

    // ---- questions about a receiver ----
    Q_INVOKABLE bool isConnectWithLMCv1(QString strIP);
    Q_INVOKABLE bool isConnectWithLMCv2(QString strIP);
    Q_INVOKABLE bool isSupportCurrentOS(QString strIP);
    Q_INVOKABLE bool isTabwing(QString strIP);
    Q_INVOKABLE void setLog();
    Q_INVOKABLE void transferFavoriteFormat();
    Q_INVOKABLE bool isFileExist(QString str);
    Q_INVOKABLE void requestSenderPlay();
    Q_INVOKABLE void requestSenderPause();
    Q_INVOKABLE void requestSenderStop();

    // ---- moderation ----
    Q_INVOKABLE bool isModerationSupported(QString strIP);
    Q_INVOKABLE void startModeration(QString deviceIP, QString password);
    Q_INVOKABLE void stopModeration(QString deviceIP);
    Q_INVOKABLE void startStream(QString deviceIP, int streamID, int mode);
    Q_INVOKABLE void stopStream(QString deviceIP, int streamID);
    Q_INVOKABLE void closeStream(QString deviceIP, int streamID);
    Q_INVOKABLE int getOSTypeByClientID(int clientID);
    Q_INVOKABLE int getProtocolTypeByClientID(int clientID);
    Q_INVOKABLE bool isModertaingByOthers();
    Q_INVOKABLE QString getModertorName();
    Q_INVOKABLE QString getModertorType();

private:
    class StartupTarget;
    class CommandTarget;
    friend class StartupTarget;
    friend class CommandTarget;

    void construct(QQmlContext* rootContext);
    void connectEngine();
    // Runs an engine call on the controller's pool without waiting for it.
    void runOnPool(std::function<void()> work);
    // The same, after every call handed in earlier under the same key (a
    // receiver's address; kDlnaQueue for the media push) has ended. Quitting
    // drops the calls that have not started.
    void runInOrder(const QString& key, std::function<void()> work);
    void dropWaitingInOrder();
    // runInOrder with a device of that address for the engine call. The
    // engine's answers name the device and reach the controller queued: it
    // is deleted on this thread after them (or with the controller).
    void runForReceiver(const QString& ip, std::function<void(Device*)> work);
    // Stops mirroring to the receiver and logs out of it, on the pool.
    void logoutOnPool(const QString& ip);
    void finishQuit();
    // Tells the engine to give up (all its waits, or those of the pending
    // log-ins) on the abort thread.
    void abortEngine(bool loginsOnly);
    // Devices that reached the controller stay alive until it goes: pool
    // tasks and the models refer to them.
    void keepDevice(Device* device);
    bool storedTrue(const char* key);
    QString hotkeyDefault(int number);

    ClientEngine* m_pEngine = nullptr;
    Device* m_pDevice = nullptr;
    QCamera* m_camera = nullptr;
    QVideoProbe* m_videoProbe = nullptr;
    QString m_Uuid;
    bool m_isModeratingByOthers = false;
    QString m_moderatorName;
    QString m_moderatorType;
    QString m_disconnectAudioDeviceName;
    SettingsStore* m_pSettings = nullptr;
    std::vector<std::unique_ptr<ModerationClient>> m_moderationClients;
    bool m_roomviaStarted = false;
    int pendingHotkeyId = 0;
    int conflictingHotkeyId = 0;
    QString pendingHotkeySequence;
    QFutureWatcher<bool> m_folderCheckWatcher;
    QList<QUrl> m_sharedImages;
    DeviceListModel* m_pDeviceListModel = nullptr;
    ModerationStreamListModel* m_pModerationStreamListModel = nullptr;
    DeviceListModel* m_pCurrentReceivers = nullptr;

    std::unique_ptr<FavoritesAndHistory> m_lists;
    std::unique_ptr<StartupTarget> m_startupTarget;
    std::unique_ptr<CommandTarget> m_commandTarget;
    QList<QFuture<void>> m_poolTasks;
    // Engine calls that wait for a receiver; the controller's own pool, so
    // waiting for them never runs one on the GUI thread.
    QThreadPool m_pool;
    // Where the engine is told to give up its waits: a thread of its own,
    // since giving up may itself take a moment and the pool may be busy.
    QThreadPool m_abortPool;
    QSet<Device*> m_keptDevices;
    // The ordered calls: those waiting per key, and the keys with one running.
    static const char* const kDlnaQueue;
    std::mutex m_orderLock;
    QHash<QString, QList<std::function<void()>>> m_waitingInOrder;
    QSet<QString> m_runningInOrder;
    // Quitting.
    bool m_quitting = false;
    int m_quitExitCode = 0;
    QElapsedTimer m_quitClock;
    QTimer* m_quitTimer = nullptr;
    // The devices of runForReceiver's calls, until their answers are in.
    std::mutex m_transientLock;
    QSet<Device*> m_transientDevices;
    // The renderer's volume as it was read last.
    int m_dlnaVolume = 0;
};
