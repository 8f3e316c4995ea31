#pragma once
// Listens to the base unit's extension module: keeps the base unit's last
// report and tells the session handler that the base unit has reported.
#include "unifiedprotocol/modules/vantaboard_module_client.h"

#include <atomic>
#include <mutex>

namespace unifiedprotocol {

class Platform;

class VantaboardModuleHandler : public VantaboardClientEventListener {
public:
    class Delegate {
    public:
        virtual void onVantaboardModuleReady() = 0;

    protected:
        ~Delegate() = default;
    };

    // Owns the client and becomes its listener.
    VantaboardModuleHandler(Platform* platform, VantaboardModuleClient* client);
    ~VantaboardModuleHandler() override;
    VantaboardModuleHandler(const VantaboardModuleHandler&) = delete;
    VantaboardModuleHandler& operator=(const VantaboardModuleHandler&) = delete;

    void baseUnitNotificationEvent(const BaseUnitNotificationParams& params) override;
    virtual void setDelegate(Delegate* delegate) { delegate_ = delegate; }

    bool isBaseUnitReported() const { return baseUnitReported_.load(); }
    BaseUnitNotificationParams baseUnit() const;
    VantaboardModuleClient* client() const { return client_; }

private:
    Delegate* delegate_ = nullptr;
    Platform* platform_;
    VantaboardModuleClient* client_;
    mutable std::mutex mutex_;
    BaseUnitNotificationParams baseUnit_;
    std::atomic<bool> baseUnitReported_{false};
};

} // namespace unifiedprotocol
