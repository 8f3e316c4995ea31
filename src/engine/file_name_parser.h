#pragma once
// What the program's command line tells the desktop client at start: the
// path of a receiver profile (".BAI") given as an argument, and a receiver
// address written into the program's own file name
// ("Lumacast_.192.168.0.10.exe", also as copies "... (2).exe" or "...-1.exe").
// Both read the argument list whose first entry is the program's path; they
// never fail and answer the empty text when nothing is found.
#include <QString>
#include <QStringList>

class FileNameParserWin {
 public:
  // The application's own arguments.
  static QString getBAIFilePathFromArgument();
  static QString getIPAddressFromFileName();
  // The same over a given argument list.
  static QString getBAIFilePathFromArgument(const QStringList& arguments);
  static QString getIPAddressFromFileName(const QStringList& arguments);
};
