/*
 * Puts a test and the QML windows on opposite sides of one QObject. The test prepares answers,
 * settings and device or stream lists through the first group of methods, the windows then call
 * the operations and listen to the signals, and the test reads what was called from the calls
 * list. Answers, settings and recorded calls live in separate containers, while the client record
 * and the three list models are passed in from outside. An answer has to be in place before the
 * window makes the call that needs it.
 */
#pragma once
// A recording stand-in for the Controller ("ctrl") with every signal and
// operation the QML windows use, under the Controller's names. Each call is
// recorded as "name(arg,arg)"; answers come from setAnswer ("name" or
// "name:firstArgument") or from a small in-memory state (settings as the
// registry keeps them, favourites and history files, receiver lists).
//
// With `simulate` on (the preview), logins, mirroring and media pushes act
// like a receiver would answer them.
#include <QImage>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include "fake_engine_types.h"

namespace ui_test {

// QML reaches the methods here only because they are marked Q_INVOKABLE, so a new operation
// without that mark is invisible to the windows. The calls property is read-only and announces
// changes through callsChanged. The simulate property has no notify signal, so a binding to it is
// not evaluated again when its value changes.
class FakeController : public QObject {
  Q_OBJECT
  Q_PROPERTY(QStringList calls READ calls NOTIFY callsChanged)
  Q_PROPERTY(bool simulate MEMBER simulate_)

 public:
  // deviceList and currentReceivers have the same type, so exchanging them compiles without
  // complaint; keep the order.
  FakeController(FakeClientInfo* clientInfo, FakeDeviceListModel* deviceList, FakeDeviceListModel* currentReceivers,
                 FakeModerationStreamListModel* streams, QObject* parent = nullptr);
  ~FakeController() override;

  // Returns a copy, so a caller can hold on to a snapshot while later calls are recorded.
  QStringList calls() const { return calls_; }

  // --- For the tests --------------------------------------------------------------
  Q_INVOKABLE void clearCalls();
  Q_INVOKABLE int countOf(const QString& name) const;
  Q_INVOKABLE QStringList callsOf(const QString& name) const;
  Q_INVOKABLE void setAnswer(const QString& key, const QVariant& value);
  // Drops the scripted answers only. The recorded calls, the settings and the lists stay as they
  // are, and no signal is emitted.
  Q_INVOKABLE void clearAnswers() { answers_.clear(); }
  Q_INVOKABLE void setSettings(const QVariantMap& settings);
  // Tells a key that was never stored from one stored with an empty value; storedSetting alone
  // can't show that difference for a key holding an invalid QVariant.
  Q_INVOKABLE bool hasSetting(const QString& key) const { return settings_.contains(key); }
  // Reads the map directly, without going through getSettingsValue, and changes nothing. A key
  // that isn't there gives an invalid QVariant, which QML sees as undefined.
  Q_INVOKABLE QVariant storedSetting(const QString& key) const { return settings_.value(key); }
  Q_INVOKABLE void setFavorites(const QVariantList& favorites);
  Q_INVOKABLE QVariantList favorites() const;
  Q_INVOKABLE void setHistory(const QStringList& items);
  Q_INVOKABLE QStringList history() const;
  // The type is a plain int, like the one FakeDevice stores, so the compiler does not check it
  // against ReceiverType.
  Q_INVOKABLE void discover(const QString& name, const QString& ip, int type);
  Q_INVOKABLE void addConnected(const QString& name, const QString& ip, int type);
  Q_INVOKABLE void clearDevices();
  Q_INVOKABLE void addModerationStream(int clientID, int streamID, const QString& name, int status, int displayMode);
  Q_INVOKABLE void setStreamStatus(int streamID, int status, int displayMode);
  Q_INVOKABLE void setThumbnail(int streamID, const QString& color);
  Q_INVOKABLE void reset();

  // --- Receiver operations --------------------------------------------------------------
  Q_INVOKABLE bool login(const QString& strInput);
  Q_INVOKABLE bool loginWithCode(const QString& loginCode);
  Q_INVOKABLE bool logout(const QString& deviceIP);
  Q_INVOKABLE bool logoutAll();
  // The default lets both C++ and QML call quit() without an argument; moc registers a form for
  // each number of arguments.
  Q_INVOKABLE void quit(int exitCode = 0);
  Q_INVOKABLE bool disconnectByIP(const QString& deviceIP);
  Q_INVOKABLE bool showDeviceInfo(const QString& deviceIP);
  Q_INVOKABLE QString getIPbyName(const QString& deviceName);
  Q_INVOKABLE bool startMirroring(const QString& deviceIP);
  Q_INVOKABLE bool pauseMirroring(const QString& deviceIP);
  Q_INVOKABLE bool resumeMirroring(const QString& deviceIP);
  Q_INVOKABLE bool stopMirroring(const QString& deviceIP);
  Q_INVOKABLE bool isOneToManySupported(const QString& strInput);
  Q_INVOKABLE bool isDlnaSupported(const QString& strIP);
  Q_INVOKABLE bool is4to1SplitSupported(const QString& strIP);
  Q_INVOKABLE bool isConnectWithLMCv1(const QString& strIP);
  Q_INVOKABLE bool isConnectWithLMCv2(const QString& strIP);
  Q_INVOKABLE bool isModerationSupported(const QString& strIP);
  Q_INVOKABLE void setLayoutType(int layoutType);
  Q_INVOKABLE void refreshDeviceList();
  Q_INVOKABLE bool isToken();
  Q_INVOKABLE bool isSwitchAudioDevice();
  Q_INVOKABLE bool isAZERTYKeyboard();

  // --- Sharing and media push ------------------------------------------------------------
  Q_INVOKABLE int setDlnaVideo(const QString& deviceIp, const QString& file);
  Q_INVOKABLE void setVideoPlayingState(int state);
  Q_INVOKABLE void seekDlnaVideo(int position);
  Q_INVOKABLE int getDlnaVolume();
  Q_INVOKABLE void setDlnaVolume(int volume);
  Q_INVOKABLE QString getAppVersion();
  Q_INVOKABLE QString getCurrentKeyFromCode(uint code);
  Q_INVOKABLE bool isFileExist(const QString& str);

  // --- Settings and switches ---------------------------------------------------------------
  Q_INVOKABLE QVariant getSettingsValue(const QString& key);
  Q_INVOKABLE void setSettingsValue(const QString& key, const QVariant& value);
  Q_INVOKABLE QString getUserName();
  Q_INVOKABLE void setUsername(const QString& userName);
  Q_INVOKABLE void setAudioProjecton(bool isEnable);
  Q_INVOKABLE void setRemoteControl(bool enableRemoteControl, bool enableMouseAndTouch, bool enableKeyboard);
  Q_INVOKABLE void setTabwing(bool enable, const QString& code);
  Q_INVOKABLE void setWebSlide(bool isEnable);
  Q_INVOKABLE void mutePC(bool isEnable);
  Q_INVOKABLE void getUpdateInfo();
  Q_INVOKABLE void checkForUpdate();
  Q_INVOKABLE void updateApp();
  Q_INVOKABLE void stopDownloadApp();
  Q_INVOKABLE void setKeepAspectRatio(bool keepAspectRatio);
  Q_INVOKABLE void switchAudioProjection();
  Q_INVOKABLE QString getDisconnectAudioDeviceName();
  Q_INVOKABLE void setDisconnectAudioDeviceName(const QString& name);
  Q_INVOKABLE QString getFirstDeviceName();
  Q_INVOKABLE void downloadDriver(int type);
  Q_INVOKABLE bool haveUoIPDriver();
  Q_INVOKABLE void setUoIPFlag(bool isEnable);
  Q_INVOKABLE bool setUoIP(bool isEnable, const QString& ip);
  Q_INVOKABLE bool setExtendDisplay(bool isEnable);
  Q_INVOKABLE bool supportExtendDisplay();
  Q_INVOKABLE QString readEULA();

  // --- Hot keys -----------------------------------------------------------------------------
  Q_INVOKABLE void refreshHotkeyItems();
  Q_INVOKABLE void registerHotkey();
  Q_INVOKABLE void unregisterHotkey();
  Q_INVOKABLE void resetHotkey();
  Q_INVOKABLE QString getHotkeyValue(const QString& name);
  Q_INVOKABLE QString transformHotkeyValue(const QString& name);
  // A call with two arguments counts as regsiter = true, so a caller that wants false must pass it
  // explicitly.
  Q_INVOKABLE void setHotkey(int index, const QString& hotkeyValue, bool regsiter = true);
  Q_INVOKABLE void updateHotkey(int indexNew, int indexOld, const QString& hotkeyValue);
  Q_INVOKABLE void confirmHotkey();

  // --- Favourites and history ---------------------------------------------------------------
  Q_INVOKABLE QUrl getAutoCompletionHistoryUrl();
  Q_INVOKABLE void updateAutoCompletionHistory(const QString& keyword);
  Q_INVOKABLE QUrl getFavoritesFileUrl();
  // The name comes before the IP here, the reverse of loginSuccess and lackCode. Both are strings,
  // so a mix-up compiles.
  Q_INVOKABLE void addFavoriteDevice(const QString& name, const QString& IP);
  Q_INVOKABLE void removeFavoriteDevice(const QString& name, const QString& IP);
  Q_INVOKABLE void transferFavoriteFormat();

  // --- Moderation ----------------------------------------------------------------------------
  Q_INVOKABLE void startModeration(const QString& deviceIP, const QString& password);
  Q_INVOKABLE void stopModeration(const QString& deviceIP);
  Q_INVOKABLE void startStream(const QString& deviceIP, int streamID, int mode);
  Q_INVOKABLE void stopStream(const QString& deviceIP, int streamID);
  Q_INVOKABLE void closeStream(const QString& deviceIP, int streamID);
  Q_INVOKABLE int getOSTypeByClientID(int clientID);
  Q_INVOKABLE int getProtocolTypeByClientID(int clientID);
  Q_INVOKABLE bool isModertaingByOthers();
  Q_INVOKABLE QString getModertorName();
  Q_INVOKABLE QString getModertorType();

 signals:
  void callsChanged();
  // The parameter names matter as well as the types: a QML handler in the short onLoginSuccess
  // form can use deviceIP and deviceName by name, and renaming them would break it.
  void loginSuccess(QString deviceIP, QString deviceName);
  void loginFail(QString deviceIP);
  void lackCode(QString deviceIP, QString deviceName, bool isAlphabet);
  void reloadHotkey();
  void muteAudio();
  void hotkeyStartMirroring();
  void hotkeyPauseMirroring();
  void hotkeyStopMirroring();
  void switchExtendDisplay();
  void notifyEvent(int eventCode, QString msg);
  // Both values are 64-bit, so a total above 2,147,483,647 still fits.
  void requestProgessChange(qlonglong ist, qlonglong max);
  void moderationStartSuccess(int clientID);
  void moderationStartFail(int errorCode);
  // Takes the name first and the IP second, unlike the login signals above.
  void roomviaDevice(QString deviceName, QString deviceIP);
  void requestSetMultiTouch();
  void requestRefreshItems();
  void requestShowRemoteControlAttackMessage();
  void dlnaVideoSet(QString deviceIp, int duration);
  void dlnaVolumeChanged(int volume);

 private:
  // The empty default list is for operations without arguments. QVariantList lets one call mix
  // strings, numbers and switches.
  void record(const QString& name, const QVariantList& args = {});
  // Being const, it can neither record the call nor alter the state, so those are separate steps
  // for the operation. The result is a QVariant that the operation must convert to its own return
  // type: an answer of "abc" read with toInt() becomes 0.
  QVariant answer(const QString& name, const QVariant& firstArgument, const QVariant& fallback) const;
  void store(const QString& key, const QVariant& value);
  bool storedFlag(const QString& key, bool fallback) const;
  void writeFavorites(const QVariantList& favorites);
  void simulateLogin(const QString& target, const QString& code);
  FakeDevice* knownDevice(const QString& nameOrIp) const;

  FakeClientInfo* clientInfo_;
  FakeDeviceListModel* deviceList_;
  FakeDeviceListModel* currentReceivers_;
  FakeModerationStreamListModel* streams_;
  // The receiver list models keep bare pointers and delete none of them, so a FakeDevice must
  // outlive its rows in every model. Take the rows out before deleting the object.
  QList<FakeDevice*> devices_;
  QStringList calls_;
  // A map holds one value per key, so "login" and "login:x" are two entries that can exist side by
  // side, while a second value for the same key replaces the first.
  QVariantMap answers_;
  // Keys are compared exactly, including upper and lower case.
  QVariantMap settings_;
  // Creates its own uniquely named directory on construction and by default removes it with its
  // contents on destruction, so two controllers never share files and a URL into it is dead once
  // the controller is gone.
  QTemporaryDir files_;
  QString disconnectAudioDeviceName_;
  QString pendingLogin_;
  int pendingHotkeyId_ = 0;
  int conflictingHotkeyId_ = 0;
  QString pendingHotkeySequence_;
  // Starting volume, neither silent nor at an extreme, held until something assigns another value.
  int volume_ = 40;
  // Off unless QML or a test sets the simulate property, which writes this member directly without
  // a setter.
  bool simulate_ = false;
};

}  // namespace ui_test
