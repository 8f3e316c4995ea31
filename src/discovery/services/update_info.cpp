#include "discovery/services/update_info.h"

#include <QUrl>
#include <QVersionNumber>

#include <json/json.h>

#include <exception>
#include <memory>

namespace updatecheck {
namespace {

// Read with jsoncpp, not Qt's reader: Qt 5.15's leaks memory when a key
// repeats with an array or object value, which any server could send.
// Strict reading (nothing after the document, no special numbers); a
// repeated key keeps its last value; nesting is bounded, and jsoncpp reports
// too deep a document by throwing.
bool parseJson(const QByteArray& text, Json::Value* root)
{
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    builder.settings_["rejectDupKeys"] = false;
    builder.settings_["stackLimit"] = 256;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    try {
        return reader->parse(text.constData(), text.constData() + text.size(), root, nullptr);
    } catch (const std::exception&) {
        return false;
    }
}

// A missing value, or one that is not a string, reads as empty text.
QString text(const Json::Value& entry, const char* key)
{
    const Json::Value& value = entry[key];
    return value.isString() ? QString::fromStdString(value.asString()) : QString();
}

// An address the program fetches and opens later: only an https address of
// a host is taken, anything else reads as empty text.
QString httpsAddress(const Json::Value& entry, const char* key)
{
    const QString value = text(entry, key);
    const QUrl url(value, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return QString();
    return value;
}

// Only non-empty objects count as entries.
bool isEntry(const Json::Value& value)
{
    return value.isObject() && !value.empty();
}

}  // namespace

int readUpdateDocument(const QByteArray& body, UpdateInfo* info)
{
    const int zero = body.indexOf('\0');
    // As text: the bytes up to the first zero, decoded as UTF-8 (broken
    // sequences become U+FFFD).
    const QByteArray utf8 = QString::fromUtf8(zero < 0 ? body : body.left(zero)).toUtf8();
    Json::Value parsed;
    if (!parseJson(utf8, &parsed) || !parsed.isObject())
        return -2;
    const Json::Value& root = parsed;  // const: look-ups add no members

    const Json::Value& app = root["app"];
    if (app.isArray()) {
        for (const Json::Value& entry : app) {
            if (!isEntry(entry))
                continue;
            if (text(entry, "product") == QLatin1String("Lumacast")) {
                info->appPath = httpsAddress(entry, "winurl");
                info->appVersion = text(entry, "winversion");
                break;
            }
        }
    }
    const Json::Value& driver = root["driver"];
    if (driver.isArray()) {
        for (const Json::Value& entry : driver) {
            if (!isEntry(entry))
                continue;
            const QString product = text(entry, "product");
            if (product == QLatin1String("VirtualDisplayDriver2"))
                info->vddPath = httpsAddress(entry, "url");
            else if (product == QLatin1String("VirtualDisplayDriver3"))
                info->vdd3Path = httpsAddress(entry, "url");
            else if (product == QLatin1String("UoIP"))
                info->uoipPath = httpsAddress(entry, "url");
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
