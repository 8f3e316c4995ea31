// The engine base's road from a chosen receiver to a logged-in session and
// back: the four logins, the host-name look-up, log-out and the generation
// questions. Every login ends with one loginResult (see runLogin).
#include <QHostAddress>
#include <QHostInfo>

#include "engine/client_engine_base.h"
#include "engine/engine_log.h"
#include "engine/receiver_secrets.h"

namespace {

constexpr int kConnectTimeoutSeconds = 10;
// Longer than any host name (253) or address text: not a receiver's.
constexpr int kMaxAddressLength = 253;

// An address text the SDK can be given: a host name or an IPv4/IPv6 literal.
bool UsableAddress(const QString& address) {
  if (address.isEmpty() || address.size() > kMaxAddressLength) return false;
  for (QChar c : address) {
    const ushort u = c.unicode();
    const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' ||
                    u == ':' || u == '-' || u == '_' || u == '%';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

void ClientEngineBase::login(Device* device, QString loginCode) {
  EngineLog() << "void __thiscall ClientEngineBase::login(class Device *,class QString)";
  runLogin(LoginForm::Listed, device, device ? device->getIp() : QString(), loginCode, false);
}

void ClientEngineBase::loginByIP(QString ip, QString loginCode) {
  EngineLog() << "void __thiscall ClientEngineBase::loginByIP(class QString,class QString)";
  runLogin(LoginForm::ByAddress, nullptr, ip, loginCode, false);
}

void ClientEngineBase::mirroringByIP(QString ip, QString loginCode, bool mirroring, bool tabwing) {
  EngineLog() << "void __thiscall ClientEngineBase::mirroringByIP(class QString,class QString,bool,bool)";
  mTabwing.store(tabwing);
  runLogin(LoginForm::Mirroring, nullptr, ip, loginCode, mirroring);
}

// Results by form and exit point. `login` reports everything with its own
// device; the two address forms report the new device once it was handed
// out, and null before. A login by address with mirroring to follow reports
// its failures as the plain login by address does (nothing would tell the
// user that an automatic login failed), except that a refused login code
// asks for the code again.
void ClientEngineBase::runLogin(LoginForm form, Device* listed, const QString& ip, const QString& loginCode,
                                bool mirroring) {
  Lumacast2::Lumacast2ClientAPI* api = mLMCClient;
  Device* device = form == LoginForm::Listed ? listed : nullptr;
  // A device made here is handed out by deviceAppended or with the result;
  // one that never was is deleted when the login ends without it.
  bool appended = false;
  auto finish = [&](LoginResultCode code, bool withDevice) {
    if (form != LoginForm::Listed) {
      if (withDevice) {
        adopt(device);
      } else {
        if (!appended) delete device;
        device = nullptr;
      }
    }
    emit loginResult(device, code);
  };

  // Step 2: the sender property.
  Lumacast2::SenderProperty property;
  property.OSType = mOSType.load();
  if (!api || api->SetSenderProperty(&property) < 0) {
    EngineLog() << "ClientEngineBase::mLMCClient->SetSenderProperty error";
    finish(LOGIN_PREPARE_FAILED, false);
    return;
  }
  if (!UsableAddress(ip)) {
    EngineLog() << "ClientEngineBase::login the address is not a receiver's address";
    finish(LOGIN_PREPARE_FAILED, false);
    return;
  }
  // Step 3.
  // It goes to the engine's thread when it is handed out.
  if (form != LoginForm::Listed) device = new Device(QString(), ip, Device::UNKNOWN);
  const QByteArray address = ip.toLatin1();

  // Step 4: the connect phase.
  if (!api->IsConnected()) {
    EngineLog() << "ClientEngineBase::mLMCClient->IsConnected false";
    EngineLog() << "ClientEngineBase::mLMCClient->Connect IP: " << ip;
    // The secrets the receivers share with senders, as the user's file says now.
    ReceiverSecrets::load();
    if (api->Connect(address.constData(), 0, kConnectTimeoutSeconds) < 0) {
      EngineLog() << "ClientEngineBase::mLMCClient->Connect error:" << api->GetErrorCode();
      finish(LOGIN_CONNECT_FAILED, true);
      return;
    }
    Lumacast2::BaseStationCapability capability;
    if (api->GetBaseStationCapability(&capability) < 0) {
      EngineLog() << "ClientEngineBase::mLMCClient->GetBaseStationCapability error:" << api->GetErrorCode();
      finish(LOGIN_PREPARE_FAILED, false);
      return;
    }
    Lumacast2::BaseStationProperty receiver;
    if (api->GetBaseStationProperty(&receiver) < 0) {
      EngineLog() << "ClientEngineBase::mLMCClient->GetBaseStationProperty error:" << api->GetErrorCode();
      finish(LOGIN_PREPARE_FAILED, false);
      return;
    }
    refreshRecords(receiver, capability);
    if (form != LoginForm::Listed) {
      QString name = QString::fromUtf8(receiver.HostName.data(), static_cast<int>(receiver.HostName.size()));
      if (name.isEmpty())
        name = QString::fromUtf8(receiver.WiFiSSID.data(), static_cast<int>(receiver.WiFiSSID.size()));
      if (name.isEmpty()) name = ip;
      device->setName(name);
      appended = true;
      adopt(device);
      emit deviceAppended(device);
    }
  }

  if (!api->isLoggedIn()) {
    const Lumacast2::BaseStationProperty receiver = baseStationProperty();
    const LoginResultCode codeNeeded =
        receiver.LoginCodeAlph ? LOGIN_ALPHANUMERIC_CODE_REQUIRED : LOGIN_CODE_REQUIRED;
    // Step 6: a code is needed and none was given; no login is tried.
    if (receiver.RequestLoginCode && loginCode.isEmpty()) {
      finish(codeNeeded, true);
      return;
    }
    // Step 7: the login.
    if (form == LoginForm::Listed) EngineLog() << "ClientEngineBase::mLMCClient->Login Code: ";
    const QByteArray code = form == LoginForm::Listed ? loginCode.toLatin1() : loginCode.toUtf8();
    const QByteArray user = userName().toUtf8();
    const int loggedIn = api->Login(user.constData(), code.constData());
    if (loggedIn < 0) {
      EngineLog() << "ClientEngineBase::mLMCClient->Login error ret: " << loggedIn;
      const bool askAgain = form == LoginForm::Mirroring && receiver.RequestLoginCode;
      finish(askAgain ? codeNeeded : LOGIN_FAILED, true);
      return;
    }
    Lumacast2::BaseStationProperty after;
    Lumacast2::BaseStationCapability capability;
    const int propertyRead = api->GetBaseStationProperty(&after);
    const int capabilityRead = propertyRead < 0 ? 0 : api->GetBaseStationCapability(&capability);
    if (propertyRead < 0 || capabilityRead != 0) {
      EngineLog() << "ClientEngineBase::GetBaseStation Info error " << api->GetErrorCode();
      finish(LOGIN_PREPARE_FAILED, true);
      return;
    }
    refreshRecords(after, capability);
    startDlnaDiscovery(ip);
  }

  // Step 8: the success tail.
  if (!api->isLoggedIn()) {
    // The connection went between the login and here.
    EngineLog() << "ClientEngineBase::login the connection closed during the login";
    finish(LOGIN_CONNECT_FAILED, true);
    return;
  }
  api->OpenSendStream(0, true, true);
  if (form == LoginForm::Listed) {
    api->setWebSlide(0, mWebSlide.load());
    api->setKeepAspectRatio(0, mKeepAspectRatio.load());
  }
  if (form != LoginForm::Listed) adopt(device);
  {
    std::lock_guard<std::mutex> guard(mTextLock);
    mCurrentAddress = device ? device->getIp() : QString();
  }
  mCurrentDevice.store(device);
  emit loginResult(device, LOGIN_SUCCESS);
  if (form == LoginForm::Mirroring && mirroring) startMirroring(device);
}

void ClientEngineBase::loginByName(QString hostName) {
  EngineLog() << "void __thiscall ClientEngineBase::loginByName(class QString)";
  const QString ip = getIpByName(hostName);
  if (ip.isEmpty()) {
    EngineLog() << "ClientEngineBase::getIpByName error";
    emit loginResult(nullptr, LOGIN_PREPARE_FAILED);
    return;
  }
  loginByIP(ip, QString());
}

// The receivers speak IPv4: the first IPv4 address of the look-up, else its
// first address of any kind; empty when there is none.
QString ClientEngineBase::getIpByName(QString hostName) {
  EngineLog() << "class QString __thiscall ClientEngineBase::getIpByName(class QString), strName = " << hostName;
  if (hostName.isEmpty() || hostName.size() > kMaxAddressLength) return QString();
  const QHostInfo info = QHostInfo::fromName(hostName);
  if (info.error() != QHostInfo::NoError) {
    EngineLog() << "class QString __thiscall ClientEngineBase::getIpByName(class QString), host lookup error, "
                   "error code = "
                << static_cast<int>(info.error());
    return QString();
  }
  const QList<QHostAddress> addresses = info.addresses();
  for (const QHostAddress& address : addresses)
    if (address.protocol() == QAbstractSocket::IPv4Protocol) return address.toString();
  return addresses.isEmpty() ? QString() : addresses.first().toString();
}

void ClientEngineBase::logout(Device* device) {
  EngineLog() << "void __thiscall ClientEngineBase::logout(class Device *)";
  const ClientInfo::SharingType sharing = clientInfo->sharingType();
  if (sharing == ClientInfo::SCREEN_MIRROR) stopMirroring(device);
  if (receiving.load()) stopReceive(device);
  if (sharing == ClientInfo::SHARE_IMAGE)
    stopSendImage(device);
  else if (sharing == ClientInfo::LIVE_CAMERA)
    stopCameraSharing(device);
  if (mLMCClient) mLMCClient->Disconnect();
  receiving.store(false);
  clientInfo->setStreamState(ClientInfo::STREAM_STOP);
  EngineLog() << "ClientEngineBase::logout done";
}

void ClientEngineBase::disconnectByIP(QString) {
  EngineLog() << "void __thiscall ClientEngineBase::disconnectByIP(class QString)";
  if (mLMCClient && mLMCClient->IsConnected()) mLMCClient->Disconnect();
}

bool ClientEngineBase::isConnected(QString) {
  EngineLog() << "bool __thiscall ClientEngineBase::isConnected(class QString)";
  return mLMCClient && mLMCClient->IsConnected();
}

bool ClientEngineBase::isConnectWithLMCv1(Device*) {
  EngineLog() << "bool __thiscall ClientEngineBase::isConnectWithLMCv1(class Device *)";
  return protocolType() == Lumacast2::PROTOCOL_TYPE_LMCV1;
}

bool ClientEngineBase::isConnectWithLMCv2(Device*) {
  EngineLog() << "bool __thiscall ClientEngineBase::isConnectWithLMCv2(class Device *)";
  return protocolType() == Lumacast2::PROTOCOL_TYPE_LMCV2;
}
