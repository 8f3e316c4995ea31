#pragma once
// The engine's observable state as the QML binds to it: what is shared, the
// state of the stream, the layout on the receiver and the play position of a
// pushed media file, with the codes the controller and the warning window
// use. The QML reads the enumerators by name, so their spelling is part of
// the interface (ZOON_IN, APP_PROJECTIONG, ... stay as they are).
//
// The setters keep sharing type and stream state consistent: starting any
// kind of sharing marks the stream running, and stopping the stream ends the
// sharing. The engine writes the record from its own, the pool's and the
// SDK's threads while the QML reads it on the GUI thread, so every field is
// atomic; the change signals reach other threads as queued calls.
#include <QObject>
#include <atomic>

class ClientInfo : public QObject {
  Q_OBJECT
  Q_PROPERTY(SharingType sharingType READ sharingType NOTIFY sharingTypeChanged)
  Q_PROPERTY(StreamState streamState READ streamState NOTIFY streamStateChanged)
  Q_PROPERTY(LayoutType layoutType READ layoutType WRITE setLayoutType NOTIFY layoutTypeChanged)
  Q_PROPERTY(int videoProgress READ videoProgress NOTIFY videoProgressChanged)

 public:
  enum SharingType {
    SHARE_NONE = 401,
    SCREEN_MIRROR = 402,
    SHARE_IMAGE = 403,
    LIVE_CAMERA = 404,
    VIDEO_STREAM = 405,
  };
  Q_ENUM(SharingType)

  enum StreamState {
    STREAM_START = 501,
    STREAM_PAUSE = 502,
    STREAM_STOP = 503,
  };
  Q_ENUM(StreamState)

  // The same numbers travel to the receiver as the SDK's layout action.
  enum LayoutType {
    AUTO_LAYOUT = 128,
    FULL_SCREEN = 512,
    TOP_LEFT = 1,
    TOP_RIGHT = 2,
    BOTTOM_LEFT = 3,
    BOTTOM_RIGHT = 4,
    ZOON_IN = 1280,
    ZOON_OUT = 1281,
  };
  Q_ENUM(LayoutType)

  // Notifications the controller raises and the warning window shows.
  enum NotifyType {
    CONFERENCE_CONTROL = -101,
    WRONG_HOST_OR_IP = -102,
    RECEIVER_DISCONNECT = -103,
    RECEIVER_MODERATING = -104,
    DUPLICATE_CONNECTION = -105,
    CONNECTION_FAILED = -106,
    COMPOSITION_FULL = -107,
    APP_PROJECTIONG = -108,
    RECEIVER_DIFFERENT_CAPIBILITY = -109,
    SOFTWARE_DOWNLOADING = -201,
    SOFTWARE_NEW_VERSION_AVALIABLE = -202,
    SOFTWARE_VERSION_UP_TO_DATE = -203,
    SOFTWARE_UPDATE_FAILED = -204,
    SOFTWARE_UPDATE_SUCCESS = -205,
    SOFTWARE_UPDATE_CHECKING = -206,
    SOFTWARE_UPDATE_SSL_HANDSHAKE_FAILED = -207,
    DOWNLOAD_EXTEND_DISPLAY_DRIVER = -301,
    DOWNLOAD_AUDIO_DRIVER = -302,
    DOWNLOAD_UOIP_DRIVER = -303,
    // A driver download the user asked for cannot be done (no address for
    // it is known, or it could not be reached).
    DRIVER_DOWNLOAD_UNAVAILABLE = -304,
    UOIP_LOADING = -401,
    UOIP_LOAD_FAILED = -402,
    UOIP_REMOVING = -403,
    UOIP_OVER_ATTACH_COUNT = -404,
    UOIP_UNKNOWN_FAILED = -405,
    UOIP_WAIT_INSTALLATION = -406,
    UOIP_SOCKET_FAILED = -407,
    HOTKEY_RENEW_COMFORMATION = -601,
    STREAMING_ACTION_FAILED = -701,
    STREAMING_ACTION_TIMEOUT = -702,
    STREAMING_ACTION_NOT_SUPPORT = -703,
    STREAMING_AUDIO_FORMAT_NOT_SUPPORT = -704,
    STREAMING_VIDEO_FORMAT_NOT_SUPPORT = -705,
    STREAMING_NULL_RENDER = -706,
    STREAMING_PENDING = -707,
    ONE2MANY_NOT_SUPPORT = -801,
    ONE2MANY_SWITCH_CONFIRM = -802,
    ONE2MANY_CAPABILITY_LIMITATION = -803,
    ONE2MANY_DISABLE_MODERATION = -804,
    ONE2MANY_DISABLE_VIDEO_STREAMING = -805,
    ONE2MANY_DISABLE_MODERATION_AND_VIDEO_STREAMING = -806,
    ONE2MANY_MAXIMUM_CONFIRM = -807,
    ONE2MANY_AUDIO_SWITCH = -808,
    REMOTE_CONTROL_ATTACK = -901,
    REMOTE_CONTROL_ALLOW_INPUTS = -902,
  };
  Q_ENUM(NotifyType)

  // Sharing nothing, stream stopped, automatic layout, progress 0.
  explicit ClientInfo(QObject* parent = nullptr);
  ~ClientInfo() override;

  SharingType sharingType() const { return static_cast<SharingType>(sharingType_.load()); }
  StreamState streamState() const { return static_cast<StreamState>(streamState_.load()); }
  LayoutType layoutType() const { return static_cast<LayoutType>(layoutType_.load()); }
  int videoProgress() const { return videoProgress_.load(); }

  // A new sharing type other than SHARE_NONE also sets STREAM_START.
  void setSharingType(SharingType type);
  // STREAM_STOP also ends the sharing (SHARE_NONE).
  void setStreamState(StreamState state);
  void setLayoutType(LayoutType layout);
  void setVideoProgress(int seconds);

 signals:
  void sharingTypeChanged();
  void streamStateChanged();
  void layoutTypeChanged();
  void videoProgressChanged();

 private:
  std::atomic<int> sharingType_{SHARE_NONE};
  std::atomic<int> streamState_{STREAM_STOP};
  std::atomic<int> layoutType_{AUTO_LAYOUT};
  std::atomic<int> videoProgress_{0};
};
