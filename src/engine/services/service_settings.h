#pragma once
// The settings of the desktop services and of the receiver profile, read
// from the user's one configuration file (the receivers' secrets file,
// ReceiverSecrets::defaultPath(), under the same rules: the user's own, open
// to nobody else; otherwise it is not read and every setting has its
// default):
//
//   [ReceiverProfile]
//   KEY=<text of 1 to 32 bytes>   the receivers' profile key (default: the
//                                 key the receivers use)
//   [Update]
//   INFO_URL=<https URL>          the update-information document (default:
//                                 the update fetcher's own address)
//   CA_FILE=<PEM file>            trust anchors for the update server and the
//                                 downloads (default: the system's store)
//   SIGNATURE_KEY_FILE=<PEM file> the publisher's public key; without it no
//                                 downloaded installer is ever opened
//
// Relative file names are taken beside the configuration file. No value is
// ever logged.
#include <QByteArray>
#include <QString>
#include <QStringList>

struct ServiceSettings {
  QByteArray profileKey;
  QString updateInfoUrl;
  QString caFile;
  QByteArray signatureKey;
  // Settings given but not usable (their names), and why the file was not
  // read at all (empty when it was, or is absent).
  QStringList invalid;
  QString refusal;

  // The receivers' profile key, the default of KEY.
  static QByteArray defaultProfileKey();

  // Reads the file (absent: every default).
  static ServiceSettings load(const QString& path);
  static ServiceSettings load();
};
