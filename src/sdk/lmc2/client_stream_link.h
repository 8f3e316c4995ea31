#pragma once
// What the command client needs of a second-generation stream beyond the
// stream interfaces: its link back to the client, its channel threads, and
// the remote input the receiver sends for it.
#include <cstdint>
#include <shared_mutex>
#include <string>

#include "sdk/screen_stream_base.h"

namespace Lumacast2 {

class ClientBase;

// The way from a stream back to the client that opened it, shared by both.
// A stream's request holds the lock (shared) for as long as it runs; the
// client clears the pointer (exclusively) before it goes, so it waits for
// requests already running and no stream reaches it afterwards.
struct ClientLink {
  std::shared_mutex lock;
  ClientBase* client = nullptr;
};

class ClientStreamLink : public virtual ScreenStreamBase {
 public:
  ~ClientStreamLink() override = default;

  // Stores the client the stream sends its requests through (null: none).
  virtual void SetClientBase(ClientBase* client) = 0;
  virtual bool AreChannelsStopped() = 0;
  virtual void OnKeyboardLEDStateNotification(std::uint8_t numLock, std::uint8_t capsLock,
                                              std::uint8_t scrollLock) = 0;
  virtual void OnTouchNotification(std::int32_t touchState, std::int32_t id, std::int32_t x,
                                   std::int32_t y) = 0;
  virtual void OnKeyboardNotification(std::uint16_t scanCode, std::int32_t keyState,
                                      std::uint8_t shift, std::uint8_t ctrl, std::uint8_t alt) = 0;
  virtual void OnKeyboardStringNotification(const std::string& text) = 0;
  virtual void OnMouseNotification(std::int32_t x, std::int32_t y, std::uint8_t button1,
                                   std::uint8_t button2, std::uint8_t button3,
                                   std::int32_t wheel) = 0;
  virtual void OnABSMouseNotification(std::int32_t x, std::int32_t y) = 0;
};

}  // namespace Lumacast2
