#pragma once
// The release duty of a frame's payload, shared by every copy of the frame.
//
// A frame does not own its payload; handing it back (to the receiving
// channel that owns the ring-buffer space, and to the producer's callback)
// must happen exactly once however often the frame was copied (the facade
// passes frames by value through queued signals, send paths work on a copy).
// Every copy therefore holds a reference to one shared token; Release() on a
// copy gives up that copy's reference, and the holder that gives up the last
// one carries out the release. Counting is atomic, so copies may be released
// on different threads.
#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>

namespace Lumacast2 {
namespace detail {

template <class Owner>
class FrameRelease {
 public:
  struct Token {
    std::atomic<int> references{1};
    Owner* owner = nullptr;
    std::function<void()> callback;
    // Latest use time recorded by any copy (video only); -1 for none yet.
    std::atomic<std::int32_t> useTime{-1};
  };

  FrameRelease() = default;
  FrameRelease(const FrameRelease& other) noexcept : token_(other.token_) {
    if (token_) token_->references.fetch_add(1, std::memory_order_relaxed);
  }
  FrameRelease(FrameRelease&& other) noexcept : token_(std::exchange(other.token_, nullptr)) {}
  FrameRelease& operator=(const FrameRelease&) = delete;
  FrameRelease& operator=(FrameRelease&&) = delete;
  // A frame always releases before it dies; this only keeps the count right
  // should a holder vanish some other way.
  ~FrameRelease() { Drop(); }

  bool Empty() const { return token_ == nullptr; }
  Owner* GetOwner() const { return token_ ? token_->owner : nullptr; }
  bool HasCallback() const { return token_ && static_cast<bool>(token_->callback); }
  Token* Get() const { return token_; }

  // Gives this holder a fresh token with the callback (none for an empty one).
  void Start(std::function<void()> callback) {
    Drop();
    if (callback) {
      token_ = new Token;
      token_->callback = std::move(callback);
    }
  }

  // Sets the owner on the shared token (made when there is none yet). The
  // receiving channel calls this before it hands the frame out.
  void SetOwner(Owner* owner) {
    if (!token_) {
      if (!owner) return;
      token_ = new Token;
    }
    token_->owner = owner;
  }

  void NoteUse(std::uint16_t useTime) {
    if (token_) token_->useTime.store(useTime, std::memory_order_relaxed);
  }

  // Gives up this holder's reference. When it was the last one,
  // duties(token) runs (once for all copies) before the token goes.
  template <class Duties>
  void Release(Duties&& duties) {
    Token* token = std::exchange(token_, nullptr);
    if (!token) return;
    if (token->references.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    struct Deleter {
      Token* token;
      ~Deleter() { delete token; }
    } deleter{token};
    duties(*token);
  }

  void Swap(FrameRelease& other) noexcept { std::swap(token_, other.token_); }

 private:
  void Drop() {
    Release([](Token&) {});
  }

  Token* token_ = nullptr;
};

}  // namespace detail
}  // namespace Lumacast2
