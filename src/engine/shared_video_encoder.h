#pragma once
// SharedVideoEncoder: one H.264 encoding of the screen for the desktop
// clients that mirror it with the same stream settings (screen, size, frame
// rate, bit rate, layout). One grab, one conversion and one encoder make the
// stream; each member gets a copy of every coded frame in its own encoded
// queue, and its own screen-send thread sends it as before. Clients with
// other settings get an encoding of their own (another SharedVideoEncoder,
// or the client's own encoder).
//
// What a member receives decodes on its own: it starts at a key frame (a
// member that joins asks for one, and the key frame goes to every member),
// and from there it gets every frame the encoder makes. A key frame any
// member asks for (the receiver's full-frame request, a restart of its
// stream) is made for all. A member whose queue stays full (a paused or
// slow receiver) does not hold the others back for more than a short wait:
// it misses frames and then waits for the next key frame, which it asks for
// once its queue has room again (at most once a second), so that it never
// gets a frame whose reference it lacks.
//
// Threads. join and leave (the membership's end) come from the members'
// control threads; the grab delivers on its capture thread into the
// encoder's raw queue; the encoder's own thread converts, encodes and hands
// each frame to the members, one after the other, under the encoder's lock.
// A membership that has ended gets no frame any more, and none is being
// handed to it: the member may drop its queues right after.
#include <cstdint>
#include <memory>
#include <tuple>

struct ScreenFrame;

class SharedVideoEncoder {
  struct Group;

 public:
  // The stream settings that decide who shares.
  struct Settings {
    int extendMode = 0;  // the screen: primary (0) or the extended desktop (1)
    int width = 0;
    int height = 0;
    int frameRate = 0;
    int bitRateKbps = 0;
    int layout = 0;
    auto tie() const { return std::tie(extendMode, width, height, frameRate, bitRateKbps, layout); }
    bool operator<(const Settings& other) const { return tie() < other.tie(); }
  };

  // What a member gives the encoder. Called on the encoder's thread, under
  // its lock; none of them may call back into the encoder.
  class Sink {
   public:
    virtual ~Sink() = default;
    // Whether a frame pushed now would fit the member's encoded queue.
    virtual bool hasRoom() = 0;
    // Queues a copy of the coded frame (its buffer is the encoder's); false
    // when it could not be queued.
    virtual bool deliver(const ScreenFrame& coded) = 0;
    // Takes the member's pending key-frame request, if any.
    virtual bool takeKeyRequest() = 0;
  };

  class Membership {
   public:
    // Leaves: no frame reaches the sink once this returns.
    ~Membership();
    Membership(const Membership&) = delete;
    Membership& operator=(const Membership&) = delete;
    const Settings& settings() const;

   private:
    friend class SharedVideoEncoder;
    Membership(std::shared_ptr<Group> group, Sink* sink);
    std::shared_ptr<Group> group_;
    Sink* sink_;
  };

  // Joins (or starts) the encoding for these settings. Null when the screen
  // cannot be captured at that size or the settings are not usable; the
  // client then encodes on its own.
  static std::unique_ptr<Membership> join(const Settings& settings, Sink* sink);

  // Encoders running now, and their members (tests and benchmarks).
  static int activeEncoders();
  static int members();
};
