// The controller's construction, its QML context and its wiring to the
// engine; the start step; the adapters through which the start-up defaults
// and the command records reach the engine and the controller; the
// settings and favourites forwards and the fixed answers.
#include "app/controller.h"

#include "app/app_log.h"
#include "app/device_list_model.h"
#include "app/engine_adapters.h"
#include "app/favorites_history.h"
#include "app/moderation_image_provider.h"
#include "app/moderation_stream.h"
#include "app/moderation_stream_list_model.h"
#include "app/settings_migration.h"
#include "app/settings_store.h"
#include "capture/services/win32_apis.h"
#include "engine/client_engine.h"
#include "engine/desktop_client_container.h"
#include "engine/device.h"

#include <QCoreApplication>
#include <QDebug>
#include <QQmlContext>
#include <QTimer>
#include <QQmlEngine>
#include <QThreadPool>
#include <QVideoProbe>
#include <QtConcurrent/QtConcurrent>

using app_detail::AppLog;

// ---- adapters ----

// The start-up defaults: the engine's operations, plus the three that are
// the controller's own.
class Controller::StartupTarget : public EngineStartupTarget {
public:
    explicit StartupTarget(Controller* controller)
        : EngineStartupTarget(controller->m_pEngine), controller_(controller)
    {
    }
    void registerHotkey() override { controller_->registerHotkey(); }
    bool haveUoIPDriver() override { return controller_->haveUoIPDriver(); }
    void enableRoomvia(bool enable) override { controller_->enableRoomvia(enable); }

private:
    Controller* controller_;
};

// The command records. A log-in the command asks for runs on the pool, as
// every log-in does; what the same command does after it (the layout, the
// start of mirroring, ...) waits for the log-in to end, in the order asked.
class Controller::CommandTarget : public EngineCommandExecutor {
public:
    explicit CommandTarget(Controller* controller)
        : EngineCommandExecutor(controller->m_pEngine), controller_(controller)
    {
    }

    // The receiver a command without its own log-in acts on. A log-in that
    // failed still names its device as the current one (the code prompt
    // needs it), but a command for that address must log in again.
    QString currentReceiverIp() override
    {
        if (!controller_->m_pDevice)
            return QString();
        const QString ip = controller_->m_pDevice->getIp();
        return engine_ && engine_->isConnected(ip) ? ip : QString();
    }
    QString getUserName() override { return controller_->getUserName(); }

    void loginByIP(const QString& ip, const QString& loginCode) override
    {
        ++pendingLogins_;
        auto* watcher = new QFutureWatcher<void>(controller_);
        QObject::connect(watcher, &QFutureWatcherBase::finished, controller_, [this, watcher] {
            watcher->deleteLater();
            if (--pendingLogins_ == 0)
                runDeferred();
        });
        ClientEngine* engine = engine_;
        const QString address = ip, code = loginCode;
        QFuture<void> task = QtConcurrent::run(&controller_->m_pool,
                                               [engine, address, code] { engine->loginByIP(address, code); });
        controller_->m_poolTasks.append(task);
        watcher->setFuture(task);
    }

    void setLayoutType(int layoutType) override
    {
        later([=] { controller_->setLayoutType(layoutType); });
    }
    void startMirroring(const QString& ip) override
    {
        later([=] { controller_->startMirroring(ip); });
    }
    void pauseMirroring(const QString& ip) override
    {
        later([=] { controller_->pauseMirroring(ip); });
    }
    void resumeMirroring(const QString& ip) override
    {
        later([=] { controller_->resumeMirroring(ip); });
    }
    void stopMirroring(const QString& ip) override
    {
        later([=] { controller_->stopMirroring(ip); });
    }
    void logout(const QString& ip) override
    {
        later([=] { controller_->logout(ip); });
    }
    void logoutAll() override
    {
        later([=] { controller_->logoutAll(); });
    }
    // Quitting never waits for a pending log-in: it gives it up.
    void quit(int exitCode) override { controller_->quit(exitCode); }

    // What was waiting for a log-in is not done any more (quitting).
    void dropDeferred() { deferred_.clear(); }

private:
    void later(std::function<void()> step)
    {
        if (controller_->m_quitting)
            return;
        if (pendingLogins_ > 0)
            deferred_.push_back(std::move(step));
        else
            step();
    }
    void runDeferred()
    {
        std::vector<std::function<void()>> steps;
        steps.swap(deferred_);
        for (auto& step : steps)
            later(std::move(step));
    }

    Controller* controller_;
    int pendingLogins_ = 0;
    std::vector<std::function<void()>> deferred_;
};

// ---- construction ----

const char* const Controller::kHotkeyKeys[kHotkeyCount] = {
    "HOTKEY_PLAY_PAUSE",    "HOTKEY_STOP",           "HOTKEY_FULL_SCREEN",    "HOTKEY_SPLIT1_SCREEN",
    "HOTKEY_SPLIT2_SCREEN", "HOTKEY_SPLIT3_SCREEN",  "HOTKEY_SPLIT4_SCREEN",  "HOTKEY_EXTEND_DISPLAY",
    "HOTKEY_MUTE_UNMUTE",   "HOTKEY_AUTO_LAYOUT"};
const char* const Controller::kHotkeyDefaults[kHotkeyCount] = {
    "Ctrl+Shift+P", "Ctrl+Shift+S", "Ctrl+Alt+0",   "Ctrl+Alt+1",   "Ctrl+Alt+2",
    "Ctrl+Alt+3",   "Ctrl+Alt+4",   "Ctrl+Shift+E", "Ctrl+Shift+M", "Ctrl+Shift+A"};
const char* const Controller::kHotkeyAzertyDefaults[kHotkeyCount] = {
    "Ctrl+Shift+P", "Ctrl+Shift+S", "Ctrl+0",       "Ctrl+1",       "Ctrl+2",
    "Ctrl+3",       "Ctrl+4",       "Ctrl+Shift+E", "Ctrl+Shift+M", "Ctrl+Shift+A"};

Controller::Controller(QQmlContext* rootContext) : QObject(nullptr)
{
    registerEngineMetaTypes();
    m_pEngine = new DesktopClientContainer(rootContext);
    construct(rootContext);
}

Controller::Controller(QQmlContext* rootContext, ClientEngine* engine) : QObject(nullptr), m_pEngine(engine)
{
    registerEngineMetaTypes();
    construct(rootContext);
}

void Controller::construct(QQmlContext* rootContext)
{
    qRegisterMetaType<ModerationStream*>("ModerationStream*");

    m_pSettings = new SettingsStore();
    AppLog() << "Setting file: " << m_pSettings->fileName();
    m_pSettings->storeAppVersion(Win32APIs::getAppVersion());

    ClientEngine* engine = m_pEngine;
    m_lists = std::make_unique<FavoritesAndHistory>(m_pSettings, [engine] { return engine && engine->isToken(); });
    SettingsMigration(m_pSettings, m_lists.get()).migrateOldSettings();

    m_Uuid = m_pSettings->ensureUuid();

    m_pDeviceListModel = new DeviceListModel();
    m_pModerationStreamListModel = new ModerationStreamListModel();
    m_pCurrentReceivers = new DeviceListModel();

    if (rootContext) {
        rootContext->setContextProperty(QStringLiteral("ctrl"), this);
        rootContext->setContextProperty(QStringLiteral("deviceListModel"), m_pDeviceListModel);
        rootContext->setContextProperty(QStringLiteral("moderationStreamListModel"), m_pModerationStreamListModel);
        rootContext->setContextProperty(QStringLiteral("clientInfo"),
                                        m_pEngine ? m_pEngine->getClientInfo() : nullptr);
        rootContext->setContextProperty(QStringLiteral("currentReceivers"), m_pCurrentReceivers);
        if (QQmlEngine* qmlEngine = rootContext->engine())
            qmlEngine->addImageProvider(QStringLiteral("thumbnails"),
                                        new ModerationImageProvider(m_pModerationStreamListModel));
    }

    m_startupTarget = std::make_unique<StartupTarget>(this);
    m_commandTarget = std::make_unique<CommandTarget>(this);
    m_abortPool.setMaxThreadCount(1);
    connectEngine();
}

void Controller::connectEngine()
{
    if (!m_pEngine)
        return;
    using E = ClientEngine;
    using C = Controller;
    E* engine = m_pEngine;
    connect(engine, &E::loginByDefaultIP, this, &C::onLoginByDefaultIP);
    connect(engine, &E::loginResult, this, &C::onLoginResult);
    connect(engine, &E::mirrorResult, this, &C::onMirrorResult);
    connect(engine, &E::sendImageResult, this, &C::onSendImageResult);
    connect(engine, &E::softwareUpdateResult, this, &C::onSoftwareUpdateResult);
    connect(engine, &E::softwareUpdateProgressChange, this, &C::onSoftwareUpdateProgressChange);
    connect(engine, &E::setUoIPResult, this, &C::onSetUoIPResult);
    connect(engine, &E::downloadFile, this, &C::onDownloadFile);
    connect(engine, &E::roomviaResult, this, &C::onRoomviaResult);
    connect(engine, &E::imageReceived, this, &C::onImageReceived);
    // The devices discovery reports stay alive as long as the controller.
    connect(engine, &E::deviceAppended, this, &C::keepDevice);
    connect(engine, &E::deviceAppended, m_pDeviceListModel, &DeviceListModel::appendDevice);
    connect(engine, &E::keyDown, this, &C::onKeyDown);
    connect(engine, &E::recvResolutionChanged, this, &C::onRecvResolutionChanged);
    connect(engine, &E::hotkeyControl, this, &C::onRecvHotkey);
    connect(engine, &E::receiveSenderStartEvent, this, &C::onSenderStartPlay);
    connect(engine, &E::receiveSenderStopEvent, this, &C::onSenderStopPlay);
    connect(engine, &E::connectClose, this, &C::onConnectClose);
    connect(engine, &E::stopLiveCamera, this, &C::onStopLiveCamera);
    connect(engine, &E::moderationStartResult, this, &C::onModerationStartResult);
    connect(engine, &E::moderationStreamAdded, this, &C::onModerationStreamAdded);
    connect(engine, &E::moderationStreamStatusChanged, this, &C::onModerationStreamStatusChanged);
    connect(engine, &E::moderationStreamRemoved, m_pModerationStreamListModel,
            &ModerationStreamListModel::removeStreamByStreamID);
    connect(engine, &E::moderationThumbnailReceived, m_pModerationStreamListModel,
            &ModerationStreamListModel::refreshStreamThumbnail);
    connect(engine, &E::moderationClientLoggedIn, this, &C::onModerationClientLoggedIn);
    connect(engine, &E::moderationClientLoggedOut, this, &C::onModerationClientLoggedOut);
    connect(engine, &E::moderationStateChanged, this, &C::onModerationStateChanged);
    connect(this, &C::moderationStreamAdded, m_pModerationStreamListModel, &ModerationStreamListModel::appendStream);
    connect(this, &C::moderationStreamStatusChanged, m_pModerationStreamListModel,
            &ModerationStreamListModel::refreshSingleStreamStatus);
    connect(engine, &E::saveTestingResult, this, &C::onSaveTestingResult);
    connect(engine, &E::changeTestingResult, this, &C::onChangeTestingResult);
    connect(engine, &E::showRemoteControlAttackMessage, this, &C::onShowRemoteControlAttackMessage);
}

const char* const Controller::kDlnaQueue = "media push";

Controller::~Controller()
{
    qDebug() << "Controller::~Controller";
    // Engine calls still running on the pool hold the engine and devices.
    dropWaitingInOrder();
    waitForPoolTasks();
    {
        std::lock_guard<std::mutex> guard(m_transientLock);
        for (Device* device : qAsConst(m_transientDevices))
            delete device;
        m_transientDevices.clear();
    }
    if (m_videoProbe)
        disconnect(m_videoProbe, nullptr, this, nullptr);
    delete m_pEngine;
    m_pEngine = nullptr;
    // Every device that reached the controller, the current one included.
    for (Device* device : qAsConst(m_keptDevices))
        delete device;
    m_keptDevices.clear();
    m_pDevice = nullptr;
    delete m_pDeviceListModel;
    delete m_pModerationStreamListModel;
    delete m_pCurrentReceivers;
    delete m_videoProbe;
    // The camera belongs to the QML camera item.
    m_camera = nullptr;
    m_commandTarget.reset();
    m_startupTarget.reset();
    m_lists.reset();
    delete m_pSettings;
}

void Controller::keepDevice(Device* device)
{
    if (device)
        m_keptDevices.insert(device);
}

void Controller::runOnPool(std::function<void()> work)
{
    for (int i = m_poolTasks.size() - 1; i >= 0; --i)
        if (m_poolTasks.at(i).isFinished())
            m_poolTasks.removeAt(i);
    m_poolTasks.append(QtConcurrent::run(&m_pool, std::move(work)));
}

void Controller::runInOrder(const QString& key, std::function<void()> work)
{
    {
        std::lock_guard<std::mutex> guard(m_orderLock);
        if (m_runningInOrder.contains(key)) {
            m_waitingInOrder[key].append(std::move(work));
            return;
        }
        m_runningInOrder.insert(key);
    }
    // The pool thread that runs a key's call goes on with the calls handed
    // in meanwhile under that key, so the order holds without this thread.
    runOnPool([this, key, work = std::move(work)]() mutable {
        for (;;) {
            work();
            std::lock_guard<std::mutex> guard(m_orderLock);
            auto waiting = m_waitingInOrder.find(key);
            if (waiting == m_waitingInOrder.end() || waiting->isEmpty()) {
                m_waitingInOrder.remove(key);
                m_runningInOrder.remove(key);
                return;
            }
            work = waiting->takeFirst();
        }
    });
}

void Controller::dropWaitingInOrder()
{
    std::lock_guard<std::mutex> guard(m_orderLock);
    m_waitingInOrder.clear();
}

void Controller::runForReceiver(const QString& ip, std::function<void(Device*)> work)
{
    runInOrder(ip, [this, ip, work] {
        auto* device = new Device(QString(), ip);
        {
            std::lock_guard<std::mutex> guard(m_transientLock);
            m_transientDevices.insert(device);
        }
        work(device);
        QMetaObject::invokeMethod(
            this,
            [this, device] {
                {
                    std::lock_guard<std::mutex> guard(m_transientLock);
                    if (!m_transientDevices.remove(device))
                        return;
                }
                delete device;
            },
            Qt::QueuedConnection);
    });
}

void Controller::waitForPoolTasks()
{
    // Waiting on the futures themselves could run a task that has not
    // started yet on this thread; the pool's own wait leaves every task on a
    // worker and covers the follow-ups a finished log-in hands on. A call
    // still waiting for a receiver after a moment is told to give up: the
    // wait that follows is for calls that end at once.
    if (!m_pool.waitForDone(kAbortAfterMs)) {
        AppLog() << "Engine calls still wait for receivers; they are given up";
        abortEngine(false);
        m_pool.waitForDone();
    }
    m_abortPool.waitForDone();
    m_poolTasks.clear();
}

void Controller::abortEngine(bool loginsOnly)
{
    ClientEngine* engine = m_pEngine;
    if (!engine)
        return;
    QtConcurrent::run(&m_abortPool, [engine, loginsOnly] {
        if (loginsOnly)
            engine->abortPendingLogins();
        else
            engine->abortPendingWork();
    });
}

// ---- quitting ----

void Controller::quit(int exitCode)
{
    if (m_quitting)
        return;
    AppLog() << "Controller::quit: logging out and quitting";
    m_quitting = true;
    m_quitExitCode = exitCode;
    m_quitClock.start();
    emit quitStarted();
    // Nothing that was waiting to run is started any more; a log-in still
    // pending is given up rather than waited for.
    m_commandTarget->dropDeferred();
    dropWaitingInOrder();
    abortEngine(true);
    for (int row = 0; row < m_pCurrentReceivers->rowCount(); ++row)
        if (Device* device = m_pCurrentReceivers->getDevice(row))
            logoutOnPool(device->getIp());
    m_pCurrentReceivers->clear();
    // The log-outs end by themselves or are given up at the grace time;
    // either way the end is said from inside the event loop (a quit asked
    // for before the loop runs is kept for it).
    m_quitTimer = new QTimer(this);
    m_quitTimer->setInterval(10);
    connect(m_quitTimer, &QTimer::timeout, this, [this] {
        if (m_pool.activeThreadCount() == 0 || m_quitClock.elapsed() >= kQuitGraceMs)
            finishQuit();
    });
    m_quitTimer->start();
}

void Controller::finishQuit()
{
    m_quitTimer->stop();
    if (m_pool.activeThreadCount() > 0) {
        AppLog() << "Controller::quit: log-outs still wait after " << m_quitClock.elapsed()
                 << " ms; they are given up";
        abortEngine(false);
    }
    AppLog() << "Controller::quit: done after " << m_quitClock.elapsed() << " ms";
    emit quitFinished(m_quitExitCode);
}

bool Controller::storedTrue(const char* key)
{
    const QVariant value = m_pSettings->getSettingsValue(QLatin1String(key));
    return value.isValid() && value.toBool();
}

// ---- start step ----

void Controller::init()
{
    if (m_pEngine) {
        m_pEngine->registerHotkey();
        m_pEngine->startDiscovery();
    }
    loadDefaultSetting();
}

void Controller::loadDefaultSetting()
{
    ::loadDefaultSetting(*m_pSettings, m_pEngine ? m_startupTarget.get() : nullptr);
}

// ---- command records ----

void Controller::onRecvCommandLine(CCommandLineParser::SParserData parserData)
{
    executeCommandRecord(parserData, *m_commandTarget);
}

void Controller::onRecvDataFromIPC(QByteArray data)
{
    executeRelayedCommand(data, *m_commandTarget);
}

// ---- settings, user name, favourites and history ----

QVariant Controller::getSettingsValue(QString key)
{
    return m_pSettings->getSettingsValue(key);
}

void Controller::setSettingsValue(QString key, QVariant value)
{
    m_pSettings->setSettingsValue(key, value);
}

QString Controller::getUserName()
{
    AppLog() << "Controller::getUserName";
    const QString stored = m_pSettings->readText(QStringLiteral("LOGIN_USER_NAME"));
    if (!stored.isEmpty())
        return stored;
    return m_pEngine ? m_pEngine->getUserName() : QString();
}

void Controller::setUsername(QString userName)
{
    m_pSettings->setSettingsValue(QStringLiteral("LOGIN_USER_NAME"), userName);
    if (m_pEngine)
        m_pEngine->setUserName(userName);
}

QUrl Controller::getAutoCompletionHistoryUrl()
{
    return m_lists->getAutoCompletionHistoryUrl();
}

void Controller::updateAutoCompletionHistory(QString keyword)
{
    m_lists->updateAutoCompletionHistory(keyword);
}

QUrl Controller::getFavoritesFileUrl()
{
    return m_lists->getFavoritesFileUrl();
}

void Controller::addFavoriteDevice(QString name, QString IP)
{
    m_lists->addFavoriteDevice(name, IP);
}

void Controller::removeFavoriteDevice(QString name, QString IP)
{
    m_lists->removeFavoriteDevice(name, IP);
}

void Controller::transferFavoriteFormat()
{
    m_lists->transferFavoriteFormat();
}

// ---- fixed answers ----

bool Controller::supportExtendDisplay()
{
    return true;
}

void Controller::openDocumentWithWebview(QString documentUrl)
{
    Q_UNUSED(documentUrl)
}

bool Controller::isDropBoxInstalledIcloud()
{
    return false;
}

bool Controller::isGoogleDriveInstalledIcloud()
{
    return false;
}

bool Controller::isOneDriveInstalledIcloud()
{
    return false;
}

QString Controller::getDisconnectAudioDeviceName()
{
    return m_disconnectAudioDeviceName;
}
