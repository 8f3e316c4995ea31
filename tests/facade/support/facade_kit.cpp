/*
 * Runs the test receiver of one protocol generation and tells the facade tests which ports to use,
 * where the received media lands and what the receiver reported. Each generation's port first
 * points at a held port where nobody listens; the chosen generation's entry is replaced once its
 * receiver is up. The generation picked at construction decides which receiver exists, so ready()
 * has to be checked before the rest is relied on.
 */
#include "support/facade_kit.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <json/writer.h>

#include "lmc1/support/fixtures.h"
#include "lmc1/support/receiver_process.h"
#include "support/receiver_process.h"
#include "upclient/support/test_receiver.h"

namespace facadetest {

// Binds to port 0, so the system picks a free one, and reads the number back. The socket never
// listens: connections are refused, while holding it open keeps other programs from taking the
// port. If a step fails, `port_` keeps its initial value.
ClosedPort::ClosedPort() {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port_ = ntohs(address.sin_port);
}

ClosedPort::~ClosedPort() {
  if (fd_ >= 0) ::close(fd_);
}

ReceiverSet::ReceiverSet(int generation, std::vector<std::string> options) : generation_(generation) {
  ports_.lmc1.command = {lmc1Port_.port()};
  ports_.lmc1.imageBlock = {};
  ports_.unifiedControl = upPort_.port();
  ports_.lmc2 = lmc2Port_.port();
  switch (generation) {
    case Lumacast2::PROTOCOL_TYPE_LMCV1:
      // Both paths come from the default branches of the dump methods, which already work here
      // because `generation_` is set before the body runs.
      options.insert(options.end(), {"--image-dump", videoDump(), "--pcm-dump", audioDump()});
      lmc1_ = std::make_unique<lmc1test::ReceiverProcess>(lmc1test::WithLoopbackPorts(options));
      if (lmc1_->ready()) ports_.lmc1 = lmc1test::PortsOf(*lmc1_);
      break;
    case Lumacast2::PROTOCOL_TYPE_UP:
      options.insert(options.end(), {"--dump", dir_.path()});
      up_ = std::make_unique<upclienttest::TestReceiver>(options);
      if (up_->started()) ports_.unifiedControl = up_->port();
      break;
    case Lumacast2::PROTOCOL_TYPE_LMCV2:
      // The receiver is given the same user and code that the tests log in with, so the two sides
      // cannot drift apart.
      options.insert(options.end(), {"--user", UserFor(generation), "--password", CodeFor(generation)});
      lmc2_ = std::make_unique<lmc2test::ReceiverProcess>(options);
      if (lmc2_->ok()) ports_.lmc2 = lmc2_->port();
      break;
    default:
      break;
  }
}

// Defined here, where the receiver types are complete, as deleting them through unique_ptr
// requires.
ReceiverSet::~ReceiverSet() = default;

// Each case reads the pointer the constructor filled for that generation. An unknown generation
// started nothing, so there is nothing to wait for.
bool ReceiverSet::ready() const {
  switch (generation_) {
    case Lumacast2::PROTOCOL_TYPE_LMCV1: return lmc1_->ready();
    case Lumacast2::PROTOCOL_TYPE_UP: return up_->started();
    case Lumacast2::PROTOCOL_TYPE_LMCV2: return lmc2_->ok();
    default: return true;
  }
}

std::string ReceiverSet::error() const { return up_ ? up_->error() : std::string("receiver did not start"); }

// The LMCV2 receiver chooses its own dump location and has to be asked, so it must exist by then.
std::string ReceiverSet::videoDump() const {
  switch (generation_) {
    case Lumacast2::PROTOCOL_TYPE_UP: return dir_.file("session-1-video.bin");
    case Lumacast2::PROTOCOL_TYPE_LMCV2: return lmc2_->dumpFile("stream0.video");
    default: return dir_.file("image.dump");
  }
}

std::string ReceiverSet::audioDump() const {
  switch (generation_) {
    case Lumacast2::PROTOCOL_TYPE_UP: return dir_.file("session-1-audio.bin");
    case Lumacast2::PROTOCOL_TYPE_LMCV2: return lmc2_->dumpFile("stream0.audio");
    default: return dir_.file("pcm.dump");
  }
}

// Each receiver is ended in its own way: a close command, a quit command, or stopping the process.
void ReceiverSet::dropConnection() {
  if (lmc1_) lmc1_->command("close");
  if (lmc2_) lmc2_->command("quit");
  if (up_) up_->process().stop();
}

std::string ReceiverSet::reports() const {
  if (up_) return up_->log();
  if (lmc2_) return lmc2_->output();
  std::string text;
  if (lmc1_) {
    Json::StreamWriterBuilder compact;
    // An empty indentation keeps each reported entry on one line of the text.
    compact["indentation"] = "";
    for (const Json::Value& line : lmc1_->lines()) text += Json::writeString(compact, line) + "\n";
  }
  return text;
}

const char* UserFor(int generation) { return generation == Lumacast2::PROTOCOL_TYPE_LMCV2 ? "alice" : "tester"; }

const char* CodeFor(int generation) { return generation == Lumacast2::PROTOCOL_TYPE_LMCV2 ? "secret" : ""; }

}  // namespace facadetest
