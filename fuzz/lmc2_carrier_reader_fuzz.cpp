// The carrier's message reader: forwarded-message parameters taken apart,
// the JSON-RPC text parsed, and requests and notifications run through the
// carried method handlers (their answers go nowhere: no connection).
#include <cstddef>
#include <cstdint>
#include <string>

#include "sdk/lmc2/client_base_upc.h"

namespace {

class FuzzCarrier : public Lumacast2::ClientBaseUPC {
 public:
  ~FuzzCarrier() override { StopCarrierThreads(); }
  void Feed(const std::string& parameters) {
    OnForwardMessageImpl(parameters);
    DrainQueue();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzCarrier* carrier = new FuzzCarrier;
  // Inputs are forwarded-message bodies: the size and id are put in front,
  // the id being the carrier's unless the first byte says otherwise.
  std::string parameters;
  const uint32_t body = size > 0 ? static_cast<uint32_t>(size - 1) : 0;
  const uint32_t id = size > 0 && (data[0] & 1) ? 0x01020304u : 0x77446624u;
  for (int shift = 24; shift >= 0; shift -= 8) parameters += static_cast<char>(body >> shift);
  for (int shift = 24; shift >= 0; shift -= 8) parameters += static_cast<char>(id >> shift);
  if (size > 1) parameters.append(reinterpret_cast<const char*>(data + 1), size - 1);
  carrier->Feed(parameters);
  return 0;
}
