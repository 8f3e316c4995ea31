#pragma once
// A first-generation receiver's device record as the shared receiver
// property record: the texts, versions and address it carries, and the
// vendor and product from its codes (the family table, or the model-name
// table when neither code is above 1, with the brand rules of the partners).
#include "lmc1/device_records.h"
#include "lmc1/partner_brands.h"
#include "sdk/base_station_property.h"

namespace Lumacast2 {

void ConvertDeviceRecord(const Lmc1DeviceRecord& record, const Lmc1PartnerBrands& brands,
                         BaseStationProperty* property);

}  // namespace Lumacast2
