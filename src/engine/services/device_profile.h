#pragma once
// The receiver profile file (".BAI") a receiver hands out: its address and
// login code and the Wi-Fi network it serves, as UTF-8 XML enciphered with
// AES-256 in ECB mode (each 16-byte block on its own, no padding rule) under
// the receivers' profile key (the key text followed by zero bytes to 32).
//
//   <Devices><Lumacast>
//     <Device><LoginCode>..</LoginCode><IP>a.b.c.d</IP></Device>
//     <WIFI><SSID>..</SSID><ENCRYPT_TYPE>7</ENCRYPT_TYPE><KEY>..</KEY></WIFI>
//   </Lumacast></Devices>
//
// Element names are matched exactly ("ssid" or "SSID"); other elements are
// skipped; when one occurs twice the later text wins. The plaintext ends at
// its first zero byte, or at the end of the file.
//
// A profile is outside input: a file of more than 1024 bytes (64 blocks) or
// of a length that is not a whole number of blocks is refused, and so is a
// profile whose values do not hold what they should (the address a dotted
// IPv4 address, the network name at most 32 bytes, the network key at most
// 64). Values are never logged: the refusal says which value is wrong, not
// what it holds.
#include <QByteArray>
#include <QString>

struct DeviceProfileValues {
  QString address;
  QString loginCode;
  QString ssid;
  QString securityCode;  // ENCRYPT_TYPE as written (empty when missing)
  QString networkKey;
};

class DeviceProfile {
 public:
  static constexpr int kBlockBytes = 16;
  static constexpr int kMaxFileBytes = 1024;
  static constexpr int kKeyBytes = 32;
  static constexpr int kMaxSsidBytes = 32;
  static constexpr int kMaxNetworkKeyBytes = 64;

  struct Result {
    // The profile names a receiver and every value passed the checks: its
    // values are to be taken over.
    bool taken = false;
    DeviceProfileValues values;
    // Why nothing was taken (empty when the profile simply names no address).
    QString refusal;
  };

  // The block cipher in either direction over data (a whole number of
  // blocks, at most kMaxFileBytes) with keyText zero-filled to 32 bytes;
  // empty with *error set when data or key do not fit.
  static QByteArray crypt(const QByteArray& data, const QByteArray& keyText, bool decrypt, QString* error = nullptr);

  // The deciphered bytes as the profile's text: up to the first zero byte,
  // never beyond the bytes given.
  static QByteArray plaintextText(const QByteArray& plaintext);

  // Reads the profile's XML text and checks its values.
  static Result parse(const QByteArray& text);

  // Reads, deciphers and parses the file at path.
  static Result load(const QString& path, const QByteArray& keyText);
};

// The profile schema words the Wi-Fi manager writes for a security code
// (ENCRYPT_TYPE read as a decimal number).
void securityCodeToWlanSettings(int code, QString* authentication, QString* encryption, QString* keyType);

// ENCRYPT_TYPE text as a number: a text that is not a decimal number counts as 0.
int securityCodeValue(const QString& text);

// A dotted IPv4 address with four decimal parts of at most 255 (no other form).
bool isDottedIPv4(const QString& text);
