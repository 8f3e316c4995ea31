#pragma once
// The Wi-Fi manager as the client engine sees it: join a receiver's network
// from a profile, report the outcome to a listener, and go back to the PC's
// own networks afterwards.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "discovery/services/wlan_types.h"

namespace wlan {

class IWlanManager {
public:
    // Asynchronous results. Calls come from worker threads, possibly several
    // at once; interfaceIndex is the manager's current interface when the
    // call is made.
    class EventListener {
    public:
        virtual ~EventListener() = default;
        virtual void onScanComplete(std::int32_t interfaceIndex) = 0;
        virtual void onScanFailed(std::int32_t interfaceIndex, const std::string& message) = 0;
        virtual void onConnectComplete(std::int32_t interfaceIndex, const std::string& ssid) = 0;
        // failureKind: 2 when the key was wrong, else 1.
        virtual void onConnectFailed(std::int32_t interfaceIndex, const std::string& ssid, std::int32_t failureKind,
                                     const std::string& message) = 0;
        virtual void onConnectionChanged(std::int32_t interfaceIndex, const std::string& ssid) = 0;
        virtual void onDisconnected(std::int32_t interfaceIndex) = 0;
    };

    virtual ~IWlanManager() = default;

    // The manager keeps only a weak reference.
    virtual void setEventListener(std::weak_ptr<EventListener> listener) = 0;
    virtual const InterfaceInfo& getCurrentInterfaceIndex() = 0;
    virtual std::vector<InterfaceInfo> getInterfaces() = 0;
    virtual NetworkInfo getCurrentConnection(std::int32_t index) = 0;
    // A saved profile of exactly this name exists on some adapter.
    virtual bool getProfiles(const std::string& profileName) = 0;
    virtual std::string getGateway(std::int32_t index) = 0;
    virtual std::string getDhcpServer(std::int32_t index) = 0;
    virtual std::string getDnsServer(std::int32_t index) = 0;
    virtual IPInfo getIPInfo(std::int32_t index) = 0;
    virtual void scan(std::int32_t index) = 0;
    virtual std::vector<NetworkInfo> getBssList(std::int32_t index) = 0;
    // Writes a profile named after the SSID (open when key is empty) and asks
    // to connect with it. authentication, encryption and keyType are words of
    // the profile schema.
    virtual bool connectWithNewProfile(std::int32_t index, const std::string& ssid, const std::string& key,
                                       const std::string& authentication, const std::string& encryption,
                                       const std::string& keyType) = 0;
    virtual void restoreAutoConnect(std::int32_t index) = 0;
    virtual bool connectWithProfile(std::int32_t index, const std::string& profileName) = 0;
    virtual void disconnect(std::int32_t index) = 0;
};

// A manager over the Wi-Fi service, opened at once.
std::unique_ptr<IWlanManager> createWlanManager();

}  // namespace wlan
