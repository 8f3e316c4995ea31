/*
 * Searches the command line for a profile path or a receiver address. The overloads without
 * parameters pass in the application's arguments, or an empty list when no application object
 * exists yet. Both searches return the first match in argument order.
 */
#include "engine/file_name_parser.h"

#include <QCoreApplication>
#include <QHostAddress>

#include "engine/engine_log.h"

namespace {

QStringList ApplicationArguments() {
  return QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList();
}

// Removes the text from the first `open` through the first `close`, when
// both occur and the close comes after the open.
void RemoveBracketed(QString& text, QChar open, QChar close) {
  const int from = text.indexOf(open);
  const int to = text.indexOf(close);
  if (from < 0 || to < 0 || to < from) return;
  text.remove(from, to - from + 1);
}

}  // namespace

QString FileNameParserWin::getBAIFilePathFromArgument() { return getBAIFilePathFromArgument(ApplicationArguments()); }

QString FileNameParserWin::getIPAddressFromFileName() { return getIPAddressFromFileName(ApplicationArguments()); }

QString FileNameParserWin::getBAIFilePathFromArgument(const QStringList& arguments) {
  EngineLog() << "Command line: looking for a receiver profile file";
  // The match is case-sensitive and needs something before it: "room.BAI" is found, ".BAI" alone
  // and "room.bai" are not.
  for (const QString& argument : arguments)
    if (!argument.isEmpty() && argument.indexOf(QLatin1String(".BAI")) > 0) return argument;
  return QString();
}

QString FileNameParserWin::getIPAddressFromFileName(const QStringList& arguments) {
  EngineLog() << "Command line: looking for a receiver address in the program name";
  const QString exe = QStringLiteral(".exe");
  for (const QString& argument : arguments) {
    if (argument.isEmpty()) continue;
    const QStringList parts = argument.split(QStringLiteral("_."), Qt::SkipEmptyParts);
    if (parts.size() < 2) continue;
    QString text = parts.at(1);
    RemoveBracketed(text, QLatin1Char('('), QLatin1Char(')'));
    RemoveBracketed(text, QLatin1Char('['), QLatin1Char(']'));
    text.remove(QLatin1Char(' '));
    const int dash = text.indexOf(QLatin1Char('-'));
    const int dot = text.indexOf(exe);
    if (dash >= 0 && dot >= 0 && dash < dot) text.remove(dash, dot - dash);
    const int end = text.indexOf(exe);
    const QString candidate = end >= 0 ? text.left(end) : text;
    QHostAddress address;
    // Decides whether the text is an address at all; if not, the search goes on with the next
    // argument.
    if (!address.setAddress(candidate)) continue;
    const QString standard = address.toString();
    if (!standard.isEmpty()) return standard;
  }
  return QString();
}
