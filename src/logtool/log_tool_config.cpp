/*
 * Finds Log.ini, reads its values as plain text and tells whether the names in it can be used in
 * paths. logIniPath picks the file, load turns it into a LogToolConfig without judging it, and
 * problem does the judging, so a missing file shows up there as an empty name.
 */
#include "logtool/log_tool_config.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

namespace logtool {
namespace {

// QSettings turns a value holding commas into a list; the file means text.
QString readText(const QSettings& settings, const QString& key)
{
    // "a,b" arrives as a list of two texts, for which toString() would give an empty one; joining
    // restores "a,b".
    const QVariant value = settings.value(key);
    QString text = value.type() == QVariant::StringList ? value.toStringList().join(QLatin1Char(','))
                                                        : value.toString();
    return text.left(kMaxIniValue);
}

}  // namespace

LogToolConfig LogToolConfig::load(const QString& iniPath)
{
    QSettings settings(iniPath, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("LOG"));
    LogToolConfig config;
    config.appTempFolderName = readText(settings, QStringLiteral("AppTempFolderName"));
    config.iniName = readText(settings, QStringLiteral("ININame"));
    config.sectionName = readText(settings, QStringLiteral("SectionName"));
    config.appName = readText(settings, QStringLiteral("AppName"));
    config.supportMail = readText(settings, QStringLiteral("SupportMail"));
    return config;
}

QString LogToolConfig::problem() const
{
    // These three become parts of paths, so each must be a single component; sectionName and
    // supportMail are not checked here. The first bad one in this order is reported.
    const struct {
        const char* key;
        const QString& value;
    } names[] = {{"AppTempFolderName", appTempFolderName}, {"ININame", iniName}, {"AppName", appName}};
    for (const auto& name : names)
        if (!isPlainFileName(name.value))
            return QStringLiteral("\"%1\" in Log.ini is missing or not a plain file name").arg(QLatin1String(name.key));
    return {};
}

QString toolFolder()
{
    return QCoreApplication::applicationDirPath();
}

QString logIniPath()
{
    const QString beside = toolFolder() + QStringLiteral("/Log.ini");
    // cleanPath resolves the ".." in the text: a tool in /usr/bin gives
    // /usr/share/kipworth/Log.ini.
    const QString installed = QDir::cleanPath(toolFolder() + QStringLiteral("/../share/kipworth/Log.ini"));
    if (!QFileInfo::exists(beside) && QFileInfo::exists(installed))
        return installed;
    return beside;
}

QString shippedFolder()
{
    return QFileInfo(logIniPath()).absolutePath();
}

bool isPlainFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

}  // namespace logtool
