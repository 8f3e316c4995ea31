/*
 * Reads and writes machine-wide registry values and turns a failure into a result the caller can
 * go on with: a default, index 0 or false. Monitor assignments have one sub-key per identity,
 * where MenuItemSaveToRegistry writes the four bytes that MonitorAssignmentGet reads back.
 */
#include "capture/virtual_display/al_registry.h"

#include "capture/virtual_display/al_debug_log.h"

#include "platform/registry.h"

#include <cstring>
#include <vector>

namespace al_registry {

namespace reg = lumacast::platform::registry;

namespace {

// A backslash inside the identity would add another key level below kEnumKey.
std::string AssignmentKey(const std::string& identity) { return std::string(kEnumKey) + "\\" + identity; }

} // namespace

uint32_t ALUtilRegistryValueGet(const std::string& key, const std::string& name,
                                uint32_t defaultValue)
{
    uint32_t value = 0;
    const uint32_t error = reg::ReadDword(reg::Root::LocalMachine, key, name, &value);
    if (error == reg::kSuccess)
        return value;
    // A missing value and any other error both end in the default; only the log text differs.
    if (error == reg::kErrorFileNotFound)
        ALDebugPrint(AL_LOG_ERROR, "ALUtilRegistryValueGet RegQueryValueExW failed! %s ERROR_FILE_NOT_FOUND\n",
                     name.c_str());
    else
        ALDebugPrint(AL_LOG_ERROR, "ALUtilRegistryValueGet RegQueryValueExW failed! %s %d\n",
                     name.c_str(), static_cast<int>(error));
    return defaultValue;
}

uint32_t MonitorAssignmentGet(const std::string& identity)
{
    std::vector<uint8_t> bytes;
    const uint32_t error =
        reg::ReadBinary(reg::Root::LocalMachine, AssignmentKey(identity), "MonitorAssignment", &bytes);
    if (error != reg::kSuccess) {
        ALDebugPrint(AL_LOG_ERROR, "ALUtilRegistryValueGet RegQueryValueExW failed! %s %d\n",
                     "MonitorAssignment", static_cast<int>(error));
        // 0 is also a real monitor index, so a caller cannot tell an identity without a saved
        // index from one saved with index 0.
        return 0;
    }
    // Another length is not a saved index; the check also keeps the copy below inside the vector.
    if (bytes.size() != 4)
        return 0;
    uint32_t index = 0;
    std::memcpy(&index, bytes.data(), 4);
    return index;
}

bool MenuItemSaveToRegistry(const std::string& identity, uint32_t monitorIndex)
{
    // The lowest byte goes first: index 258 is stored as 2, 1, 0, 0. MonitorAssignmentGet copies
    // the bytes back in machine order, which gives 258 again on a little-endian machine.
    const std::vector<uint8_t> bytes = {
        static_cast<uint8_t>(monitorIndex), static_cast<uint8_t>(monitorIndex >> 8),
        static_cast<uint8_t>(monitorIndex >> 16), static_cast<uint8_t>(monitorIndex >> 24)};
    const uint32_t error =
        reg::WriteBinary(reg::Root::LocalMachine, AssignmentKey(identity), "MonitorAssignment", bytes);
    if (error != reg::kSuccess) {
        ALDebugPrint(AL_LOG_ERROR, "DNSUtilRegistryValueSet RegSetValueExW failed! %s %d\n",
                     "MonitorAssignment", static_cast<int>(error));
        return false;
    }
    return true;
}

bool DNSUtilRegistryKeyDelete(const std::string& key, bool keepKey)
{
    const uint32_t error = reg::DeleteTree(reg::Root::LocalMachine, key, keepKey);
    if (error == reg::kSuccess || error == reg::kErrorFileNotFound)
        return true;
    ALDebugPrint(AL_LOG_ERROR, "DNSUtilRegistryKeyDelete  RegDeleteTree failed! %s Error:%d\n",
                 key.c_str(), static_cast<int>(error));
    return false;
}

} // namespace al_registry
