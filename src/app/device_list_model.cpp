/*
 * Keeps an ordered list of device pointers and shows it to views as name, address and type roles.
 * Rows come in through appendDevice and go out through removeDevice or clear; each announces the
 * change to the views before touching the list and emits countChanged afterwards. While a device
 * is listed, its nameChanged signal leads to onNameChanged, which reports the changed rows. The
 * lookups walk the list from row 0 and read the devices' current values.
 */
#include "app/device_list_model.h"

#include "app/app_log.h"
#include "engine/device.h"

using app_detail::AppLog;

DeviceListModel::DeviceListModel(QObject* parent) : QAbstractListModel(parent) {}

DeviceListModel::~DeviceListModel() = default;

int DeviceListModel::rowCount(const QModelIndex& parent) const
{
    // A list has no children: rows hang only off the invisible root.
    if (parent.isValid())
        return 0;
    return devices_.size();
}

QVariant DeviceListModel::data(const QModelIndex& index, int role) const
{
    // getDevice does the range check, so the row -1 of an invalid index gives null here and device
    // is used only after the test below.
    const Device* device = getDevice(index.row());
    if (!index.isValid() || !device)
        return QVariant();
    switch (role) {
    case NameRole: return device->getName();
    case IpRole: return device->getIp();
    case TypeRole: return static_cast<int>(device->getType());
    default: return QVariant();
    }
}

QHash<int, QByteArray> DeviceListModel::roleNames() const
{
    return {{NameRole, "name"}, {IpRole, "ip"}, {TypeRole, "type"}};
}

int DeviceListModel::getDeviceIndexByIP(QString ip) const
{
    // The comparison is case-sensitive and needs the whole string; a part of an address does not
    // match.
    for (int row = 0; row < devices_.size(); ++row)
        if (devices_.at(row)->getIp() == ip)
            return row;
    return -1;
}

int DeviceListModel::getDeviceIndexByName(QString name) const
{
    for (int row = 0; row < devices_.size(); ++row)
        if (devices_.at(row)->getName() == name)
            return row;
    return -1;
}

QVariantMap DeviceListModel::get(int row) const
{
    QVariantMap map;
    const QModelIndex at = index(row, 0);
    const QHash<int, QByteArray> roles = roleNames();
    // The keys come from roleNames(), so a role added there and in data() appears here too. For a
    // row outside the list index() is invalid, and each key is present with an invalid value.
    for (auto it = roles.constBegin(); it != roles.constEnd(); ++it)
        map.insert(QString::fromLatin1(it.value()), data(at, it.key()));
    return map;
}

bool DeviceListModel::contains(QVariantMap device) const
{
    // A missing key reads as an empty string, so a map without "name" matches only a device whose
    // name is empty.
    const QString ip = device.value(QStringLiteral("ip")).toString();
    const QString name = device.value(QStringLiteral("name")).toString();
    for (const Device* listed : devices_)
        if (listed->getIp() == ip && listed->getName() == name)
            return true;
    return false;
}

bool DeviceListModel::containsDevice(const Device* device) const
{
    if (!device)
        return false;
    const QString ip = device->getIp();
    const QString name = device->getName();
    for (const Device* listed : devices_)
        if (listed->getIp() == ip && listed->getName() == name)
            return true;
    return false;
}

Device* DeviceListModel::getDevice(int row) const
{
    return row >= 0 && row < devices_.size() ? devices_.at(row) : nullptr;
}

void DeviceListModel::appendDevice(Device* device)
{
    if (!device)
        return;
    AppLog() << "[DeviceListModel::appendDevice] name = " << device->getName() << ", ip = " << device->getIp();
    if (containsDevice(device))
        return;
    // The new row's number is the size before the append: with 3 devices listed, row 3 is
    // announced. beginInsertRows must run while the list still has its old size.
    const int row = devices_.size();
    beginInsertRows(QModelIndex(), row, row);
    devices_.append(device);
    endInsertRows();
    // A device made from an address learns its name from the receiver; the
    // rows showing it follow.
    connect(device, &Device::nameChanged, this, &DeviceListModel::onNameChanged, Qt::UniqueConnection);
    emit countChanged();
}

void DeviceListModel::removeDevice(int row)
{
    AppLog() << "[DeviceListModel::removeDevice] index = " << row;
    if (row < 0 || row >= devices_.size())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    Device* device = devices_.takeAt(row);
    endRemoveRows();
    // The connection serves every row that holds this pointer, so it goes only when none is left.
    if (!devices_.contains(device))
        disconnect(device, &Device::nameChanged, this, &DeviceListModel::onNameChanged);
    emit countChanged();
}

void DeviceListModel::clear()
{
    beginResetModel();
    // Disconnect before the list is emptied, because the list is the only record of which devices
    // are connected.
    for (Device* device : qAsConst(devices_))
        disconnect(device, &Device::nameChanged, this, &DeviceListModel::onNameChanged);
    devices_.clear();
    endResetModel();
    emit countChanged();
}

void DeviceListModel::onNameChanged()
{
    // sender() is set only while a signal is being delivered. A direct call would find null, which
    // matches no row because appendDevice refuses null.
    const auto* device = qobject_cast<Device*>(sender());
    for (int row = 0; row < devices_.size(); ++row) {
        if (devices_.at(row) == device) {
            const QModelIndex at = index(row, 0);
            emit dataChanged(at, at, {NameRole});
        }
    }
}
