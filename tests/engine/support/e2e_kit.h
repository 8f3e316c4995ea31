#pragma once
// What the end-to-end suites share: a private X server showing a known
// picture, each generation's test receiver with what it received split into
// frames, desktop clients pointed at those receivers, and the outside tools
// that read the frames back (ffprobe, ffmpeg, djpeg, identify, sox).
#include <QImage>
#include <QString>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/desktop_client.h"
#include "facade/receiver_ports.h"
#include "support/support.h"

typedef struct _XDisplay Display;

namespace capture_test {
class PrivateXServer;
}
namespace lmc1test {
class ReceiverProcess;
}
namespace lmc2test {
class ReceiverProcess;
}
namespace upclienttest {
class TestReceiver;
}

namespace enginetest {

// The picture the screen shows: smooth gradients with a few sharp shapes,
// the kind of content a presentation has.
QImage KnownPicture(int width, int height);

// A private Xvfb of the given size, $DISPLAY pointing at it, its root window
// showing a picture and the pointer parked in the bottom right corner.
class Screen {
 public:
  Screen(int width, int height);
  ~Screen();
  bool ready() const { return display_ != nullptr; }
  std::string whyNot() const;
  const std::string& name() const { return name_; }
  const QImage& picture() const { return picture_; }
  // Where the X pointer is (xdotool getmouselocation).
  bool pointer(int* x, int* y) const;
  void movePointer(int x, int y) const;

 private:
  std::unique_ptr<capture_test::PrivateXServer> server_;
  std::string name_;
  Display* display_ = nullptr;
  QImage picture_;
};

// The secrets file the engine reads at every login, pointing the unified
// protocol's certificate check at the test receivers' authority; set as the
// user's configuration for the life of the object.
class TestSecrets {
 public:
  TestSecrets();
  ~TestSecrets();

 private:
  testsupport::ScratchDir dir_{"engine-secrets"};
  std::string previous_;
  bool hadPrevious_ = false;
};

// One frame or sound block a receiver reported, with its payload.
struct Received {
  std::string bytes;
  int codec = 0;  // 4 JPEG, 7 H.264 (0: not reported)
  int width = 0;
  int height = 0;
  int sampleRate = 0;  // sound
  int channels = 0;
  int info = 0;
};

// One test receiver of a generation on a loopback address, dumping what it
// receives.
class Receiver {
 public:
  // generation: 10, 20 or 30. address: 127.x.y.z it listens on.
  Receiver(int generation, const std::string& address = "127.0.0.1");
  ~Receiver();
  bool ready() const;
  std::string error() const;
  int generation() const { return generation_; }
  const std::string& address() const { return address_; }
  Lumacast2::ReceiverPorts ports() const { return ports_; }
  // The login the receiver takes.
  QString user() const;
  QString code() const;

  // Video frames and sound blocks received so far, in order.
  std::vector<Received> frames() const;
  std::vector<Received> sound() const;
  std::size_t frameCount() const;
  bool waitForFrames(std::size_t count, std::chrono::milliseconds limit) const;
  // Asks the sender for a full frame (the first and second generation).
  bool requestFullFrame();
  // Remote input: an absolute pointer position (0 to 65535 on each axis).
  bool sendPointer(int x, int y);
  // The first generation's own start and stop requests (the receiver puts
  // the sender on its screen in `layout`, or takes it off).
  bool startFromReceiver(int layout);
  bool stopFromReceiver();
  // The result byte of the sender's acknowledgement of that start (-1 while
  // none came within the limit).
  int startAcknowledged(std::chrono::milliseconds limit);
  std::string reports() const;

 private:
  std::string videoDump() const;
  std::string audioDump() const;

  int generation_;
  std::string address_;
  testsupport::ScratchDir dir_{"engine-receiver"};
  std::unique_ptr<lmc1test::ReceiverProcess> lmc1_;
  std::unique_ptr<lmc2test::ReceiverProcess> lmc2_;
  std::unique_ptr<upclienttest::TestReceiver> up_;
  Lumacast2::ReceiverPorts ports_;
};

// A desktop client with the system's capture, encoders and input, pointed
// at a receiver's ports.
DesktopClient::Options ClientOptions(const Lumacast2::ReceiverPorts& ports);

// A loopback address of its own for this process (127.P.Q.n), so that
// parallel test programs never meet on one.
std::string LoopbackAddress(int n);

// ---- the outside tools ----

struct ProbedFrame {
  bool key = false;
  char type = '?';
  int width = 0;
  int height = 0;
};
// ffprobe's frames of an H.264 elementary stream (empty when it fails).
std::vector<ProbedFrame> ProbeH264(const std::string& path, std::string* error);
// Frame `index` (from 0) of the stream decoded to 8-bit RGB (ffmpeg).
QImage DecodeFrame(const std::string& path, int index, int width, int height, std::string* error);
// PSNR in dB of two pictures of one size (RGB, 8 bits each).
double Psnr(const QImage& a, const QImage& b);
struct JpegFacts {
  bool decodes = false;  // djpeg took it
  int quality = 0;       // identify's estimate
  int width = 0;
  int height = 0;
};
JpegFacts InspectJpeg(const std::string& path);
// The strongest frequency of 16-bit PCM (sox stat -freq); 0 on failure.
double PeakFrequency(const std::string& path, int sampleRate, int channels, std::string* error);

// Threads of this process now.
int ThreadCount();

}  // namespace enginetest
