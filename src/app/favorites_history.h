#pragma once
// The favourites ("favorite.xml": Favorites/Device with Name, IP, Type) and
// the auto-completion history ("history.xml": Devices/Item), as the
// controller offers them to the QML, and the conversion of their older
// formats. Files are read and written within each call; nothing is cached.

#include <QString>
#include <QUrl>

#include <functional>

class SettingsStore;

class FavoritesAndHistory {
public:
    // isToken: whether the program runs in token mode (the engine's isToken);
    // empty means never.
    FavoritesAndHistory(SettingsStore* settings, std::function<bool()> isToken = {});

    // Token mode: "favorite.xml" at the root of the volume the program was
    // started from, when it exists there; else "FAVORITE_FILE_PATH" when not
    // empty (a path or a file URL); else "favorite.xml" in the application
    // data folder (made when missing).
    QUrl getFavoritesFileUrl() const;
    bool addFavoriteDevice(const QString& name, const QString& ip) const;
    bool removeFavoriteDevice(const QString& name, const QString& ip) const;
    // Converts an old-format "favorite.xml" of the application data folder.
    void transferFavoriteFormat() const;

    QUrl getAutoCompletionHistoryUrl() const;
    // Adds an Item with the keyword; an empty keyword does nothing.
    bool updateAutoCompletionHistory(const QString& keyword) const;

    // Entries of old-format files added through the operations above.
    void convertOldFavoriteFile(const QString& path) const;
    void convertOldHistoryFile(const QString& path) const;

    // The checks of the start-up migration: the old favourites format (no
    // element Favorites, also an unreadable file) and the old history format
    // (an element Lumacast). When found, the file is moved to its backup
    // name (replacing an older backup) and its entries converted. False
    // when there was nothing to convert or the file could not be moved.
    bool convertOldFavoritesInDataFolder() const;
    bool convertOldHistoryInDataFolder() const;

private:
    SettingsStore* settings_;
    std::function<bool()> isToken_;
};
