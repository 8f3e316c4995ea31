/*
 * Fills the settings from an INI file, starting from the defaults so that a value is replaced only
 * by a usable one. An absent file, or one the secrets check refuses, leaves the defaults. A value
 * that fails its check is recorded by name in invalid and does not stop the others from being
 * read.
 */
#include "engine/services/service_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>

#include "engine/engine_log.h"
#include "engine/receiver_secrets.h"
#include "engine/services/device_profile.h"

namespace {

// A PEM file has no business being large.
constexpr qint64 kMaxPemBytes = 256 * 1024;

QString Beside(const QString& configFile, const QString& name) {
  // An empty name stays empty, so an unset file is not mistaken for the directory; "ca.pem" beside
  // /etc/app/x.ini becomes /etc/app/ca.pem.
  if (name.isEmpty() || !QFileInfo(name).isRelative()) return name;
  return QFileInfo(configFile).absoluteDir().filePath(name);
}

bool ReadableFile(const QString& path) {
  const QFileInfo info(path);
  return info.isFile() && info.isReadable() && info.size() <= kMaxPemBytes;
}

}  // namespace

QByteArray ServiceSettings::defaultProfileKey() { return QByteArrayLiteral("Qelmorant9184pkzu"); }

ServiceSettings ServiceSettings::load() { return load(ReceiverSecrets::defaultPath()); }

ServiceSettings ServiceSettings::load(const QString& path) {
  ServiceSettings settings;
  settings.profileKey = defaultProfileKey();
  settings.refusal = ReceiverSecrets::refusal(path);
  if (!settings.refusal.isEmpty() || !QFileInfo::exists(path)) return settings;

  QSettings file(path, QSettings::IniFormat);
  const QString key = file.value(QStringLiteral("ReceiverProfile/KEY")).toString();
  if (!key.isEmpty()) {
    const QByteArray bytes = key.toUtf8();
    // The limit is on UTF-8 bytes: 17 two-byte letters make 34 and are turned down.
    if (bytes.size() <= DeviceProfile::kKeyBytes)
      settings.profileKey = bytes;
    else
      settings.invalid << QStringLiteral("ReceiverProfile/KEY");
  }

  const QString url = file.value(QStringLiteral("Update/INFO_URL")).toString().trimmed();
  if (!url.isEmpty()) {
    const QUrl parsed(url, QUrl::StrictMode);
    // Plain http is turned down, as is a URL without a host.
    if (parsed.isValid() && parsed.scheme() == QLatin1String("https") && !parsed.host().isEmpty())
      settings.updateInfoUrl = url;
    else
      settings.invalid << QStringLiteral("Update/INFO_URL");
  }

  const QString ca = Beside(path, file.value(QStringLiteral("Update/CA_FILE")).toString().trimmed());
  if (!ca.isEmpty()) {
    // Only the path is kept here, while the signature key below is read into memory at once.
    if (ReadableFile(ca))
      settings.caFile = ca;
    else
      settings.invalid << QStringLiteral("Update/CA_FILE");
  }

  const QString signature = Beside(path, file.value(QStringLiteral("Update/SIGNATURE_KEY_FILE")).toString().trimmed());
  if (!signature.isEmpty()) {
    QFile pem(signature);
    if (ReadableFile(signature) && pem.open(QIODevice::ReadOnly))
      settings.signatureKey = pem.readAll();
    else
      settings.invalid << QStringLiteral("Update/SIGNATURE_KEY_FILE");
  }
  if (!settings.invalid.isEmpty())
    EngineLog(3) << "ServiceSettings: not usable, defaults kept: " << settings.invalid.join(QStringLiteral(", "));
  return settings;
}
