#pragma once
// Whether a receiver answers on the network: one run of the system's
// "ping" program (found on PATH), started with an argument list, never
// through a command interpreter, and only for a dotted IPv4 address.
//
// NetworkPingThread pings until the receiver answers or it is told to stop,
// after the PC joined the receiver's network.
#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>

namespace networkping {

// "-n -c 1 -W 2 <address>": numeric output, one echo request, two seconds
// for the reply.
QStringList pingArguments(const QString& address);

// True when the ping program reports an answer. Anything that is not a
// dotted IPv4 address counts as no answer (nothing is run). When stop is
// given and becomes true, the running ping is ended and this answers false.
bool pingOnce(const QString& address, const std::atomic<bool>* stop = nullptr);

}  // namespace networkping

class NetworkPingThread : public QThread {
  Q_OBJECT

 public:
  explicit NetworkPingThread(const QString& address, QObject* parent = nullptr);
  // Stops and waits.
  ~NetworkPingThread() override;

  // Tells the loop to stop after (or by ending) its current ping.
  void stopPinging();

 signals:
  // The loop ended: answered when the receiver answered a ping.
  void pingFinished(bool answered);

 protected:
  void run() override;

 private:
  const QString address_;
  std::atomic<bool> stop_{false};
};
