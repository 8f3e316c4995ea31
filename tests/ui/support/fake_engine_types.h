/*
 * Declares the objects that QML binds to, in two forms for the client record: a thin subclass of
 * the engine's class when LUMACAST_UI_ENGINE_TYPES is defined, and a self-contained copy
 * otherwise. Tests change state through setters and model methods, and the notify and model
 * signals carry the change to the windows. Receivers and streams reach QML as rows with named
 * roles. The stream model also feeds the thumbnail provider, which holds a plain pointer to it and
 * so depends on it staying alive.
 */
#pragma once
// Stand-ins for the engine's and the application's QML-facing types, for the
// user interface's tests and preview: the client information record, the
// receiver record, the list models, the thumbnail provider, the file proxy
// and the save dialog, each under the QML name and with the members the
// windows use.
#include <QAbstractListModel>
#include <QImage>
#include <QObject>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#ifdef LUMACAST_UI_ENGINE_TYPES
#include "engine/client_info.h"
#endif

namespace ui_test {

#ifdef LUMACAST_UI_ENGINE_TYPES
// "ClientInfo" 1.0: the engine's own state record, with setters the QML
// tests can call.
class FakeClientInfo : public ClientInfo {
  Q_OBJECT
 public:
  explicit FakeClientInfo(QObject* parent = nullptr) : ClientInfo(parent) {}
  // The int versions let QML pass plain numbers, and they hide the base setters of the same name.
  // The ClientInfo:: prefix is essential: without it the enum would convert back to int and the
  // method would call itself forever.
  Q_INVOKABLE void setSharingType(int type) { ClientInfo::setSharingType(SharingType(type)); }
  Q_INVOKABLE void setStreamState(int state) { ClientInfo::setStreamState(StreamState(state)); }
  Q_INVOKABLE void setLayoutType(int layout) { ClientInfo::setLayoutType(LayoutType(layout)); }
  Q_INVOKABLE void setVideoProgress(int seconds) { ClientInfo::setVideoProgress(seconds); }
  Q_INVOKABLE void reset();
};
#else
// "ClientInfo" 1.0: the engine's state record with the same setter rules.
class FakeClientInfo : public QObject {
  Q_OBJECT
  Q_PROPERTY(SharingType sharingType READ sharingType NOTIFY sharingTypeChanged)
  Q_PROPERTY(StreamState streamState READ streamState NOTIFY streamStateChanged)
  Q_PROPERTY(LayoutType layoutType READ layoutType WRITE setLayoutType NOTIFY layoutTypeChanged)
  Q_PROPERTY(int videoProgress READ videoProgress NOTIFY videoProgressChanged)

 public:
  // No enumerator is 0, so a zero-initialized member would not be a valid state; the fields below
  // need their explicit defaults.
  enum SharingType { SHARE_NONE = 401, SCREEN_MIRROR = 402, SHARE_IMAGE = 403, LIVE_CAMERA = 404, VIDEO_STREAM = 405 };
  Q_ENUM(SharingType)
  enum StreamState { STREAM_START = 501, STREAM_PAUSE = 502, STREAM_STOP = 503 };
  Q_ENUM(StreamState)
  enum LayoutType {
    AUTO_LAYOUT = 128, FULL_SCREEN = 512, TOP_LEFT = 1, TOP_RIGHT = 2, BOTTOM_LEFT = 3, BOTTOM_RIGHT = 4,
    ZOON_IN = 1280, ZOON_OUT = 1281
  };
  Q_ENUM(LayoutType)
  enum NotifyType {
    // The hundreds group related codes: the UOIP_ names run from -401 to -407 and the ONE2MANY_
    // names from -801 to -808. QML can refer to them by name, but the numbers must stay unique.
    CONFERENCE_CONTROL = -101, WRONG_HOST_OR_IP = -102, RECEIVER_DISCONNECT = -103, RECEIVER_MODERATING = -104,
    DUPLICATE_CONNECTION = -105, CONNECTION_FAILED = -106, COMPOSITION_FULL = -107, APP_PROJECTIONG = -108,
    RECEIVER_DIFFERENT_CAPIBILITY = -109,
    SOFTWARE_DOWNLOADING = -201, SOFTWARE_NEW_VERSION_AVALIABLE = -202, SOFTWARE_VERSION_UP_TO_DATE = -203,
    SOFTWARE_UPDATE_FAILED = -204, SOFTWARE_UPDATE_SUCCESS = -205, SOFTWARE_UPDATE_CHECKING = -206,
    SOFTWARE_UPDATE_SSL_HANDSHAKE_FAILED = -207,
    DOWNLOAD_EXTEND_DISPLAY_DRIVER = -301, DOWNLOAD_AUDIO_DRIVER = -302, DOWNLOAD_UOIP_DRIVER = -303,
    DRIVER_DOWNLOAD_UNAVAILABLE = -304,
    UOIP_LOADING = -401, UOIP_LOAD_FAILED = -402, UOIP_REMOVING = -403, UOIP_OVER_ATTACH_COUNT = -404,
    UOIP_UNKNOWN_FAILED = -405, UOIP_WAIT_INSTALLATION = -406, UOIP_SOCKET_FAILED = -407,
    HOTKEY_RENEW_COMFORMATION = -601,
    STREAMING_ACTION_FAILED = -701, STREAMING_ACTION_TIMEOUT = -702, STREAMING_ACTION_NOT_SUPPORT = -703,
    STREAMING_AUDIO_FORMAT_NOT_SUPPORT = -704, STREAMING_VIDEO_FORMAT_NOT_SUPPORT = -705,
    STREAMING_NULL_RENDER = -706, STREAMING_PENDING = -707,
    ONE2MANY_NOT_SUPPORT = -801, ONE2MANY_SWITCH_CONFIRM = -802, ONE2MANY_CAPABILITY_LIMITATION = -803,
    ONE2MANY_DISABLE_MODERATION = -804, ONE2MANY_DISABLE_VIDEO_STREAMING = -805,
    ONE2MANY_DISABLE_MODERATION_AND_VIDEO_STREAMING = -806, ONE2MANY_MAXIMUM_CONFIRM = -807,
    ONE2MANY_AUDIO_SWITCH = -808,
    REMOTE_CONTROL_ATTACK = -901, REMOTE_CONTROL_ALLOW_INPUTS = -902
  };
  Q_ENUM(NotifyType)

  explicit FakeClientInfo(QObject* parent = nullptr) : QObject(parent) {}

  SharingType sharingType() const { return sharingType_; }
  StreamState streamState() const { return streamState_; }
  LayoutType layoutType() const { return layoutType_; }
  int videoProgress() const { return videoProgress_; }

  // sharingType and streamState have no WRITE in their properties, so QML can't assign them and
  // has to call these methods. Only layoutType is also assignable.
  Q_INVOKABLE void setSharingType(int type);
  Q_INVOKABLE void setStreamState(int state);
  Q_INVOKABLE void setLayoutType(int layout);
  // Serves the property's WRITE, which passes the enum type. The cast to int selects the other
  // overload; without it this one would call itself.
  void setLayoutType(LayoutType layout) { setLayoutType(int(layout)); }
  Q_INVOKABLE void setVideoProgress(int seconds);
  Q_INVOKABLE void reset();

 signals:
  void sharingTypeChanged();
  void streamStateChanged();
  void layoutTypeChanged();
  void videoProgressChanged();

 private:
  // These defaults equal what reset() sets, so resetting a fresh record emits no signal. Keep the
  // two in step.
  SharingType sharingType_ = SHARE_NONE;
  StreamState streamState_ = STREAM_STOP;
  LayoutType layoutType_ = AUTO_LAYOUT;
  int videoProgress_ = 0;
};
#endif

// "Device" 1.0: a receiver; the QML uses only its enumeration.
class FakeDevice : public QObject {
  Q_OBJECT
 public:
  enum ReceiverType {
    UNKNOWN = 0, PV_SW_WINDOWS = 1, PV_SW_MAC = 2, PV_SW_ANDROID = 3, PV_SW_IOS = 4, PV_HW_TRUX = 5,
    PV_HW_MORL = 6, PV_HW_PROJECTOR = 7, SHARP_TV = 8, TV = 9
  };
  Q_ENUM(ReceiverType)

  explicit FakeDevice(QObject* parent = nullptr) : QObject(parent) {}
  // Name, IP and type are fixed here, as there are no setters; a receiver with other details needs
  // a new object.
  FakeDevice(const QString& name, const QString& ip, int type, QObject* parent = nullptr)
      : QObject(parent), name_(name), ip_(ip), type_(type) {}
  // The getters are not invokable, so QML gets these values through the list model's roles.
  QString getName() const { return name_; }
  QString getIp() const { return ip_; }
  int getType() const { return type_; }

 private:
  QString name_;
  QString ip_;
  int type_ = UNKNOWN;
};

// The receiver lists ("deviceListModel", "currentReceivers").
class FakeDeviceListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  // Starts above Qt::UserRole (256), which makes the roles 257, 258 and 259 and keeps them clear
  // of Qt's built-in ones. A new role also needs an entry in data() and roleNames().
  enum Roles { NameRole = Qt::UserRole + 1, IpRole, TypeRole };
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  Q_INVOKABLE int getDeviceIndexByIP(const QString& ip) const;
  Q_INVOKABLE int getDeviceIndexByName(const QString& name) const;
  Q_INVOKABLE QVariantMap get(int row) const;
  Q_INVOKABLE bool contains(const QVariantMap& device) const;

  // These three are for C++ only, since they aren't invokable.
  void appendDevice(FakeDevice* device);
  void removeDevice(int row);
  void clear();
  // Gives a null pointer for a row outside the list, so check the result before using it.
  FakeDevice* getDevice(int row) const { return devices_.value(row); }

 signals:
  void countChanged();

 private:
  // Not owned: neither removal nor destruction of the model deletes a receiver, which allows the
  // same one to be in several lists.
  QList<FakeDevice*> devices_;
};

// "ModerationStream" 1.0: one moderated stream; the QML uses its enumerations.
class FakeModerationStream : public QObject {
  Q_OBJECT
 public:
  enum StreamStatus { STOPPED = 0, PLAYING = 1, PAUSE = 2, DISCONNECTED = 3 };
  Q_ENUM(StreamStatus)
  enum DisplayMode { AUTO_SCREEN = 0, FOCUS_SCREEN = 1, FULL_SCREEN = 2 };
  Q_ENUM(DisplayMode)
  enum OSType {
    OS_UNKONOWN = 0, OS_Windows = 10, OS_Android = 20, OS_iOS = 30, OS_BlackBerry = 40, OS_WindowsPhone = 50,
    OS_Mac = 60, OS_Linux = 70
  };
  Q_ENUM(OSType)
  enum ProtocolType {
    PT_UNKNOWN = 0, PT_Lumacast1 = 10, PT_UnifiedProtocol = 20, PT_Lumacast2UPC = 30, PT_AirPlay = 40,
    PT_ChromeCast = 50
  };
  Q_ENUM(ProtocolType)

  explicit FakeModerationStream(QObject* parent = nullptr) : QObject(parent) {}

  // Plain fields without notify signals. Writing to one directly changes what data() returns but
  // tells no view; use the model's refresh methods for a stream that is already listed.
  int clientID = 0;
  int streamID = 0;
  QString name;
  int status = STOPPED;
  int displayMode = AUTO_SCREEN;
  // Null until a first image is set, and the model reports that as an invalid value.
  QImage thumbnail;
};

// Rows of moderated streams, owned by the model from appendStream until removal, clear() or
// destruction. Unlike the receiver list it has no count signal, so views learn of changes through
// the standard model signals.
class FakeModerationStreamListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Roles { ClientIdRole = Qt::UserRole + 1, StreamIdRole, NameRole, ThumbnailRole, StatusRole, DisplayModeRole };
  using QAbstractListModel::QAbstractListModel;
  ~FakeModerationStreamListModel() override { qDeleteAll(streams_); }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  Q_INVOKABLE QVariantMap get(int row) const;

  void appendStream(FakeModerationStream* stream);
  void removeStreamByStreamID(int streamID);
  void refreshStreamThumbnail(int streamID, const QImage& image);
  void refreshSingleStreamStatus(int streamID, int status, int displayMode);
  void clear();
  // Copies the list but not the streams, so the pointers are valid only as long as the model keeps
  // those rows.
  QList<FakeModerationStream*> streams() const { return streams_; }

 private:
  QList<FakeModerationStream*> streams_;
};

// "thumbnails": the latest thumbnail of the stream in a row.
class FakeThumbnailProvider : public QQuickImageProvider {
 public:
  // The Image type makes the QML engine call requestImage instead of the pixmap or texture
  // variants.
  explicit FakeThumbnailProvider(FakeModerationStreamListModel* model)
      : QQuickImageProvider(QQuickImageProvider::Image), model_(model) {}
  QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

 private:
  // Not owned; the model must outlive the last image request.
  FakeModerationStreamListModel* model_;
};

// "fileProxy": records the favourites' import and export.
class FakeFileProxy : public QObject {
  Q_OBJECT
  Q_PROPERTY(QStringList calls READ calls NOTIFY callsChanged)
 public:
  using QObject::QObject;
  QStringList calls() const { return calls_; }
  Q_INVOKABLE bool importFavoriteXML(const QString& sourceFile, const QString& destinationFile);
  Q_INVOKABLE bool exportFavoriteXML(const QString& sourceFile, const QString& destinationFile);
  // Emits even if the list was already empty, so bindings to calls are evaluated again each time.
  Q_INVOKABLE void clearCalls() {
    calls_.clear();
    emit callsChanged();
  }
 signals:
  void callsChanged();

 private:
  QStringList calls_;
};

// "FileSaveDialog" 1.0 without a platform dialog (as under a bare X server).
class FakeFileSaveDialog : public QQuickItem {
  Q_OBJECT
  Q_PROPERTY(bool valid READ valid NOTIFY validChanged)
  Q_PROPERTY(QUrl fileUrl READ fileUrl NOTIFY fileUrlChanged)
  Q_PROPERTY(QString filename MEMBER filename_ NOTIFY filenameChanged)
  Q_PROPERTY(QString title MEMBER title_ NOTIFY titleChanged)
  Q_PROPERTY(QStringList nameFilters MEMBER nameFilters_ NOTIFY nameFiltersChanged)
 public:
  using QQuickItem::QQuickItem;
  // A constant false, so a window that checks valid before opening sees that no dialog is
  // available.
  bool valid() const { return false; }
  QUrl fileUrl() const { return fileUrl_; }
  // Opening emits neither accepted nor rejected, so code that waits for one of them won't continue
  // by itself; a test can emit the signal from outside.
  Q_INVOKABLE void open() {}
  Q_INVOKABLE void close() {}
 signals:
  void fileUrlChanged();
  void filenameChanged();
  void titleChanged();
  void nameFiltersChanged();
  void accepted();
  void rejected();
  void validChanged();

 private:
  // Nothing in the class assigns it, so fileUrl stays empty. The three fields after it are written
  // by QML through their MEMBER properties, which emit their notify signal when the value changes.
  QUrl fileUrl_;
  QString filename_;
  QString title_;
  QStringList nameFilters_;
};

}  // namespace ui_test
