/*
 * Holds what sending and receiving streams share: the two media channels, the state, and the link
 * to the command client. Channel threads report lost connections through handlers that lead to
 * CloseStream once neither channel is running, while the client's notifications move the state or
 * are just logged. clientLock_ guards the link pointer, stateLock_ the state, and disconnectLock_
 * makes the two disconnect handlers take turns. Channels are called after stateLock_ is released
 * where they may lead back into the stream.
 */
#include "sdk/lmc2/screen_stream.h"

namespace Lumacast2 {

ScreenStream::ScreenStream() : video_(new VideoStream), audio_(new AudioStream) {
  // The handlers call virtual methods on this from the channels' side, which is why a derived
  // destructor has to run ShutdownChannels before its own members go.
  video_->SetDisconnectHandler([this] { OnVideoDisconnect(); });
  audio_->SetDisconnectHandler([this] { OnAudioDisconnect(); });
}

void ScreenStream::ShutdownChannels() {
  // First out of the client's map: the client's handlers that still use this
  // stream end before anything of it goes, and no new one finds it.
  std::shared_ptr<ClientLink> link;
  {
    std::unique_lock<std::shared_mutex> guard(clientLock_);
    // Taking the link out under the lock lets the lock go before ReleaseStream, which waits for
    // handlers that may themselves need clientLock_ through WithClient. It also makes a second
    // call skip the release, as link_ is then empty.
    link.swap(link_);
  }
  if (link) {
    // Holding the link's lock shared keeps the client from going away during the release.
    std::shared_lock<std::shared_mutex> guard(link->lock);
    if (link->client) link->client->ReleaseStream(this);
  }
  video_->Shutdown();
  audio_->Shutdown();
  // Cleared only after Shutdown, when no channel thread can still be running them.
  video_->SetDisconnectHandler(nullptr);
  audio_->SetDisconnectHandler(nullptr);
}

ScreenStream::~ScreenStream() {
  // Repeats the shutdown for a stream whose own destructor has already done it; the second pass
  // finds no link and has no client to leave.
  ShutdownChannels();
  video_->SetDisconnectHandler(nullptr);
  audio_->SetDisconnectHandler(nullptr);
  video_.reset();
  audio_.reset();
}

bool ScreenStream::AreChannelsStopped() {
  return video_->AreThreadsStopped() && audio_->AreThreadsStopped();
}

std::int32_t ScreenStream::GetState() {
  std::lock_guard<std::mutex> guard(stateLock_);
  return state_;
}

void ScreenStream::SetState(std::int32_t state) {
  std::lock_guard<std::mutex> guard(stateLock_);
  state_ = state;
}

bool ScreenStream::HasClient() {
  // True only for the moment of the call, since the client may detach right after. Work that needs
  // the client belongs inside WithClient.
  return WithClient([](ClientBase&) {});
}

void ScreenStream::OnKeyboardLEDStateNotification(std::uint8_t num, std::uint8_t caps,
                                                  std::uint8_t scroll) {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "OnKeyboardLEDStateNotification this:%p %d %d %d",
         static_cast<void*>(this), num, caps, scroll);
}

void ScreenStream::OnTouchNotification(std::int32_t state, std::int32_t id, std::int32_t x,
                                       std::int32_t y) {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "OnTouchNotification this:%p %d %d %d %d",
         static_cast<void*>(this), state, id, x, y);
}

void ScreenStream::OnKeyboardNotification(std::uint16_t scanCode, std::int32_t keyState,
                                          std::uint8_t shift, std::uint8_t ctrl, std::uint8_t alt) {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "OnKeyboardNotification this:%p %d %d %d %d %d",
         static_cast<void*>(this), scanCode, keyState, shift, ctrl, alt);
}

void ScreenStream::OnKeyboardStringNotification(const std::string& text) {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "OnKeyboardStringNotification this:%p %s",
         static_cast<void*>(this), text.c_str());
}

void ScreenStream::OnMouseNotification(std::int32_t x, std::int32_t y, std::uint8_t b1,
                                       std::uint8_t b2, std::uint8_t b3, std::int32_t wheel) {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "OnMouseNotification this:%p %d %d %d %d %d %d",
         static_cast<void*>(this), x, y, b1, b2, b3, wheel);
}

void ScreenStream::OnABSMouseNotification(std::int32_t x, std::int32_t y) {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "OnABSMouseNotification this:%p %d %d",
         static_cast<void*>(this), x, y);
}

void ScreenStream::SetClientBase(ClientBase* client) {
  // The link is fetched before the lock is taken, and a null client detaches the stream. After the
  // swap the old link sits in the local variable, which is destroyed after the guard, so its last
  // reference is never dropped under clientLock_.
  std::shared_ptr<ClientLink> link = client ? client->Link() : nullptr;
  std::unique_lock<std::shared_mutex> guard(clientLock_);
  link_.swap(link);
}

void ScreenStream::SetLog(Logger* log) {
  KTErrorHandler::SetLog(log);
  video_->SetLog(log);
  audio_->SetLog(log);
}

bool ScreenStream::IsVideoConnected() { return video_->IsRunning(); }

bool ScreenStream::IsAudioConnected() { return audio_->IsRunning(); }

std::int32_t ScreenStream::SendPointerNotification(PointerParamType pointer) {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "SendPointerNotification x:%d y:%d id:%d this:%p",
         pointer.x, pointer.y, pointer.id, static_cast<void*>(this));
  const std::int32_t id = GetStreamID();
  return ClientRequest([&](ClientBase& c) { c.SendPointerNotification(id, pointer); });
}

void ScreenStream::CloseStream() {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "CloseStream this:%p", static_cast<void*>(this));
  {
    std::lock_guard<std::mutex> guard(stateLock_);
    // Only the first caller goes on to close the channels. Closing them may raise disconnect
    // handlers that come back here; they find kClosed and return, and stateLock_, which is not
    // recursive, is already free by then.
    if (state_ == kClosed) return;
    state_ = kClosed;
  }
  video_->CloseConnect();
  audio_->CloseConnect();
}

void ScreenStream::OnStop() {
  {
    std::lock_guard<std::mutex> guard(stateLock_);
    // A stop that arrives after the close must not make the stream look reopened.
    if (state_ != kClosed) state_ = kStopped;
  }
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "OnStop this:%p", static_cast<void*>(this));
}

void ScreenStream::OnPause() {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "OnPause this:%p", static_cast<void*>(this));
  std::lock_guard<std::mutex> guard(stateLock_);
  // A pause counts only while started, so a late one can't bring a stopped or closed stream to
  // kPaused. OnResume is the mirror image and accepts only kPaused.
  if (state_ == kStarted) state_ = kPaused;
}

void ScreenStream::OnResume() {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "OnResume this:%p", static_cast<void*>(this));
  std::lock_guard<std::mutex> guard(stateLock_);
  if (state_ == kPaused) state_ = kStarted;
}

void ScreenStream::OnDisconnect() {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "OnDisconnect this:%p", static_cast<void*>(this));
  CloseStream();
}

void ScreenStream::OnVideoDisconnect() {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "OnVideoDisconnect this:%p", static_cast<void*>(this));
  {
    std::lock_guard<std::recursive_mutex> guard(disconnectLock_);
    // The stream closes only when the other channel is down too. If video drops while audio runs,
    // nothing happens until audio drops as well; a stream with audio alone closes on its first
    // audio disconnect.
    if (!audio_->IsRunning()) OnDisconnect();
  }
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "OnVideoDisconnect this:%p end", static_cast<void*>(this));
}

void ScreenStream::OnAudioDisconnect() {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "OnAudioDisconnect this:%p", static_cast<void*>(this));
  {
    std::lock_guard<std::recursive_mutex> guard(disconnectLock_);
    if (!video_->IsRunning()) OnDisconnect();
  }
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "OnAudioDisconnect this:%p end", static_cast<void*>(this));
}

void ScreenStream::OnPointerNotification(PointerParamType) {
  KT_LOG(GetLog(), Logger::LEVEL_DEBUG, "OnPointerNotification this:%p", static_cast<void*>(this));
}

void ScreenStream::UpdateStateAfterOpen() {
  std::lock_guard<std::mutex> guard(stateLock_);
  // One running channel is enough to count as open. A stream that is already started or paused
  // keeps its state, because only kClosed is turned into kStopped.
  if (!video_->IsRunning() && !audio_->IsRunning()) state_ = kClosed;
  else if (state_ == kClosed) state_ = kStopped;
}

}  // namespace Lumacast2
