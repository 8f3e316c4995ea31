#pragma once
// The one-time carry-over of older settings into the current store, run by
// the controller's construction before anything reads a setting:
//   - the old settings tree: the organisation-wide file
//     ($XDG_CONFIG_HOME/Velto.conf), group <program base name>;
//   - "UserName.txt" in the application data folder (its first non-empty line);
//   - "orvelt.ini" in the shared data folder, section "Orvelt";
//   - the old favourites and history formats.
//
// Each of the first three sources is read once: afterwards a marker key in
// the store says it was carried over, so a source that cannot be moved away
// (a read-only shared folder) is not applied again at the next start. Only
// keys that the current store does not hold (or holds as the empty text) are
// filled in: nothing the user set since is overwritten. A source that
// cannot be read is left for a later start, with a log line saying why.

#include <QString>
#include <QVariant>

#include <array>

class FavoritesAndHistory;
class SettingsStore;

class SettingsMigration {
public:
    SettingsMigration(SettingsStore* settings, const FavoritesAndHistory* lists);

    // The whole pass, in this order: old tree, user-name file and INI file,
    // old favourites, old history.
    void migrateOldSettings();
    void migrateWinSettingsPath();
    void migrateIniSettings();

    // The organisation-wide file that holds the old settings tree.
    static QString oldSettingsTreeFile();

    struct IniMapping {
        const char* oldEntry;  // "Orvelt/<name>"
        const char* key;
    };
    static const std::array<IniMapping, 27>& iniMapping();

private:
    bool copyIfAbsent(const QString& key, const QVariant& value);
    void migrateUserNameFile();
    void migrateIniFile();

    SettingsStore* settings_;
    const FavoritesAndHistory* lists_;
};
