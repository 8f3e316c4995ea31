#pragma once
// A list of receivers as the QML shows it: "deviceListModel" (every receiver
// discovery reported) and "currentReceivers" (the receivers the user is
// logged in to, in login order). The devices belong to the engine and the
// controller; the model only lists them and never deletes one.
//
// A device is listed once per name and address: appending one whose name
// and address equal a listed device's changes nothing.

#include <QAbstractListModel>
#include <QList>
#include <QVariantMap>

class Device;

class DeviceListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { NameRole = Qt::UserRole + 1, IpRole, TypeRole };

    explicit DeviceListModel(QObject* parent = nullptr);
    ~DeviceListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The first row whose device has exactly this address / name; -1 when none.
    Q_INVOKABLE int getDeviceIndexByIP(QString ip) const;
    Q_INVOKABLE int getDeviceIndexByName(QString name) const;
    // The row as a map of role names ("name", "ip", "type"); empty for a row
    // outside the list.
    Q_INVOKABLE QVariantMap get(int row) const;
    // Whether a device with the map's "name" and "ip" is listed (other keys
    // are not compared).
    Q_INVOKABLE bool contains(QVariantMap device) const;

    // A row outside the list removes nothing.
    void removeDevice(int row);
    void clear();
    // The device of a row (null outside the list).
    Device* getDevice(int row) const;
    bool containsDevice(const Device* device) const;

public slots:
    void appendDevice(Device* device);

signals:
    void countChanged();

private:
    void onNameChanged();

    QList<Device*> devices_;
};
