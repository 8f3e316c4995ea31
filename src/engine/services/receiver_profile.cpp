/*
 * Keeps the receiver address behind a mutex, so threads may set it and read a copy concurrently.
 */
#include "engine/services/receiver_profile.h"

ReceiverProfile::~ReceiverProfile() = default;

QString ReceiverProfile::receiverAddress() const {
  std::lock_guard<std::mutex> guard(addressLock_);
  return address_;
}

void ReceiverProfile::setReceiverAddress(const QString& address) {
  std::lock_guard<std::mutex> guard(addressLock_);
  address_ = address;
}
