// The engine base's media push to the DLNA renderer of a first-generation
// receiver (through the engine's DLNA client), its progress thread, and the
// receiver SDK's own log file.
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>
#include <fcntl.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <set>

#include "dlna/dlna_client.h"
#include "engine/client_engine_base.h"
#include "engine/engine_log.h"

namespace {

constexpr int kFailed = -1;
constexpr int kMediaPort = 1041;
constexpr int kMediaTypeVideo = 0;
constexpr int kProgressPeriodMs = 1000;
constexpr int kSdkLogLevel = 700;  // the SDK logger's DEBUG level
const char kRendererMask[] = "255.255.255.0";

// "a.b.c.d" as a number, first part in the highest byte; a text that is not
// four numbers counts as 0.0.0.0.
quint32 PackAddress(const QString& text) {
  const QStringList parts = text.trimmed().split(QLatin1Char('.'));
  if (parts.size() != 4) return 0;
  quint32 value = 0;
  for (const QString& part : parts) {
    bool ok = false;
    const int n = part.toInt(&ok);
    if (!ok) return 0;
    value = (value << 8) | (static_cast<quint32>(n) & 0xFFu);
  }
  return value;
}

// The PC's IPv4 addresses in the order the system lists them, loopback's
// 127.0.0.1 left out.
QList<QHostAddress> LocalIPv4Addresses() {
  QList<QHostAddress> out;
  for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
    if (address.protocol() != QAbstractSocket::IPv4Protocol) continue;
    if (address == QHostAddress(QHostAddress::LocalHost)) continue;
    out << address;
  }
  return out;
}

// A file URL's local path; any other text is a path already.
QString LocalPathOf(const QString& pathOrUrl) {
  if (!pathOrUrl.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) return pathOrUrl;
  return QUrl(pathOrUrl).toLocalFile();
}

// The log folder the program shares with the log collection tool
// ($XDG_CACHE_HOME/Velto/lumacast/log): made with mode 0700 where missing;
// empty when it cannot be made or is not this user's.
QString PrivateLogFolder() {
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  if (cache.isEmpty()) return QString();
  const QString folder = QDir::cleanPath(cache + QStringLiteral("/Velto/lumacast/log"));
  QString current;
  for (const QString& part : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    current += QLatin1Char('/') + part;
    if (::mkdir(QFile::encodeName(current).constData(), 0700) != 0 && errno != EEXIST) return QString();
  }
  const QByteArray native = QFile::encodeName(folder);
  struct stat info {};
  if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
    return QString();
  if ((info.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0) return QString();
  return folder;
}

// Every client of the program (the full one and one per receiver) opens the
// same SDK log. Opened without appending, each would start the file anew and
// write over the others' lines from its own offset; so the first of this
// process to open a file empties it (a logging run starts with a fresh log)
// and every client appends to it, one whole line at a time.
bool StartSdkLogOnce(const QString& file) {
  static std::mutex lock;
  static std::set<QString> started;
  std::lock_guard<std::mutex> guard(lock);
  if (started.count(file)) return true;
  const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                        0600);
  if (fd < 0) return false;
  ::close(fd);
  started.insert(file);
  return true;
}

}  // namespace

// Polls the renderer's position once a second while a pushed video plays.
class ProgressUpdateThread : public QThread {
 public:
  explicit ProgressUpdateThread(ClientEngineBase* engine) : engine_(engine) {}

  void StopUpdate() {
    EngineLog() << "DLNA: progress watch stopping";
    std::lock_guard<std::mutex> guard(lock_);
    stop_ = true;
    wake_.notify_all();
  }

 protected:
  void run() override {
    EngineLog() << "DLNA: progress watch running";
    std::unique_lock<std::mutex> guard(lock_);
    while (!stop_) {
      guard.unlock();
      engine_->refreshDlnaProgress();
      guard.lock();
      wake_.wait_for(guard, std::chrono::milliseconds(kProgressPeriodMs), [this] { return stop_; });
    }
  }

 private:
  ClientEngineBase* engine_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool stop_ = false;
};

bool ClientEngineBase::isInSameSubnet(const QString& address, const QString& local, const QString& mask) {
  const quint32 a = PackAddress(address), l = PackAddress(local), m = PackAddress(mask);
  return (l & m) <= a && a <= (l | ~m);
}

void ClientEngineBase::refreshDlnaProgress() {
  const int progress = mDLNAClient->GetMediaProgress();
  if (progress != clientInfo->videoProgress()) clientInfo->setVideoProgress(progress);
}

void ClientEngineBase::stopProgressThread() {
  ProgressUpdateThread* thread = mProgressThread;
  mProgressThread = nullptr;
  if (!thread) return;
  thread->StopUpdate();
  thread->wait();
  delete thread;
}

// ---- media push ----

int ClientEngineBase::startDlnaDiscovery(QString ip) {
  if (protocolType() == Lumacast2::PROTOCOL_TYPE_LMCV1 && mDLNAClient)
    mDLNAClient->DeviceDiscover(ip.toStdString());
  return 0;
}

bool ClientEngineBase::isDlnaSupported(Device* device) {
  EngineLog() << "Engine: asked whether the receiver plays DLNA media";
  if (!isConnectWithLMCv1(device)) return false;
  // Connected but not (yet) logged in: no receiver to compare with.
  QString receiver;
  {
    std::lock_guard<std::mutex> hold(mTextLock);
    receiver = mCurrentIp;
  }
  if (receiver.isEmpty()) return false;
  for (const QHostAddress& local : LocalIPv4Addresses())
    if (isInSameSubnet(receiver, local.toString(), QString::fromLatin1(kRendererMask))) return true;
  return false;
}

int ClientEngineBase::setDlnaVideo(QString rendererAddress, QString fileUrl) {
  const QString path = LocalPathOf(fileUrl);
  if (path.isEmpty() || !QFileInfo(path).isFile()) {
    EngineLog(4) << "ClientEngineBase:: " << path << " isn't existed.";
    return kFailed;
  }
  // While a video is pushed the renderer stays connected.
  if (clientInfo->sharingType() != ClientInfo::VIDEO_STREAM) {
    if (mDLNAClient->ConnectOpen(rendererAddress.toStdString()) < 0) {
      EngineLog(4) << "ClientEngineBase:: mDLNAClient->ConnectOpen failed";
      return kFailed;
    }
  }
  QString localAddress;
  for (const QHostAddress& local : LocalIPv4Addresses()) {
    if (isInSameSubnet(rendererAddress, local.toString(), QString::fromLatin1(kRendererMask))) {
      localAddress = local.toString();
      break;
    }
  }
  EngineLog() << "ClientEngineBase:: Set video file " << path;
  // The path stays Unicode all the way to the file server.
  const int rc = mDLNAClient->MediaSourceByLocalFile(path.toStdWString(), localAddress.toStdString(), kMediaPort,
                                                     kMediaTypeVideo);
  if (rc < 0) return rc;
  const qint64 duration = getMediaDuration(path);
  mDLNAClient->SetMediaInfo(duration, static_cast<std::uint64_t>(QFileInfo(path).size()), 0);
  {
    std::lock_guard<std::mutex> guard(mTextLock);
    mRendererAddress = rendererAddress;
  }
  return static_cast<int>(duration);
}

int ClientEngineBase::setDlnaPlayingState(ClientInfo::StreamState state) {
  EngineLog() << "Engine: DLNA playing state to set";
  if (state == clientInfo->streamState()) return 0;
  // Connecting may wait for the end of a previous session, whose end comes
  // back here: it is done before the state is taken.
  if (state == ClientInfo::STREAM_START && !mDLNAClient->IsConnected()) {
    QString renderer;
    {
      std::lock_guard<std::mutex> guard(mTextLock);
      renderer = mRendererAddress;
    }
    mDLNAClient->ConnectOpen(renderer.toStdString());
  }
  std::lock_guard<std::mutex> dlna(mDlnaLock);
  const ClientInfo::StreamState current = clientInfo->streamState();
  if (state == current) return 0;
  stopProgressThread();
  int rc = 0;
  if (state == ClientInfo::STREAM_START) {
    if (current == ClientInfo::STREAM_PAUSE) {
      rc = mDLNAClient->PauseResume();
      clientInfo->setStreamState(ClientInfo::STREAM_START);
    } else {
      rc = mDLNAClient->Play();
    }
    mProgressThread = new ProgressUpdateThread(this);
    mProgressThread->start(QThread::InheritPriority);
    clientInfo->setSharingType(ClientInfo::VIDEO_STREAM);
  } else if (state == ClientInfo::STREAM_PAUSE) {
    rc = mDLNAClient->PauseResume();
    clientInfo->setStreamState(ClientInfo::STREAM_PAUSE);
  } else {
    rc = mDLNAClient->Stop();
    if (clientInfo->videoProgress() != 0) clientInfo->setVideoProgress(0);
    clientInfo->setStreamState(ClientInfo::STREAM_STOP);
  }
  return rc;
}

int ClientEngineBase::seekDlnaVideo(int seconds) {
  const int rc = mDLNAClient->SeekMediaFile(seconds < 0 ? 0u : static_cast<unsigned>(seconds));
  clientInfo->setVideoProgress(mDLNAClient->GetMediaProgress());
  return rc;
}

int ClientEngineBase::getDlnaVolume() { return mDLNAClient->GetVolLevel(); }

int ClientEngineBase::setDlnaVolume(int level) { return mDLNAClient->SetVolLevel(level); }

int ClientEngineBase::getDlnaMaxVolume() { return mDLNAClient->GetMaxVolLevel(); }

int ClientEngineBase::getDlnaMinVolume() { return mDLNAClient->GetMinVolLevel(); }

int ClientEngineBase::getDlnaMuteState() { return mDLNAClient->GetMuteState(); }

int ClientEngineBase::setDlnaMuteState() { return mDLNAClient->SetMuteState(); }

int ClientEngineBase::pauseResumeDlnaVideo() { return mDLNAClient->PauseResume(); }

void ClientEngineBase::setDlnaRepeat(bool repeat) { mDLNAClient->SetRepeatFlag(repeat); }

qint64 ClientEngineBase::getMediaDuration(QString) {
  EngineLog() << "Engine: media length asked for";
  return mDLNAClient->GetMediaDuration();
}

// ---- the receiver SDK's own log ----

QString ClientEngineBase::sdkLogPath() const {
  const QString folder = PrivateLogFolder();
  if (folder.isEmpty()) return QString();
  QString renderer;
  {
    std::lock_guard<std::mutex> guard(mTextLock);
    renderer = mRendererAddress;
  }
  return folder + QStringLiteral("/LumacastSDK_%1.log").arg(renderer);
}

void ClientEngineBase::setLog() {
  EngineLog() << "Engine: receiver SDK log switched on";
  if (!mLMCClient) return;
  const QString file = sdkLogPath();
  if (file.isEmpty()) {
    EngineLog(4) << "ClientEngineBase::setLog no private log folder";
    return;
  }
  if (!StartSdkLogOnce(file)) {
    EngineLog(4) << "ClientEngineBase::setLog " << file << " cannot be written";
    return;
  }
  mLMCClient->SetLog(QFile::encodeName(file).constData(), kSdkLogLevel, true);
}
