// The engine base's part in receiver discovery: it starts and stops the
// process-wide discovery service, stops its first-generation discoverer
// five seconds after each start, and turns each receiver the service
// reports into a typed Device announced by deviceAppended.
#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

#include "discovery/device_discovery.h"
#include "engine/client_engine_base.h"
#include "engine/discovery_listener_wrapper.h"
#include "engine/engine_log.h"
#include "engine/receiver_type.h"

std::atomic<ClientEngineBase*> ClientEngineBase::sDiscoveryOwner{nullptr};

namespace {
constexpr int kV1DiscoveryMs = 5000;
}

void ClientEngineBase::startDiscovery() {
  EngineLog() << "Engine: discovery started";
  devicediscovery::DeviceDiscovery& service = devicediscovery::DeviceDiscovery::getInstance();
  sDiscoveryOwner.store(this);
  service.setEventListener(mDiscoveryListener);
  service.clearDevices();
  service.start();
  armV1DiscoveryTimer();
}

// The timer belongs to the engine's thread: a start from another thread
// arms it there.
void ClientEngineBase::armV1DiscoveryTimer() {
  if (QThread::currentThread() != thread()) {
    QMetaObject::invokeMethod(this, [this] { armV1DiscoveryTimer(); }, Qt::QueuedConnection);
    return;
  }
  QMutexLocker guard(&mTimerMutex);
  if (!mV1DiscoveryTimer) {
    mV1DiscoveryTimer = new QTimer(this);
    mV1DiscoveryTimer->setSingleShot(true);
    mV1DiscoveryTimer->setInterval(kV1DiscoveryMs);
    connect(mV1DiscoveryTimer, &QTimer::timeout, this, &ClientEngineBase::onStopLumacastV1Discovery);
  }
  mV1DiscoveryTimer->start();
}

void ClientEngineBase::onStopLumacastV1Discovery() {
  EngineLog() << "Engine: first-generation discovery round ended";
  devicediscovery::DeviceDiscovery::getInstance().stop({tuapi::kDiscoveryLmc1});
}

void ClientEngineBase::stopDiscovery() {
  EngineLog() << "Engine: discovery stopped";
  devicediscovery::DeviceDiscovery& service = devicediscovery::DeviceDiscovery::getInstance();
  service.stop();
  service.setEventListener(std::weak_ptr<tuapi::IDiscovery::EventListener>());
  ClientEngineBase* self = this;
  sDiscoveryOwner.compare_exchange_strong(self, nullptr);
}

void ClientEngineBase::onNewDevice(const tuapi::BaseUnitProperties& record) {
  EngineLog() << "Engine: a receiver found";
  const QString ip = QString::fromUtf8(record.ipAddress.data(), static_cast<int>(record.ipAddress.size()));
  QString name = QString::fromUtf8(record.hostName.data(), static_cast<int>(record.hostName.size()));
  if (name.isEmpty()) name = QString::fromUtf8(record.name.data(), static_cast<int>(record.name.size()));
  if (name.isEmpty()) name = ip;
  auto* device = new Device(name, ip, receiverTypeOf(record.productId, record.vendorId));
  adopt(device);
  emit deviceAppended(device);
}

void ClientEngineBase::onErrorOccurred(const std::string&) {
  EngineLog() << "Engine: discovery reported an error";
}
