/*
 * Loads the receivers' secrets from an INI file and pushes them into process-wide settings of the
 * SDK. A load first judges the file by its metadata; a refused or absent file clears everything,
 * while an accepted one is parsed setting by setting, so one bad value costs only itself. Each
 * outcome goes into a Result by setting name, and the Result's summary becomes the log line. Since
 * every load either sets or clears each secret, nothing from an earlier load lingers.
 */
#include "engine/receiver_secrets.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <mutex>
#include <string>

#include "engine/engine_log.h"
#include "lmc1/cipher_keys.h"
#include "sdk/lmc2/stream_cipher.h"
#include "unifiedprotocol/engine/client_tls_context.h"

const char* const ReceiverSecrets::kGroup = "Receivers";
const char* const ReceiverSecrets::kLmc2StreamKey = "LMC2_STREAM_KEY";
const char* const ReceiverSecrets::kLmc1LoginKey = "LMC1_LOGIN_KEY";
const char* const ReceiverSecrets::kLmc1FullModeKey = "LMC1_FULL_MODE_KEY";
const char* const ReceiverSecrets::kLmc1FullModeIv = "LMC1_FULL_MODE_IV";
const char* const ReceiverSecrets::kReceiverCaFile = "RECEIVER_CA_FILE";

namespace {

// The bytes of a hexadecimal text of exactly `bytes` bytes; false otherwise.
bool FromHex(const QString& text, int bytes, std::string* out) {
  // Two digits make a byte, so a 32-byte key needs exactly 64 characters.
  if (text.size() != bytes * 2) return false;
  const QByteArray raw = QByteArray::fromHex(text.toLatin1());
  // QByteArray::fromHex skips characters that are not hexadecimal instead of failing, so the text
  // itself has to be checked.
  for (QChar c : text)
    if (!c.isDigit() && !(c.toLower() >= 'a' && c.toLower() <= 'f')) return false;
  // QChar::isDigit also accepts decimal digits of other scripts; those do not survive the Latin-1
  // conversion as hex digits, so the decoded bytes come out short and are caught here.
  if (raw.size() != bytes) return false;
  out->assign(raw.constData(), static_cast<std::size_t>(raw.size()));
  return true;
}

void ClearAll() {
  Lumacast2::StreamCipher::ClearDefaultKey();
  SetLmc1CipherKeys(Lmc1CipherKeys());
  unifiedprotocol::setReceiverAuthorityFile("");
}

QString Refusal(const QString& path) {
  struct stat info {};
  // A failed stat gives no refusal, so an empty answer does not prove that the file exists; load
  // checks that separately. stat follows symbolic links, so the target's type, owner and mode are
  // what count.
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return QString();
  if (!S_ISREG(info.st_mode)) return QStringLiteral("it is not a plain file");
  if (info.st_uid != ::geteuid()) return QStringLiteral("it belongs to another user");
  // Any single group or other bit is enough: 0640 is refused for its group read bit, while 0600
  // and 0400 pass.
  if (info.st_mode & (S_IRWXG | S_IRWXO))
    return QStringLiteral("group or others may access it (make it mode 0600)");
  return QString();
}

}  // namespace

QString ReceiverSecrets::refusal(const QString& path) { return Refusal(path); }

QString ReceiverSecrets::defaultPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/Velto/secrets.conf");
}

QString ReceiverSecrets::Result::summary() const {
  QString text = QStringLiteral("receiver secrets from ") + path + QStringLiteral(": ");
  // A refusal ends the line here, because load also lists every setting as missing in that case
  // and naming them would hide the real reason.
  if (!refusal.isEmpty()) return text + QStringLiteral("not used, ") + refusal;
  if (!used) text += QStringLiteral("no such file; ");
  if (missing.isEmpty() && invalid.isEmpty()) return text + QStringLiteral("all set");
  if (!missing.isEmpty()) text += QStringLiteral("not set: ") + missing.join(QStringLiteral(", "));
  if (!invalid.isEmpty())
    text += (missing.isEmpty() ? QString() : QStringLiteral("; ")) + QStringLiteral("unusable: ") +
            invalid.join(QStringLiteral(", "));
  return text;
}

ReceiverSecrets::Result ReceiverSecrets::load(const QString& path) {
  Result result;
  result.path = path;
  const QStringList all = {kLmc2StreamKey, kLmc1LoginKey, kLmc1FullModeKey, kLmc1FullModeIv, kReceiverCaFile};
  result.refusal = Refusal(path);
  if (!result.refusal.isEmpty() || !QFileInfo::exists(path)) {
    ClearAll();
    result.missing = all;
  } else {
    result.used = true;
    QSettings file(path, QSettings::IniFormat);
    file.beginGroup(QString::fromLatin1(kGroup));
    // Reads one setting and, as a side effect, records it as missing when it is absent or blank,
    // so call it once per key.
    auto text = [&](const char* key) {
      const QString value = file.value(QString::fromLatin1(key)).toString().trimmed();
      if (value.isEmpty()) result.missing << QString::fromLatin1(key);
      return value;
    };

    std::string streamKey;
    const QString lmc2 = text(kLmc2StreamKey);
    if (!lmc2.isEmpty() && !FromHex(lmc2, 32, &streamKey)) result.invalid << QString::fromLatin1(kLmc2StreamKey);
    // FromHex writes its output only on success, so streamKey is still empty after a missing or
    // malformed setting, and the key of an earlier load is dropped.
    if (!streamKey.empty())
      Lumacast2::StreamCipher::SetDefaultKey(streamKey);
    else
      Lumacast2::StreamCipher::ClearDefaultKey();

    // Each first-generation key on its own, so that one bad text does not
    // take the others with it.
    Lmc1CipherKeys keys;
    const QString login = text(kLmc1LoginKey), full = text(kLmc1FullModeKey), iv = text(kLmc1FullModeIv);
    Lmc1CipherKeys one;
    // Only the field just parsed is copied; a field that fails keeps its default in keys, whatever
    // the other two do.
    if (one.ParseHex(login.toStdString(), "", ""))
      keys.loginKey = one.loginKey;
    else
      result.invalid << QString::fromLatin1(kLmc1LoginKey);
    if (one.ParseHex("", full.toStdString(), ""))
      keys.fullModeKey = one.fullModeKey;
    else
      result.invalid << QString::fromLatin1(kLmc1FullModeKey);
    if (one.ParseHex("", "", iv.toStdString()))
      keys.fullModeIv = one.fullModeIv;
    else
      result.invalid << QString::fromLatin1(kLmc1FullModeIv);
    // Replaces all three values together, so this call also removes earlier ones that are no
    // longer given.
    SetLmc1CipherKeys(keys);

    QString authority = text(kReceiverCaFile);
    if (!authority.isEmpty()) {
      // A relative name is resolved against the folder of the secrets file, not the working
      // directory: ca.pem is looked for beside secrets.conf.
      if (QFileInfo(authority).isRelative()) authority = QFileInfo(path).absoluteDir().filePath(authority);
      if (!QFileInfo(authority).isFile() || !QFileInfo(authority).isReadable()) {
        result.invalid << QString::fromLatin1(kReceiverCaFile);
        authority.clear();
      }
    }
    unifiedprotocol::setReceiverAuthorityFile(QFile::encodeName(authority).toStdString());
  }

  static std::mutex lastLock;
  static QString last;
  const QString summary = result.summary();
  std::lock_guard<std::mutex> guard(lastLock);
  // A summary always starts with fixed text, so it never equals the initial empty one and the
  // first load is always logged. The lock is held while logging too, which keeps the log lines in
  // the order of the changes.
  if (summary != last) {
    last = summary;
    EngineLog() << "ReceiverSecrets::load " << summary;
  }
  return result;
}
