#pragma once
// The receiver profile a desktop client may start with (a ".BAI" file: the
// receiver's address and login code and the Wi-Fi network it serves), the
// start-up probe of that receiver, the Wi-Fi join and, at shut-down, the
// PC's own Wi-Fi network put back.
//
// The desktop client keeps one ReceiverProfile object: it hands it the
// address found in the program's file name and the profile path, calls the
// construction and shut-down steps below at their places in its own
// sequence, and forwards its probe and Wi-Fi slots to it. The Wi-Fi manager
// exists only in a full client started as a token launch
// (createWlanManager).
//
// This base holds the address it is given and reads no profile: a client
// with it never probes, joins or changes the PC's network.
// makeReceiverProfile (services/service_factory.cpp) chooses the
// implementation the desktop client gets.
#include <QString>
#include <memory>
#include <mutex>

class DesktopClient;

class ReceiverProfile {
 public:
  ReceiverProfile(DesktopClient& client, bool full) : client_(client), full_(full) {}
  virtual ~ReceiverProfile();
  ReceiverProfile(const ReceiverProfile&) = delete;
  ReceiverProfile& operator=(const ReceiverProfile&) = delete;

  DesktopClient& client() const { return client_; }
  bool full() const { return full_; }

  // The receiver address known at start (file name or profile); empty when
  // none.
  virtual QString receiverAddress() const;
  virtual void setReceiverAddress(const QString& address);

  // ---- construction steps ----
  // Reads the profile and takes its values over; true when it did.
  virtual bool loadDeviceProfile(const QString& /*path*/) { return false; }
  // Full client of a token launch: the Wi-Fi manager and its listener, and
  // the network the PC is on now.
  virtual void createWlanManager() {}

  // ---- shut-down steps, in the desktop client's order ----
  // Puts the PC back on the network it was on at start (or off Wi-Fi).
  virtual void restoreWiFi() {}
  // Stops and deletes the ping thread.
  virtual void stopPing() {}

  // ---- operations and slots ----
  virtual void setDeviceProfileLoginOnly() {}
  virtual void onGetIPAddress() {}
  virtual void onWiFiConnectionComplete() {}
  virtual void onWiFiConnectionFailed() {}

 private:
  DesktopClient& client_;
  const bool full_;
  mutable std::mutex addressLock_;
  QString address_;
};

// The profile handling a desktop client gets (services/service_factory.cpp).
std::unique_ptr<ReceiverProfile> makeReceiverProfile(DesktopClient& client, bool full);
