#pragma once
// The kind of a discovered receiver, from the product and vendor ids it
// reports: the first row of the table matching both gives it.
#include <cstdint>

#include "engine/device.h"

Device::ReceiverType receiverTypeOf(std::uint32_t productId, std::uint32_t vendorId);
