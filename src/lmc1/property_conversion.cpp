/*
 * Fills the property record in one pass, plain fields first and the identity after them. Vendor
 * and product start as the raw codes with the default vendor name, and later rules overwrite them,
 * so the order of the steps decides which rule wins.
 */
#include "lmc1/property_conversion.h"

#include <cstring>

#include "lmc1/family_table.h"
#include "sdk/sdk_types.h"

namespace Lumacast2 {

namespace {

const char kVendorName[] = "Velto";

// A text shorter than the prefix compares unequal, so it needs no length check.
bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

void ConvertDeviceRecord(const Lmc1DeviceRecord& record, const Lmc1PartnerBrands& brands,
                         BaseStationProperty* property) {
  property->WiFiSSID = record.Name();
  property->ClientModeration = 0;
  property->RequestLoginCode = record.RequestsLoginCode() ? 1 : 0;
  property->LoginCodeLen = 4;
  property->LoginCodeAlph = 0;
  property->ProductRange = "Palvistor";
  property->CustomName = record.CustomName();
  property->ProtocolType = PROTOCOL_TYPE_LMCV1;
  property->ProtoVer = {record.bytes[88], record.bytes[89], 0, 0};
  property->ProductVer = {record.bytes[114], record.bytes[115], record.bytes[116], record.bytes[117]};
  std::memcpy(property->IpAddress.data(), &record.bytes[4], 4);
  property->usPort = record.Port();

  // Both codes are read as signed bytes.
  const int P = static_cast<std::int8_t>(record.ProductCode());
  const int V = static_cast<std::int8_t>(record.VendorCode());
  property->ProductID = static_cast<std::uint32_t>(P);
  property->VendorID = static_cast<std::uint32_t>(V);
  property->VendorName = kVendorName;
  // When the model name is not in the table, the raw codes set above stay.
  if (P <= 1 && V <= 1) {
    if (const auto ids = devicediscovery::modelNameTable(property->CustomName)) {
      property->ProductID = ids->productId;
      property->VendorID = ids->vendorId;
    }
    return;
  }
  const devicediscovery::DeviceIds ids = devicediscovery::familyTable(record.VendorCode(), record.ProductCode());
  property->VendorID = ids.vendorId;
  property->ProductID = ids.productId;
  // A prefix of any length but five turns this rule off. It replaces the identifiers that the
  // family table has just given.
  if (V == 1 && P == 2 && brands.namePrefix.size() == 5 && StartsWith(property->WiFiSSID, brands.namePrefix)) {
    property->VendorID = 0x20000050;
    property->ProductID = 0x9610;
    if (!brands.prefixVendorName.empty()) property->VendorName = brands.prefixVendorName;
  }
  // Drops the first five characters: "ABCDE-12" becomes "-12", and a name of five or fewer becomes
  // empty.
  if (V == 3 && (P == 3 || P == 4))
    property->WiFiSSID = property->WiFiSSID.size() > 5 ? property->WiFiSSID.substr(5) : std::string();
  if ((V >= 2 && V <= 12) || (V >= 14 && V <= 23)) {
    const auto name = brands.vendorNames.find(V);
    if (name != brands.vendorNames.end() && !name->second.empty()) property->VendorName = name->second;
  }
}

}  // namespace Lumacast2
