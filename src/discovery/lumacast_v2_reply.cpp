#include "discovery/lumacast_v2_reply.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QVariant>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace devicediscovery {

namespace {

std::string textValue(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString().toStdString();
    case QJsonValue::Double:
    case QJsonValue::Bool:
        return value.toVariant().toString().toStdString();
    default:
        return {};
    }
}

// Identifiers are unsigned 32-bit; a negative 32-bit value keeps its bits.
uint32_t integerValue(const QJsonValue& value)
{
    double number = 0;
    if (value.isDouble()) {
        number = value.toDouble();
    } else if (value.isString()) {
        bool ok = false;
        const qlonglong parsed = value.toString().toLongLong(&ok, 10);
        if (!ok)
            return 0;
        number = static_cast<double>(parsed);
    } else {
        return 0;
    }
    if (!std::isfinite(number) || number < -2147483648.0 || number > 4294967295.0)
        return 0;
    return static_cast<uint32_t>(static_cast<int64_t>(number));
}

}  // namespace

std::optional<tuapi::BaseUnitProperties> parseLumacastV2Reply(const uint8_t* data, size_t size)
{
    constexpr size_t kTagSize = 8;
    if (!data || size < kTagSize || std::memcmp(data, "lmc2disr", kTagSize) != 0)
        return std::nullopt;
    if (size - kTagSize > static_cast<size_t>(INT32_MAX))
        return std::nullopt;
    const QByteArray json(reinterpret_cast<const char*>(data + kTagSize), static_cast<int>(size - kTagSize));
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    const QJsonValue baseUnit = root.value(QStringLiteral("BaseunitProperty"));
    if (!baseUnit.isObject() || baseUnit.toObject().isEmpty())
        return std::nullopt;
    const QJsonObject properties = baseUnit.toObject();

    tuapi::BaseUnitProperties record;
    record.hostName = textValue(properties.value(QStringLiteral("HostName")));
    record.name = textValue(properties.value(QStringLiteral("WiFiSSID")));
    record.vendorId = integerValue(properties.value(QStringLiteral("VendorID")));
    record.productId = integerValue(properties.value(QStringLiteral("ProductID")));
    record.commonProperty = textValue(root.value(QStringLiteral("CommonProperty")));
    record.discoveryType = tuapi::kDiscoveryUpc;
    return record;
}

}  // namespace devicediscovery
