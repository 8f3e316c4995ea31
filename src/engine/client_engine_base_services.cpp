// The engine base's moderation, media push and SDK log. Moderation and the
// media push answer as unavailable here (failure results, never success)
// until they are built on the SDK's moderation and the DLNA client.
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "dlna/dlna_client.h"
#include "engine/client_engine_base.h"
#include "engine/engine_log.h"

namespace {
// Negative, like the failed results of the SDK calls the engine tests with rc < 0, so a caller
// that checks the sign reads each of these answers as a failure.
constexpr int kUnavailable = -1;
constexpr int kSdkLogLevel = 700;
}  // namespace

// ---- moderation ----

int ClientEngineBase::startModeration(Device*, QString) {
  EngineLog() << "int __thiscall ClientEngineBase::startModeration(class Device *,class QString) unavailable";
  return kUnavailable;
}

int ClientEngineBase::stopModeration(Device*) {
  EngineLog() << "int __thiscall ClientEngineBase::stopModeration(class Device *) unavailable";
  return kUnavailable;
}

int ClientEngineBase::startStream(Device*, int, int) {
  EngineLog() << "int __thiscall ClientEngineBase::startStream(class Device *,int,int) unavailable";
  return kUnavailable;
}

int ClientEngineBase::stopStream(Device*, int) {
  EngineLog() << "int __thiscall ClientEngineBase::stopStream(class Device *,int) unavailable";
  return kUnavailable;
}

int ClientEngineBase::closeStream(Device*, int) {
  EngineLog() << "int __thiscall ClientEngineBase::closeStream(class Device *,int) unavailable";
  return kUnavailable;
}

// The answer is false whatever device is asked about, which agrees with startModeration and the
// stream calls above failing.
bool ClientEngineBase::isModerationSupported(Device*) {
  EngineLog() << "bool __thiscall ClientEngineBase::isModerationSupported(class Device *)";
  return false;
}

// The notification is logged and goes no further: no state is changed and no signal is emitted.
// The other onModeration handlers below do the same.
void ClientEngineBase::onModerationStartResult(int, int) {
  EngineLog() << "void __thiscall ClientEngineBase::onModerationStartResult(int,int)";
}

void ClientEngineBase::onModerationStreamStatusChanged(Lumacast2::ModerationStreamStatus) {
  EngineLog() << "void __thiscall ClientEngineBase::onModerationStreamStatusChanged(struct "
                 "Lumacast2::ModerationStreamStatus)";
}

void ClientEngineBase::onModerationThumbnail(int, Lumacast2::VideoFrame) {
  EngineLog() << "void __thiscall ClientEngineBase::onModerationThumbnail(int,class Lumacast2::VideoFrame)";
}

void ClientEngineBase::onModerationClientLoggedIn(Lumacast2::ModerationClientInformation) {
  EngineLog() << "void __thiscall ClientEngineBase::onModerationClientLoggedIn(struct "
                 "Lumacast2::ModerationClientInformation)";
}

void ClientEngineBase::onModerationClientLoggedOut(int) {
  EngineLog() << "void __thiscall ClientEngineBase::onModerationClientLoggedOut(int)";
}

void ClientEngineBase::onModerationStateChanged(Lumacast2::ModerationState, Lumacast2::ModeratorInformation) {
  EngineLog() << "void __thiscall ClientEngineBase::onModerationStateChanged(enum Lumacast2::ModerationState,struct "
                 "Lumacast2::ModeratorInformation)";
}

// ---- media push ----

int ClientEngineBase::startDlnaDiscovery(QString ip) {
  // The search runs only when the receiver speaks the first protocol generation and a DLNA client
  // exists. In every other case the call is skipped.
  if (protocolType() == Lumacast2::PROTOCOL_TYPE_LMCV1 && mDLNAClient)
    mDLNAClient->DeviceDiscover(ip.toLatin1().toStdString());
  // 0 comes back whether or not a search was begun, so the result tells a caller nothing about
  // devices found.
  return 0;
}

// Independent of startDlnaDiscovery: a search may run while this still answers false.
bool ClientEngineBase::isDlnaSupported(Device*) {
  EngineLog() << "bool __thiscall ClientEngineBase::isDlnaSupported(class Device *)";
  return false;
}

int ClientEngineBase::setDlnaVideo(QString, QString) { return kUnavailable; }

int ClientEngineBase::setDlnaPlayingState(ClientInfo::StreamState) {
  EngineLog() << "int __thiscall ClientEngineBase::setDlnaPlayingState(enum ClientInfo::StreamState)";
  return kUnavailable;
}

int ClientEngineBase::seekDlnaVideo(int) { return kUnavailable; }

int ClientEngineBase::getDlnaVolume() { return kUnavailable; }

int ClientEngineBase::setDlnaVolume(int) { return kUnavailable; }

int ClientEngineBase::pauseResumeDlnaVideo() { return kUnavailable; }

int ClientEngineBase::setDlnaMuteState() { return kUnavailable; }

int ClientEngineBase::getDlnaMuteState() { return kUnavailable; }

// Unlike its neighbours this reports 0 and not kUnavailable, so an unknown length reads as a
// duration of zero. DesktopClient::getMediaDuration passes the same 0 on.
qint64 ClientEngineBase::getMediaDuration(QString) {
  EngineLog() << "__int64 __thiscall ClientEngineBase::getMediaDuration(class QString)";
  return 0;
}

// With no return value there is no way to report a failure, so the request is dropped.
void ClientEngineBase::setDlnaRepeat(bool) {}

int ClientEngineBase::getDlnaMaxVolume() { return kUnavailable; }

int ClientEngineBase::getDlnaMinVolume() { return kUnavailable; }

// ---- the receiver SDK's own log ----

void ClientEngineBase::setLog() {
  EngineLog() << "void __thiscall ClientEngineBase::setLog(void)";
  // Without an SDK client nothing happens, not even the creation of the folder.
  if (!mLMCClient) return;
  // value(0) gives an empty string when the list of locations is empty, where at(0) would read out
  // of range.
  const QString folder =
      QStandardPaths::standardLocations(QStandardPaths::AppDataLocation).value(0) + QStringLiteral("/Log");
  // mkpath creates missing parents too and accepts a folder that already exists, so setLog can be
  // called repeatedly.
  QDir().mkpath(folder);
  QString renderer;
  {
    // The lock covers only the copy of the address. It is released before the SDK call, so SetLog
    // never runs with mTextLock held.
    std::lock_guard<std::mutex> guard(mTextLock);
    renderer = mRendererAddress;
  }
  // The receiver's address is part of the name, so each receiver gets a log of its own.
  const QString file = folder + QStringLiteral("/LumacastSDK_%1.log").arg(renderer);
  // The encoded name is a temporary that lives until the end of this statement, so the pointer is
  // valid only during the call.
  mLMCClient->SetLog(QFile::encodeName(file).constData(), kSdkLogLevel, false);
}
