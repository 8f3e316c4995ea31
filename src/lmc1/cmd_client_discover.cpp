// First-generation broadcast discovery from the command client.
#include <netinet/in.h>

#include <cstring>
#include <set>

#include "foundation/scoped_socket.h"
#include "foundation/wait_utils.h"
#include "foundation/wide_text.h"
#include "lmc1/cmd_client.h"
#include "lmc1/lmc1_log.h"
#include "platform/network_adapters.h"
#include "platform/sockets.h"
#include "platform/time_services.h"

namespace plat = lumacast::platform;

namespace {

const char kQuery[4] = {'V', 'Y', 'R', 'S'};
constexpr std::uint32_t kQueryIntervalMs = 500;

std::string Ipv4Text(std::uint32_t addressNetworkOrder) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = addressNetworkOrder;
  return plat::addressText(reinterpret_cast<sockaddr*>(&address));
}

}  // namespace

// Opens one socket per port, then alternates between sending queries and polling for answers. A
// socket that cannot be opened ends the call, while a port that cannot be bound is skipped.
// Running out of time and being stopped both return 0, so an empty list is how the caller learns
// that nothing answered.
int CmdClient::DeviceDiscover(std::vector<Lmc1DeviceRecord>& devices, const std::atomic<bool>* stop,
                              bool stopAtFirst, std::uint16_t firstPort, std::uint16_t lastPort, int timeoutSeconds,
                              bool sameSubnetOnly) {
  LMC1_LOG(Logger::LEVEL_INFO, "DeviceDiscover %d %hu %hu %d %d", stopAtFirst ? 1 : 0, firstPort, lastPort,
           timeoutSeconds, sameSubnetOnly ? 1 : 0);
  struct PortSocket {
    ScopedSocket socket;
    std::uint16_t port;
  };
  std::vector<PortSocket> sockets;
  // The counter is wider than the port type: with lastPort 65535, a 16-bit counter would wrap to 0
  // and the loop would not end.
  for (unsigned port = firstPort; port <= lastPort; ++port) {
    ScopedSocket socket(plat::openUdpSocket(AF_INET));
    if (socket.Get() == plat::kInvalidSocket) return SetSystemError();
    if (!plat::setBroadcast(socket.Get(), true)) {
      LMC1_LOG(Logger::LEVEL_CRIT, "DeviceDiscover setsockopt(SO_BROADCAST) failed %d",
               plat::windowsNumberFromError(plat::lastSocketError()));
      continue;
    }
    // Shared with the discovery service, which listens on the same ports.
    plat::setReuseAddress(socket.Get(), true);
    // The query leaves from the same port number it is sent to, and answers are read on that
    // socket. The reuse option has to be set before this call to have an effect on it.
    if (!plat::bindSocket(socket.Get(), "0.0.0.0", static_cast<std::uint16_t>(port))) {
      LMC1_LOG(Logger::LEVEL_WARN, "DeviceDiscover bind port# %hu failed %d", static_cast<std::uint16_t>(port),
               plat::windowsNumberFromError(plat::lastSocketError()));
      continue;
    }
    plat::setNonBlocking(socket.Get(), true);
    sockets.push_back({std::move(socket), static_cast<std::uint16_t>(port)});
  }
  // Reached when no port could be prepared, and also when firstPort is greater than lastPort,
  // since the loop then never runs.
  if (sockets.empty())
    return SetError(-6528104,
                    Utf8ToWide("[" + std::to_string(firstPort) + ", " + std::to_string(lastPort) + "]"));

  std::vector<std::uint32_t> targets{INADDR_BROADCAST};
  std::vector<std::uint32_t> masks;
  for (const plat::Ipv4AdapterAddress& adapter : plat::ipv4AdapterAddresses()) {
    targets.push_back(adapter.address | ~adapter.mask);
    if (adapter.mask != 0) masks.push_back(adapter.mask);
  }
  for (std::uint32_t target : targets)
    LMC1_LOG(Logger::LEVEL_DEBUG, "DeviceDiscover candidate broadcast subnet: %s", Ipv4Text(target).c_str());

  devices.clear();
  // Keyed by address alone, so a receiver that answers on several ports is listed once.
  std::set<std::uint32_t> seen;
  const std::uint32_t start = plat::tickCountMs();
  // A negative timeout counts as 0: the loop is not entered, no query is sent and the result is an
  // empty list.
  const std::uint32_t limitMs = static_cast<std::uint32_t>(timeoutSeconds < 0 ? 0 : timeoutSeconds) * 1000u;
  bool queried = false;
  std::uint32_t lastQuery = 0;
  std::size_t nextPort = 0;
  std::vector<plat::SocketHandle> handles;
  // handles, wanted, ready and sockets share one index, so sockets must not change from here on.
  for (const PortSocket& s : sockets) handles.push_back(s.socket.Get());
  const std::vector<unsigned> wanted(handles.size(), plat::kWaitReadable);
  std::vector<unsigned> ready(handles.size());

  while (plat::tickCountMs() - start < limitMs && !(stop && stop->load())) {
    // The first query goes out at once. Each round serves one port, so with three ports a given
    // port is queried about every 1.5 s.
    if (!queried || plat::tickCountMs() - lastQuery > kQueryIntervalMs) {
      queried = true;
      lastQuery = plat::tickCountMs();
      const PortSocket& s = sockets[nextPort];
      for (std::uint32_t target : targets) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(s.port);
        to.sin_addr.s_addr = target;
        const int n = plat::socketSendTo(s.socket.Get(), kQuery, sizeof kQuery, 0,
                                         reinterpret_cast<sockaddr*>(&to), sizeof to);
        if (n != static_cast<int>(sizeof kQuery))
          LMC1_LOG(Logger::LEVEL_WARN, "DeviceDiscover sendto failed %d %hu %d", n, s.port,
                   plat::windowsNumberFromError(plat::lastSocketError()));
      }
      nextPort = (nextPort + 1) % sockets.size();
    }
    // A timeout of 0 only polls; the sleep in the idle branch below sets the pace and keeps the
    // stop flag and the time limit checked.
    const int n = plat::waitSockets(handles.data(), wanted.data(), handles.size(), 0, ready.data());
    if (n < 0) return SetSystemError();
    if (n == 0) {
      PumpMessages();
      plat::sleepMs(kPollPeriodMs);
      continue;
    }
    for (std::size_t i = 0; i < handles.size(); ++i) {
      if (!ready[i]) continue;
      std::uint8_t datagram[Lmc1DeviceRecord::kSize];
      sockaddr_in from{};
      socklen_t fromLength = sizeof from;
      const int size = plat::socketRecvFrom(handles[i], datagram, sizeof datagram, 0,
                                            reinterpret_cast<sockaddr*>(&from), &fromLength);
      if (size <= 0) {
        LMC1_LOG(Logger::LEVEL_DEBUG, "DeviceDiscover recvfrom failed %d %d %hu", size,
                 plat::windowsNumberFromError(plat::lastSocketError()), sockets[i].port);
        continue;
      }
      if (size >= 4 && std::memcmp(datagram, kQuery, sizeof kQuery) == 0) continue;  // a query, ours or not
      const std::string source = Ipv4Text(from.sin_addr.s_addr);
      if (size == static_cast<int>(Lmc1DeviceRecord::kSize) && std::memcmp(datagram, "QVYR", 4) == 0) {
        if (!seen.insert(from.sin_addr.s_addr).second) {
          LMC1_LOG(Logger::LEVEL_DEBUG, "DeviceDiscover got duplicate IP %s %hu", source.c_str(), sockets[i].port);
          continue;
        }
        if (sameSubnetOnly) {
          bool inSubnet = false;
          for (std::uint32_t mask : masks)
            for (std::uint32_t target : targets) inSubnet |= (~mask | from.sin_addr.s_addr) == target;
          if (!inSubnet) {
            // Taken out again so that seen holds only receivers that were listed.
            seen.erase(from.sin_addr.s_addr);
            LMC1_LOG(Logger::LEVEL_DEBUG, "DeviceDiscover got out of subnet IP: %s", source.c_str());
            continue;
          }
        }
        LMC1_LOG(Logger::LEVEL_INFO, "DeviceDiscover got new IP %s %hu", source.c_str(), sockets[i].port);
        Lmc1DeviceRecord record;
        std::memcpy(record.bytes.data(), datagram, Lmc1DeviceRecord::kSize);
        // Applied to the copy before it is stored, so callers get the adjusted record, not the raw
        // datagram.
        record.ClearEncryptionOfOldReceivers();
        devices.push_back(record);
        if (stopAtFirst) return SetError(0);
      } else {
        LMC1_LOG(Logger::LEVEL_DEBUG, "DeviceDiscover header mismatch %d 0x%02x 0x%02x 0x%02x 0x%02x %hu", size,
                 datagram[0], size > 1 ? datagram[1] : 0, size > 2 ? datagram[2] : 0, size > 3 ? datagram[3] : 0,
                 sockets[i].port);
      }
    }
  }
  return SetError(0);
}
