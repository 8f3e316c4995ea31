/*
 * Assigns and compares receiver records field by field, naming each virtually inherited part
 * explicitly; a new field has to be added to both functions by hand.
 */
#include "sdk/base_station_property.h"

namespace Lumacast2 {

BaseStationProperty& BaseStationProperty::operator=(const BaseStationProperty& other) {
  if (this == &other) return *this;
  CommonProperty::operator=(other);
  ConnectionProperty::operator=(other);
  WiFiSSID = other.WiFiSSID;
  HostName = other.HostName;
  ClientModeration = other.ClientModeration;
  RequestLoginCode = other.RequestLoginCode;
  LoginCodeLen = other.LoginCodeLen;
  LoginCodeAlph = other.LoginCodeAlph;
  Reserved = other.Reserved;
  ProductRange = other.ProductRange;
  ModelName = other.ModelName;
  CustomName = other.CustomName;
  return *this;
}

// ProductID is part of the common comparison and each newly built record draws its own, so two
// fresh records normally differ while a copy equals its source.
bool SameBaseStationProperty(const BaseStationProperty& a, const BaseStationProperty& b) {
  return SameCommonProperty(a, b) && a.usPort == b.usPort && a.WiFiSSID == b.WiFiSSID &&
         a.HostName == b.HostName && a.ClientModeration == b.ClientModeration &&
         a.RequestLoginCode == b.RequestLoginCode && a.LoginCodeLen == b.LoginCodeLen &&
         a.LoginCodeAlph == b.LoginCodeAlph && a.Reserved == b.Reserved &&
         a.ProductRange == b.ProductRange && a.ModelName == b.ModelName &&
         a.CustomName == b.CustomName;
}

}  // namespace Lumacast2
