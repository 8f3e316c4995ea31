#pragma once
// The virtual-display kit's settings: the service keys the drivers' set-up
// writes, and the monitor index each monitor identity was last given.

#include <cstdint>
#include <string>

namespace al_registry {

constexpr const char* kServiceKey = "SYSTEM\\CurrentControlSet\\Services\\davavurarService";
constexpr const char* kHookDriverKey = "System\\CurrentControlSet\\Services\\davavurarHookKmode";
constexpr const char* kIndirectDisplayKey =
    "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\WUDF\\Services\\davavurarDisplayUmode";
constexpr const char* kEnumKey = "Software\\duzidozireda\\d3EDO\\Enum";
constexpr const char* kGraphicsDriversKey = "SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers";

constexpr uint32_t kDefaultMonitorCount = 3;

// A 32-bit machine value, or the default when it cannot be read.
uint32_t ALUtilRegistryValueGet(const std::string& key, const std::string& name,
                                uint32_t defaultValue);
// The monitor index last saved for an identity; 0 when none.
uint32_t MonitorAssignmentGet(const std::string& identity);
bool MenuItemSaveToRegistry(const std::string& identity, uint32_t monitorIndex);
// Deletes a key's values and sub-keys (the key itself too unless keepKey);
// a key that does not exist counts as deleted.
bool DNSUtilRegistryKeyDelete(const std::string& key, bool keepKey);

} // namespace al_registry
