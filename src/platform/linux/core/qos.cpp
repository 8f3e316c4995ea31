#include "platform/qos.h"

#include <netinet/in.h>
#include <netinet/ip.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <map>
#include <mutex>

namespace lumacast::platform {
namespace {

struct Marking {
  int tos;
  int priority;
};

// DSCP code points in the TOS byte, and the matching queue priorities
// (0..6 need no privilege).
Marking markingFor(int trafficType) {
  switch (trafficType) {
    case kQosTrafficVoice: return {0xB8, 6};           // EF
    case kQosTrafficAudioVideo: return {0x88, 5};      // AF41
    case kQosTrafficControl: return {0xC0, 6};         // CS6
    case kQosTrafficExcellentEffort: return {0x68, 4}; // AF31
    case kQosTrafficBackground: return {0x20, 1};      // CS1
    default: return {0, 0};
  }
}

struct FlowSocket {
  SocketHandle socket;
  // The socket's identity when it joined: a closed socket whose number was
  // handed to a new one must not be touched.
  dev_t device;
  ino_t inode;
};

struct Flows {
  std::mutex lock;
  QosFlowId nextId = 1;
  std::map<QosFlowId, FlowSocket> flows;
};

bool identity(SocketHandle socket, dev_t* device, ino_t* inode) {
  struct stat st {};
  if (::fstat(socket, &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
  *device = st.st_dev;
  *inode = st.st_ino;
  return true;
}

bool mark(SocketHandle socket, const Marking& marking) {
  const bool tos = ::setsockopt(socket, IPPROTO_IP, IP_TOS, &marking.tos, sizeof marking.tos) == 0;
  const bool priority =
      ::setsockopt(socket, SOL_SOCKET, SO_PRIORITY, &marking.priority, sizeof marking.priority) == 0;
  return tos && priority;
}

void unmark(const FlowSocket& member) {
  dev_t device;
  ino_t inode;
  if (identity(member.socket, &device, &inode) && device == member.device && inode == member.inode)
    mark(member.socket, Marking{0, 0});
}

bool createHandle(QosHandle* handle) {
  if (!handle) return false;
  *handle = reinterpret_cast<QosHandle>(new Flows);
  return true;
}

bool addSocketToFlow(QosHandle handle, SocketHandle socket, int trafficType, unsigned,
                     QosFlowId* flowId) {
  auto* flows = reinterpret_cast<Flows*>(handle);
  if (!flows || !flowId) return false;
  FlowSocket member{socket, 0, 0};
  if (!identity(socket, &member.device, &member.inode)) return false;
  if (!mark(socket, markingFor(trafficType))) return false;
  std::lock_guard<std::mutex> guard(flows->lock);
  *flowId = flows->nextId++;
  flows->flows.emplace(*flowId, member);
  return true;
}

bool removeSocketFromFlow(QosHandle handle, SocketHandle socket, QosFlowId flowId, unsigned) {
  auto* flows = reinterpret_cast<Flows*>(handle);
  if (!flows) return false;
  std::lock_guard<std::mutex> guard(flows->lock);
  auto it = flows->flows.find(flowId);
  if (it == flows->flows.end()) return false;
  if (socket != kInvalidSocket && socket != it->second.socket) return false;
  unmark(it->second);
  flows->flows.erase(it);
  return true;
}

bool closeHandle(QosHandle handle) {
  auto* flows = reinterpret_cast<Flows*>(handle);
  if (!flows) return false;
  {
    std::lock_guard<std::mutex> guard(flows->lock);
    for (const auto& entry : flows->flows) unmark(entry.second);
  }
  delete flows;
  return true;
}

}  // namespace

const QosFunctions& qosFunctions() {
  static const QosFunctions table{createHandle, addSocketToFlow, removeSocketFromFlow, closeHandle};
  return table;
}

}  // namespace lumacast::platform
