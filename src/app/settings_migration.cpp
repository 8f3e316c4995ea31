/*
 * Carries settings from three older sources into the current store, then asks the lists object to
 * convert old favourites and history. Each source passes the same stages: check its marker, read
 * it, offer every value found to copyIfAbsent, write the marker, and move the source to a backup
 * name. Because a value only fills an absent or empty key, the order of sources is also their
 * priority: what an earlier one filled in, a later one cannot replace.
 */
#include "app/settings_migration.h"

#include "app/app_log.h"
#include "app/app_paths.h"
#include "app/favorites_history.h"
#include "app/old_ini_file.h"
#include "app/settings_keys.h"
#include "app/settings_store.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QTextStream>

using app_detail::AppLog;

namespace {

// The limit is inclusive: a file of exactly 65536 bytes is still read.
constexpr qint64 kMaxUserNameFileSize = 64 * 1024;

QString key(const char* name) { return QLatin1String(name); }

// An absent marker reads as the empty text and so counts as not carried over; only the exact text
// "true" counts as done.
bool marked(const SettingsStore& settings, const char* marker)
{
    return settings.readText(key(marker)) == QLatin1String("true");
}

// QSettings splits an unquoted INI value at its commas, and toString() on a list of several items
// gives an empty text. Joining keeps the content: a stored a,b arrives as two items and becomes
// "a, b".
QString textOf(const QVariant& value)
{
    if (value.type() == QVariant::StringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

// Moves `path` to `backup`, replacing an older backup.
bool moveTo(const QString& path, const QString& backup)
{
    // QFile::rename does not overwrite an existing file, so the older backup has to go first. The
    // result is ignored because usually there is none.
    QFile::remove(backup);
    return QFile::rename(path, backup);
}

} // namespace

SettingsMigration::SettingsMigration(SettingsStore* settings, const FavoritesAndHistory* lists)
    : settings_(settings), lists_(lists)
{
}

const std::array<SettingsMigration::IniMapping, 27>& SettingsMigration::iniMapping()
{
    // The array size must follow the rows: one row too many does not compile, while a missing one
    // leaves an entry of null pointers at the end.
    static const std::array<IniMapping, 27> mapping = {{
        {"Orvelt/SendAudioDisplayOption", SettingsKey::EnableAudioMirroring},
        {"Orvelt/BrowserSliders", SettingsKey::EnableWebSlide},
        {"Orvelt/Tabwing", SettingsKey::EnableTabwing},
        {"Orvelt/TabwingCode", SettingsKey::TabwingCode},
        {"Orvelt/VirtualScreenFrame", SettingsKey::ShowMirroringAlert},
        {"Orvelt/RemoteControlled", SettingsKey::EnableRemoteControl},
        {"Orvelt/DiscoveryPage", SettingsKey::DefaultDeviceList},
        {"Orvelt/EnableHotKey", SettingsKey::EnableHotkey},
        {"Orvelt/Update", SettingsKey::SoftwareUpdate},
        {"Orvelt/ExtendDisplay", SettingsKey::EnableExtendDisplay},
        {"Orvelt/Magnifier", SettingsKey::EnableMagnifer},
        {"Orvelt/AspectRatioType", SettingsKey::KeepAspectRatio},
        {"Orvelt/MultipleSwitchQuestion", SettingsKey::ShowMultipleSwitchQuestion},
        {"Orvelt/UoIP", SettingsKey::EnableUoip},
        {"Orvelt/AlwaysOnTop", SettingsKey::AppAlwaysOnTop},
        {"Orvelt/MutePC", SettingsKey::MuteLocalVolume},
        {"Orvelt/HotkeyPresentGlobalPause", SettingsKey::HotkeyPlayPause},
        {"Orvelt/HotkeyPresentStop", SettingsKey::HotkeyStop},
        {"Orvelt/HotkeyPresentFull", SettingsKey::HotkeyFullScreen},
        {"Orvelt/HotkeyPresent1", SettingsKey::HotkeySplit1Screen},
        {"Orvelt/HotkeyPresent2", SettingsKey::HotkeySplit2Screen},
        {"Orvelt/HotkeyPresent3", SettingsKey::HotkeySplit3Screen},
        {"Orvelt/HotkeyPresent4", SettingsKey::HotkeySplit4Screen},
        {"Orvelt/HotkeyExtendScreen", SettingsKey::HotkeyExtendDisplay},
        {"Orvelt/HotkeyVolumeMute", SettingsKey::HotkeyMuteUnmute},
        {"Orvelt/HotkeyPresentAutoLayout", SettingsKey::HotkeyAutoLayout},
        {"Orvelt/FavoritePath", SettingsKey::FavoriteFilePath},
    }};
    return mapping;
}

QString SettingsMigration::oldSettingsTreeFile()
{
    // With an empty application name QSettings points at the organisation's own file. The
    // temporary object is only asked for its path.
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, AppPaths::organizationName(), QString())
        .fileName();
}

// Returns true only when it stored something, which is what the callers count. A boolean variant
// ends up as the text "true" or "false".
bool SettingsMigration::copyIfAbsent(const QString& name, const QVariant& value)
{
    if (!settings_->isEmptyOrAbsent(name))
        return false;
    settings_->setSettingsValue(name, value);
    return true;
}

void SettingsMigration::migrateOldSettings()
{
    migrateWinSettingsPath();
    migrateIniSettings();
    lists_->convertOldFavoritesInDataFolder();
    lists_->convertOldHistoryInDataFolder();
}

void SettingsMigration::migrateWinSettingsPath()
{
    AppLog() << "Settings: looking for an older settings tree to carry over";
    const QString path = oldSettingsTreeFile();
    // A missing file sets no marker, so one that appears later is still carried over.
    if (marked(*settings_, SettingsKey::MigratedOldSettingsTree) || !QFileInfo::exists(path)) {
        AppLog() << "Settings: no older settings tree to carry over";
        return;
    }
    QSettings old(path, QSettings::IniFormat);
    if (old.status() != QSettings::NoError) {
        AppLog() << "Settings: the older settings tree " << path << " cannot be read";
        return;
    }
    const QString group = settings_->applicationKey();
    // Taken before beginGroup, since childGroups() lists relative to the current group and the
    // check below needs the top-level ones.
    const QStringList groups = old.childGroups();
    old.beginGroup(group);
    const QStringList names = old.allKeys();
    int copied = 0;
    for (const QString& name : names)
        copied += copyIfAbsent(name, textOf(old.value(name))) ? 1 : 0;
    old.endGroup();
    // Written after the loop even when nothing was copied. If the program ends during the loop,
    // the next start repeats it and skips the keys already filled.
    settings_->writeText(key(SettingsKey::MigratedOldSettingsTree), QStringLiteral("true"));
    AppLog() << "Old settings tree " << path << ": " << copied << " of " << names.size() << " values carried over";

    // The file goes to its backup name when it held nothing but ours; the
    // groups of other programs stay where they are.
    const bool onlyOurs = old.childKeys().isEmpty() && (groups.isEmpty() || groups == QStringList{group});
    // childKeys() sees the top level again because endGroup() was called; a single key outside any
    // group is enough to keep the file in place.
    if (onlyOurs) {
        // Velto.conf becomes Velto_backup.conf in the same folder. The QSettings object is still
        // open here, but it has no changes to write back, so it does not recreate the file.
        const QFileInfo info(path);
        if (!moveTo(path, info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral("_backup.") +
                              info.suffix()))
            AppLog() << "Settings: the older settings tree could not be moved to its backup name";
    }
}

void SettingsMigration::migrateIniSettings()
{
    migrateUserNameFile();
    migrateIniFile();
}

void SettingsMigration::migrateUserNameFile()
{
    const QString folder = AppPaths::applicationDataFolder();
    const QString path = folder + QStringLiteral("/UserName.txt");
    if (marked(*settings_, SettingsKey::MigratedUserNameFile))
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    if (file.size() > kMaxUserNameFileSize) {
        AppLog() << "UserName.txt is larger than " << kMaxUserNameFileSize << " bytes; not carried over";
        return;
    }
    QTextStream stream(&file);
    // Must precede the first read, or the text would be decoded with the locale's codec.
    stream.setCodec("UTF-8");
    // Empty lines are skipped, but a line of spaces is not empty and is taken as the name,
    // untrimmed.
    QString name;
    while (!stream.atEnd() && name.isEmpty())
        name = stream.readLine();
    file.close();
    if (name.isEmpty())
        return;
    // The marker follows even when the store already had a name and this one was not used.
    copyIfAbsent(key(SettingsKey::LoginUserName), name);
    settings_->writeText(key(SettingsKey::MigratedUserNameFile), QStringLiteral("true"));
    if (!moveTo(path, folder + QStringLiteral("/UserName_backup.txt")))
        AppLog() << "Cannot move " << path << " to its backup name";
}

void SettingsMigration::migrateIniFile()
{
    const QString folder = AppPaths::sharedDataFolder();
    if (folder.isEmpty()) {
        AppLog() << "fail to get path of ProgramData folder";
        return;
    }
    const QString path = folder + QStringLiteral("/orvelt.ini");
    if (marked(*settings_, SettingsKey::MigratedOrveltIni) || !QFileInfo::exists(path))
        return;
    OldIniFile ini;
    QString why;
    if (!ini.load(path, &why)) {
        AppLog() << "Old settings file " << path << " cannot be read (" << why << "); not carried over";
        return;
    }
    int copied = 0;
    for (const IniMapping& row : iniMapping()) {
        const QString oldEntry = QLatin1String(row.oldEntry);
        // "Orvelt/Tabwing" is split at its first slash into section "Orvelt" and entry "Tabwing".
        const QString value = ini.value(oldEntry.section(QLatin1Char('/'), 0, 0), oldEntry.section(QLatin1Char('/'), 1));
        // Only a null text skips the row; an empty one that is not null is still offered to the
        // store.
        if (value.isNull())
            continue;
        const QString name = QLatin1String(row.key);
        // This entry is a word in the old file and a boolean in the store: exactly "TV" gives
        // "true", any other text "false".
        if (name == QLatin1String(SettingsKey::KeepAspectRatio))
            copied += copyIfAbsent(name, QVariant(value == QLatin1String("TV"))) ? 1 : 0;
        else
            copied += copyIfAbsent(name, value) ? 1 : 0;
    }
    settings_->writeText(key(SettingsKey::MigratedOrveltIni), QStringLiteral("true"));
    AppLog() << "Old settings file " << path << ": " << copied << " values carried over";
    if (!moveTo(path, folder + QStringLiteral("/orvelt_backup.ini")))
        AppLog() << "Cannot move " << path << " to its backup name; it is not read again";
}
