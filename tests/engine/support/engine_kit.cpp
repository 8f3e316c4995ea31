/*
 * Stands in for the desktop client around the real engine and API code, so that a test can provoke
 * failures and see what the engine did. Calls go down from the engine to the API object, whose
 * overrides either answer with a scripted failure or pass on to the real implementation; signals
 * come back up into the recorder on the thread that emits them. Each call log and result list is
 * therefore written and read under its object's mutex, and read out as a copy. The configuration
 * folder is switched through the process environment, so it has to be in place before the code
 * under test looks it up.
 */
#include "engine/support/engine_kit.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <fstream>
#include <functional>

#include "upclient/support/receiver_pki.h"

namespace enginetest {

TestEngine::TestEngine(Lumacast2::Lumacast2ClientAPI* api) : ClientEngineBase(nullptr, api) {}

// Shut down here and not left to the base destructor: while this body runs, the overrides and the
// call log still exist for anything the shutdown calls.
TestEngine::~TestEngine() { shutdownSdk(); }

void TestEngine::record(const std::string& call) {
  std::lock_guard<std::mutex> guard(lock_);
  calls_.push_back(call);
}

void TestEngine::startMirroring(Device* device) {
  const int layout = layoutType();
  const QSize preferred = startSendVideo(device, 1920, 1080, layout);
  {
    // The block ends before record(), which locks the same non-recursive mutex and would deadlock
    // inside it.
    std::lock_guard<std::mutex> guard(lock_);
    preferred_ = preferred;
  }
  record("start " + std::to_string(layout));
  // A size with a zero or negative side leaves the sharing type as it was, though the size and the
  // call are still recorded.
  if (preferred.width() > 0 && preferred.height() > 0) getClientInfo()->setSharingType(ClientInfo::SCREEN_MIRROR);
}

void TestEngine::stopMirroring(Device* device) {
  record("stop");
  stopSendVideo(device);
  getClientInfo()->setStreamState(ClientInfo::STREAM_STOP);
}

void TestEngine::pauseMirroring(Device* device) {
  record("pause");
  ClientEngineBase::pauseMirroring(device);
}

int TestEngine::startDlnaDiscovery(QString ip) {
  record("dlna " + ip.toStdString());
  // Answers success without calling the base, unlike pauseMirroring, which logs and then runs the
  // real operation.
  return 0;
}

std::vector<std::string> TestEngine::calls() const {
  std::lock_guard<std::mutex> guard(lock_);
  return calls_;
}

QSize TestEngine::lastPreferred() const {
  std::lock_guard<std::mutex> guard(lock_);
  return preferred_;
}

std::int32_t ScriptedApi::SetSenderProperty(const Lumacast2::SenderProperty* property) {
  if (refuseSenderProperty) return -6527004;
  return Lumacast2ClientAPI::SetSenderProperty(property);
}

std::int32_t ScriptedApi::GetBaseStationCapability(Lumacast2::BaseStationCapability* capability) {
  // The counter is raised before the comparison, so the first read is 1 and a setting of 0 never
  // matches. With 2, the first read passes, the second fails with the record untouched, and the
  // third passes again.
  if (++capabilityReads_ == failCapabilityRead) return -6528001;
  return Lumacast2ClientAPI::GetBaseStationCapability(capability);
}

std::int32_t ScriptedApi::GetBaseStationProperty(Lumacast2::BaseStationProperty* property) {
  // Counted apart from the capability reads, so the two kinds may interleave without shifting
  // which one fails.
  if (++propertyReads_ == failPropertyRead) return -6528001;
  return Lumacast2ClientAPI::GetBaseStationProperty(property);
}

int ScriptedApi::StartSend(int streamId, int width, int height, int layout, int codec) {
  {
    // Logged before the scripted result is looked at, so refused starts appear too. Layout 7 with
    // codec 4 gives "7 4".
    std::lock_guard<std::mutex> guard(lock_);
    starts_.push_back(std::to_string(layout) + " " + std::to_string(codec));
  }
  if (startSendResult) return startSendResult;
  return Lumacast2ClientAPI::StartSend(streamId, width, height, layout, codec);
}

int ScriptedApi::getSendStreamStatus(int streamId) {
  if (sendStatus) return sendStatus;
  return Lumacast2ClientAPI::getSendStreamStatus(streamId);
}

std::int32_t ScriptedApi::GetBaseStationStatus(Lumacast2::BaseStationStatus* status) {
  // The real call fills the record first; setting the flag earlier could be overwritten. The
  // return code is passed on unchanged.
  const std::int32_t rc = Lumacast2ClientAPI::GetBaseStationStatus(status);
  if (conferenceMode && status) status->ConferenceMode = 1;
  return rc;
}

std::vector<std::string> ScriptedApi::starts() const {
  std::lock_guard<std::mutex> guard(lock_);
  return starts_;
}

Recorder::Recorder(ClientEngine& engine) {
  // Connected without a context object, so the lambda runs directly in the emitting thread and the
  // connection is not tied to the recorder's life: the recorder must exist whenever the engine
  // emits.
  QObject::connect(&engine, &ClientEngine::loginResult, [this](Device* device, LoginResultCode code) {
    Login login;
    login.device = device;
    login.code = code;
    // Address and name are copied now, since the device may be gone when the test looks. A null
    // device leaves both empty.
    if (device) {
      login.ip = device->getIp();
      login.name = device->getName();
    }
    login.thread = std::this_thread::get_id();
    std::lock_guard<std::mutex> guard(lock_);
    logins_.push_back(login);
    changed_.notify_all();
  });
  QObject::connect(&engine, &ClientEngine::deviceAppended, [this](Device* device) {
    std::lock_guard<std::mutex> guard(lock_);
    appended_.push_back(device);
    changed_.notify_all();
  });
  QObject::connect(&engine, &ClientEngine::mirrorResult, [this](Device*, int result) {
    // No notification here: the one wait in this class checks the login count only.
    std::lock_guard<std::mutex> guard(lock_);
    mirror_.push_back(result);
  });
  QObject::connect(&engine, &ClientEngine::sendImageResult, [this](Device*, int result) {
    std::lock_guard<std::mutex> guard(lock_);
    image_.push_back(result);
  });
  QObject::connect(&engine, &ClientEngine::connectClose, [this](QString ip) {
    std::lock_guard<std::mutex> guard(lock_);
    closed_.push_back(ip);
    changed_.notify_all();
  });
  QObject::connect(&engine, &ClientEngine::receiveSenderStartEvent, [this] {
    std::lock_guard<std::mutex> guard(lock_);
    ++senderStarts_;
  });
  QObject::connect(&engine, &ClientEngine::recvResolutionChanged, [this](QRect rect) {
    std::lock_guard<std::mutex> guard(lock_);
    resolutions_.push_back(rect);
  });
}

bool Recorder::waitForLogins(std::size_t n, std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> guard(lock_);
  // The predicate is checked before sleeping, so logins that came earlier count and a spurious
  // wake-up does no harm. False means the limit passed with fewer than n.
  return changed_.wait_for(guard, limit, [&] { return logins_.size() >= n; });
}

std::vector<Recorder::Login> Recorder::logins() const {
  std::lock_guard<std::mutex> guard(lock_);
  return logins_;
}

Recorder::Login Recorder::lastLogin() const {
  std::lock_guard<std::mutex> guard(lock_);
  // Before the first login this is a default entry with a null device and code 0, so wait for a
  // login before trusting the code.
  return logins_.empty() ? Login() : logins_.back();
}

std::vector<Device*> Recorder::appended() const {
  std::lock_guard<std::mutex> guard(lock_);
  return appended_;
}

std::vector<int> Recorder::mirrorResults() const {
  std::lock_guard<std::mutex> guard(lock_);
  return mirror_;
}

std::vector<int> Recorder::imageResults() const {
  std::lock_guard<std::mutex> guard(lock_);
  return image_;
}

std::vector<QString> Recorder::closed() const {
  std::lock_guard<std::mutex> guard(lock_);
  return closed_;
}

int Recorder::senderStarts() const {
  std::lock_guard<std::mutex> guard(lock_);
  return senderStarts_;
}

std::vector<QRect> Recorder::resolutions() const {
  std::lock_guard<std::mutex> guard(lock_);
  return resolutions_;
}

SecretsFile::SecretsFile() {
  // Kept apart from the value because qgetenv returns an empty array both for an unset variable
  // and for an empty one; the destructor has to tell them apart.
  hadPrevious_ = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
  previous_ = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir_.path()));
}

SecretsFile::~SecretsFile() {
  if (hadPrevious_)
    qputenv("XDG_CONFIG_HOME", previous_);
  else
    qunsetenv("XDG_CONFIG_HOME");
}

std::string SecretsFile::path() const { return dir_.path() + "/Velto/secrets.conf"; }

void SecretsFile::write(std::map<std::string, std::string> settings, unsigned mode, bool withAuthority) {
  // An entry given by the test wins, even an empty one. The map is a by-value copy, so the
  // caller's stays unchanged.
  if (withAuthority && !settings.count("RECEIVER_CA_FILE"))
    settings["RECEIVER_CA_FILE"] = upclienttest::receiverPki().authority;
  QDir().mkpath(QString::fromStdString(dir_.path() + "/Velto"));
  {
    // The scope closes and flushes the file before chmod sets the mode, which the stream itself
    // would leave to the umask.
    std::ofstream out(path(), std::ios::trunc);
    out << "[LogMail]\nSMTP_USER=someone\n\n[Receivers]\n";
    for (const auto& [key, value] : settings) out << key << "=" << value << "\n";
  }
  ::chmod(path().c_str(), mode);
}

SilentListener::SilentListener() {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port in the address is still zero, so bind picks a free one and getsockname reads it back.
  // If a step fails, the rest are skipped and port() stays 0.
  if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::listen(fd_, 16) == 0 && ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port_ = ntohs(address.sin_port);
}

SilentListener::~SilentListener() {
  if (fd_ >= 0) ::close(fd_);
}

void OnPoolThread(const std::function<void()>& work) {
  std::thread thread(work);
  // Joining before returning lets the work capture the caller's locals by reference.
  thread.join();
}

}  // namespace enginetest
