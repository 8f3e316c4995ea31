/*
 * Picks the favourites file in force, adds and removes entries in the favourites and history
 * lists, and converts files of the older formats. Every change builds one XML element and hands it
 * to an XmlListFile on the URL chosen at that moment. The conversions first move an old file to
 * its backup name, then read the backup and feed its entries through the same add methods the QML
 * uses, so converted and new entries get the same form.
 */
#include "app/favorites_history.h"

#include "app/app_log.h"
#include "app/app_paths.h"
#include "app/settings_keys.h"
#include "app/settings_store.h"
#include "app/xml_list_file.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QDomNodeList>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

using app_detail::AppLog;

namespace {

// Builds the entry for both adding and removing, so the two describe a device in the same way. A
// device "Room 1" becomes a Device element with the children Name "Room 1", IP and the fixed Type,
// in this order. Text nodes let a name contain characters such as & or <, which are escaped when
// written.
QDomElement favoriteElement(QDomDocument& document, const QString& name, const QString& ip)
{
    QDomElement device = document.createElement(QStringLiteral("Device"));
    const QPair<QString, QString> children[] = {
        {QStringLiteral("Name"), name}, {QStringLiteral("IP"), ip}, {QStringLiteral("Type"), QStringLiteral("Lumacast")}};
    for (const auto& child : children) {
        QDomElement element = document.createElement(child.first);
        element.appendChild(document.createTextNode(child.second));
        device.appendChild(element);
    }
    return device;
}

// False covers a file that could not be read as well as one that is not well-formed XML; callers
// cannot tell the two apart.
bool readDocument(const QString& path, QDomDocument* document)
{
    QByteArray content;
    return XmlListFile::readBounded(path, &content) && document->setContent(content, false);
}

QString backupNameOf(const QString& path)
{
    // completeBaseName() cuts at the last dot only: "favorite.xml" gives "favorite_backup.xml" and
    // "my.list.xml" gives "my.list_backup.xml", in the same folder.
    const QFileInfo info(path);
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral("_backup.") +
           info.suffix();
}

// Moves the file to its backup name; an older backup of that name goes.
bool moveToBackup(const QString& path, QString* backup)
{
    *backup = backupNameOf(path);
    // QFile::rename does not overwrite, so an older backup has to go first. The result is not
    // needed: a missing backup is normal, and one that cannot be removed makes the rename below
    // fail.
    QFile::remove(*backup);
    if (!QFile::rename(path, *backup)) {
        AppLog() << "Cannot move " << path << " to " << *backup << "; it is converted at a later start";
        return false;
    }
    return true;
}

} // namespace

FavoritesAndHistory::FavoritesAndHistory(SettingsStore* settings, std::function<bool()> isToken)
    : settings_(settings), isToken_(std::move(isToken))
{
}

QUrl FavoritesAndHistory::getFavoritesFileUrl() const
{
    // The first test is needed because calling an empty std::function throws.
    if (isToken_ && isToken_()) {
        const QStringList arguments = QCoreApplication::arguments();
        // The first argument is the program's path. Only its volume matters here; a relative path
        // is resolved against the current folder.
        const QString where = arguments.isEmpty() ? QDir::currentPath() : QFileInfo(arguments.first()).absolutePath();
        QString root = QStorageInfo(where).rootPath();
        // A root such as "E:/" already ends with a slash, while a mount point such as
        // "/media/stick" needs one before the file name.
        if (!root.endsWith(QLatin1Char('/')))
            root += QLatin1Char('/');
        const QString onDrive = root + QStringLiteral("favorite.xml");
        if (QFileInfo::exists(onDrive))
            return QUrl::fromLocalFile(onDrive);
    }
    const QVariant stored = settings_->getSettingsValue(QLatin1String(SettingsKey::FavoriteFilePath));
    if (stored.isValid() && !stored.toString().isEmpty())
        return QUrl::fromLocalFile(AppPaths::localPathOf(stored.toString()));
    const QString folder = AppPaths::applicationDataFolder();
    if (!QFileInfo::exists(folder)) {
        // A failure to create the folder is only logged; the URL is returned all the same.
        const bool made = QDir().mkpath(folder);
        qDebug() << "Create folder, path: " << folder << ", result: " << (made ? "true" : "false");
    }
    return QUrl::fromLocalFile(folder + QStringLiteral("/favorite.xml"));
}

bool FavoritesAndHistory::addFavoriteDevice(const QString& name, const QString& ip) const
{
    // This document only creates the element; it is not the favourites file and is not saved here.
    QDomDocument document;
    return XmlListFile(getFavoritesFileUrl()).addElement(QStringLiteral("Favorites"), favoriteElement(document, name, ip));
}

bool FavoritesAndHistory::removeFavoriteDevice(const QString& name, const QString& ip) const
{
    QDomDocument document;
    // The element is built afresh from name and ip, so both must be given as they were when the
    // entry was added.
    return XmlListFile(getFavoritesFileUrl()).removeElement(favoriteElement(document, name, ip));
}

QUrl FavoritesAndHistory::getAutoCompletionHistoryUrl() const
{
    const QString folder = AppPaths::applicationDataFolder();
    if (!QFileInfo::exists(folder)) {
        const bool made = QDir().mkpath(folder);
        qDebug() << "Create path " << folder << " result = " << (made ? "true" : "false");
    }
    const QUrl url = QUrl::fromLocalFile(folder + QStringLiteral("/history.xml"));
    qDebug() << "[Controller::getAutoCompletionHistoryUrl] docFile = " << url;
    return url;
}

bool FavoritesAndHistory::updateAutoCompletionHistory(const QString& keyword) const
{
    if (keyword.isEmpty())
        return false;
    QDomDocument document;
    QDomElement item = document.createElement(QStringLiteral("Item"));
    item.appendChild(document.createTextNode(keyword));
    return XmlListFile(getAutoCompletionHistoryUrl()).addElement(QStringLiteral("Devices"), item);
}

// Entries go to the file getFavoritesFileUrl() chooses at that time, which may be another one than
// the file in the data folder, for instance on the token's volume.
void FavoritesAndHistory::convertOldFavoriteFile(const QString& path) const
{
    QDomDocument document;
    if (!QFileInfo::exists(path) || !readDocument(path, &document))
        return;
    const QDomNodeList devices = document.elementsByTagName(QStringLiteral("Device"));
    for (int i = 0; i < devices.size(); ++i) {
        // Both strings start empty for each device, so a missing child yields an empty value and
        // not the one of the device before.
        QString name, ip;
        for (QDomNode child = devices.at(i).firstChild(); !child.isNull(); child = child.nextSibling()) {
            const QDomElement element = child.toElement();
            // Comments and other nodes that are not elements have no tag to compare.
            if (element.isNull())
                continue;
            // The old format calls the name "Device_name"; addFavoriteDevice writes it as "Name".
            if (element.tagName() == QLatin1String("Device_name"))
                name = element.text();
            else if (element.tagName() == QLatin1String("IP"))
                ip = element.text();
        }
        addFavoriteDevice(name, ip);
    }
}

void FavoritesAndHistory::convertOldHistoryFile(const QString& path) const
{
    QDomDocument document;
    if (!QFileInfo::exists(path) || !readDocument(path, &document))
        return;
    // Takes the names wherever they stand in the document; empty ones are dropped by
    // updateAutoCompletionHistory.
    const QDomNodeList names = document.elementsByTagName(QStringLiteral("Device_name"));
    for (int i = 0; i < names.size(); ++i)
        updateAutoCompletionHistory(names.at(i).toElement().text());
}

bool FavoritesAndHistory::convertOldFavoritesInDataFolder() const
{
    const QString path = AppPaths::applicationDataFolder() + QStringLiteral("/favorite.xml");
    if (!QFileInfo::exists(path))
        return false;
    QDomDocument document;
    // An unreadable file counts as an old one: it is kept under the backup
    // name and yields no entries.
    if (readDocument(path, &document) && !document.elementsByTagName(QStringLiteral("Favorites")).isEmpty())
        return false;
    QString backup;
    // The move comes before the conversion because the new entries may be written to this very
    // path. If it fails, the old file stays in place and a later call can try again.
    if (!moveToBackup(path, &backup))
        return false;
    convertOldFavoriteFile(backup);
    // True means that an old file was found and moved, even if it held no entries.
    return true;
}

bool FavoritesAndHistory::convertOldHistoryInDataFolder() const
{
    const QString path = AppPaths::historyFile();
    QDomDocument document;
    // Here the old format is known by an element that is present, not by one that is absent as
    // with the favourites. An unreadable history file is therefore left where it is.
    if (!QFileInfo::exists(path) || !readDocument(path, &document) ||
        document.elementsByTagName(QStringLiteral("Lumacast")).isEmpty())
        return false;
    QString backup;
    if (!moveToBackup(path, &backup))
        return false;
    convertOldHistoryFile(backup);
    return true;
}

void FavoritesAndHistory::transferFavoriteFormat() const
{
    qDebug() << "[Controller::transferFavoriteFormat]";
    convertOldFavoritesInDataFolder();
}
