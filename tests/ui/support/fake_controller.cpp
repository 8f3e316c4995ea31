/*
 * Stands in for the application's controller in UI tests: the methods the windows call are logged
 * as text, answered from values a test has set, and mostly carried out on in-memory state. A call
 * typically goes through record() first, then answer() looks for a scripted value, and store()
 * keeps settings as text. With simulate_ on, the same calls also drive the shared client info,
 * receiver and stream models, some after a short timer, so the windows see changes and signals as
 * if receivers were there. Favourites and history live in real XML files, because the windows are
 * given URLs to them. Test helpers such as discover(), setAnswer() and setSettings() prepare this
 * state without adding to the log, and reset() returns it to a known start between cases.
 */
#include "fake_controller.h"

#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTimer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace ui_test {

namespace {

// The position in this array is the hot key index used by setHotkey(), updateHotkey() and
// confirmHotkey(), and it must match the order of the defaults in hotkeyDefault(). The loops and
// range checks below use a literal 10, so adding a key means changing them too.
const char* const kHotkeyKeys[] = {"HOTKEY_PLAY_PAUSE",    "HOTKEY_STOP",          "HOTKEY_FULL_SCREEN",
                                   "HOTKEY_SPLIT1_SCREEN", "HOTKEY_SPLIT2_SCREEN", "HOTKEY_SPLIT3_SCREEN",
                                   "HOTKEY_SPLIT4_SCREEN", "HOTKEY_EXTEND_DISPLAY", "HOTKEY_MUTE_UNMUTE",
                                   "HOTKEY_AUTO_LAYOUT"};

// The index must be 0 to 9, as it is not checked here; the callers loop over exactly that range.
QString hotkeyDefault(int index, bool azerty) {
  static const char* const defaults[] = {"Ctrl+Shift+P", "Ctrl+Shift+S", "Ctrl+Alt+0", "Ctrl+Alt+1",
                                         "Ctrl+Alt+2",   "Ctrl+Alt+3",   "Ctrl+Alt+4", "Ctrl+Shift+E",
                                         "Ctrl+Shift+M", "Ctrl+Shift+A"};
  QString value = QString::fromLatin1(defaults[index]);
  // On an AZERTY layout the full screen and four split keys, indices 2 to 6, lose their Alt part:
  // index 3 goes from "Ctrl+Alt+1" to "Ctrl+1". The other defaults contain no Alt and stay the
  // same.
  if (azerty && index >= 2 && index <= 6) value.remove(QStringLiteral("Alt+"));
  return value;
}

// Gives one text form for the call log, the settings and the answer keys, so that a value written
// by one can be matched by another. An invalid variant becomes "undefined", which keeps it apart
// from an empty string in the log.
QString argumentText(const QVariant& value) {
  if (value.type() == QVariant::Bool) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  if (!value.isValid()) return QStringLiteral("undefined");
  return value.toString();
}

}  // namespace

FakeController::FakeController(FakeClientInfo* clientInfo, FakeDeviceListModel* deviceList,
                               FakeDeviceListModel* currentReceivers, FakeModerationStreamListModel* streams,
                               QObject* parent)
    : QObject(parent),
      clientInfo_(clientInfo),
      deviceList_(deviceList),
      currentReceivers_(currentReceivers),
      streams_(streams) {
  // Both files are written empty at once, so the URLs handed to the windows point to well-formed
  // XML even when a test sets no favourites or history.
  writeFavorites({});
  setHistory({});
}

// devices_ owns each receiver made by discover() and addConnected(). The two list models are given
// the same pointers, so a receiver must not be deleted anywhere else.
FakeController::~FakeController() { qDeleteAll(devices_); }

// Builds the exact text that tests compare against: setRemoteControl with true, false, true is
// logged as "setRemoteControl(true,false,true)". Commas inside an argument are not escaped.
void FakeController::record(const QString& name, const QVariantList& args) {
  QStringList texts;
  for (const QVariant& arg : args) texts.append(argumentText(arg));
  calls_.append(name + QLatin1Char('(') + texts.join(QLatin1Char(',')) + QLatin1Char(')'));
  emit callsChanged();
}

// Looks from the specific to the general: first "name:argument", then the bare name, then the
// caller's fallback. With "getOSTypeByClientID:3" set to 2 and nothing else, client 3 gets 2 and
// client 4 gets the fallback 0. Callers without a deciding argument pass an invalid QVariant,
// which skips the first lookup.
QVariant FakeController::answer(const QString& name, const QVariant& firstArgument, const QVariant& fallback) const {
  if (firstArgument.isValid()) {
    const QString key = name + QLatin1Char(':') + argumentText(firstArgument);
    if (answers_.contains(key)) return answers_.value(key);
  }
  return answers_.value(name, fallback);
}

void FakeController::clearCalls() {
  calls_.clear();
  emit callsChanged();
}

int FakeController::countOf(const QString& name) const { return callsOf(name).size(); }

// The opening bracket is part of the prefix, so asking for "login" does not also return the
// "loginWithCode(...)" calls. The matches keep the order in which they were made.
QStringList FakeController::callsOf(const QString& name) const {
  QStringList found;
  for (const QString& call : calls_)
    if (call.startsWith(name + QLatin1Char('('))) found.append(call);
  return found;
}

// The key is either a method name or "name:argument", with the argument written as argumentText()
// writes it. Some keys, such as "loginCode" and "moderatorPassword", are not methods but values
// the simulation reads.
void FakeController::setAnswer(const QString& key, const QVariant& value) { answers_.insert(key, value); }

// Settings are kept as the registry keeps them: booleans as the texts
// "true" and "false", everything else as text.
void FakeController::store(const QString& key, const QVariant& value) {
  settings_.insert(key, argumentText(value));
}

// The fallback applies only when the key is absent. A stored text other than exactly "true" counts
// as false, including an empty one.
bool FakeController::storedFlag(const QString& key, bool fallback) const {
  if (!settings_.contains(key)) return fallback;
  return settings_.value(key).toString() == QLatin1String("true");
}

// Replaces all settings rather than merging them, and passes each value through store() so that
// booleans get the same text form as those set by the windows. Nothing is logged, since this is
// test preparation.
void FakeController::setSettings(const QVariantMap& settings) {
  settings_.clear();
  for (auto it = settings.begin(); it != settings.end(); ++it) store(it.key(), it.value());
}

// Undoes the text form for booleans only: true stored as "true" comes back as a boolean, but a
// stored number 5 comes back as the text "5". A missing key gives an invalid QVariant, which QML
// sees as undefined, so it can be told from an empty text.
QVariant FakeController::getSettingsValue(const QString& key) {
  record(QStringLiteral("getSettingsValue"), {key});
  if (!settings_.contains(key)) return QVariant();
  const QString text = settings_.value(key).toString();
  if (text == QLatin1String("true")) return true;
  if (text == QLatin1String("false")) return false;
  return text;
}

void FakeController::setSettingsValue(const QString& key, const QVariant& value) {
  record(QStringLiteral("setSettingsValue"), {key, value});
  store(key, value);
}

// --- Files ------------------------------------------------------------------------------------

void FakeController::writeFavorites(const QVariantList& favorites) {
  // The whole file is rewritten on every change. If it can't be opened the method returns silently
  // and the change is not kept.
  QFile file(files_.filePath(QStringLiteral("favorite.xml")));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
  QXmlStreamWriter xml(&file);
  xml.setAutoFormatting(true);
  xml.writeStartDocument();
  xml.writeStartElement(QStringLiteral("Favorites"));
  for (const QVariant& entry : favorites) {
    const QVariantMap favorite = entry.toMap();
    xml.writeStartElement(QStringLiteral("Device"));
    xml.writeTextElement(QStringLiteral("Name"), favorite.value("name").toString());
    xml.writeTextElement(QStringLiteral("IP"), favorite.value("ip").toString());
    // The type is the same for every entry and is not read back by favorites(); only the name and
    // IP survive a round trip.
    xml.writeTextElement(QStringLiteral("Type"), QStringLiteral("Lumacast"));
    xml.writeEndElement();
  }
  xml.writeEndElement();
  xml.writeEndDocument();
}

void FakeController::setFavorites(const QVariantList& favorites) { writeFavorites(favorites); }

// Reads the file afresh on each call, so the file is the only copy of the list. A file that can't
// be opened gives an empty list.
QVariantList FakeController::favorites() const {
  QVariantList result;
  QFile file(files_.filePath(QStringLiteral("favorite.xml")));
  if (!file.open(QIODevice::ReadOnly)) return result;
  QXmlStreamReader xml(&file);
  QVariantMap current;
  // atEnd() also becomes true on a parse error, so a damaged file ends the loop and yields the
  // entries completed so far.
  while (!xml.atEnd()) {
    xml.readNext();
    // readElementText() moves the reader on to the closing tag of the same element, so the checks
    // below can't match a second time in this pass.
    if (xml.isStartElement() && xml.name() == QLatin1String("Name")) current.insert("name", xml.readElementText());
    if (xml.isStartElement() && xml.name() == QLatin1String("IP")) current.insert("ip", xml.readElementText());
    if (xml.isEndElement() && xml.name() == QLatin1String("Device")) {
      // An entry is complete only at the closing Device tag. Clearing the map afterwards keeps a
      // name or IP from leaking into a following entry that lacks one.
      result.append(current);
      current.clear();
    }
  }
  return result;
}

void FakeController::setHistory(const QStringList& items) {
  QFile file(files_.filePath(QStringLiteral("history.xml")));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
  QXmlStreamWriter xml(&file);
  xml.setAutoFormatting(true);
  xml.writeStartDocument();
  xml.writeStartElement(QStringLiteral("Devices"));
  for (const QString& item : items) xml.writeTextElement(QStringLiteral("Item"), item);
  xml.writeEndElement();
  xml.writeEndDocument();
}

QStringList FakeController::history() const {
  QStringList items;
  QFile file(files_.filePath(QStringLiteral("history.xml")));
  if (!file.open(QIODevice::ReadOnly)) return items;
  QXmlStreamReader xml(&file);
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement() && xml.name() == QLatin1String("Item")) items.append(xml.readElementText());
  }
  return items;
}

QUrl FakeController::getAutoCompletionHistoryUrl() {
  record(QStringLiteral("getAutoCompletionHistoryUrl"));
  return QUrl::fromLocalFile(files_.filePath(QStringLiteral("history.xml")));
}

// The comparison ignores case and the first spelling stays: after "Room", adding "ROOM" leaves
// just "Room". A new keyword goes to the end of the list.
void FakeController::updateAutoCompletionHistory(const QString& keyword) {
  record(QStringLiteral("updateAutoCompletionHistory"), {keyword});
  QStringList items = history();
  if (!items.contains(keyword, Qt::CaseInsensitive)) items.append(keyword);
  setHistory(items);
}

QUrl FakeController::getFavoritesFileUrl() {
  record(QStringLiteral("getFavoritesFileUrl"));
  return QUrl::fromLocalFile(files_.filePath(QStringLiteral("favorite.xml")));
}

// Appends without looking for an equal entry, so adding the same name and IP twice gives two
// entries in the file.
void FakeController::addFavoriteDevice(const QString& name, const QString& IP) {
  record(QStringLiteral("addFavoriteDevice"), {name, IP});
  QVariantList list = favorites();
  list.append(QVariantMap{{"name", name}, {"ip", IP}});
  writeFavorites(list);
}

void FakeController::removeFavoriteDevice(const QString& name, const QString& IP) {
  record(QStringLiteral("removeFavoriteDevice"), {name, IP});
  QVariantList list = favorites();
  // Going backwards keeps the indices still to be visited valid after a removal. Every entry
  // matching in both name and IP is removed, so duplicates go together.
  for (int i = list.size() - 1; i >= 0; --i) {
    const QVariantMap favorite = list.at(i).toMap();
    if (favorite.value("name") == name && favorite.value("ip") == IP) list.removeAt(i);
  }
  writeFavorites(list);
}

void FakeController::transferFavoriteFormat() { record(QStringLiteral("transferFavoriteFormat")); }

bool FakeController::isFileExist(const QString& str) {
  record(QStringLiteral("isFileExist"), {str});
  // Without a scripted answer the real file system decides. A test can override one path with
  // "isFileExist:" followed by that path.
  return answer(QStringLiteral("isFileExist"), str, QFileInfo::exists(str)).toBool();
}

QString FakeController::readEULA() {
  record(QStringLiteral("readEULA"));
  QFile file(QStringLiteral(":/desktop/eula/EULA.htm"));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return QStringLiteral("No EULA file found!");
  return QString::fromUtf8(file.readAll());
}

// --- Receivers ----------------------------------------------------------------------------------

void FakeController::discover(const QString& name, const QString& ip, int type) {
  // A new receiver object is made on every call, even for a name and IP already known. It appears
  // in the discovered list only, not among the connected ones.
  auto* device = new FakeDevice(name, ip, type);
  devices_.append(device);
  deviceList_->appendDevice(device);
}

// Reuses a receiver that matches in both name and IP, so the discovered and connected lists share
// one object; the given type is then ignored. Otherwise a new one is made and kept in devices_,
// without being added to the discovered list.
void FakeController::addConnected(const QString& name, const QString& ip, int type) {
  FakeDevice* device = nullptr;
  for (FakeDevice* known : devices_)
    if (known->getName() == name && known->getIp() == ip) device = known;
  if (device == nullptr) {
    device = new FakeDevice(name, ip, type);
    devices_.append(device);
  }
  currentReceivers_->appendDevice(device);
}

// Empties only the lists. The receiver objects stay in devices_ until the controller is destroyed.
void FakeController::clearDevices() {
  currentReceivers_->clear();
  deviceList_->clear();
}

// Accepts either an IP or a name, because the login text typed by the user can be either. The
// first match in order of creation is returned, or null if there is none.
FakeDevice* FakeController::knownDevice(const QString& nameOrIp) const {
  for (FakeDevice* device : devices_)
    if (device->getIp() == nameOrIp || device->getName() == nameOrIp) return device;
  return nullptr;
}

// Plays one login attempt and reports its result by signal only, after 900 ms without a code or
// 600 ms with one. Passing this as the timer's context cancels the attempt if the controller is
// destroyed first.
void FakeController::simulateLogin(const QString& target, const QString& code) {
  QTimer::singleShot(code.isEmpty() ? 900 : 600, this, [this, target, code] {
    FakeDevice* device = knownDevice(target);
    if (device == nullptr) {
      emit notifyEvent(FakeClientInfo::CONNECTION_FAILED, QString());
      return;
    }
    // The code a receiver wants is the scripted answer "loginCode:" plus its IP, or plain
    // "loginCode" for all receivers. With neither set the text is empty and the login needs no
    // code.
    const QString needed = answer(QStringLiteral("loginCode"), device->getIp(), QString()).toString();
    if (!needed.isEmpty() && code.isEmpty()) {
      // loginWithCode() receives only the code, so the receiver it is meant for must be remembered
      // here. A wrong code leaves this value in place, and the user can try again.
      pendingLogin_ = device->getIp();
      emit lackCode(device->getIp(), device->getName(), false);
      return;
    }
    if (!needed.isEmpty() && code != needed) {
      emit loginFail(device->getIp());
      return;
    }
    // The receiver is added before the signal goes out, so handlers of loginSuccess already find
    // it in the connected list.
    currentReceivers_->appendDevice(device);
    emit loginSuccess(device->getIp(), device->getName());
  });
}

// The return value says only that the attempt was accepted. With simulate_ off no signal follows,
// and the test has to produce the outcome itself.
bool FakeController::login(const QString& strInput) {
  record(QStringLiteral("login"), {strInput});
  if (simulate_) simulateLogin(strInput, QString());
  return true;
}

bool FakeController::loginWithCode(const QString& loginCode) {
  record(QStringLiteral("loginWithCode"), {loginCode});
  if (simulate_) simulateLogin(pendingLogin_, loginCode);
  return true;
}

bool FakeController::logout(const QString& deviceIP) {
  record(QStringLiteral("logout"), {deviceIP});
  // The count must be read before the removal below: 1 means the last receiver is leaving, so the
  // stream stops, while with two connected the stream keeps its state.
  if (simulate_ && currentReceivers_->rowCount() == 1) clientInfo_->setStreamState(FakeClientInfo::STREAM_STOP);
  currentReceivers_->removeDevice(currentReceivers_->getDeviceIndexByIP(deviceIP));
  return true;
}

void FakeController::quit(int exitCode) { record(QStringLiteral("quit"), {exitCode}); }

bool FakeController::logoutAll() {
  record(QStringLiteral("logoutAll"));
  if (simulate_) clientInfo_->setStreamState(FakeClientInfo::STREAM_STOP);
  if (currentReceivers_->rowCount() > 0) currentReceivers_->clear();
  return true;
}

// Logs the request only; the connected list is left as it is, unlike in logout().
bool FakeController::disconnectByIP(const QString& deviceIP) {
  record(QStringLiteral("disconnectByIP"), {deviceIP});
  return true;
}

bool FakeController::showDeviceInfo(const QString& deviceIP) {
  record(QStringLiteral("showDeviceInfo"), {deviceIP});
  return true;
}

QString FakeController::getIPbyName(const QString& deviceName) {
  record(QStringLiteral("getIPbyName"), {deviceName});
  FakeDevice* device = knownDevice(deviceName);
  // A scripted answer wins over the known receiver's IP, and an unknown name gives an empty text.
  return answer(QStringLiteral("getIPbyName"), deviceName, device ? device->getIp() : QString()).toString();
}

// Starting sets the sharing type, while pausing, resuming and stopping set the stream state. The
// IP is logged but doesn't select anything, since there is one shared client info.
bool FakeController::startMirroring(const QString& deviceIP) {
  record(QStringLiteral("startMirroring"), {deviceIP});
  if (simulate_) clientInfo_->setSharingType(FakeClientInfo::SCREEN_MIRROR);
  return true;
}

bool FakeController::pauseMirroring(const QString& deviceIP) {
  record(QStringLiteral("pauseMirroring"), {deviceIP});
  if (simulate_) clientInfo_->setStreamState(FakeClientInfo::STREAM_PAUSE);
  return true;
}

bool FakeController::resumeMirroring(const QString& deviceIP) {
  record(QStringLiteral("resumeMirroring"), {deviceIP});
  if (simulate_) clientInfo_->setStreamState(FakeClientInfo::STREAM_START);
  return true;
}

bool FakeController::stopMirroring(const QString& deviceIP) {
  record(QStringLiteral("stopMirroring"), {deviceIP});
  if (simulate_) clientInfo_->setStreamState(FakeClientInfo::STREAM_STOP);
  return true;
}

// This and the following support questions can be scripted per receiver by IP or for all at once.
// Their defaults describe a fully capable receiver, so a test sets an answer only for what should
// be absent.
bool FakeController::isOneToManySupported(const QString& strInput) {
  record(QStringLiteral("isOneToManySupported"), {strInput});
  return answer(QStringLiteral("isOneToManySupported"), strInput, true).toBool();
}

bool FakeController::isDlnaSupported(const QString& strIP) {
  record(QStringLiteral("isDlnaSupported"), {strIP});
  return answer(QStringLiteral("isDlnaSupported"), strIP, true).toBool();
}

bool FakeController::is4to1SplitSupported(const QString& strIP) {
  record(QStringLiteral("is4to1SplitSupported"), {strIP});
  return answer(QStringLiteral("is4to1SplitSupported"), strIP, true).toBool();
}

// This answer and the one for v2 are independent, with defaults false and true. A test that wants
// a v1 receiver has to set both.
bool FakeController::isConnectWithLMCv1(const QString& strIP) {
  record(QStringLiteral("isConnectWithLMCv1"), {strIP});
  return answer(QStringLiteral("isConnectWithLMCv1"), strIP, false).toBool();
}

bool FakeController::isConnectWithLMCv2(const QString& strIP) {
  record(QStringLiteral("isConnectWithLMCv2"), {strIP});
  return answer(QStringLiteral("isConnectWithLMCv2"), strIP, true).toBool();
}

bool FakeController::isModerationSupported(const QString& strIP) {
  record(QStringLiteral("isModerationSupported"), {strIP});
  return answer(QStringLiteral("isModerationSupported"), strIP, true).toBool();
}

void FakeController::setLayoutType(int layoutType) {
  record(QStringLiteral("setLayoutType"), {layoutType});
  if (simulate_) clientInfo_->setLayoutType(layoutType);
}

void FakeController::refreshDeviceList() { record(QStringLiteral("refreshDeviceList")); }

bool FakeController::isToken() {
  record(QStringLiteral("isToken"));
  return answer(QStringLiteral("isToken"), QVariant(), false).toBool();
}

bool FakeController::isSwitchAudioDevice() {
  record(QStringLiteral("isSwitchAudioDevice"));
  return answer(QStringLiteral("isSwitchAudioDevice"), QVariant(), true).toBool();
}

bool FakeController::isAZERTYKeyboard() {
  record(QStringLiteral("isAZERTYKeyboard"));
  return answer(QStringLiteral("isAZERTYKeyboard"), QVariant(), false).toBool();
}

// --- Media push -------------------------------------------------------------------------------

// As the controller does: the answer comes by the signal (here at once).
int FakeController::setDlnaVideo(const QString& deviceIp, const QString& file) {
  record(QStringLiteral("setDlnaVideo"), {deviceIp, file});
  // The signal is emitted before the method returns, so a directly connected handler runs inside
  // this call. The result travels in the signal, can be scripted per receiver, and the return
  // value is 0 in every case.
  emit dlnaVideoSet(deviceIp, answer(QStringLiteral("setDlnaVideo"), deviceIp, simulate_ ? 215 : 0).toInt());
  return 0;
}

void FakeController::setVideoPlayingState(int state) {
  record(QStringLiteral("setVideoPlayingState"), {state});
  if (!simulate_) return;
  // The first start changes the sharing type and sets the progress to 47, giving the windows a
  // position to show. After that a pause, or a start following it, finds the type already set and
  // changes only the stream state.
  if (state == FakeClientInfo::STREAM_START && clientInfo_->sharingType() != FakeClientInfo::VIDEO_STREAM) {
    clientInfo_->setSharingType(FakeClientInfo::VIDEO_STREAM);
    clientInfo_->setVideoProgress(47);
  } else {
    clientInfo_->setStreamState(state);
  }
}

void FakeController::seekDlnaVideo(int position) {
  record(QStringLiteral("seekDlnaVideo"), {position});
  if (simulate_) clientInfo_->setVideoProgress(position);
}

int FakeController::getDlnaVolume() {
  record(QStringLiteral("getDlnaVolume"));
  return volume_;
}

void FakeController::setDlnaVolume(int volume) {
  record(QStringLiteral("setDlnaVolume"), {volume});
  // Kept whether or not simulate_ is on, so getDlnaVolume() returns the last value set.
  volume_ = volume;
}

QString FakeController::getAppVersion() {
  record(QStringLiteral("getAppVersion"));
  return answer(QStringLiteral("getAppVersion"), QVariant(), QStringLiteral("2.5.4.70")).toString();
}

// Letters and digits of the PC keyboard by scan code (set 1).
QString FakeController::getCurrentKeyFromCode(uint code) {
  record(QStringLiteral("getCurrentKeyFromCode"), {code});
  static const char rows[][11] = {"1234567890", "QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  // Each entry is the scan code of the first key in the row at the same position. Code 18 falls in
  // the second row, 18 - 16 = 2, and gives "E"; code 26 is past that row's ten keys and before the
  // next row, so the result is empty.
  static const uint firstCodes[] = {2, 16, 30, 44};
  for (int row = 0; row < 4; ++row) {
    const uint length = uint(qstrlen(rows[row]));
    if (code >= firstCodes[row] && code < firstCodes[row] + length)
      return QString(QLatin1Char(rows[row][code - firstCodes[row]]));
  }
  return QString();
}

// --- Settings-backed switches -------------------------------------------------------------------

QString FakeController::getUserName() {
  record(QStringLiteral("getUserName"));
  const QString stored = settings_.value(QStringLiteral("LOGIN_USER_NAME")).toString();
  // An empty stored name counts as none, so setting the name to an empty text brings the default
  // back.
  return stored.isEmpty() ? QStringLiteral("Presenter") : stored;
}

void FakeController::setUsername(const QString& userName) {
  record(QStringLiteral("setUsername"), {userName});
  store(QStringLiteral("LOGIN_USER_NAME"), userName);
}

void FakeController::setAudioProjecton(bool isEnable) {
  record(QStringLiteral("setAudioProjecton"), {isEnable});
  store(QStringLiteral("ENABLE_AUDIO_MIRRORING"), isEnable);
}

// All three values are stored as given, even when remote control itself is off, so the mouse and
// keyboard choices are kept for when it is turned on again.
void FakeController::setRemoteControl(bool enableRemoteControl, bool enableMouseAndTouch, bool enableKeyboard) {
  record(QStringLiteral("setRemoteControl"), {enableRemoteControl, enableMouseAndTouch, enableKeyboard});
  store(QStringLiteral("ENABLE_REMOTE_CONTROL"), enableRemoteControl);
  store(QStringLiteral("REMOTE_CONTROL_ALLOW_MOUSE_AND_TOUCH"), enableMouseAndTouch);
  store(QStringLiteral("REMOTE_CONTROL_ALLOW_KEYBOARD"), enableKeyboard);
}

void FakeController::setTabwing(bool enable, const QString& code) {
  record(QStringLiteral("setTabwing"), {enable, code});
  store(QStringLiteral("ENABLE_TABWING"), enable);
  store(QStringLiteral("TABWING_CODE"), code);
}

void FakeController::setWebSlide(bool isEnable) {
  record(QStringLiteral("setWebSlide"), {isEnable});
  store(QStringLiteral("ENABLE_WEB_SLIDE"), isEnable);
}

void FakeController::mutePC(bool isEnable) {
  record(QStringLiteral("mutePC"), {isEnable});
  store(QStringLiteral("MUTE_LOCAL_VOLUME"), isEnable);
}

void FakeController::getUpdateInfo() { record(QStringLiteral("getUpdateInfo")); }
void FakeController::checkForUpdate() { record(QStringLiteral("checkForUpdate")); }
void FakeController::updateApp() { record(QStringLiteral("updateApp")); }
void FakeController::stopDownloadApp() { record(QStringLiteral("stopDownloadApp")); }

void FakeController::setKeepAspectRatio(bool keepAspectRatio) {
  record(QStringLiteral("setKeepAspectRatio"), {keepAspectRatio});
  store(QStringLiteral("KEEP_ASPECT_RATIO"), keepAspectRatio);
}

void FakeController::switchAudioProjection() { record(QStringLiteral("switchAudioProjection")); }

QString FakeController::getDisconnectAudioDeviceName() {
  record(QStringLiteral("getDisconnectAudioDeviceName"));
  return disconnectAudioDeviceName_;
}

void FakeController::setDisconnectAudioDeviceName(const QString& name) {
  record(QStringLiteral("setDisconnectAudioDeviceName"), {name});
  disconnectAudioDeviceName_ = name;
}

QString FakeController::getFirstDeviceName() {
  record(QStringLiteral("getFirstDeviceName"));
  return currentReceivers_->rowCount() > 0 ? currentReceivers_->getDevice(0)->getName() : QString();
}

void FakeController::downloadDriver(int type) { record(QStringLiteral("downloadDriver"), {type}); }

bool FakeController::haveUoIPDriver() {
  record(QStringLiteral("haveUoIPDriver"));
  return answer(QStringLiteral("haveUoIPDriver"), QVariant(), false).toBool();
}

void FakeController::setUoIPFlag(bool isEnable) { record(QStringLiteral("setUoIPFlag"), {isEnable}); }

bool FakeController::setUoIP(bool isEnable, const QString& ip) {
  record(QStringLiteral("setUoIP"), {isEnable, ip});
  return true;
}

bool FakeController::setExtendDisplay(bool isEnable) {
  record(QStringLiteral("setExtendDisplay"), {isEnable});
  // Only turning on can fail. With "setExtendDisplay" answered false, a call with true stores
  // "false" and returns false, so the setting shows what took effect and not what was asked;
  // turning off ignores the answer.
  const bool success = !isEnable || answer(QStringLiteral("setExtendDisplay"), QVariant(), true).toBool();
  store(QStringLiteral("ENABLE_EXTEND_DISPLAY"), isEnable && success);
  return success;
}

bool FakeController::supportExtendDisplay() {
  record(QStringLiteral("supportExtendDisplay"));
  return true;
}

// --- Hot keys -------------------------------------------------------------------------------------

void FakeController::refreshHotkeyItems() {
  record(QStringLiteral("refreshHotkeyItems"));
  emit requestRefreshItems();
}

void FakeController::registerHotkey() { record(QStringLiteral("registerHotkey")); }
void FakeController::unregisterHotkey() { record(QStringLiteral("unregisterHotkey")); }

void FakeController::resetHotkey() {
  record(QStringLiteral("resetHotkey"));
  // The answer is read directly rather than through isAZERTYKeyboard(), so no additional call
  // shows up in the log that tests count.
  const bool azerty = answer(QStringLiteral("isAZERTYKeyboard"), QVariant(), false).toBool();
  for (int i = 0; i < 10; ++i) store(QString::fromLatin1(kHotkeyKeys[i]), hotkeyDefault(i, azerty));
}

QString FakeController::getHotkeyValue(const QString& name) {
  record(QStringLiteral("getHotkeyValue"), {name});
  const bool azerty = answer(QStringLiteral("isAZERTYKeyboard"), QVariant(), false).toBool();
  for (int i = 0; i < 10; ++i) {
    const QString key = QString::fromLatin1(kHotkeyKeys[i]);
    // Key names are matched without regard to case, but the settings are read under the spelling
    // in kHotkeyKeys. A name not in that array ends the loop and gives an empty text.
    if (key.compare(name, Qt::CaseInsensitive) != 0) continue;
    const QString stored = settings_.value(key).toString();
    // Only an empty or missing value falls back to the default. The single space that
    // confirmHotkey() writes is not empty, so a hot key that lost its sequence stays blank.
    return stored.isEmpty() ? hotkeyDefault(i, azerty) : stored;
  }
  return QString();
}

// Returns the text unchanged and, unlike the calls around it, adds nothing to the log.
QString FakeController::transformHotkeyValue(const QString& name) { return name; }

void FakeController::setHotkey(int index, const QString& hotkeyValue, bool regsiter) {
  record(QStringLiteral("setHotkey"), {index, hotkeyValue});
  Q_UNUSED(regsiter)
  if (index >= 0 && index < 10) store(QString::fromLatin1(kHotkeyKeys[index]), hotkeyValue);
}

// Only notes the proposed change; the settings stay as they are until confirmHotkey() is called. A
// later call before that replaces the earlier proposal.
void FakeController::updateHotkey(int indexNew, int indexOld, const QString& hotkeyValue) {
  record(QStringLiteral("updateHotkey"), {indexNew, indexOld, hotkeyValue});
  pendingHotkeyId_ = indexNew;
  conflictingHotkeyId_ = indexOld;
  pendingHotkeySequence_ = hotkeyValue;
}

// Carries out the change noted by updateHotkey(). After updateHotkey(1, 0, "Ctrl+Shift+P"),
// HOTKEY_STOP gets that sequence and HOTKEY_PLAY_PAUSE gets a space. An index outside 0 to 9 skips
// its step, and the signal goes out last so that listeners read the new values.
void FakeController::confirmHotkey() {
  record(QStringLiteral("confirmHotkey"));
  if (pendingHotkeyId_ >= 0 && pendingHotkeyId_ < 10)
    store(QString::fromLatin1(kHotkeyKeys[pendingHotkeyId_]), pendingHotkeySequence_);
  if (conflictingHotkeyId_ >= 0 && conflictingHotkeyId_ < 10)
    store(QString::fromLatin1(kHotkeyKeys[conflictingHotkeyId_]), QStringLiteral(" "));
  emit reloadHotkey();
}

// --- Moderation -----------------------------------------------------------------------------------

void FakeController::startModeration(const QString& deviceIP, const QString& password) {
  // The password is never written anywhere, not even here.
  record(QStringLiteral("startModeration"), {deviceIP, QStringLiteral("*")});
  if (!simulate_) return;
  // The expected password is looked up when the timer fires, not when the call is made, so an
  // answer set within those 500 ms still counts.
  QTimer::singleShot(500, this, [this, password] {
    if (password == answer(QStringLiteral("moderatorPassword"), QVariant(), QStringLiteral("admin")).toString())
      emit moderationStartSuccess(7);
    else
      emit moderationStartFail(-6528301);
  });
}

void FakeController::stopModeration(const QString& deviceIP) {
  record(QStringLiteral("stopModeration"), {deviceIP});
  // The stream list is emptied even with simulate_ off, unlike in the calls for single streams
  // below.
  streams_->clear();
}

void FakeController::startStream(const QString& deviceIP, int streamID, int mode) {
  record(QStringLiteral("startStream"), {deviceIP, streamID, mode});
  // Mode 300 is shown as display mode 2 and any other mode as 0; the status becomes 1 in both
  // cases. stopStream() sets both back to 0.
  if (simulate_) streams_->refreshSingleStreamStatus(streamID, 1, mode == 300 ? 2 : 0);
}

void FakeController::stopStream(const QString& deviceIP, int streamID) {
  record(QStringLiteral("stopStream"), {deviceIP, streamID});
  if (simulate_) streams_->refreshSingleStreamStatus(streamID, 0, 0);
}

void FakeController::closeStream(const QString& deviceIP, int streamID) {
  record(QStringLiteral("closeStream"), {deviceIP, streamID});
  if (simulate_) streams_->removeStreamByStreamID(streamID);
}

int FakeController::getOSTypeByClientID(int clientID) {
  record(QStringLiteral("getOSTypeByClientID"), {clientID});
  return answer(QStringLiteral("getOSTypeByClientID"), clientID, 0).toInt();
}

int FakeController::getProtocolTypeByClientID(int clientID) {
  record(QStringLiteral("getProtocolTypeByClientID"), {clientID});
  return answer(QStringLiteral("getProtocolTypeByClientID"), clientID, 0).toInt();
}

bool FakeController::isModertaingByOthers() {
  record(QStringLiteral("isModertaingByOthers"));
  return answer(QStringLiteral("isModertaingByOthers"), QVariant(), false).toBool();
}

QString FakeController::getModertorName() {
  record(QStringLiteral("getModertorName"));
  return answer(QStringLiteral("getModertorName"), QVariant(), QString()).toString();
}

QString FakeController::getModertorType() {
  record(QStringLiteral("getModertorType"));
  return answer(QStringLiteral("getModertorType"), QVariant(), QString()).toString();
}

void FakeController::addModerationStream(int clientID, int streamID, const QString& name, int status,
                                         int displayMode) {
  // The new stream is handed to the model and no pointer to it is kept here, so later changes go
  // through the model by stream ID.
  auto* stream = new FakeModerationStream;
  stream->clientID = clientID;
  stream->streamID = streamID;
  stream->name = name;
  stream->status = status;
  stream->displayMode = displayMode;
  streams_->appendStream(stream);
}

// Lets a test change a stream directly, without a logged call and regardless of simulate_.
void FakeController::setStreamStatus(int streamID, int status, int displayMode) {
  streams_->refreshSingleStreamStatus(streamID, status, displayMode);
}

// A thumbnail like a receiver sends: a 192 x 108 picture of a desktop.
void FakeController::setThumbnail(int streamID, const QString& color) {
  QImage image(192, 108, QImage::Format_RGB32);
  image.fill(QColor(color));
  // The partly transparent areas are blended over the base colour, so pictures made with different
  // colours stay distinct. The strip at the bottom covers rows 96 to 107, the last of the 108.
  QPainter painter(&image);
  painter.fillRect(0, 96, 192, 12, QColor(0, 0, 0, 90));
  painter.fillRect(14, 14, 80, 52, QColor(255, 255, 255, 210));
  painter.fillRect(14, 14, 80, 8, QColor(255, 255, 255));
  painter.fillRect(104, 30, 70, 50, QColor(255, 255, 255, 150));
  // Painting must be finished before the picture is passed on, so that no painter is still active
  // on it when the model takes it.
  painter.end();
  streams_->refreshStreamThumbnail(streamID, image);
}

// The steps use helpers that don't call record(), so the log cleared at the start is still empty
// at the end. Clearing the answers also drops scripted login codes and passwords, and a test must
// set them again after this call.
void FakeController::reset() {
  clearCalls();
  answers_.clear();
  settings_.clear();
  disconnectAudioDeviceName_.clear();
  pendingLogin_.clear();
  volume_ = 40;
  clearDevices();
  streams_->clear();
  clientInfo_->reset();
  writeFavorites({});
  setHistory({});
}

}  // namespace ui_test
