#pragma once
// Two carrier clients joined over a loopback TCP connection, both with the
// carrier switched on, as a sender and a receiver would be after connecting.
#include <memory>

#include "sdk/lmc2/client_base_upc.h"
#include "support/raw_peer.h"

namespace lmc2test {

class TestCarrier : public Lumacast2::ClientBaseUPC {
 public:
  ~TestCarrier() override { StopCarrierThreads(); }
  using ClientBaseUPC::SetLastRequestId;
};

struct CarrierPair {
  CarrierPair() {
    Listener listener;
    const int near = lumacast::platform::connectTcp("127.0.0.1", listener.port(), 2000);
    const int far = listener.accept();
    sender.SetUserData("{\"SupportUPC\":true}");
    receiver.SetUserData("{\"SupportUPC\":true}");
    ok = sender.InitSocket(near, false) == 0 && receiver.InitSocket(far, false) == 0;
  }
  TestCarrier sender;
  TestCarrier receiver;
  bool ok = false;
};

}  // namespace lmc2test
