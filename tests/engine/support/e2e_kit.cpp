/*
 * Gives end-to-end tests a known picture on a private X screen, receivers of three protocol
 * generations to send it to, and ways to measure what arrived. Screen paints the picture on the
 * root window and points DISPLAY at its server; a Receiver runs one process, and its ports reach
 * the client through ClientOptions. The processes write raw payloads to dump files and report the
 * sizes apart from them, so frames and sound join the two again. The functions at the end run
 * outside tools over those bytes and turn their output into values to compare. Screen and
 * TestSecrets change environment variables of the whole process, so two of a kind at once would
 * disturb each other.
 */
#include "support/e2e_kit.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QColor>
#include <QFile>
#include <QPainter>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "capture/support/x_server.h"
#include "facade/api/lumacast2_client_api.h"
#include "lmc1/support/fixtures.h"
#include "lmc1/support/receiver_process.h"
#include "sdk/lmc2/support/receiver_process.h"
#include "upclient/support/receiver_pki.h"
#include "upclient/support/test_receiver.h"

namespace enginetest {

// ---- the picture ----

QImage KnownPicture(int width, int height) {
  // Smooth gradients with a few hard-edged shapes on top, computed from the size alone, so the
  // same size gives the same picture in each run.
  QImage picture(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
    for (int x = 0; x < width; ++x) {
      // Red runs from 40 at the left edge to 200 at the right, green from 60 to 200 downwards, and
      // blue swings between 68 and 188, so no channel leaves 0 to 255. The max keeps a picture one
      // pixel wide or high from dividing by zero.
      const int r = 40 + 160 * x / std::max(width - 1, 1);
      const int g = 60 + 140 * y / std::max(height - 1, 1);
      const int b = 128 + static_cast<int>(60 * std::sin((x + y) / 180.0));
      row[x] = qRgb(r, g, b);
    }
  }
  QPainter painter(&picture);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(250, 250, 245));
  // At 1920x1080 this is a 640x270 rectangle at (192, 135). The shapes scale with the picture and
  // make a shifted or swapped image easy to tell.
  painter.drawRect(width / 10, height / 8, width / 3, height / 4);
  painter.setBrush(QColor(20, 40, 90));
  painter.drawRect(width / 2, height / 2, width / 4, height / 5);
  painter.setBrush(QColor(200, 30, 30));
  painter.drawEllipse(QPoint(width * 3 / 4, height / 4), width / 12, width / 12);
  painter.end();
  return picture;
}

// ---- the screen ----

Screen::Screen(int width, int height) {
  // Depth 24 goes with the 32-bit pixels of Format_RGB32, which are sent to the server below
  // without conversion.
  server_ = std::make_unique<capture_test::PrivateXServer>(std::to_string(width) + "x" + std::to_string(height) +
                                                            "x24");
  name_ = server_->display();
  // An empty name means the server did not come up. The constructor then ends with no display and
  // no picture, and whyNot carries the reason.
  if (name_.empty()) return;
  // Set for the whole process, so code that opens the default display, and child processes such as
  // xdotool, reach the private server.
  setenv("DISPLAY", name_.c_str(), 1);
  display_ = XOpenDisplay(name_.c_str());
  if (!display_) return;
  picture_ = KnownPicture(width, height);
  const int screen = DefaultScreen(display_);
  const Window root = RootWindow(display_, screen);
  const Pixmap pixmap = XCreatePixmap(display_, root, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                      static_cast<unsigned>(DefaultDepth(display_, screen)));
  // The XImage borrows the pixels of picture_ instead of copying them; 32 is the row padding in
  // bits, and bytesPerLine gives the real row length.
  XImage* image = XCreateImage(display_, DefaultVisual(display_, screen),
                               static_cast<unsigned>(DefaultDepth(display_, screen)), ZPixmap, 0,
                               reinterpret_cast<char*>(picture_.bits()), static_cast<unsigned>(width),
                               static_cast<unsigned>(height), 32, static_cast<int>(picture_.bytesPerLine()));
  const GC gc = XCreateGC(display_, pixmap, 0, nullptr);
  XPutImage(display_, pixmap, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
  // XDestroyImage frees the data it points at, and this memory belongs to the QImage. Without the
  // null it would be freed twice.
  image->data = nullptr;  // the picture's own
  XDestroyImage(image);
  XFreeGC(display_, gc);
  XSetWindowBackgroundPixmap(display_, root, pixmap);
  // Setting a background does not repaint the window; clearing it does. The server keeps what it
  // needs of the pixmap, so it can be freed right afterwards.
  XClearWindow(display_, root);
  XFreePixmap(display_, pixmap);
  // In the bottom right corner the pointer hides next to nothing of the picture, should a capture
  // include it.
  XWarpPointer(display_, 0, root, 0, 0, 0, 0, width - 1, height - 1);
  // Waits until the server has carried out the requests. Otherwise they could still sit in the
  // buffer while a test already grabs the screen.
  XSync(display_, False);
}

// The connection is closed in the body, before the members and with them the server go away; Xlib
// ends the process when it finds its server gone.
Screen::~Screen() {
  if (display_) XCloseDisplay(display_);
}

std::string Screen::whyNot() const { return server_ ? server_->whyNot() : std::string("no X server"); }

// Asks xdotool, whose --shell form prints lines such as "X=812". The result is true only when both
// coordinates were found; on false one of them may already have been written.
bool Screen::pointer(int* x, int* y) const {
  std::string out;
  if (testsupport::runCommand({"xdotool", "getmouselocation", "--shell"}, &out) != 0) return false;
  std::istringstream lines(out);
  std::string line;
  bool gotX = false, gotY = false;
  while (std::getline(lines, line)) {
    // The comma expression stores the number after "X=" and then yields true, so a coordinate of 0
    // still counts as found.
    if (line.rfind("X=", 0) == 0) gotX = (*x = std::atoi(line.c_str() + 2), true);
    if (line.rfind("Y=", 0) == 0) gotY = (*y = std::atoi(line.c_str() + 2), true);
  }
  return gotX && gotY;
}

// The tool's exit code is not passed on; a caller that needs certainty reads the position back
// with pointer().
void Screen::movePointer(int x, int y) const {
  testsupport::runCommand({"xdotool", "mousemove", std::to_string(x), std::to_string(y)});
}

// ---- secrets ----

TestSecrets::TestSecrets() {
  // Writes a configuration file that names the test authority as the one to check receivers
  // against, then makes its folder the user's configuration folder. The former setting comes back
  // in the destructor.
  const upclienttest::ReceiverPki& pki = upclienttest::receiverPki();
  const std::string folder = dir_.path() + "/Velto";
  ::mkdir(folder.c_str(), 0700);
  const std::string file = folder + "/secrets.conf";
  {
    // The stream has a block of its own so that the file is flushed and closed before its mode is
    // changed and before a client can read it.
    std::ofstream out(file);
    out << "[Receivers]\nRECEIVER_CA_FILE=" << pki.authority << "\n";
  }
  ::chmod(file.c_str(), 0600);
  // A variable that was set but empty differs from one that was not set, so the flag records which
  // it was and the destructor can restore either.
  if (const char* before = std::getenv("XDG_CONFIG_HOME")) {
    previous_ = before;
    hadPrevious_ = true;
  }
  setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
}

TestSecrets::~TestSecrets() {
  if (hadPrevious_)
    setenv("XDG_CONFIG_HOME", previous_.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
}

// ---- receivers ----

Receiver::Receiver(int generation, const std::string& address) : generation_(generation), address_(address) {
  // Starts the one process this generation needs and notes its ports if it came up. A process that
  // failed, or an unknown generation, shows in ready(). The first generation's dump paths can be
  // asked for here because they depend on generation_ alone; the second's need lmc2_ to exist.
  switch (generation) {
    case Lumacast2::PROTOCOL_TYPE_LMCV1:
      lmc1_ = std::make_unique<lmc1test::ReceiverProcess>(lmc1test::WithLoopbackPorts(
          {"--bind", address, "--image-dump", videoDump(), "--pcm-dump", audioDump()}));
      if (lmc1_->ready()) ports_.lmc1 = lmc1test::PortsOf(*lmc1_);
      break;
    case Lumacast2::PROTOCOL_TYPE_UP:
      upclienttest::receiverPki();
      up_ = std::make_unique<upclienttest::TestReceiver>(
          std::vector<std::string>{"--bind", address, "--dump", dir_.path()});
      if (up_->started()) ports_.unifiedControl = up_->port();
      break;
    case Lumacast2::PROTOCOL_TYPE_LMCV2:
      // The name and password have to match what user() and code() return, or the login is
      // refused.
      lmc2_ = std::make_unique<lmc2test::ReceiverProcess>(
          std::vector<std::string>{"--bind", address, "--user", "alice", "--password", "secret"});
      if (lmc2_->ok()) ports_.lmc2 = lmc2_->port();
      break;
    default:
      break;
  }
  // The other generations find nothing at this address's ports: each gets
  // a port nothing listens on.
  if (generation != Lumacast2::PROTOCOL_TYPE_LMCV1) ports_.lmc1.command = {1};
  if (generation != Lumacast2::PROTOCOL_TYPE_UP) ports_.unifiedControl = 1;
  if (generation != Lumacast2::PROTOCOL_TYPE_LMCV2) ports_.lmc2 = 1;
}

// Defined here, where the process types are complete, as unique_ptr needs them to delete what it
// holds.
Receiver::~Receiver() = default;

// At most one of the three pointers is set, so the first one found decides; with none the answer
// is false.
bool Receiver::ready() const {
  if (lmc1_) return lmc1_->ready();
  if (up_) return up_->started();
  if (lmc2_) return lmc2_->ok();
  return false;
}

std::string Receiver::error() const { return up_ ? up_->error() : "the receiver did not start"; }

QString Receiver::user() const {
  return generation_ == Lumacast2::PROTOCOL_TYPE_LMCV2 ? QStringLiteral("alice") : QStringLiteral("tester");
}

QString Receiver::code() const {
  return generation_ == Lumacast2::PROTOCOL_TYPE_LMCV2 ? QStringLiteral("secret") : QString();
}

// The second generation's process keeps dumps in a folder of its own, so lmc2_ must exist. For a
// unified-protocol receiver this path is not the one read: frames() uses a dump for each session.
std::string Receiver::videoDump() const {
  if (generation_ == Lumacast2::PROTOCOL_TYPE_LMCV2) return lmc2_->dumpFile("stream0.video");
  return dir_.file("image.dump");
}

std::string Receiver::audioDump() const {
  if (generation_ == Lumacast2::PROTOCOL_TYPE_LMCV2) return lmc2_->dumpFile("stream0.audio");
  return dir_.file("pcm.dump");
}

namespace {

// Cuts a dump into the payloads whose sizes the reports give, in order.
void Split(std::vector<Received>& items, const std::string& dump) {
  // With sizes 100, 50 and 80 and a dump of 170 bytes, the pieces start at 0, 100 and 150; the
  // third would end at 230, so two items remain. A payload reported but not yet written in full is
  // thus left out, not cut short.
  std::size_t offset = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::size_t size = items[i].bytes.size();  // the size is parked there until now
    if (offset + size > dump.size()) {
      items.resize(i);
      return;
    }
    items[i].bytes = dump.substr(offset, size);
    offset += size;
  }
}

}  // namespace

// First gathers the reports, with the size held in an item's bytes, then reads the dump and fills
// in the contents. This order matters: the dump is then at least as new as the reports. The result
// is a snapshot, and a later call can return more.
std::vector<Received> Receiver::frames() const {
  std::vector<Received> items;
  if (up_) {
    // Stream frames come on the media connection, pictures of the quarter
    // layouts and shared images as resources: each from its own dump, in
    // the order they were reported.
    struct Piece {
      // Names a dump and a position in its list, not a pointer, because the lists still grow while
      // the reports are read.
      std::string file;
      std::size_t index;
    };
    std::map<std::string, std::vector<Received>> byFile;
    std::vector<Piece> order;
    for (const Json::Value& e : up_->lines()) {
      const std::string event = e["event"].asString();
      const bool frame = event == "frame" && e["kind"].asString() == "video";
      if (!frame && event != "resourceReceived") continue;
      Received r;
      r.bytes.resize(e["size"].asUInt());
      r.width = e["width"].asInt();
      r.height = e["height"].asInt();
      // Resources are marked with codec 4, as JPEG is elsewhere; frames of the media connection
      // keep 0, so 0 does not name a codec here.
      r.codec = frame ? 0 : 4;
      const std::string file = e["session"].asString() + (frame ? "-video.bin" : "-resources.bin");
      byFile[file].push_back(std::move(r));
      order.push_back({file, byFile[file].size() - 1});
    }
    for (auto& [file, part] : byFile) Split(part, testsupport::readFile(dir_.file(file)));
    // Reports of frame, picture, frame come back as video 0, resource 0, video 1. A piece that
    // Split dropped for want of bytes is passed over.
    for (const Piece& piece : order) {
      const std::vector<Received>& part = byFile[piece.file];
      if (piece.index < part.size()) items.push_back(part[piece.index]);
    }
    return items;
  }
  if (lmc2_) {
    for (const Json::Value& e : lmc2_->reports("video")) {
      Received r;
      r.bytes.resize(e["size"].asUInt());
      r.codec = e["codec"].asInt();
      items.push_back(std::move(r));
    }
  } else if (lmc1_) {
    for (const Json::Value& e : lmc1_->lines()) {
      if (e["ev"].asString() != "image") continue;
      Received r;
      r.bytes.resize(e["n"].asUInt());
      r.codec = e["cd"].asInt();
      items.push_back(std::move(r));
    }
  }
  Split(items, testsupport::readFile(videoDump()));
  return items;
}

// Works as frames() does, but sound of the unified protocol is grouped by session: blocks reported
// for sessions a, b, a come back as a, a, b. Sessions stand in the order of their first block.
std::vector<Received> Receiver::sound() const {
  std::vector<Received> items;
  if (up_) {
    std::map<std::string, std::vector<Received>> bySession;
    std::vector<std::string> order;
    for (const Json::Value& e : up_->events("audio")) {
      Received r;
      r.bytes.resize(e["size"].asUInt());
      r.sampleRate = e["sampleRate"].asInt();
      r.channels = e["channels"].asInt();
      // The meaning of info depends on the generation: bits per sample here, the reported
      // sampleInfo for the second, and left at its default for the first.
      r.info = e["bitsPerSample"].asInt();
      const std::string session = e["session"].asString();
      if (!bySession.count(session)) order.push_back(session);
      bySession[session].push_back(std::move(r));
    }
    for (const std::string& session : order) {
      std::vector<Received>& part = bySession[session];
      Split(part, testsupport::readFile(dir_.file(session + "-audio.bin")));
      items.insert(items.end(), part.begin(), part.end());
    }
    return items;
  }
  if (lmc2_) {
    for (const Json::Value& e : lmc2_->reports("audio")) {
      Received r;
      r.bytes.resize(e["size"].asUInt());
      r.info = e["sampleInfo"].asInt();
      items.push_back(std::move(r));
    }
  } else if (lmc1_) {
    for (const Json::Value& e : lmc1_->lines()) {
      if (e["ev"].asString() != "pcm") continue;
      Received r;
      r.bytes.resize(e["length"].asUInt());
      items.push_back(std::move(r));
    }
  }
  Split(items, testsupport::readFile(audioDump()));
  return items;
}

// Counts the same reports that frames() uses but reads no dump, which keeps it cheap enough to
// poll. It can run ahead of frames(), which leaves out payloads the dump does not hold yet.
std::size_t Receiver::frameCount() const {
  if (up_)
    return up_->events("frame", [](const Json::Value& e) { return e["kind"].asString() == "video"; }).size() +
           up_->events("resourceReceived").size();
  if (lmc2_) return lmc2_->reports("video").size();
  std::size_t count = 0;
  if (lmc1_)
    for (const Json::Value& e : lmc1_->lines()) count += e["ev"].asString() == "image";
  return count;
}

bool Receiver::waitForFrames(std::size_t count, std::chrono::milliseconds limit) const {
  return testsupport::waitUntil([&] { return frameCount() >= count; }, limit);
}

// What true means differs: for the first generation the command was taken, for the second the
// receiver also reported the request within ten seconds. The unified protocol has no such request
// here and gives false.
bool Receiver::requestFullFrame() {
  if (lmc1_) return lmc1_->command("event 70" + std::string(30, '0'));
  if (lmc2_) {
    lmc2_->command("full-frame 0");
    return !lmc2_->waitFor("full-frame", 1, std::chrono::seconds(10)).empty();
  }
  return false;
}

bool Receiver::sendPointer(int x, int y) {
  if (!lmc1_) return false;
  // The first generation's keyboard command carries absolute pointer axes
  // as input events (type 3; code 0 x, code 1 y), little-endian.
  auto event = [](std::uint16_t type, std::uint16_t code, std::uint32_t value) {
    char hex[64];
    // For x = 800, which is 0x0320, the type, code and value become 03 00, 00 00 and 20 03 00 00,
    // low byte first. The text is 38 digits long and fits the buffer with its end mark.
    std::snprintf(hex, sizeof hex, "0000000000000000%02x%02x%02x%02x%02x%02x%02x%02x000000", type & 255, type >> 8,
                  code & 255, code >> 8, value & 255, (value >> 8) & 255, (value >> 16) & 255, value >> 24);
    return std::string(hex);
  };
  // One event carries one axis, so a move takes two; y is not sent if the x command failed.
  return lmc1_->command("event F1" + event(3, 0, static_cast<std::uint32_t>(x))) &&
         lmc1_->command("event F1" + event(3, 1, static_cast<std::uint32_t>(y)));
}

bool Receiver::startFromReceiver(int layout) {
  return lmc1_ && lmc1_->command("start " + std::to_string(layout));
}

bool Receiver::stopFromReceiver() { return lmc1_ && lmc1_->command("stop"); }

// Returns the result the receiver reported with its acknowledgement, or -1 when none came within
// the limit or the receiver is of another generation.
int Receiver::startAcknowledged(std::chrono::milliseconds limit) {
  if (!lmc1_) return -1;
  const Json::Value ack =
      lmc1_->waitFor([](const Json::Value& e) { return e["ev"].asString() == "ack" && e["code"].asInt() == 0x87; },
                     limit);
  return ack.isNull() ? -1 : ack["result"].asInt();
}

std::string Receiver::reports() const {
  if (up_) return up_->log();
  if (lmc2_) return lmc2_->output();
  std::string text;
  if (lmc1_)
    for (const Json::Value& line : lmc1_->lines()) text += line.toStyledString();
  return text;
}

// Makes a new api object on each call and keeps no pointer to it, so call it once for each client.
// The ports are set before a client sees the object.
DesktopClient::Options ClientOptions(const Lumacast2::ReceiverPorts& ports) {
  DesktopClient::Options options;
  auto* api = new Lumacast2::Lumacast2ClientAPI();
  api->SetReceiverPorts(ports);
  options.api = api;
  options.arguments = QStringList{QStringLiteral("/opt/lumacast/Lumacast")};
  // A fixed answer keeps the result from depending on the drives of the machine that runs the
  // tests.
  options.removableDrive = [] { return false; };
  return options;
}

std::string LoopbackAddress(int n) {
  // The process id fills the two middle parts, so test processes running side by side get
  // different addresses: id 4660 gives 1 + 18 = 19 and 52. The first of them lies between 1 and
  // 254. Ids that differ by 65024 would meet again. The caller's n is the last part and must be
  // from 1 to 254.
  const int pid = static_cast<int>(::getpid());
  return "127." + std::to_string(1 + (pid >> 8) % 254) + "." + std::to_string(pid % 256) + "." + std::to_string(n);
}

// ---- tools ----

std::vector<ProbedFrame> ProbeH264(const std::string& path, std::string* error) {
  // With -v error the tool's error output holds complaints alone. The input is named as raw H.264
  // because a bare stream has no container to tell its format.
  const testsupport::RunResult run = testsupport::runTool(
      {"ffprobe", "-v", "error", "-f", "h264", "-select_streams", "v", "-show_entries",
       "frame=key_frame,pict_type,width,height", "-of", "csv=p=0", path},
      std::chrono::seconds(120));
  std::vector<ProbedFrame> frames;
  if (run.exitCode != 0) {
    *error = run.err;
    return frames;
  }
  // ffprobe can meet a broken frame and still exit with 0, so its complaints are passed on beside
  // the frames. With nothing to report, error keeps its former value; start with an empty string.
  if (!run.err.empty()) *error = run.err;
  std::istringstream lines(run.out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    // key_frame,width,height,pict_type in ffprobe's own field order.
    std::istringstream fields(line);
    std::string key, width, height, type;
    std::getline(fields, key, ',');
    std::getline(fields, width, ',');
    std::getline(fields, height, ',');
    std::getline(fields, type, ',');
    ProbedFrame f;
    // A line "1,1920,1080,I" becomes a key frame of 1920x1080 with type I. A missing type is
    // stored as a question mark.
    f.key = key == "1";
    f.width = std::atoi(width.c_str());
    f.height = std::atoi(height.c_str());
    f.type = type.empty() ? '?' : type[0];
    frames.push_back(f);
  }
  return frames;
}

// Decodes the one frame at index, counted from 0, into raw RGB bytes in a file beside the input.
// The backslash keeps ffmpeg from reading the comma in the select expression as the start of
// another filter.
QImage DecodeFrame(const std::string& path, int index, int width, int height, std::string* error) {
  const std::string raw = path + ".frame.rgb";
  const testsupport::RunResult run = testsupport::runTool(
      {"ffmpeg", "-v", "error", "-y", "-f", "h264", "-i", path, "-vf", "select=eq(n\\," + std::to_string(index) + ")",
       "-vsync", "0", "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", raw},
      std::chrono::seconds(180));
  if (run.exitCode != 0) {
    *error = run.err;
    return QImage();
  }
  const std::string bytes = testsupport::readFile(raw);
  // Raw video has no header, so its length is the one check on the size: 1920x1080 needs 6220800
  // bytes. An index past the end or a stream of another size fails here.
  if (bytes.size() != static_cast<std::size_t>(width) * height * 3) {
    *error = "decoded " + std::to_string(bytes.size()) + " bytes";
    return QImage();
  }
  QImage image(width, height, QImage::Format_RGB888);
  // Copied row by row because QImage pads rows to four bytes: at a width of 1366 the tool writes
  // 4098 bytes a row and the image has 4100.
  for (int y = 0; y < height; ++y)
    std::memcpy(image.scanLine(y), bytes.data() + static_cast<std::size_t>(y) * width * 3,
                static_cast<std::size_t>(width) * 3);
  return image;
}

// Peak signal-to-noise ratio in decibels over the three colour channels; higher is closer. A
// difference of 8 in each channel gives a mean square of 64 and about 30.1 dB.
double Psnr(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
  // Images that cannot be compared score 0, which fails a lower limit instead of passing
  // unnoticed.
  if (x.size() != y.size() || x.isNull()) return 0;
  double sum = 0;
  for (int row = 0; row < x.height(); ++row) {
    const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col) {
      const double dr = qRed(p[col]) - qRed(q[col]), dg = qGreen(p[col]) - qGreen(q[col]),
                   db = qBlue(p[col]) - qBlue(q[col]);
      sum += dr * dr + dg * dg + db * db;
    }
  }
  const double mse = sum / (3.0 * x.width() * x.height());
  // Equal images have no error to divide by, so they get 99 in place of infinity.
  return mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Two tools answer two questions: djpeg whether the file decodes, identify its estimated quality
// and its size. If identify fails, those three fields keep their defaults.
JpegFacts InspectJpeg(const std::string& path) {
  JpegFacts facts;
  facts.decodes = testsupport::runTool({"djpeg", "-outfile", "/dev/null", path}).exitCode == 0;
  const testsupport::RunResult run = testsupport::runTool({"identify", "-format", "%Q %w %h", path});
  if (run.exitCode == 0) {
    std::istringstream in(run.out);
    in >> facts.quality >> facts.width >> facts.height;
  }
  return facts;
}

double PeakFrequency(const std::string& path, int sampleRate, int channels, std::string* error) {
  // Reads the file as signed 16-bit samples and keeps the first channel. The -n option drops the
  // sound output, and the stat effect writes to the error stream, which is why run.err is parsed
  // below.
  const testsupport::RunResult run = testsupport::runTool(
      {"sox", "-t", "raw", "-r", std::to_string(sampleRate), "-e", "signed", "-b", "16", "-c", std::to_string(channels),
       path, "-n", "remix", "1", "stat", "-freq"},
      std::chrono::seconds(120));
  if (run.exitCode != 0) {
    *error = run.err;
    return 0;
  }
  // stat -freq writes "frequency  amplitude" lines before its summary.
  double best = -1, peak = 0;
  std::istringstream lines(run.err);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    double frequency = 0, amplitude = 0;
    std::string rest;
    // Keeps lines of exactly two numbers. A summary line such as "Samples read: 96000" fails at
    // its first word, and a line with a third field is dropped too.
    if (!(fields >> frequency >> amplitude) || (fields >> rest)) continue;
    // The strict comparison keeps the first of equally strong frequencies. Without a usable line
    // the function returns 0.
    if (amplitude > best) {
      best = amplitude;
      peak = frequency;
    }
  }
  return peak;
}

// Counts the entries of this process's task folder in /proc, one for each thread, the calling one
// included. It returns 0 if the folder cannot be opened.
int ThreadCount() {
  int count = 0;
  if (DIR* dir = ::opendir("/proc/self/task")) {
    while (dirent* entry = ::readdir(dir))
      if (entry->d_name[0] != '.') ++count;
    ::closedir(dir);
  }
  return count;
}

}  // namespace enginetest
