/*
 * Plays a generation client from preset script fields, so facade rules can be tested without a
 * receiver. Connect waits for the scripted delay and gives the scripted result, while Disconnect
 * can cut that wait short through a flag and condition variable the two share. Counters and a time
 * stamp record what the facade asked for.
 */
#include "support/fake_client.h"

namespace facadetest {

FakeClient::~FakeClient() {
  if (callback_.joinable()) callback_.join();
}

void FakeClient::RaiseConnectClose() {
  if (callback_.joinable()) callback_.join();
  callback_ = std::thread([this] {
    callbackThread_ = std::this_thread::get_id();
    // Cleared before the callback, so a facade that asks IsConnected from inside OnConnectClose
    // gets false.
    connected_.store(false);
    facade_->OnConnectClose();
  });
  callback_.join();
}

std::int32_t FakeClient::GetStreamIDs(std::vector<std::int32_t>& ids) {
  ids.push_back(7);
  return SetError(0);
}

std::int32_t FakeClient::Connect(const char*, std::int32_t, std::int32_t timeoutSeconds) {
  if (marksWhileConnecting) SetConnectingMark(true);
  lastTimeout.store(timeoutSeconds);
  int result = connectResult;
  {
    std::unique_lock<std::mutex> lock(waitLock_);
    // Resetting the flag under the lock means a Disconnect made before this Connect cannot end it.
    disconnectSeen_ = false;
    if (connectEndsOnDisconnect) {
      if (disconnected_.wait_for(lock, connectDelay, [this] { return disconnectSeen_; })) result = disconnectedResult;
    } else {
      // Unlocked for the sleep; otherwise Disconnect, which takes the same lock, would block for
      // the whole delay.
      lock.unlock();
      std::this_thread::sleep_for(connectDelay);
    }
  }
  connected_.store(result >= 0);
  connectEnded.store(std::chrono::steady_clock::now());
  SetConnectingMark(false);
  return result >= 0 ? SetError(0) : SetError(result, std::string("fake"), std::string("connect"));
}

std::int32_t FakeClient::GetBaseStationProperty(Lumacast2::BaseStationProperty* property) {
  if (property) {
    property->ProductID = productId;
    property->VendorID = vendorId;
  }
  return SetError(0);
}

std::int32_t FakeClient::Login(const char*, const char*) {
  return loginResult >= 0 ? SetError(0) : SetError(loginResult, std::string("fake"), std::string("login"));
}

std::int32_t FakeClient::ForwardMessage(std::uint32_t, std::uint32_t, const std::uint8_t*, std::string& reply) {
  reply = "answer";
  return SetError(0);
}

std::int32_t FakeClient::OpenStream(Lumacast2::ScreenStreamBase*, std::int32_t, bool, bool) {
  ++opens;
  return openResult >= 0 ? SetError(0) : SetError(openResult);
}

std::int32_t FakeClient::Disconnect() {
  ++disconnects;
  connected_.store(false);
  {
    std::lock_guard<std::mutex> lock(waitLock_);
    disconnectSeen_ = true;
  }
  disconnected_.notify_all();
  return SetError(disconnectRecord);
}

}  // namespace facadetest
