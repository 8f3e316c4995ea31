#pragma once
// Quality-of-service flows in place of the qWAVE functions (Qwave.dll).
//
// The entry points keep the shape callers know from qWAVE: a handle, a flow
// that sockets join with a traffic type, and removal by flow. A socket in a
// voice flow has its packets marked DSCP EF (IP_TOS 0xB8) and queued at
// SO_PRIORITY 6; leaving the flow restores best effort. Each entry of the
// table may be null, as when the library is missing, and callers then run
// without a flow.
#include <cstdint>

#include "platform/sockets.h"

namespace lumacast::platform {

using QosHandle = std::uintptr_t;
using QosFlowId = std::uint32_t;

// Traffic types as qWAVE numbers them.
enum QosTrafficType : int {
  kQosTrafficBestEffort = 0,
  kQosTrafficBackground = 1,
  kQosTrafficExcellentEffort = 2,
  kQosTrafficAudioVideo = 3,
  kQosTrafficVoice = 4,
  kQosTrafficControl = 5,
};
// Flag of QOSAddSocketToFlow: the flow does not adapt to the network.
constexpr unsigned kQosNonAdaptiveFlow = 2;

struct QosFunctions {
  // QOSCreateHandle (version 1.0): true and *handle set, or false.
  bool (*createHandle)(QosHandle* handle) = nullptr;
  // QOSAddSocketToFlow without a destination address: marks the socket's
  // traffic and returns the new flow's id (never 0).
  bool (*addSocketToFlow)(QosHandle handle, SocketHandle socket, int trafficType, unsigned flags,
                          QosFlowId* flowId) = nullptr;
  // QOSRemoveSocketFromFlow: socket kInvalidSocket removes every socket of
  // the flow. A socket closed (or its number reused) meanwhile is left alone.
  bool (*removeSocketFromFlow)(QosHandle handle, SocketHandle socket, QosFlowId flowId,
                               unsigned flags) = nullptr;
  // QOSCloseHandle: ends the handle and every flow still in it.
  bool (*closeHandle)(QosHandle handle) = nullptr;
};

// The process's table, filled once; on Linux every entry is present.
const QosFunctions& qosFunctions();

}  // namespace lumacast::platform
