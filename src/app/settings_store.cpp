#include "app/settings_store.h"

#include "app/app_log.h"
#include "app/app_paths.h"
#include "app/settings_keys.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QUuid>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using app_detail::AppLog;

namespace {

// The file holds the tablet pairing code: make it (or keep it) readable by
// its user only before QSettings writes it. QSaveFile, which QSettings
// writes through, keeps the permissions of the file it replaces.
void makePrivateFile(const QString& path)
{
    AppPaths::makePrivateFolder(QFileInfo(path).absolutePath());
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    struct stat st {};
    if (lstat(native.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
        (st.st_mode & 07777) != 0600)
        chmod(native.constData(), 0600);
}

// The value as a text: what the file holds, whatever wrote it.
QString textOf(const QVariant& value)
{
    if (value.type() == QVariant::StringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

} // namespace

SettingsStore::SettingsStore() : SettingsStore(AppPaths::programBaseName()) {}

SettingsStore::SettingsStore(const QString& applicationKey) : applicationKey_(applicationKey) { open(applicationKey); }

SettingsStore::~SettingsStore() = default;

void SettingsStore::open(const QString& applicationKey)
{
    // The first object reads the file (QSettings shares what it read with
    // later objects of the same file, which then report no error).
    bool unreadable = false;
    QString path;
    {
        QSettings first(QSettings::NativeFormat, QSettings::UserScope, AppPaths::organizationName(), applicationKey);
        path = first.fileName();
        // The file is read at the first look into it, which sets the status.
        first.allKeys();
        unreadable = QFileInfo::exists(path) && first.status() == QSettings::FormatError;
    }
    if (unreadable) {
        // Keep what the user had before the next write replaces the file.
        unreadable_ = true;
        const QString keep = path + QStringLiteral(".unreadable");
        QFile::remove(keep);
        const bool kept = QFile::copy(path, keep);
        if (kept)
            QFile::setPermissions(keep, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        AppLog() << "Settings file " << path << " cannot be read; starting from defaults"
                 << (kept ? QStringLiteral(", its content kept in ") + keep : QString());
    }
    makePrivateFile(path);
    settings_ = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                            AppPaths::organizationName(), applicationKey);
    // The organisation-wide file is an older layout (see the migration), not
    // a source of defaults.
    settings_->setFallbacksEnabled(false);
}

QString SettingsStore::fileName() const { return settings_->fileName(); }

void SettingsStore::flush()
{
    settings_->sync();
    if (settings_->status() == QSettings::AccessError)
        AppLog() << "Settings file " << settings_->fileName() << " cannot be written";
    // A file that was replaced by another program keeps no mode of ours.
    makePrivateFile(settings_->fileName());
}

QVariant SettingsStore::getSettingsValue(const QString& key) const
{
    qDebug() << "[Controller::getSettingsValue], key = " << key;
    const QVariant value = settings_->value(key);
    if (!value.isValid())
        return QVariant();
    const QString text = textOf(value);
    if (text == QLatin1String("true"))
        return QVariant(true);
    if (text == QLatin1String("false"))
        return QVariant(false);
    return QVariant(text);
}

void SettingsStore::setSettingsValue(const QString& key, const QVariant& value)
{
    if (key == QLatin1String(SettingsKey::TabwingCode))
        qDebug() << "[Controller::setSettingsValue], key = " << key;
    else
        qDebug() << "[Controller::setSettingsValue], key = " << key << ", value = " << value;
    QString text;
    if (value.type() == QVariant::Bool)
        text = value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    else
        text = textOf(value);
    settings_->setValue(key, text);
    flush();
}

bool SettingsStore::readBool(const QString& key, bool defaultValue) const
{
    const QVariant value = getSettingsValue(key);
    return value.isValid() ? value.toBool() : defaultValue;
}

QString SettingsStore::readText(const QString& key) const { return textOf(settings_->value(key)); }

void SettingsStore::writeText(const QString& key, const QString& value)
{
    settings_->setValue(key, value);
    flush();
}

bool SettingsStore::contains(const QString& key) const { return settings_->contains(key); }

bool SettingsStore::isEmptyOrAbsent(const QString& key) const
{
    return !settings_->contains(key) || readText(key).isEmpty();
}

void SettingsStore::remove(const QString& key)
{
    settings_->remove(key);
    flush();
}

QString SettingsStore::getUserName(const QString& engineUserName) const
{
    const QString stored = readText(QLatin1String(SettingsKey::LoginUserName));
    return stored.isEmpty() ? engineUserName : stored;
}

void SettingsStore::storeAppVersion(const QString& version)
{
    if (!getSettingsValue(QLatin1String(SettingsKey::AppVersion)).isValid()) {
        AppLog() << "Settings: FAVORITE_FILE_PATH reset";
        setSettingsValue(QLatin1String(SettingsKey::FavoriteFilePath), QString(QLatin1String("")));
    }
    setSettingsValue(QLatin1String(SettingsKey::AppVersion), version);
    AppLog() << "App version: " << version;
}

QString SettingsStore::ensureUuid()
{
    QString uuid = readText(QLatin1String(SettingsKey::Uuid));
    if (uuid.isEmpty()) {
        qDebug() << "m_Uuid is empty, create Uuid";
        uuid = QUuid::createUuid().toString(QUuid::WithBraces);
        writeText(QLatin1String(SettingsKey::Uuid), uuid);
    }
    qDebug() << "Uuid = " << uuid;
    return uuid;
}
