#pragma once
// Turns every Wi-Fi manager event into a Qt signal without arguments. The
// manager calls it from its task threads; receivers on other threads get the
// signals queued.
#include <QObject>

#include "discovery/services/i_wlan_manager.h"

class WlanManagerEventListener : public QObject, public wlan::IWlanManager::EventListener {
    Q_OBJECT

public:
    explicit WlanManagerEventListener(QObject* parent = nullptr) : QObject(parent) {}

    void onScanComplete(std::int32_t) override { emit sgScanComplete(); }
    void onScanFailed(std::int32_t, const std::string&) override { emit sgScanFailed(); }
    void onConnectComplete(std::int32_t, const std::string&) override { emit sgConnectComplete(); }
    void onConnectFailed(std::int32_t, const std::string&, std::int32_t, const std::string&) override
    {
        emit sgConnectFailed();
    }
    void onConnectionChanged(std::int32_t, const std::string&) override { emit sgConnectionChanged(); }
    void onDisconnected(std::int32_t) override { emit sgDisconnected(); }

signals:
    void sgScanComplete();
    void sgScanFailed();
    void sgConnectComplete();
    void sgConnectFailed();
    void sgConnectionChanged();
    void sgDisconnected();
};
