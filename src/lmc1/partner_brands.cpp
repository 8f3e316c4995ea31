/*
 * Holds one process-wide set of brand settings behind a lock; readers get a copy that later
 * updates cannot change.
 */
#include "lmc1/partner_brands.h"

#include <mutex>

namespace {
std::mutex gBrandsLock;
Lmc1PartnerBrands gBrands;
}  // namespace

void SetLmc1PartnerBrands(const Lmc1PartnerBrands& brands) {
  std::lock_guard<std::mutex> guard(gBrandsLock);
  gBrands = brands;
}

Lmc1PartnerBrands GetLmc1PartnerBrands() {
  std::lock_guard<std::mutex> guard(gBrandsLock);
  return gBrands;
}
