#pragma once
// The "mailto:" link that hands the sender's SDK log to the user's mail
// program, addressed to support. Subject and body are percent-encoded as a
// whole, so nothing in the log ('&', '=', '#', '?', '+', line breaks) can add
// fields to the link, cut it or change its recipient.
#include <QString>
#include <QStringList>
#include <QUrl>

namespace logtool {

// "mailto:<supportAddress>?subject=<name> Test Log&body=<body>", the body
// being "\r\n===============Log===============\r\n" and each line followed
// by "\r\n". When the encoded link would pass maxLinkBytes (kMaxMailLink:
// what mail programs take), the earliest lines are left out (a line says
// so); the latest lines stay.
inline constexpr int kMaxMailLink = 64 * 1024;
QUrl buildMailLink(const QString& supportAddress, const QString& name, const QStringList& lines,
                   int maxLinkBytes = kMaxMailLink);

// The lines of the SDK log (its last kMaxMailLogRead bytes at most, as
// UTF-8); false when the file cannot be opened.
bool readMailLogLines(const QString& path, QStringList* lines);
inline constexpr qint64 kMaxMailLogRead = 1024 * 1024;

}  // namespace logtool
