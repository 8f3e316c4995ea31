/*
 * Turns an enciphered profile file into checked values and translates its security code into Wi-Fi
 * profile words. Loading bounds the file, deciphers it, cuts the text at its first zero byte and
 * hands that to the XML step. Parsed values stay in a local until the address, network name and
 * network key have passed, so a refused profile hands out none of them. Both security code helpers
 * fall back to code 0 for input they cannot use.
 */
#include "engine/services/device_profile.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <memory>

namespace {

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

// Reads the text of the element the reader stands on; false (with the
// reader's error set) when it holds elements.
bool ElementText(QXmlStreamReader& reader, QString* out) {
  // Leaves the reader on the element's end tag, so the caller's loop moves on to the next sibling.
  const QString text = reader.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
  if (reader.hasError()) return false;
  *out = text;
  return true;
}

// The result of ElementText can be dropped: a reader error sticks, ends the loops and is picked up
// by the hasError() test in parse().
void ReadDevice(QXmlStreamReader& reader, DeviceProfileValues* values) {
  while (reader.readNextStartElement()) {
    if (reader.name() == QLatin1String("LoginCode")) {
      ElementText(reader, &values->loginCode);
    } else if (reader.name() == QLatin1String("IP")) {
      ElementText(reader, &values->address);
    } else {
      // Steps over the whole subtree; without it the loop would descend, and an IP nested in an
      // unknown element would be taken as the address.
      reader.skipCurrentElement();
    }
  }
}

void ReadWifi(QXmlStreamReader& reader, DeviceProfileValues* values) {
  while (reader.readNextStartElement()) {
    if (reader.name() == QLatin1String("ssid") || reader.name() == QLatin1String("SSID")) {
      ElementText(reader, &values->ssid);
    } else if (reader.name() == QLatin1String("ENCRYPT_TYPE")) {
      ElementText(reader, &values->securityCode);
    } else if (reader.name() == QLatin1String("KEY")) {
      ElementText(reader, &values->networkKey);
    } else {
      reader.skipCurrentElement();
    }
  }
}

struct Settings {
  const char* authentication;
  const char* encryption;
  const char* keyType;
};

// Indexed by the code itself, so a row's position matters: code 7 gives WPA2PSK, AES, passPhrase.
// A row inserted in the middle would shift the codes after it.
constexpr Settings kSecurityCodes[] = {
    {"open", "none", ""},                   // 0
    {"open", "WEP", "networkKey"},          // 1
    {"open", "WEP", "networkKey"},          // 2
    {"open", "WEP", "networkKey"},          // 3
    {"open", "WEP", "networkKey"},          // 4
    {"WPAPSK", "AES", "passPhrase"},        // 5
    {"WPAPSK", "AES", "networkKey"},        // 6
    {"WPA2PSK", "AES", "passPhrase"},       // 7
    {"WPA2PSK", "AES", "networkKey"},       // 8
    {"WPAPSK", "TKIP", "passPhrase"},       // 9
    {"WPAPSK", "TKIP", "networkKey"},       // 10
    {"WPA2PSK", "TKIP", "passPhrase"},      // 11
    {"WPA2PSK", "TKIP", "networkKey"},      // 12
    {"WPAPSK", "AES", "passPhrase"},        // 13
    {"WPA2PSK", "AES", "passPhrase"},       // 14
    {"WPA", "TKIPAES", "passPhrase"},       // 15
    {"WPA2", "TKIPAES", "passPhrase"},      // 16
};

}  // namespace

QByteArray DeviceProfile::crypt(const QByteArray& data, const QByteArray& keyText, bool decrypt, QString* error) {
  auto fail = [&](const char* why) {
    if (error) *error = QString::fromLatin1(why);
    return QByteArray();
  };
  if (data.isEmpty() || data.size() % kBlockBytes != 0) return fail("not a whole number of 16-byte blocks");
  if (data.size() > kMaxFileBytes) return fail("more than 1024 bytes");
  if (keyText.isEmpty() || keyText.size() > kKeyBytes) return fail("the profile key is not 1 to 32 bytes");
  // The unused tail stays zero: a 20-byte key text is followed by 12 zero bytes.
  unsigned char key[kKeyBytes] = {};
  std::copy(keyText.begin(), keyText.end(), key);
  std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context(EVP_CIPHER_CTX_new());
  QByteArray out(data.size(), '\0');
  int written = 0;
  // Padding is switched off so that Update alone delivers all bytes and no Final call is needed.
  // With it on, deciphering 64 bytes would hold back the last block, giving 48, and the length
  // test would fail.
  const bool ok = context &&
                  EVP_CipherInit_ex(context.get(), EVP_aes_256_ecb(), nullptr, key, nullptr, decrypt ? 0 : 1) == 1 &&
                  EVP_CIPHER_CTX_set_padding(context.get(), 0) == 1 &&
                  EVP_CipherUpdate(context.get(), reinterpret_cast<unsigned char*>(out.data()), &written,
                                   reinterpret_cast<const unsigned char*>(data.constData()), data.size()) == 1 &&
                  written == data.size();
  // Wiped before ok is tested, so that both outcomes clear this copy of the key.
  OPENSSL_cleanse(key, sizeof key);
  if (!ok) {
    OPENSSL_cleanse(out.data(), static_cast<size_t>(out.size()));
    return fail("the cipher failed");
  }
  return out;
}

QByteArray DeviceProfile::plaintextText(const QByteArray& plaintext) {
  const int zero = plaintext.indexOf('\0');
  return zero < 0 ? plaintext : plaintext.left(zero);
}

DeviceProfile::Result DeviceProfile::parse(const QByteArray& text) {
  Result result;
  DeviceProfileValues values;
  QXmlStreamReader reader(text);
  if (reader.readNextStartElement()) {
    if (reader.name() != QLatin1String("Devices")) {
      reader.raiseError(QStringLiteral("Incorrect file"));
    } else {
      while (reader.readNextStartElement()) {
        if (reader.name() != QLatin1String("Lumacast")) {
          reader.skipCurrentElement();
          continue;
        }
        while (reader.readNextStartElement()) {
          if (reader.name() == QLatin1String("Device"))
            ReadDevice(reader, &values);
          else if (reader.name() == QLatin1String("WIFI"))
            ReadWifi(reader, &values);
          else
            reader.skipCurrentElement();
        }
      }
    }
  }
  if (reader.hasError()) {
    result.refusal = reader.errorString();
    return result;
  }
  // A missing address is not an error: taken stays false and refusal empty, which tells this case
  // from a refused profile.
  if (values.address.isEmpty()) return result;
  if (!isDottedIPv4(values.address)) {
    result.refusal = QStringLiteral("the receiver address is not a dotted IPv4 address");
    return result;
  }
  // Counted in UTF-8 bytes, not characters: 20 letters of two bytes each make 40 and are refused.
  if (values.ssid.toUtf8().size() > kMaxSsidBytes) {
    result.refusal = QStringLiteral("the network name is longer than 32 bytes");
    return result;
  }
  if (values.networkKey.toUtf8().size() > kMaxNetworkKeyBytes) {
    result.refusal = QStringLiteral("the network key is longer than 64 bytes");
    return result;
  }
  result.taken = true;
  result.values = values;
  return result;
}

DeviceProfile::Result DeviceProfile::load(const QString& path, const QByteArray& keyText) {
  Result result;
  const QFileInfo info(path);
  // Only a plain file: a pipe or device would not end.
  if (!info.isFile()) {
    result.refusal = QStringLiteral("not a readable file");
    return result;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
    result.refusal = QStringLiteral("cannot be opened");
    return result;
  }
  // One byte past the limit is asked for, so a file of exactly 1024 bytes passes while a longer
  // one shows up as 1025 without being read whole.
  const QByteArray data = file.read(kMaxFileBytes + 1);
  file.close();
  if (data.isEmpty()) {
    result.refusal = QStringLiteral("empty");
    return result;
  }
  if (data.size() > kMaxFileBytes) {
    result.refusal = QStringLiteral("larger than 1024 bytes");
    return result;
  }
  if (data.size() % kBlockBytes != 0) {
    result.refusal = QStringLiteral("its length is not a whole number of 16-byte blocks");
    return result;
  }
  QString why;
  QByteArray plaintext = crypt(data, keyText, true, &why);
  // The input is not empty here, so an empty result means that crypt() failed and set why.
  if (plaintext.isEmpty()) {
    result.refusal = why;
    return result;
  }
  // A wrong key still deciphers without an error; the resulting bytes are then normally refused
  // here as malformed XML.
  result = parse(plaintextText(plaintext));
  OPENSSL_cleanse(plaintext.data(), static_cast<size_t>(plaintext.size()));
  return result;
}

void securityCodeToWlanSettings(int code, QString* authentication, QString* encryption, QString* keyType) {
  const int count = static_cast<int>(sizeof kSecurityCodes / sizeof kSecurityCodes[0]);
  // Codes outside the table, such as -1 or 17, get row 0, the open network.
  const Settings& s = code >= 0 && code < count ? kSecurityCodes[code] : kSecurityCodes[0];
  *authentication = QString::fromLatin1(s.authentication);
  *encryption = QString::fromLatin1(s.encryption);
  *keyType = QString::fromLatin1(s.keyType);
}

int securityCodeValue(const QString& text) {
  bool ok = false;
  const int value = text.toInt(&ok, 10);
  return ok ? value : 0;
}

bool isDottedIPv4(const QString& text) {
  const QStringList parts = text.split(QLatin1Char('.'));
  if (parts.size() != 4) return false;
  for (const QString& part : parts) {
    if (part.isEmpty() || part.size() > 3) return false;
    // Plain ASCII digits only, since toInt() would also accept a sign or surrounding blanks, as in
    // "+1".
    for (QChar c : part)
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    if (part.toInt() > 255) return false;
  }
  return true;
}
