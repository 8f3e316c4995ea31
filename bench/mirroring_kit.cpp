/*
 * Sets up the surroundings of a mirroring benchmark inside its own process and reads the CPU time
 * spent there. AnimatedScreen points DISPLAY at an X server and keeps a drawing thread busy until
 * it is destroyed; Secrets does the like for XDG_CONFIG_HOME with a scratch folder. Both change
 * the environment of the whole process, so they have to exist before the code that reads those
 * variables runs. The ports of an UpReceiver go through ClientOptions into a client's API object.
 * The drawing thread adds up its own CPU time, which a caller can subtract from the process total.
 */
#include "mirroring_kit.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "capture/support/x_server.h"
#include "facade/api/lumacast2_client_api.h"
#include "support/scratch_dir.h"
#include "upclient/support/receiver_pki.h"
#include "upclient/support/test_receiver.h"

namespace benchkit {

namespace {

QImage Picture(int width, int height) {
  QImage picture(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
    for (int x = 0; x < width; ++x)
      row[x] = qRgb(40 + 160 * x / width, 60 + 140 * y / height, 128 + static_cast<int>(60 * std::sin((x + y) / 180.0)));
  }
  QPainter painter(&picture);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(250, 250, 245));
  painter.drawRect(width / 10, height / 8, width / 3, height / 4);
  painter.setBrush(QColor(200, 30, 30));
  painter.drawEllipse(QPoint(width * 3 / 4, height / 4), width / 12, width / 12);
  // Lines of "text": thin dark strokes of varying length, as a slide has.
  painter.setBrush(QColor(30, 30, 30));
  for (int i = 0; i < 40; ++i)
    painter.drawRect(width / 10 + 8, height / 8 + 12 + i * 12, 80 + (i * 37) % (width / 4), 3);
  painter.end();
  return picture;
}

// Counts only the thread that calls it, so draw has to take both readings itself; time asleep does
// not count.
long long ThreadNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

}  // namespace

AnimatedScreen::AnimatedScreen(int width, int height) : width_(width), height_(height) {
  server_ = std::make_unique<capture_test::PrivateXServer>(std::to_string(width) + "x" + std::to_string(height) +
                                                            "x24");
  display_ = server_->display();
  if (display_.empty()) return;
  setenv("DISPLAY", display_.c_str(), 1);
  // Filled before the thread starts, as draw reads it without a lock.
  picture_ = Picture(width, height);
  ready_ = true;
  thread_ = std::thread([this] { draw(); });
}

AnimatedScreen::~AnimatedScreen() {
  // The drawing loop sees the flag after its current sleep. The join comes before the members are
  // destroyed, so the server object outlives the thread's connection to it.
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
}

double AnimatedScreen::drawingCpuSeconds() const { return static_cast<double>(drawingNs_.load()) / 1e9; }

// The picture as the background, and a block of it moving over it 30 times
// a second: every frame differs from the one before, as a playing video or
// a scrolling document makes it.
void AnimatedScreen::draw() {
  Display* display = XOpenDisplay(display_.c_str());
  if (!display) return;
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  const unsigned depth = static_cast<unsigned>(DefaultDepth(display, screen));
  const Pixmap pixmap = XCreatePixmap(display, root, static_cast<unsigned>(width_), static_cast<unsigned>(height_), depth);
  XImage* image = XCreateImage(display, DefaultVisual(display, screen), depth, ZPixmap, 0,
                               reinterpret_cast<char*>(picture_.bits()), static_cast<unsigned>(width_),
                               static_cast<unsigned>(height_), 32, static_cast<int>(picture_.bytesPerLine()));
  const GC gc = XCreateGC(display, pixmap, 0, nullptr);
  XPutImage(display, pixmap, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_));
  // XCreateImage made no copy, so the data pointer still leads into picture_. XDestroyImage would
  // free that memory, which belongs to the QImage; clearing the pointer prevents it.
  image->data = nullptr;
  XDestroyImage(image);
  // As the window's background, the picture is repainted by the server at each XClearWindow,
  // without sending its pixels again.
  XSetWindowBackgroundPixmap(display, root, pixmap);
  XClearWindow(display, root);
  XSync(display, False);
  const int blockWidth = width_ / 3, blockHeight = height_ / 3;
  auto next = std::chrono::steady_clock::now();
  for (int frame = 0; !stop_.load(); ++frame) {
    const long long before = ThreadNs();
    XClearWindow(display, root);
    // The remainder keeps the block wholly on the screen. At a width of 1920 the block is 640 wide
    // and x stays below 1280: frame 54 gives 1296, so x is 16.
    const int x = (frame * 24) % (width_ - blockWidth);
    const int y = (frame * 10) % (height_ - blockHeight);
    XCopyArea(display, pixmap, root, gc, (frame * 7) % (width_ - blockWidth), height_ / 2 - blockHeight / 2,
              static_cast<unsigned>(blockWidth), static_cast<unsigned>(blockHeight), x, y);
    XSync(display, False);
    drawingNs_.fetch_add(ThreadNs() - before);
    // Counted on from the schedule and not from the present time, so a late frame does not push
    // back those after it.
    next += std::chrono::microseconds(33333);
    std::this_thread::sleep_until(next);
  }
  XFreeGC(display, gc);
  XFreePixmap(display, pixmap);
  XCloseDisplay(display);
}

Secrets::Secrets() {
  const upclienttest::ReceiverPki& pki = upclienttest::receiverPki();
  dir_ = std::make_unique<testsupport::ScratchDir>("bench-secrets");
  const std::string folder = dir_->path() + "/Velto";
  ::mkdir(folder.c_str(), 0700);
  const std::string file = folder + "/secrets.conf";
  {
    std::ofstream out(file);
    out << "[Receivers]\nRECEIVER_CA_FILE=" << pki.authority << "\n";
  }
  ::chmod(file.c_str(), 0600);
  setenv("XDG_CONFIG_HOME", dir_->path().c_str(), 1);
}

Secrets::~Secrets() { unsetenv("XDG_CONFIG_HOME"); }

UpReceiver::UpReceiver(const std::string& address, std::vector<std::string> options) : address_(address) {
  upclienttest::receiverPki();
  options.insert(options.begin(), {"--bind", address});
  receiver_ = std::make_unique<upclienttest::TestReceiver>(options);
}

UpReceiver::~UpReceiver() = default;

bool UpReceiver::ready() const { return receiver_->started(); }

Lumacast2::ReceiverPorts UpReceiver::ports() const {
  Lumacast2::ReceiverPorts ports;
  ports.unifiedControl = receiver_->port();
  // Nothing of the other generations listens there.
  ports.lmc1.command = {1};
  ports.lmc2 = 1;
  return ports;
}

std::uint16_t UpReceiver::mediaPort() const { return receiver_->mediaPort(); }

std::size_t UpReceiver::framesReceived() const {
  return receiver_->events("frame", [](const Json::Value& e) { return e["kind"].asString() == "video"; }).size();
}

DesktopClient::Options ClientOptions(const Lumacast2::ReceiverPorts& ports) {
  DesktopClient::Options options;
  auto* api = new Lumacast2::Lumacast2ClientAPI();
  api->SetReceiverPorts(ports);
  options.api = api;
  options.arguments = QStringList{QStringLiteral("/opt/lumacast/Lumacast")};
  options.removableDrive = [] { return false; };
  return options;
}

// Process 12345 gets 49 and 57 as its middle numbers: 12345 >> 8 is 48, plus 1, and 12345 % 256 is
// 57. The first of them is 1 to 254, never 0, which keeps clear of the default receiver address.
// Processes whose ids lie 65024 apart would share addresses.
std::string LoopbackAddress(int n) {
  const int pid = static_cast<int>(::getpid());
  return "127." + std::to_string(1 + (pid >> 8) % 254) + "." + std::to_string(pid % 256) + "." + std::to_string(n);
}

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double ThreadCpuSeconds() { return static_cast<double>(ThreadNs()) / 1e9; }

// Threads with the same name are added together. Only threads alive at this moment are listed, so
// the time of one that has ended is missing from a later reading.
std::map<std::string, double> CpuByThreadName() {
  std::map<std::string, double> seconds;
  DIR* dir = ::opendir("/proc/self/task");
  if (!dir) return seconds;
  while (dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const std::string base = std::string("/proc/self/task/") + entry->d_name;
    // If the thread is gone by now, the reads fail and 0 is added under an empty name.
    std::ifstream comm(base + "/comm"), schedstat(base + "/schedstat");
    std::string name;
    std::getline(comm, name);
    double ns = 0;
    schedstat >> ns;  // time on the CPU in nanoseconds
    seconds[name] += ns / 1e9;
  }
  ::closedir(dir);
  return seconds;
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // Ten values and p = 0.5 give index 5, the sixth smallest; p = 1 would give 10 and is held at 9.
  // p must not be negative.
  const std::size_t index = std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())));
  return values[index];
}

}  // namespace benchkit
