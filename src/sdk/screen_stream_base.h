#pragma once
// The root of every generation's stream interfaces. Each interface derives
// virtually from this one (and it from the error record), so a stream that
// combines several interfaces holds one stream id, one gender and one error
// record. Operations report failures as the error record's negative code,
// also returned where the result is an int32; 0 is success.
//
// Operations are pure; the On... callbacks (run on a generation client's
// threads) default to doing nothing.
#include <atomic>
#include <cstdint>

#include "foundation/kt_error_handler.h"
#include "sdk/remote_input.h"
#include "sdk/sdk_types.h"

namespace Lumacast2 {

class ScreenStreamBase : public virtual KTErrorHandler {
 public:
  ScreenStreamBase() = default;
  ~ScreenStreamBase() override;

  // 0 until the generation client assigns one.
  virtual void SetStreamID(std::int32_t id) { streamId_.store(id, std::memory_order_relaxed); }
  virtual std::int32_t GetStreamID() { return streamId_.load(std::memory_order_relaxed); }
  // The argument goes with the client's stop request; no meaningful result.
  virtual std::int32_t Stop(std::int32_t value) = 0;
  virtual std::int32_t Pause() = 0;
  virtual std::int32_t Resume() = 0;
  virtual bool IsVideoConnected() = 0;
  virtual bool IsAudioConnected() = 0;
  virtual std::int32_t SendPointerNotification(PointerParamType pointer) = 0;
  virtual void CloseStream() = 0;
  virtual GenderType GetGenderType() {
    return static_cast<GenderType>(gender_.load(std::memory_order_relaxed));
  }

  // The peer stopped, paused or resumed the stream.
  virtual void OnStop() {}
  virtual void OnPause() {}
  virtual void OnResume() {}
  // The generation client lost its connection.
  virtual void OnDisconnect() {}
  // One of the stream's media channels closed.
  virtual void OnVideoDisconnect() {}
  virtual void OnAudioDisconnect() {}
  virtual void OnPointerNotification(PointerParamType pointer) {}

  virtual void SetGenderType(GenderType gender) {
    gender_.store(gender, std::memory_order_relaxed);
  }

 private:
  std::atomic<std::int32_t> streamId_{0};
  std::atomic<std::int32_t> gender_{GENDER_TYPE_NONE};
};

}  // namespace Lumacast2
