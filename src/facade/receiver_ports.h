#pragma once
// The TCP ports a receiver of each generation is reached on. The defaults
// are the protocols' own; tests point a facade at receivers listening on
// ports the kernel chose.
#include <cstdint>

#include "lmc1/lumacast2_client_to_v1.h"

namespace Lumacast2 {

struct ReceiverPorts {
  // First generation: command, image-block and audio connections.
  Lmc1Ports lmc1;
  // Unified protocol: the TLS control channel.
  std::uint16_t unifiedControl = 6542;
  // Second generation: the command connection.
  std::uint16_t lmc2 = 1234;
};

}  // namespace Lumacast2
