/*
 * Runs the system's ping program and judges the receiver by its exit status. The thread repeats
 * single pings with a short pause until one is answered or its stop flag is set, then emits
 * pingFinished once. The same flag is passed into the running ping, so stopping cuts that short
 * too.
 */
#include "engine/services/network_ping.h"

#include <QElapsedTimer>
#include <QProcess>
#include <chrono>
#include <thread>

#include "engine/engine_log.h"
#include "engine/services/device_profile.h"

namespace {

// The reply waits two seconds; the program gets a little more to end.
constexpr int kPingLimitMs = 5000;
// Also bounds how late a stop request is noticed, in the ping wait and in the pause.
constexpr int kPollMs = 50;
// Between two unanswered pings (an unreachable address fails at once).
constexpr int kRetryPauseMs = 200;

}  // namespace

namespace networkping {

QStringList pingArguments(const QString& address) {
  return {QStringLiteral("-n"), QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-W"), QStringLiteral("2"),
          address};
}

bool pingOnce(const QString& address, const std::atomic<bool>* stop) {
  if (!isDottedIPv4(address)) {
    EngineLog(3) << "ping: not a dotted IPv4 address, not pinged";
    return false;
  }
  QProcess ping;
  ping.setProcessChannelMode(QProcess::MergedChannels);
  ping.setStandardOutputFile(QProcess::nullDevice());
  ping.start(QStringLiteral("ping"), pingArguments(address), QIODevice::ReadOnly);
  if (!ping.waitForStarted(kPingLimitMs)) {
    EngineLog(3) << "ping: the ping program could not be started";
    return false;
  }
  QElapsedTimer elapsed;
  elapsed.start();
  while (!ping.waitForFinished(kPollMs)) {
    if ((stop && stop->load()) || elapsed.elapsed() > kPingLimitMs) {
      ping.kill();
      // Collects the killed child before the QProcess object goes.
      ping.waitForFinished(kPingLimitMs);
      return false;
    }
  }
  // exitCode() means something only after a normal exit.
  return ping.exitStatus() == QProcess::NormalExit && ping.exitCode() == 0;
}

}  // namespace networkping

NetworkPingThread::NetworkPingThread(const QString& address, QObject* parent) : QThread(parent), address_(address) {}

NetworkPingThread::~NetworkPingThread() {
  // run() uses address_ and stop_, so the thread must have ended before the members are destroyed.
  stopPinging();
  wait();
}

void NetworkPingThread::stopPinging() {
  EngineLog() << "NetworkPingThread::exit";
  stop_.store(true);
}

void NetworkPingThread::run() {
  EngineLog() << "NetworkPingThread::run";
  bool answered = false;
  // An empty address skips the loop and reports false.
  while (!address_.isEmpty() && !stop_.load()) {
    if (networkping::pingOnce(address_, &stop_)) {
      EngineLog() << "ping success";
      answered = true;
      break;
    }
    EngineLog() << "ping fail";
    for (int waited = 0; waited < kRetryPauseMs && !stop_.load(); waited += kPollMs)
      std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
  emit pingFinished(answered);
}
