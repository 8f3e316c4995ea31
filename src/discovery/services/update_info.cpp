#include "discovery/services/update_info.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVersionNumber>

namespace updatecheck {
namespace {

// A missing value, or one that is not a string, reads as empty text.
QString text(const QJsonObject& entry, const char* key)
{
    return entry.value(QLatin1String(key)).toString();
}

}  // namespace

int readUpdateDocument(const QByteArray& body, UpdateInfo* info)
{
    const int zero = body.indexOf('\0');
    const QByteArray utf8 = QString::fromUtf8(zero < 0 ? body : body.left(zero)).toUtf8();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return -2;
    const QJsonObject root = document.object();

    const QJsonValue app = root.value(QLatin1String("app"));
    if (app.isArray()) {
        for (const QJsonValue& element : app.toArray()) {
            const QJsonObject entry = element.toObject();
            if (entry.isEmpty())
                continue;
            if (text(entry, "product") == QLatin1String("Lumacast")) {
                info->appPath = text(entry, "winurl");
                info->appVersion = text(entry, "winversion");
                break;
            }
        }
    }
    const QJsonValue driver = root.value(QLatin1String("driver"));
    if (driver.isArray()) {
        for (const QJsonValue& element : driver.toArray()) {
            const QJsonObject entry = element.toObject();
            if (entry.isEmpty())
                continue;
            const QString product = text(entry, "product");
            if (product == QLatin1String("VirtualDisplayDriver2"))
                info->vddPath = text(entry, "url");
            else if (product == QLatin1String("VirtualDisplayDriver3"))
                info->vdd3Path = text(entry, "url");
            else if (product == QLatin1String("UoIP"))
                info->uoipPath = text(entry, "url");
        }
    }
    return 0;
}

std::optional<int> compareAppVersions(const QString& local, const QString& server)
{
    const QString build = QStringLiteral(" build ");
    QString localCopy = local;
    QString serverCopy = server;
    localCopy.replace(build, QStringLiteral("."));
    serverCopy.replace(build, QStringLiteral("."));
    int dots = 0;
    for (int at = serverCopy.indexOf(QLatin1Char('.'), 1); at >= 0; at = serverCopy.indexOf(QLatin1Char('.'), at + 1))
        ++dots;
    if (dots != 3)
        return std::nullopt;
    return QVersionNumber::compare(QVersionNumber::fromString(localCopy), QVersionNumber::fromString(serverCopy));
}

}  // namespace updatecheck
