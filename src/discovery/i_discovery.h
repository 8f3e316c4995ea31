#pragma once

#include "discovery/base_unit_properties.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tuapi {

// The interface of the discovery service and of every discoverer it owns.
class IDiscovery {
public:
    class EventListener {
    public:
        virtual ~EventListener() = default;
        virtual void onNewDevice(const BaseUnitProperties& device) = 0;
        virtual void onErrorOccurred(const std::string& text) = 0;
    };

    virtual ~IDiscovery() = default;

    virtual void setEventListener(std::weak_ptr<EventListener> listener) = 0;
    virtual bool start() = 0;
    virtual void stop() = 0;
    // Type lists may hold any values; unknown ones are ignored.
    virtual bool start(const std::vector<int32_t>& types) = 0;
    virtual void stop(const std::vector<int32_t>& types) = 0;
    virtual std::vector<BaseUnitProperties> getDevices() = 0;
    virtual void clearDevices() = 0;
};

}  // namespace tuapi
