#pragma once
// Names of the partner brands that sell first-generation receivers under
// their own name, keyed by the device record's vendor code (2 to 12 and 14
// to 23), and the five-letter receiver-name prefix of the partner sold under
// vendor code 1, product code 2. They are settings with no value in the
// repository: without a name the vendor stays "Velto".
#include <map>
#include <string>

struct Lmc1PartnerBrands {
  std::map<int, std::string> vendorNames;
  std::string namePrefix;        // five letters; empty: the rule is off
  std::string prefixVendorName;  // the vendor name of that partner
};

void SetLmc1PartnerBrands(const Lmc1PartnerBrands& brands);
Lmc1PartnerBrands GetLmc1PartnerBrands();
