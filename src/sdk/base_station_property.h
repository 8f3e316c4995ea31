#pragma once
// What a receiver says about itself (BaseStationProperty), what it accepts
// (BaseStationCapability) and its status (BaseStationStatus), as the
// generation clients fill them for the facade and the engine.
#include <array>
#include <cstdint>
#include <string>

#include "sdk/common_property.h"

namespace Lumacast2 {

// The receiver's control port, a shared part of the receiver record beside
// CommonProperty (the unified-protocol client puts 6542 there).
struct ConnectionProperty {
  std::uint16_t usPort = 0;
};

struct BaseStationProperty : virtual CommonProperty, virtual ConnectionProperty {
  // Texts empty, numbers and flags 0, EndpointType 100.
  BaseStationProperty() { EndpointType = kEndpointTypeReceiver; }
  BaseStationProperty(const BaseStationProperty&) = default;
  // Each shared part is assigned once, then every field (reserved bytes too).
  BaseStationProperty& operator=(const BaseStationProperty& other);

  std::string WiFiSSID;
  std::string HostName;  // shown as the device name; WiFiSSID when empty
  std::uint8_t ClientModeration = 0;
  std::uint8_t RequestLoginCode = 0;
  std::uint16_t LoginCodeLen = 0;
  std::uint8_t LoginCodeAlph = 0;
  std::array<std::uint8_t, 9> Reserved{};  // copied with the record
  std::string ProductRange;
  std::string ModelName;
  std::string CustomName;
};

struct BaseStationCapability {
  std::uint16_t usWidth = 0;   // largest frame width accepted
  std::uint16_t usHeight = 0;  // largest frame height
  std::array<std::uint8_t, 5> Features{};
};

struct BaseStationStatus {
  std::array<std::uint8_t, 40> Reserved{};  // filled by no generation client
  std::int16_t SenderCount = 0;             // senders on the receiver
  std::int16_t StatusCount = 0;             // derived from the device-status bits
  std::uint8_t ConferenceMode = 0;          // first generation: conference mode on
};

// Field-by-field equality (tests and change checks).
bool SameBaseStationProperty(const BaseStationProperty& a, const BaseStationProperty& b);

}  // namespace Lumacast2
