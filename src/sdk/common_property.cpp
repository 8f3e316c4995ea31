#include "sdk/common_property.h"

#include <cstdlib>
#include <mutex>
#include <random>

namespace Lumacast2 {

namespace {

// One generator for the whole library, seeded once from the system's
// entropy. Reseeding from the clock on every record (as a time(NULL) seed
// would) also gives every record built in the same second the same id and
// disturbs any other user of rand() in the process.
std::mt19937& ProductIdGenerator() {
  static std::mt19937 generator{std::random_device{}()};
  return generator;
}

std::mutex& ProductIdMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

std::uint32_t CommonProperty::NewProductId() {
  std::uniform_int_distribution<std::uint32_t> range(0, RAND_MAX);
  std::lock_guard<std::mutex> lock(ProductIdMutex());
  return range(ProductIdGenerator());
}

CommonProperty::CommonProperty() : ProductID(NewProductId()) {}

bool SameCommonProperty(const CommonProperty& a, const CommonProperty& b) {
  return a.EndpointType == b.EndpointType && a.ProtocolType == b.ProtocolType &&
         a.ProtoVer == b.ProtoVer && a.ProductID == b.ProductID && a.VendorID == b.VendorID &&
         a.OSType == b.OSType && a.VendorName == b.VendorName && a.ProductVer == b.ProductVer &&
         a.OSName == b.OSName && a.SdkVer == b.SdkVer && a.IpAddress == b.IpAddress &&
         a.SupportedCiphers == b.SupportedCiphers && a.ActiveCipherProp == b.ActiveCipherProp;
}

}  // namespace Lumacast2
