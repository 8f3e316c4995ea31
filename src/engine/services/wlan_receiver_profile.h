#pragma once
// The receiver profile of a desktop client with its Wi-Fi join: the values
// of the ".BAI" file the program was started with, the start-up probe of
// the receiver it names, the join of the receiver's network through the
// Wi-Fi manager, and at shut-down the PC's own network put back.
//
// The probe (a ping on a token launch, then a log-in probe with the client's
// SDK object) blocks for seconds, so it runs on a worker thread of its own;
// everything else runs on the client's thread, where the Wi-Fi listener's
// signals arrive queued. Sequence (full client with a known address):
//   probe: ping answered (or no token launch) -> Connect, Login, (Disconnect)
//          -> loginByDefaultIP(address, login code, false, false);
//          ping unanswered and a network named -> join;
//   join: connectWithNewProfile -> sgConnectComplete -> ping until the
//          receiver answers (5 s at most) -> probe again; the network name
//          is forgotten then, so the program joins at most once.
// Shut-down puts the PC back only when this program moved it: on the
// network it was on before (when the user has a profile of it), or off the
// joined network when it was on none.
//
// Neither the profile key nor the network key is ever logged.
#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/services/device_profile.h"
#include "engine/services/network_ping.h"
#include "engine/services/receiver_profile.h"

class WlanManagerEventListener;
namespace wlan {
class IWlanManager;
}

class WlanReceiverProfile : public ReceiverProfile {
 public:
  struct Options {
    // The Wi-Fi manager; empty: wlan::createWlanManager().
    std::function<std::unique_ptr<wlan::IWlanManager>()> wlanManager;
    // The profile key; empty: the settings' (ServiceSettings).
    QByteArray profileKey;
    // How long the receiver may take to answer after a join.
    int confirmTimeoutMs = 5000;
  };

  WlanReceiverProfile(DesktopClient& client, bool full);
  WlanReceiverProfile(DesktopClient& client, bool full, Options options);
  ~WlanReceiverProfile() override;

  bool loadDeviceProfile(const QString& path) override;
  void createWlanManager() override;
  void restoreWiFi() override;
  void stopPing() override;
  void setDeviceProfileLoginOnly() override;
  void onGetIPAddress() override;
  void onWiFiConnectionComplete() override;
  void onWiFiConnectionFailed() override;

  // Joins the profile's network (security code: ENCRYPT_TYPE's text).
  void connectWiFi(const QString& ssid, const QString& securityCode, const QString& key);

  // The values taken from the profile (the security code "0" until one is).
  DeviceProfileValues values() const;
  // The network the PC was on when the Wi-Fi manager was made.
  QString startNetwork() const;
  bool hasWlanManager() const { return static_cast<bool>(wlan_); }
  // A probe is running on its worker.
  bool probing() const { return probing_.load(); }

 private:
  void runProbe(const QString& address, const QString& loginCode, bool ping, const QString& ssid);
  void joinProfileNetwork();
  void onPingFinished(bool answered);
  void onConfirmTimeout();
  void stopPingThread();
  void joinProbe();

  Options options_;
  // Queued work on the client's thread (dropped when the profile goes).
  std::unique_ptr<QObject> context_;
  QTimer* confirmTimer_ = nullptr;  // owned by context_

  mutable std::mutex valuesLock_;
  DeviceProfileValues values_;
  bool loginOnly_ = false;

  std::shared_ptr<wlan::IWlanManager> wlan_;
  std::shared_ptr<WlanManagerEventListener> listener_;
  QString startSsid_;
  bool joined_ = false;
  bool confirming_ = false;
  std::unique_ptr<NetworkPingThread> pingThread_;

  std::mutex probeLock_;
  std::thread probe_;
  std::atomic<bool> probing_{false};
  std::atomic<bool> stop_{false};
};
