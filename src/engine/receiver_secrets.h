#pragma once
// The secrets receivers share with their senders, read from the user's one
// configuration file and handed to the SDK before a connection is made:
//
//   $XDG_CONFIG_HOME/Velto/secrets.conf   (~/.config/Velto/secrets.conf)
//   [Receivers]
//   LMC2_STREAM_KEY=<64 hex digits>     second-generation default stream key
//   LMC1_LOGIN_KEY=<32 hex digits>      first-generation login-field key
//   LMC1_FULL_MODE_KEY=<64 hex digits>  first-generation full image-block key
//   LMC1_FULL_MODE_IV=<16 hex digits>   and its initialisation vector
//   RECEIVER_CA_FILE=<PEM path>         unified-protocol receivers' authority
//                                       (relative to the file's folder)
//
// Nothing is built in. The file is used only when it belongs to the user and
// neither group nor others have any access to it; otherwise, or when it is
// absent, every secret is cleared. Each setting that is missing or unusable
// is named in the log and in the result; no value is ever logged. Other
// groups of the file ([LogMail], [LogUpload]) belong to the application and
// the log tool.
#include <QString>
#include <QStringList>

class ReceiverSecrets {
 public:
  static const char* const kGroup;
  static const char* const kLmc2StreamKey;
  static const char* const kLmc1LoginKey;
  static const char* const kLmc1FullModeKey;
  static const char* const kLmc1FullModeIv;
  static const char* const kReceiverCaFile;

  struct Result {
    QString path;
    // The file was read and its settings applied.
    bool used = false;
    // Why the file was not used (empty when it was, or when it is absent).
    QString refusal;
    // Settings the file does not give, and settings it gives unusable.
    QStringList missing;
    QStringList invalid;
    // One line for people: what was used and what not (never a value).
    QString summary() const;
  };

  // The file's place for this user.
  static QString defaultPath();
  // Why the file at path may not be used (not a plain file, another user's,
  // open to group or others); empty when it may, or when it is absent.
  static QString refusal(const QString& path);
  // Reads the file and sets (or clears) every secret in the SDK. Logs the
  // summary when it differs from the previous load's.
  static Result load(const QString& path = defaultPath());
};
