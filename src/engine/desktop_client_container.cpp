/*
 * Keeps one full client for work that belongs to the application and one light client per receiver
 * address, and passes each engine call to the client it concerns. A call looks its client up in a
 * map under a read lock and holds it by a counted pin while it runs, so a client is deleted only
 * after it has left the map and its last pin is gone. Light clients are made and deleted on a
 * creator thread that callers reach through blocking signals, which is why a caller must drop its
 * own pin before it asks for a deletion. Settings are stored here as well as sent to the clients,
 * so that a client made later starts with the same ones. Events of the light clients come back
 * through slots that find the sender's key, act on it and mirror the state into the full client's
 * ClientInfo, which is the one handed to the window.
 */
#include "engine/desktop_client_container.h"

#include <QHostInfo>
#include <QMetaObject>

#include "engine/desktop_client.h"
#include "engine/engine_log.h"
#include "facade/api/lumacast2_client_api.h"

// The map key of the full client. Receivers' clients are keyed by their address, so lookups and
// loops tell the two kinds apart by comparing with this word.
const char* const DesktopClientContainer::kDefaultKey = "DEFAULT";

namespace {

// Dynamic property set on a client once its signals are connected and its settings given;
// clientOnDemand tests it so that this happens once per client.
const char* const kRelayedProperty = "lumacastRelayed";
const char* const kFirstGenerationProperty = "lumacastFirstGeneration";

// Queued connections carry their arguments through Qt's meta-type system, so the pointer types of
// the creator's signals must be registered by name before the first emit, or Qt refuses to queue
// the call. The static local makes the registration run once, even when two containers are made.
void RegisterContainerTypes() {
  static const bool registered = [] {
    qRegisterMetaType<DesktopClientMap*>("DesktopClientMap*");
    qRegisterMetaType<QStringList*>("QStringList*");
    qRegisterMetaType<ClientMapLock*>("ClientMapLock*");
    registerEngineMetaTypes();
    return true;
  }();
  (void)registered;
}

// The automatic layout counts as whole screen too. The USB hand-over in changeLayoutType and
// onReceiveSenderStartEvent depends on this answer.
bool IsWholeScreen(int layout) { return layout == ClientInfo::AUTO_LAYOUT || layout == ClientInfo::FULL_SCREEN; }

}  // namespace

// ---- pins ----

void ClientPins::pin(DesktopClient* client) {
  // Pins are counted per client because several calls may use one client at once: two threads
  // inside the same client make the count 2. The first pin creates the entry, starting from 0.
  std::lock_guard<std::mutex> guard(lock_);
  ++counts_[client];
}

// The entry goes away at zero instead of staying with a count of 0, because waitUnpinned takes a
// missing entry to mean that the client is free. With two pins the first unpin leaves 1 and wakes
// nobody; the second erases the entry and wakes the waiters. All are woken, since they may be
// waiting for different clients. An unknown client is ignored.
void ClientPins::unpin(DesktopClient* client) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = counts_.find(client);
  if (it == counts_.end()) return;
  if (--it->second == 0) {
    counts_.erase(it);
    released_.notify_all();
  }
}

// Returns at once for a client that has no pin. Take the client out of the map first, or new
// lookups could go on pinning it and the wait might not end. The calling thread must hold no
// ClientRef to this client, as it would then wait for itself.
void ClientPins::waitUnpinned(DesktopClient* client) {
  std::unique_lock<std::mutex> guard(lock_);
  released_.wait(guard, [&] { return counts_.find(client) == counts_.end(); });
}

// An empty reference takes no pin, so a failed lookup can be returned as a ClientRef and tested
// like a pointer. The caller must make sure that the client still exists at this moment, which
// find() does by holding the map lock.
DesktopClientContainer::ClientRef::ClientRef(DesktopClient* client, ClientPins* pins) : client_(client), pins_(pins) {
  if (client_) pins_->pin(client_);
}

DesktopClientContainer::ClientRef::~ClientRef() { reset(); }

// The pin passes to the new reference without touching the count. The source is emptied so that
// its destructor does not give the same pin back a second time.
DesktopClientContainer::ClientRef::ClientRef(ClientRef&& other) noexcept
    : client_(other.client_), pins_(other.pins_) {
  other.client_ = nullptr;
}

// Gives back the pin of the client held so far and then takes over the other's. Without the self
// test, assigning a reference to itself would drop its pin and leave it empty.
DesktopClientContainer::ClientRef& DesktopClientContainer::ClientRef::operator=(ClientRef&& other) noexcept {
  if (this != &other) {
    reset();
    client_ = other.client_;
    pins_ = other.pins_;
    other.client_ = nullptr;
  }
  return *this;
}

// Gives the pin back before the reference goes out of scope. Callers that go on to requestDeletion
// need this, because the deletion waits for the last pin. A second call does nothing, as client_
// is already null.
void DesktopClientContainer::ClientRef::reset() {
  if (client_) pins_->unpin(client_);
  client_ = nullptr;
}

// ---- the creator ----

ClientCreator::ClientCreator(QQmlContext* context, ClientPins* pins, Factory factory)
    : mContext(context), mPins(pins), mFactory(std::move(factory)) {}

// Runs on the creator thread while the emitting thread waits. It checks the map, makes the client
// with no lock held and checks again before it inserts, so a key gets at most one client in the
// map. An existing client is left as it is; the caller fetches the result from the map afterwards.
void ClientCreator::onCreateObject(QString index, DesktopClientMap* clientMap, QStringList* clientIPs,
                                   ClientMapLock* clientMapLock) {
  const bool full = index == QLatin1String(DesktopClientContainer::kDefaultKey);
  {
    std::shared_lock<ClientMapLock> read(*clientMapLock);
    if (clientMap->value(index, nullptr)) {
      // The read lock has to go before the write lock is asked for: a thread that waits for
      // exclusive access while it still holds shared access waits for itself.
      read.unlock();
      std::unique_lock<ClientMapLock> write(*clientMapLock);
      if (!full && !clientIPs->contains(index)) clientIPs->append(index);
      return;
    }
  }
  // Made without the lock: a client's construction may take a while.
  DesktopClient* made = mFactory ? mFactory(index, full) : new DesktopClient(this, full);
  std::unique_lock<ClientMapLock> write(*clientMapLock);
  // The map was open to other threads during the construction, so the key is looked up again. If a
  // client has appeared meanwhile it stays and the new one is dropped, after the lock is released
  // so that its destruction does not hold up lookups.
  if (clientMap->value(index, nullptr)) {
    write.unlock();
    delete made;
    return;
  }
  clientMap->insert(index, made);
  // The list holds only receivers' keys, in the order their clients were made;
  // switchAudioProjection relies on that order to find the first receiver.
  if (!full && !clientIPs->contains(index)) clientIPs->append(index);
}

// The order matters: out of the map first, so that no new lookup can pin the client, then the wait
// for the pins already taken, then the deletion. It happens on the creator thread, where the light
// clients were made. An unknown key gives a null client and ends here.
void ClientCreator::onDeleteObject(QString index, DesktopClientMap* clientMap, QStringList* clientIPs,
                                   ClientMapLock* clientMapLock) {
  DesktopClient* client = nullptr;
  {
    std::unique_lock<ClientMapLock> write(*clientMapLock);
    client = clientMap->take(index);
    clientIPs->removeOne(index);
  }
  if (!client) return;
  // No call is using it any more once its last pin went.
  mPins->waitUnpinned(client);
  delete client;
}

// The whole map is swapped into a local one under the lock, and the waiting and deleting follow
// without it. A call that still holds a pin may need the map lock to finish, so waiting for it
// with the lock held could block both sides.
void ClientCreator::onDeleteAllObjects(DesktopClientMap* clientMap, QStringList* clientIPs,
                                       ClientMapLock* clientMapLock) {
  DesktopClientMap taken;
  {
    std::unique_lock<ClientMapLock> write(*clientMapLock);
    taken.swap(*clientMap);
    clientIPs->clear();
  }
  for (DesktopClient* client : taken) {
    if (!client) continue;
    mPins->waitUnpinned(client);
    delete client;
  }
}

// ---- construction and destruction ----

DesktopClientContainer::DesktopClientContainer(QQmlContext* context) : mDefaultKey(QString::fromLatin1(kDefaultKey)) {
  // An empty factory tests as false, which makes both construct and the creator fall back to a
  // real DesktopClient.
  construct(context, ClientCreator::Factory());
}

DesktopClientContainer::DesktopClientContainer(QQmlContext* context, ClientCreator::Factory factory)
    : mDefaultKey(QString::fromLatin1(kDefaultKey)) {
  construct(context, std::move(factory));
}

// Sets up the creator on its own thread and connects it, then makes the full client on the calling
// thread. The creator has no parent, because Qt does not move an object that has one to another
// thread.
void DesktopClientContainer::construct(QQmlContext* context, ClientCreator::Factory factory) {
  RegisterContainerTypes();
  mContext = context;
  mCreatorThread = new QThread();
  mCreatorThread->setObjectName(QStringLiteral("ClientCreator"));
  mCreatorThread->start();
  mClientCreator = new ClientCreator(context, &mPins, factory);
  mClientCreator->moveToThread(mCreatorThread);
  // With a blocking queued connection the emit returns only after the creator's slot has run. The
  // caller can therefore look the new client up straight away, and the pointers to the map, the
  // list and the lock stay valid for the whole call. An emit on the creator thread itself would
  // deadlock, so clientOnDemand and requestDeletion turn that thread away first.
  connect(this, &DesktopClientContainer::createClientObject, mClientCreator, &ClientCreator::onCreateObject,
          Qt::BlockingQueuedConnection);
  connect(this, &DesktopClientContainer::deleteClientObject, mClientCreator, &ClientCreator::onDeleteObject,
          Qt::BlockingQueuedConnection);
  connect(this, &DesktopClientContainer::deleteAllClientObjects, mClientCreator, &ClientCreator::onDeleteAllObjects,
          Qt::BlockingQueuedConnection);

  DesktopClient* full = factory ? factory(mDefaultKey, true) : new DesktopClient(this, true);
  // Connected before the client is put in the map, so that its signals are already relayed when
  // the first lookup can find it.
  connectClientSignals(full, true);
  std::unique_lock<ClientMapLock> write(mClientMapLock);
  mClientMap.insert(mDefaultKey, full);
}

// The full client goes first, on the thread that runs this destructor; the light ones follow on
// the creator thread, and only then does that thread end. Until it has ended, mPins, the map and
// the lock must exist, because the creator's work uses them through pointers.
DesktopClientContainer::~DesktopClientContainer() {
  EngineLog() << "DesktopClientContainer::~DesktopClientContainer";
  DesktopClient* full = nullptr;
  {
    std::unique_lock<ClientMapLock> write(mClientMapLock);
    full = mClientMap.take(mDefaultKey);
  }
  if (full) {
    mPins.waitUnpinned(full);
    delete full;
  }
  // The creator handles its events in order, so when this blocking call returns, the deletions
  // that requestDeletion queued earlier are finished too.
  emit deleteAllClientObjects(&mClientMap, &mClientIPs, &mClientMapLock);
  // The creator object may be deleted from this thread only once its own thread has stopped, hence
  // quit and wait before the two deletes below.
  mCreatorThread->quit();
  mCreatorThread->wait();
  // The creator's last writes to the map and the list were made under the
  // lock; taken once more here they are ordered before the members go, also
  // for the thread checker, which sees neither the blocking call's wait nor
  // the thread's (both Qt's own).
  { std::unique_lock<ClientMapLock> settled(mClientMapLock); }
  delete mClientCreator;
  delete mCreatorThread;
}

// ---- lookups ----

DesktopClientContainer::ClientRef DesktopClientContainer::find(const QString& key) const {
  std::shared_lock<ClientMapLock> read(mClientMapLock);
  // A missing key gives a null client and so an empty reference; value() does not add an entry,
  // which would be wrong under a read lock.
  DesktopClient* client = mClientMap.value(key, nullptr);
  // Pinned under the lock: the creator cannot have taken it out meanwhile.
  return ClientRef(client, &mPins);
}

// Looks the client up by the device's address and makes none. Calls that go through here therefore
// do nothing, or answer their failure value, for a null device or a receiver without a client.
DesktopClientContainer::ClientRef DesktopClientContainer::receiverClient(Device* device) const {
  if (!device) return ClientRef();
  return find(device->getIp());
}

// Takes a snapshot in which each client is pinned, so that callers can run long client calls
// without holding the map lock. Clients made later are not in it, and one that is being deleted
// waits until the returned vector is gone.
std::vector<DesktopClientContainer::Entry> DesktopClientContainer::allClients(bool withFull) const {
  std::vector<Entry> entries;
  std::shared_lock<ClientMapLock> read(mClientMapLock);
  for (auto it = mClientMap.constBegin(); it != mClientMap.constEnd(); ++it) {
    if (!it.value() || (!withFull && it.key() == mDefaultKey)) continue;
    entries.push_back(Entry{it.key(), ClientRef(it.value(), &mPins)});
  }
  return entries;
}

DesktopClientContainer::ClientRef DesktopClientContainer::clientOnDemand(const QString& key) {
  // An empty address would otherwise become a key of its own and get a client.
  if (key.isEmpty()) return ClientRef();
  ClientRef client = find(key);
  // After abortPendingWork existing clients can still be reached, but no new one is made.
  if (!client && mAborting.load()) return ClientRef();
  if (!client) {
    // The emit below waits for the creator thread to answer, so on that thread it would wait for
    // itself.
    if (QThread::currentThread() == mCreatorThread) {
      EngineLog() << "DesktopClientContainer: a client cannot be made on the creator thread";
      return ClientRef();
    }
    emit createClientObject(key, &mClientMap, &mClientIPs, &mClientMapLock);
    // Looked up again instead of being handed over by the creator, so that the reference is pinned
    // under the map lock like any other. It is empty if the client was taken out again in between.
    client = find(key);
    if (!client) return ClientRef();
  }
  // Whoever takes a client first relays it and gives it the settings.
  bool fresh = false;
  {
    // The test and the mark form one step under this lock. Two threads that ask for the same new
    // receiver would otherwise both connect its signals, and each event would then arrive twice.
    std::lock_guard<std::mutex> guard(mRelayLock);
    if (!client->property(kRelayedProperty).toBool()) {
      client->setProperty(kRelayedProperty, true);
      fresh = true;
    }
  }
  // The full client was connected by construct already and keeps its own settings, so for its key
  // only the mark is set.
  if (fresh && key != mDefaultKey) {
    connectClientSignals(client.get(), false);
    applySettings(client.get());
  }
  // Made just as the engine was told to give up: it gives up too.
  if (mAborting.load()) client->abortPendingWork();
  return client;
}

// Behaves differently by thread: refused on the creator thread, queued from the container's own
// thread, and blocking from any other thread until the client is deleted. The caller must have
// released its ClientRef before, as the deletion waits for the last pin.
void DesktopClientContainer::requestDeletion(const QString& key) {
  if (QThread::currentThread() == mCreatorThread) {
    EngineLog() << "DesktopClientContainer: a client cannot be deleted on the creator thread";
    return;
  }
  if (QThread::currentThread() == thread()) {
    // The container's own (main) thread is not held while the client goes,
    // but the client leaves the map at once: a log-in that comes while the
    // creator is still busy makes a client of its own instead of logging in
    // through this one, which the creator is about to delete.
    DesktopClient* taken = nullptr;
    {
      std::unique_lock<ClientMapLock> write(mClientMapLock);
      taken = mClientMap.take(key);
      mClientIPs.removeOne(key);
    }
    if (!taken) return;
    // The queued work captures the pins and the client but not the map, which no longer holds the
    // client. mPins outlives it, because the destructor joins the creator thread before the
    // members go.
    ClientPins* pins = &mPins;
    QMetaObject::invokeMethod(
        mClientCreator,
        [pins, taken] {
          // No call is using it any more once its last pin went.
          pins->waitUnpinned(taken);
          delete taken;
        },
        Qt::QueuedConnection);
    return;
  }
  // Blocks until the client is deleted, so a pool thread that still held a pin on it would never
  // get past this point.
  emit deleteClientObject(key, &mClientMap, &mClientIPs, &mClientMapLock);
}

QStringList DesktopClientContainer::clientKeys() const {
  std::shared_lock<ClientMapLock> read(mClientMapLock);
  return mClientMap.keys();
}

QStringList DesktopClientContainer::clientIPs() const {
  std::shared_lock<ClientMapLock> read(mClientMapLock);
  return mClientIPs;
}

// Returns a bare pointer without a pin. It stays valid only as long as nobody deletes that client,
// so code that calls into a client while deletions may run needs find() instead.
DesktopClient* DesktopClientContainer::clientFor(const QString& key) const {
  std::shared_lock<ClientMapLock> read(mClientMapLock);
  return mClientMap.value(key, nullptr);
}

int DesktopClientContainer::layoutTypeSetting() const {
  std::lock_guard<std::mutex> guard(mSettingsLock);
  return mLayoutType;
}

bool DesktopClientContainer::audioProjectionSetting() const {
  std::lock_guard<std::mutex> guard(mSettingsLock);
  return mAudioProjection;
}

// ---- relay and settings ----

void DesktopClientContainer::connectClientSignals(DesktopClient* client, bool full) {
  using C = ClientEngine;
  using Me = DesktopClientContainer;
  // The full client relays only what concerns the application. Its ClientInfo is deliberately not
  // connected to onClientInfoChanged, because that slot writes into this very object.
  if (full) {
    connect(client, &C::loginByDefaultIP, this, &C::loginByDefaultIP);
    connect(client, &C::deviceAppended, this, &C::deviceAppended);
    connect(client, &C::softwareUpdateResult, this, &C::softwareUpdateResult);
    connect(client, &C::softwareUpdateProgressChange, this, &C::softwareUpdateProgressChange);
    connect(client, &C::roomviaResult, this, &C::roomviaResult);
    connect(client, &C::downloadFile, this, &C::downloadFile);
    connect(client, &C::keyDown, this, &C::keyDown);
    connect(client, &C::hotkeyControl, this, &C::hotkeyControl);
    connect(client, &C::saveTestingResult, this, &C::saveTestingResult);
    connect(client, &C::changeTestingResult, this, &C::changeTestingResult);
    connect(client, &C::setUoIPResult, this, &C::setUoIPResult);
    return;
  }
  // Plain relays from signal to signal. An event raised on another thread is queued to the
  // container's thread, since the connections are of Qt's automatic kind.
  connect(client, &C::loginResult, this, &C::loginResult);
  connect(client, &C::sendImageResult, this, &C::sendImageResult);
  connect(client, &C::mirrorResult, this, &C::mirrorResult);
  connect(client, &C::imageReceived, this, &C::imageReceived);
  connect(client, &C::recvResolutionChanged, this, &C::recvResolutionChanged);
  connect(client, &C::stopLiveCamera, this, &C::stopLiveCamera);
  connect(client, &C::moderationStartResult, this, &C::moderationStartResult);
  connect(client, &C::moderationStreamAdded, this, &C::moderationStreamAdded);
  connect(client, &C::moderationStreamRemoved, this, &C::moderationStreamRemoved);
  connect(client, &C::moderationStreamStatusChanged, this, &C::moderationStreamStatusChanged);
  connect(client, &C::moderationThumbnailReceived, this, &C::moderationThumbnailReceived);
  connect(client, &C::moderationClientLoggedIn, this, &C::moderationClientLoggedIn);
  connect(client, &C::moderationClientLoggedOut, this, &C::moderationClientLoggedOut);
  connect(client, &C::moderationStateChanged, this, &C::moderationStateChanged);
  connect(client, &C::showRemoteControlAttackMessage, this, &C::showRemoteControlAttackMessage);
  // These three go to slots instead of straight on, because the container has to act on them or
  // replace their argument, and needs sender() to tell which client raised them.
  connect(client, &C::receiveSenderStartEvent, this, &Me::onReceiveSenderStartEvent);
  connect(client, &C::receiveSenderStopEvent, this, &Me::onReceiveSenderStopEvent);
  connect(client, &C::connectClose, this, &Me::onConnectClose);
  ClientInfo* info = client->getClientInfo();
  connect(info, &ClientInfo::sharingTypeChanged, this, &Me::onClientInfoChanged);
  connect(info, &ClientInfo::streamStateChanged, this, &Me::onClientInfoChanged);
  connect(info, &ClientInfo::layoutTypeChanged, this, &Me::onClientInfoChanged);
  connect(info, &ClientInfo::videoProgressChanged, this, &Me::onClientInfoChanged);
}

void DesktopClientContainer::reconnectClientSignalsForV1(DesktopClient* client) {
  EngineLog() << "DesktopClientContainer::reconnectClientSignalsForV1";
  // Queued, never blocking: the receiver's command thread that raises the
  // start must not wait for the main thread, which may be ending that very
  // connection (a log-out joins the thread). The stream's size is settled on
  // that thread before the receiver's start work runs (the desktop client's
  // onSenderStart); mirroring starts here afterwards.
  disconnect(client, &ClientEngine::receiveSenderStartEvent, this, &DesktopClientContainer::onReceiveSenderStartEvent);
  // Added only after the old connection is removed, as with both in place one start would run the
  // slot twice. The disconnect also removes a queued connection from an earlier log-in, so running
  // this again for the same client still leaves exactly one.
  connect(client, &ClientEngine::receiveSenderStartEvent, this, &DesktopClientContainer::onReceiveSenderStartEvent,
          Qt::QueuedConnection);
  client->setProperty(kFirstGenerationProperty, true);
}

// Called after the log-in calls of login, loginByIP and mirroringByIP have returned, when the
// client is asked for its receiver's protocol. For other protocols the connection made by
// connectClientSignals stays.
void DesktopClientContainer::checkFirstGeneration(DesktopClient* client) {
  if (client->baseStationProperty().ProtocolType == Lumacast2::PROTOCOL_TYPE_LMCV1)
    reconnectClientSignalsForV1(client);
}

// Copies the stored settings under the lock and calls the client after releasing it. The client's
// calls can raise signals whose slots take mSettingsLock themselves, and that mutex is not
// recursive.
void DesktopClientContainer::applySettings(DesktopClient* client) {
  int layout = 0;
  bool remote = false, mouse = false, keyboard = false, webSlide = false, aspect = false, extend = false;
  bool audio = false, sdkLog = false;
  QString user;
  {
    std::lock_guard<std::mutex> guard(mSettingsLock);
    sdkLog = mSdkLog;
    layout = mLayoutType;
    remote = mEnableRemote;
    mouse = mEnableMouseAndTouch;
    keyboard = mAllowKeyboard;
    webSlide = mWebSlide;
    aspect = mKeepAspectRatio;
    extend = mExtendDisplay;
    user = mUserName;
    audio = mAudioProjection;
  }
  // The count takes in the full client and the client being set up, which is already in the map.
  // For the first receiver it is 2 and the stored sound setting applies; for a second receiver it
  // is 3 and the sound stays off.
  int clients = 0;
  {
    std::shared_lock<ClientMapLock> read(mClientMapLock);
    clients = mClientMap.size();
  }
  client->changeLayoutType(layout);
  client->setRemoteControl(remote, mouse, keyboard);
  client->setWebSlide(webSlide);
  client->setKeepAspectRatio(aspect);
  client->setExtendDisplay(extend);
  client->setUserName(user);
  // Only the first receiver gets the sound.
  client->setAudioProjecton(clients <= 2 ? audio : false);
  if (sdkLog) client->setLog();
}

// ---- forwarding ----

ClientInfo* DesktopClientContainer::getClientInfo() {
  // The returned pointer outlives this pin. That works because the full client stays in place
  // until the container's destructor.
  ClientRef full = fullClient();
  return full ? full->getClientInfo() : nullptr;
}

void DesktopClientContainer::startDiscovery() {
  // The reference declared in the condition lives until the end of the if, so the client stays
  // pinned during the call. The same form is used for the calls below; with no client they simply
  // do nothing.
  if (ClientRef full = fullClient()) full->startDiscovery();
}

void DesktopClientContainer::stopDiscovery() {
  if (ClientRef full = fullClient()) full->stopDiscovery();
}

void DesktopClientContainer::login(Device* device, QString loginCode) {
  if (!device) return;
  ClientRef client = clientOnDemand(device->getIp());
  if (!client) return;
  client->login(device, loginCode);
  checkFirstGeneration(client.get());
}

void DesktopClientContainer::loginByIP(QString ip, QString loginCode) {
  EngineLog() << "DesktopClientContainer::loginByIP";
  ClientRef client = clientOnDemand(ip);
  if (!client) return;
  client->loginByIP(ip, loginCode);
  checkFirstGeneration(client.get());
  // A failed log-in leaves no client behind, so the next attempt starts with a new one. login and
  // mirroringByIP, in contrast, keep theirs.
  if (!client->isConnected(ip)) {
    EngineLog() << "delete client object";
    // Released first because the deletion waits for this pin: on a pool thread requestDeletion
    // would block forever.
    client.reset();
    requestDeletion(ip);
  }
}

// Looks the name up, which blocks the calling thread, and goes on as loginByIP with an empty
// log-in code. If the name has several addresses, only the first is tried. An empty name returns
// without a result; a failed look-up is reported with a null device, which receivers of
// loginResult must accept.
void DesktopClientContainer::loginByName(QString hostName) {
  if (hostName.isEmpty()) return;
  const QHostInfo info = QHostInfo::fromName(hostName);
  if (info.error() != QHostInfo::NoError) {
    EngineLog() << "DesktopClientContainer::loginByName" << ", host lookup error, error code = "
                << static_cast<int>(info.error());
    emit loginResult(nullptr, LOGIN_PREPARE_FAILED);
    return;
  }
  // A look-up that answers no address leaves nothing to log in to.
  const QString first = info.addresses().isEmpty() ? QString() : info.addresses().first().toString();
  if (first.isEmpty()) {
    EngineLog() << "DesktopClientContainer::loginByName error";
    emit loginResult(nullptr, LOGIN_PREPARE_FAILED);
    return;
  }
  loginByIP(first, QString());
}

void DesktopClientContainer::mirroringByIP(QString ip, QString loginCode, bool mirroring, bool tabwing) {
  EngineLog() << "DesktopClientContainer::mirroringByIP";
  ClientRef client = clientOnDemand(ip);
  if (!client) return;
  client->mirroringByIP(ip, loginCode, mirroring, tabwing);
  checkFirstGeneration(client.get());
}

void DesktopClientContainer::logout(Device* device) {
  EngineLog() << "DesktopClientContainer::logout";
  if (!device) return;
  // The key is taken before the log-out, so that the deletion at the end does not depend on the
  // state the device is left in.
  const QString key = device->getIp();
  ClientRef client = find(key);
  if (!client) return;
  client->logout(device);
  client.reset();
  requestDeletion(key);
}

bool DesktopClientContainer::isConnected(QString ip) {
  ClientRef client = find(ip);
  return client ? client->isConnected(ip) : false;
}

void DesktopClientContainer::disconnectByIP(QString ip) {
  EngineLog() << "DesktopClientContainer::disconnectByIP";
  ClientRef client = find(ip);
  if (!client) return;
  client->disconnectByIP(ip);
  client.reset();
  requestDeletion(ip);
}

QString DesktopClientContainer::getIpByName(QString hostName) {
  ClientRef full = fullClient();
  return full ? full->getIpByName(hostName) : QString();
}

void DesktopClientContainer::startSendImage(Device* device) {
  if (ClientRef client = receiverClient(device)) client->startSendImage(device);
}

void DesktopClientContainer::sendImage(Device* device, QImage image, QRect rect, int rotation) {
  if (ClientRef client = receiverClient(device)) client->sendImage(device, image, rect, rotation);
}

void DesktopClientContainer::sendImage(Device* device, unsigned char* data, int width, int height, int format) {
  if (ClientRef client = receiverClient(device)) client->sendImage(device, data, width, height, format);
}

// The last argument is dropped; the call is the same as the four-argument one below.
void DesktopClientContainer::sendImagePath(Device* device, QString path, QRect rect, int rotation, int) {
  if (ClientRef client = receiverClient(device)) client->sendImagePath(device, path, rect, rotation);
}

void DesktopClientContainer::sendImagePath(Device* device, QString path, QRect rect, int rotation) {
  if (ClientRef client = receiverClient(device)) client->sendImagePath(device, path, rect, rotation);
}

void DesktopClientContainer::sendImageById(Device* device, QString identifier, QRect rect, int rotation) {
  if (ClientRef client = receiverClient(device)) client->sendImageById(device, identifier, rect, rotation);
}

void DesktopClientContainer::stopSendImage(Device* device, int streamId) {
  if (ClientRef client = receiverClient(device)) client->stopSendImage(device, streamId);
}

void DesktopClientContainer::stopSendImage(Device* device) {
  if (ClientRef client = receiverClient(device)) client->stopSendImage(device);
}

void DesktopClientContainer::startMirroring(Device* device) {
  if (ClientRef client = receiverClient(device)) client->startMirroring(device);
}

void DesktopClientContainer::pauseMirroring(Device* device) {
  if (ClientRef client = receiverClient(device)) client->pauseMirroring(device);
}

void DesktopClientContainer::resumeMirroring(Device* device) {
  if (ClientRef client = receiverClient(device)) client->resumeMirroring(device);
}

void DesktopClientContainer::stopMirroring(Device* device) {
  ClientRef client = receiverClient(device);
  if (!client) return;
  client->stopMirroring(device);
  // The window's state is fed only by a client that mirrors: once the user's
  // stop leaves none mirroring, it shows the stop too.
  for (const Entry& entry : allClients(false)) {
    const ClientInfo::SharingType sharing = entry.client->getClientInfo()->sharingType();
    if (sharing == ClientInfo::SCREEN_MIRROR || sharing == ClientInfo::VIDEO_STREAM) return;
  }
  // Once no client mirrors, onClientInfoChanged finds no source and leaves the full client's state
  // alone, so the stop has to be written here. With receivers A and B mirroring, stopping A
  // returns from the loop above because of B; stopping B gets here and sets STREAM_STOP. If the
  // window shows another kind of sharing, it is not touched.
  ClientRef full = fullClient();
  if (full && full->getClientInfo()->sharingType() == ClientInfo::SCREEN_MIRROR)
    full->getClientInfo()->setStreamState(ClientInfo::STREAM_STOP);
}

void DesktopClientContainer::startReceive(Device* device) {
  if (ClientRef client = receiverClient(device)) client->startReceive(device);
}

void DesktopClientContainer::stopReceive(Device* device) {
  if (ClientRef client = receiverClient(device)) client->stopReceive(device);
}

void DesktopClientContainer::sendPoint(Device* device, int x, int y) {
  if (ClientRef client = receiverClient(device)) client->sendPoint(device, x, y);
}

QStringList DesktopClientContainer::getVideoFolderList() {
  ClientRef full = fullClient();
  return full ? full->getVideoFolderList() : QStringList();
}

int DesktopClientContainer::getVideoAmount(QString folder) {
  ClientRef full = fullClient();
  return full ? full->getVideoAmount(folder) : 0;
}

QStringList DesktopClientContainer::getVideos(QString folder) {
  ClientRef full = fullClient();
  return full ? full->getVideos(folder) : QStringList();
}

QString DesktopClientContainer::getVideoFileByIdentifier(QString folder, QString identifier) {
  ClientRef full = fullClient();
  return full ? full->getVideoFileByIdentifier(folder, identifier) : QString();
}

void DesktopClientContainer::startCameraSharing(Device*, QSize) {}

void DesktopClientContainer::sendCameraFrame(Device*, QVideoFrame) {}

void DesktopClientContainer::stopCameraSharing(Device*) {}

QString DesktopClientContainer::saveImageToAlbum(QString) { return QString(); }

int DesktopClientContainer::setDlnaVideo(QString rendererAddress, QString fileUrl) {
  ClientRef full = fullClient();
  return full ? full->setDlnaVideo(rendererAddress, fileUrl) : 0;
}

int DesktopClientContainer::setDlnaPlayingState(ClientInfo::StreamState state) {
  ClientRef full = fullClient();
  return full ? full->setDlnaPlayingState(state) : -1;
}

int DesktopClientContainer::seekDlnaVideo(int seconds) {
  ClientRef full = fullClient();
  return full ? full->seekDlnaVideo(seconds) : -1;
}

int DesktopClientContainer::getDlnaVolume() {
  ClientRef full = fullClient();
  return full ? full->getDlnaVolume() : -1;
}

int DesktopClientContainer::setDlnaVolume(int level) {
  ClientRef full = fullClient();
  return full ? full->setDlnaVolume(level) : -1;
}

void DesktopClientContainer::showProgressDialog() {
  if (ClientRef full = fullClient()) full->showProgressDialog();
}

void DesktopClientContainer::hideProgressDialog() {
  if (ClientRef full = fullClient()) full->hideProgressDialog();
}

// Asks each receiver's client in turn and stores the layout once one has accepted it; a client
// that refuses is skipped along with its USB step. The answer is true whatever the clients say.
bool DesktopClientContainer::changeLayoutType(int layout) {
  EngineLog() << "[DesktopClientContainer::changeLayoutType]";
  std::vector<Entry> clients = allClients();
  ClientRef full = fullClient();
  QString first;
  bool usbFollows = false;
  for (Entry& entry : clients) {
    if (entry.key == mDefaultKey) continue;
    if (first.isEmpty()) first = entry.key;
    if (!entry.client->changeLayoutType(layout)) continue;
    {
      std::lock_guard<std::mutex> guard(mSettingsLock);
      mLayoutType = layout;
      usbFollows = mUoIPFlag;
    }
    if (!usbFollows || !full) continue;
    // USB goes to one receiver only, the first in the loop. If A and B both mirror and the layout
    // becomes FULL_SCREEN, A gets setUoIP(true) and B gets no call. For a partial layout, or a
    // client that is not mirroring, USB is switched off for that address.
    if (IsWholeScreen(layout) && entry.client->getClientInfo()->sharingType() == ClientInfo::SCREEN_MIRROR) {
      if (entry.key == first) full->setUoIP(true, entry.key);
    } else {
      full->setUoIP(false, entry.key);
    }
  }
  // The window gets the stored layout, not the requested one. If no client accepted the change, it
  // keeps showing the previous layout.
  const int stored = layoutTypeSetting();
  if (full && full->getClientInfo()->layoutType() != stored)
    full->getClientInfo()->setLayoutType(static_cast<ClientInfo::LayoutType>(stored));
  return true;
}

void DesktopClientContainer::switchAutoLayout() {
  EngineLog() << "[DesktopClientContainer::switchAutoLayout]";
  int layout = 0;
  {
    std::lock_guard<std::mutex> guard(mSettingsLock);
    // Any layout other than AUTO_LAYOUT turns into AUTO_LAYOUT, so from a quarter the first switch
    // gives automatic and the next gives full screen. The setting is stored before the clients are
    // asked and stays even if one refuses, unlike in changeLayoutType.
    mLayoutType = mLayoutType == ClientInfo::AUTO_LAYOUT ? ClientInfo::FULL_SCREEN : ClientInfo::AUTO_LAYOUT;
    layout = mLayoutType;
  }
  for (Entry& entry : allClients()) entry.client->changeLayoutType(layout);
  ClientRef full = fullClient();
  if (full && full->getClientInfo()->layoutType() != layout)
    full->getClientInfo()->setLayoutType(static_cast<ClientInfo::LayoutType>(layout));
}

void DesktopClientContainer::startRoomvia() {
  if (ClientRef full = fullClient()) full->startRoomvia();
}

void DesktopClientContainer::stopRoomvia() {
  if (ClientRef full = fullClient()) full->stopRoomvia();
}

void DesktopClientContainer::closestRoomvia(Device* device) {
  if (ClientRef client = receiverClient(device)) client->closestRoomvia(device);
}

void DesktopClientContainer::unregisterHotkey() {
  if (ClientRef full = fullClient()) full->unregisterHotkey();
}

void DesktopClientContainer::registerHotkey(unsigned int id, QString keys) {
  if (ClientRef full = fullClient()) full->registerHotkey(id, keys);
}

void DesktopClientContainer::registerHotkey() {
  if (ClientRef full = fullClient()) full->registerHotkey();
}

QString DesktopClientContainer::getCurrentKeyFromCode(unsigned int code) {
  ClientRef full = fullClient();
  return full ? full->getCurrentKeyFromCode(code) : QString();
}

bool DesktopClientContainer::isAZERTYKeyboard() {
  ClientRef full = fullClient();
  return full ? full->isAZERTYKeyboard() : false;
}

void DesktopClientContainer::setAudioProjecton(bool on) {
  EngineLog() << "DesktopClientContainer::setAudioProjecton";
  {
    // Stored first and in a scope of its own, so that later clients find the new value in
    // applySettings and the clients below are called without the lock. The other setters that
    // store a value follow the same pattern.
    std::lock_guard<std::mutex> guard(mSettingsLock);
    mAudioProjection = on;
  }
  for (Entry& entry : allClients()) entry.client->setAudioProjecton(on);
}

void DesktopClientContainer::mutePC(bool mute) {
  if (ClientRef full = fullClient()) full->mutePC(mute);
}

bool DesktopClientContainer::isMutePC() {
  ClientRef full = fullClient();
  return full ? full->isMutePC() : false;
}

bool DesktopClientContainer::isSwitchAudioDevice() {
  ClientRef full = fullClient();
  return full ? full->isSwitchAudioDevice() : false;
}

void DesktopClientContainer::switchAudioProjection() {
  EngineLog() << "DesktopClientContainer::switchAudioProjection";
  const QStringList made = clientIPs();
  // The list is in order of creation, so this is the receiver that has had a client longest. The
  // empty case is tested because first() must not be called on an empty list.
  const QString first = made.isEmpty() ? QString() : made.first();
  // Gives the sound to the first receiver and takes it from the others; the full client is always
  // switched on. The stored setting does not change, so applySettings still uses the value from
  // setAudioProjecton.
  for (Entry& entry : allClients()) entry.client->setAudioProjecton(entry.key == mDefaultKey || entry.key == first);
}

void DesktopClientContainer::setRemoteControl(bool enableRemote, bool enableMouseAndTouch, bool allowKeyboard) {
  {
    std::lock_guard<std::mutex> guard(mSettingsLock);
    mEnableRemote = enableRemote;
    mEnableMouseAndTouch = enableMouseAndTouch;
    mAllowKeyboard = allowKeyboard;
  }
  for (Entry& entry : allClients()) entry.client->setRemoteControl(enableRemote, enableMouseAndTouch, allowKeyboard);
}

bool DesktopClientContainer::isRemoteControl() {
  ClientRef full = fullClient();
  return full ? full->isRemoteControl() : false;
}

// Only records whether USB should follow the screen. Nothing is connected or released here; the
// flag takes effect at the next layout change or at the next start or stop event from a receiver.
void DesktopClientContainer::setUoIPFlag(bool on) {
  {
    std::lock_guard<std::mutex> guard(mSettingsLock);
    mUoIPFlag = on;
  }
  EngineLog() << "[DesktopClientContainer::setUoIPFlag]: " << on;
}

bool DesktopClientContainer::setUoIP(bool on, QString ip) {
  ClientRef full = fullClient();
  return full ? full->setUoIP(on, ip) : false;
}

bool DesktopClientContainer::isToken() {
  ClientRef full = fullClient();
  return full ? full->isToken() : false;
}

void DesktopClientContainer::getUpdateInfo() {
  if (ClientRef full = fullClient()) full->getUpdateInfo();
}

void DesktopClientContainer::setServerForUpdate(QString address) {
  if (ClientRef full = fullClient()) full->setServerForUpdate(address);
}

QString DesktopClientContainer::getAppVersion() {
  ClientRef full = fullClient();
  return full ? full->getAppVersion() : QString();
}

void DesktopClientContainer::updateApp() {
  if (ClientRef full = fullClient()) full->updateApp();
}

void DesktopClientContainer::stopDownloadApp() {
  if (ClientRef full = fullClient()) full->stopDownloadApp();
}

void DesktopClientContainer::checkForUpdate(bool explicitCheck) {
  if (ClientRef full = fullClient()) full->checkForUpdate(explicitCheck);
}

int DesktopClientContainer::startModeration(Device* device, QString password) {
  ClientRef client = receiverClient(device);
  return client ? client->startModeration(device, password) : -1;
}

int DesktopClientContainer::stopModeration(Device* device) {
  ClientRef client = receiverClient(device);
  return client ? client->stopModeration(device) : -1;
}

int DesktopClientContainer::startStream(Device* device, int streamId, int layout) {
  ClientRef client = receiverClient(device);
  return client ? client->startStream(device, streamId, layout) : -1;
}

int DesktopClientContainer::stopStream(Device* device, int streamId) {
  ClientRef client = receiverClient(device);
  return client ? client->stopStream(device, streamId) : -1;
}

int DesktopClientContainer::closeStream(Device* device, int streamId) {
  ClientRef client = receiverClient(device);
  return client ? client->closeStream(device, streamId) : -1;
}

bool DesktopClientContainer::activateExtendDisplay(bool on) {
  ClientRef full = fullClient();
  // The full client makes the actual switch. If it fails, neither the stored setting nor the other
  // clients change.
  if (!full || !full->activateExtendDisplay(on)) return false;
  setExtendDisplay(on);
  return true;
}

bool DesktopClientContainer::setExtendDisplay(bool on) {
  {
    std::lock_guard<std::mutex> guard(mSettingsLock);
    mExtendDisplay = on;
  }
  for (Entry& entry : allClients()) entry.client->setExtendDisplay(on);
  // Answers the requested value, not whether the clients could apply it.
  return on;
}

void DesktopClientContainer::reInitializMirroringResources() {
  // Only clients whose stream is stopped are rebuilt; one with a running or paused stream keeps
  // its resources.
  for (Entry& entry : allClients())
    if (entry.client->getClientInfo()->streamState() == ClientInfo::STREAM_STOP)
      entry.client->reInitializMirroringResources();
}

void DesktopClientContainer::screenShot(Device* device, QString path) {
  if (!device) return;
  // Unlike the calls that use receiverClient, this makes a client if the receiver has none yet.
  ClientRef client = clientOnDemand(device->getIp());
  if (!client) {
    EngineLog() << "DesktopClientContainer::screenShot" << " create client object failed!";
    return;
  }
  client->screenShot(device, path);
}

void DesktopClientContainer::setTabwing(bool on, QString code) {
  if (ClientRef full = fullClient()) full->setTabwing(on, code);
}

void DesktopClientContainer::setWebSlide(bool on) {
  {
    std::lock_guard<std::mutex> guard(mSettingsLock);
    mWebSlide = on;
  }
  for (Entry& entry : allClients()) entry.client->setWebSlide(on);
}

void DesktopClientContainer::setUserName(QString name) {
  {
    std::lock_guard<std::mutex> guard(mSettingsLock);
    mUserName = name;
  }
  for (Entry& entry : allClients()) entry.client->setUserName(name);
}

QString DesktopClientContainer::getUserName() {
  ClientRef full = fullClient();
  return full ? full->getUserName() : QString();
}

void DesktopClientContainer::shareIntent() {}

void DesktopClientContainer::setKeepAspectRatio(bool keep) {
  {
    std::lock_guard<std::mutex> guard(mSettingsLock);
    mKeepAspectRatio = keep;
  }
  for (Entry& entry : allClients()) entry.client->setKeepAspectRatio(keep);
}

void DesktopClientContainer::showDeviceInfo(QString ip) {
  ClientRef client = find(ip);
  // An address without a client of its own is answered by the full client.
  if (!client) client = fullClient();
  if (client) client->showDeviceInfo(ip);
}

void DesktopClientContainer::setLog() {
  // Remembered for the receivers' clients made later: a logging run's
  // sessions start after the switch.
  {
    std::lock_guard<std::mutex> guard(mSettingsLock);
    mSdkLog = true;
  }
  for (Entry& entry : allClients()) entry.client->setLog();
}

void DesktopClientContainer::downloadDriver(int type) {
  if (ClientRef full = fullClient()) full->downloadDriver(type);
}

void DesktopClientContainer::abortPendingWork() {
  EngineLog() << "DesktopClientContainer::abortPendingWork";
  // The flag is set before the snapshot is taken, and clientOnDemand reads it after its client is
  // in the map. A client made at the same moment is therefore either in this loop or sees the flag
  // there, and is told to give up in both cases. Nothing here clears the flag again.
  mAborting.store(true);
  for (Entry& entry : allClients()) entry.client->abortPendingWork();
}

// Ends only the log-ins still under way: clients that have no SDK object or are not logged in.
// Running sessions go on, and as mAborting is not set, new log-ins remain possible.
void DesktopClientContainer::abortPendingLogins() {
  EngineLog() << "DesktopClientContainer::abortPendingLogins";
  for (Entry& entry : allClients(false)) {
    Lumacast2::Lumacast2ClientAPI* api = entry.client->sdkClient();
    if (!api || !api->isLoggedIn()) entry.client->abortPendingWork();
  }
}

void DesktopClientContainer::setDeviceProfileLoginOnly() {
  if (ClientRef full = fullClient()) full->setDeviceProfileLoginOnly();
}

bool DesktopClientContainer::isConnectWithLMCv1(Device* device) {
  ClientRef client = receiverClient(device);
  return client ? client->isConnectWithLMCv1(device) : false;
}

bool DesktopClientContainer::isConnectWithLMCv2(Device* device) {
  ClientRef client = receiverClient(device);
  return client ? client->isConnectWithLMCv2(device) : false;
}

bool DesktopClientContainer::isSupportCurrentOS(Device* device) {
  ClientRef client = receiverClient(device);
  return client ? client->isSupportCurrentOS(device) : false;
}

bool DesktopClientContainer::isTabwing(Device* device) {
  ClientRef client = receiverClient(device);
  return client ? client->isTabwing(device) : false;
}

bool DesktopClientContainer::isDlnaSupported(Device* device) {
  ClientRef client = receiverClient(device);
  return client ? client->isDlnaSupported(device) : false;
}

bool DesktopClientContainer::isModerationSupported(Device* device) {
  ClientRef client = receiverClient(device);
  return client ? client->isModerationSupported(device) : false;
}

// ---- the light clients' events (main thread) ----

QString DesktopClientContainer::senderKey() const {
  // sender() is set only while a slot runs because of a signal; a direct call gives null and so an
  // empty key.
  const QObject* from = sender();
  if (!from) return QString();
  // Compares addresses with the clients still in the map. A client that requestDeletion has
  // already taken out is not found, so an event of it that arrives late gives an empty key and its
  // slot does nothing further for it.
  std::shared_lock<ClientMapLock> read(mClientMapLock);
  for (auto it = mClientMap.constBegin(); it != mClientMap.constEnd(); ++it)
    if (it.key() != mDefaultKey && it.value() == from) return it.key();
  return QString();
}

// The full client's layout is what the window shows. It is written only when it differs, so an
// unchanged layout causes no needless update.
void DesktopClientContainer::copyLayoutToFullClient(DesktopClient* client) {
  ClientRef full = fullClient();
  if (!full) return;
  const ClientInfo::LayoutType layout = client->getClientInfo()->layoutType();
  if (full->getClientInfo()->layoutType() != layout) full->getClientInfo()->setLayoutType(layout);
}

// Copies the state of the first client found mirroring or streaming video into the full client. It
// searches all clients because sender() is here a ClientInfo and not a client, so senderKey would
// find nothing.
void DesktopClientContainer::onClientInfoChanged() {
  std::vector<Entry> clients = allClients(false);
  EngineLog() << "[DesktopClientContainer::onClientInfoChanged] mClientMap.size = "
              << static_cast<int>(clients.size() + 1);
  ClientInfo* taken = nullptr;
  for (Entry& entry : clients) {
    EngineLog() << "key = " << entry.key;
    ClientInfo* info = entry.client->getClientInfo();
    const ClientInfo::SharingType sharing = info->sharingType();
    if (sharing == ClientInfo::SCREEN_MIRROR || sharing == ClientInfo::VIDEO_STREAM) {
      // The pointer belongs to a client in the snapshot above, whose pins keep it valid until this
      // method returns.
      taken = info;
      break;
    }
  }
  // With no client mirroring, the shown state stays as it is; stopMirroring takes care of the
  // user's last stop.
  if (!taken) return;
  EngineLog() << "SharingType = " << static_cast<int>(taken->sharingType());
  EngineLog() << "StreamState = " << static_cast<int>(taken->streamState());
  EngineLog() << "LayoutType = " << static_cast<int>(taken->layoutType());
  ClientRef full = fullClient();
  if (!full) return;
  ClientInfo* shown = full->getClientInfo();
  // Sharing type, state and progress are copied here. The layout is only logged; it reaches the
  // full client through copyLayoutToFullClient and the layout calls.
  shown->setSharingType(taken->sharingType());
  shown->setStreamState(taken->streamState());
  shown->setVideoProgress(taken->videoProgress());
}

// Relays the event first, then starts mirroring on the client that raised it, takes over its
// layout and, if the USB flag is set and the layout fills the screen, hands USB to this receiver.
// An event whose client has left the map is only relayed.
void DesktopClientContainer::onReceiveSenderStartEvent() {
  {
    std::shared_lock<ClientMapLock> read(mClientMapLock);
    EngineLog() << "[DesktopClientContainer::onReceiveSenderStartEvent] mClientMap.size = " << mClientMap.size();
  }
  emit receiveSenderStartEvent();
  const QString key = senderKey();
  if (!key.isEmpty()) {
    EngineLog() << "client == senderClient, ip is " << key;
    if (ClientRef client = find(key)) {
      // The client's calls expect a Device and the event brings none, so one is made for this call
      // with just the address filled in.
      Device device(QString(), key, Device::UNKNOWN);
      client->startMirroring(&device);
      copyLayoutToFullClient(client.get());
      bool usbFollows = false;
      {
        std::lock_guard<std::mutex> guard(mSettingsLock);
        usbFollows = mUoIPFlag;
      }
      if (usbFollows && IsWholeScreen(client->getClientInfo()->layoutType()))
        if (ClientRef full = fullClient()) full->setUoIP(true, key);
    }
  }
  EngineLog() << "[DesktopClientContainer::onReceiveSenderStartEvent] done";
}

// The counterpart of the start slot: relay, stop the client's mirroring, then take over its
// layout. stopMirroring is called on the client directly, so the container's check for other
// mirroring clients does not run here.
void DesktopClientContainer::onReceiveSenderStopEvent() {
  {
    std::shared_lock<ClientMapLock> read(mClientMapLock);
    EngineLog() << "[DesktopClientContainer::onReceiveSenderStopEvent] mClientMap.size = " << mClientMap.size();
  }
  emit receiveSenderStopEvent();
  const QString key = senderKey();
  if (key.isEmpty()) return;
  EngineLog() << "client == senderClient, ip is " << key;
  ClientRef client = find(key);
  if (!client) return;
  Device device(QString(), key, Device::UNKNOWN);
  client->stopMirroring(&device);
  copyLayoutToFullClient(client.get());
  bool usbFollows = false;
  {
    std::lock_guard<std::mutex> guard(mSettingsLock);
    usbFollows = mUoIPFlag;
  }
  // Switched off whatever the layout is, unlike at the start: the layout may have changed since
  // USB was handed over.
  if (usbFollows)
    if (ClientRef full = fullClient()) full->setUoIP(false, key);
}

// The address in the signal is ignored and the map's key sent on instead, so listeners get the
// same key the container uses for its lookups. The client is not deleted here, and a client
// already out of the map raises nothing.
void DesktopClientContainer::onConnectClose(QString) {
  {
    std::shared_lock<ClientMapLock> read(mClientMapLock);
    EngineLog() << "[DesktopClientContainer::onConnectClose] mClientMap.size = " << mClientMap.size();
  }
  const QString key = senderKey();
  if (key.isEmpty()) return;
  EngineLog() << "client == senderClient, ip is " << key;
  emit connectClose(key);
}
