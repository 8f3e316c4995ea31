/*
 * Keeps a receiver's name behind a mutex, so one thread can rename it while another takes a copy.
 */
#include "engine/device.h"

Device::Device(const QString& name, const QString& ip, ReceiverType type, QObject* parent)
    : QObject(parent), name_(name), ip_(ip), type_(type) {}

Device::~Device() = default;

QString Device::getName() const {
  std::lock_guard<std::mutex> guard(nameLock_);
  return name_;
}

void Device::setName(const QString& name) {
  {
    std::lock_guard<std::mutex> guard(nameLock_);
    if (name_ == name) return;
    name_ = name;
  }
  // Emitted after unlocking: a directly connected slot may call getName, which takes the same
  // non-recursive mutex.
  emit nameChanged();
}
