/*
 * Reads an INI file into a list of entries in one pass: load checks the size and hands the bytes
 * to parse, which decodes them and carries the current section from line to line. A load that
 * fails returns before parse, so earlier entries stay. Case is folded only to compare; entries
 * keep the file's spelling.
 */
#include "app/old_ini_file.h"

#include <QFile>
#include <QSet>
#include <QStringList>

namespace {

QString decode(const QByteArray& content)
{
    if (content.startsWith("\xFF\xFE") || content.startsWith("\xFE\xFF")) {
        const bool little = content.startsWith("\xFF\xFE");
        QString text;
        text.reserve(content.size() / 2);
        // Joins two bytes per character: after FF FE, 41 00 gives 0x0041, "A". An odd last byte is
        // dropped.
        for (int i = 2; i + 1 < content.size(); i += 2) {
            const auto a = static_cast<uchar>(content[i]), b = static_cast<uchar>(content[i + 1]);
            text.append(QChar(little ? static_cast<ushort>(a | (b << 8)) : static_cast<ushort>(b | (a << 8))));
        }
        return text;
    }
    if (content.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(content.mid(3));
    return QString::fromUtf8(content);
}

} // namespace

bool OldIniFile::load(const QString& path, QString* why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = file.errorString();
        return false;
    }
    if (file.size() > kMaxFileSize) {
        *why = QStringLiteral("larger than %1 bytes").arg(kMaxFileSize);
        return false;
    }
    // Asking for one byte above the limit reveals a file that grew after the size check, without
    // reading all of it.
    const QByteArray content = file.read(kMaxFileSize + 1);
    if (content.size() > kMaxFileSize || file.error() != QFileDevice::NoError) {
        *why = content.size() > kMaxFileSize ? QStringLiteral("larger than %1 bytes").arg(kMaxFileSize)
                                               : file.errorString();
        return false;
    }
    parse(content);
    return true;
}

void OldIniFile::parse(const QByteArray& content)
{
    entries_.clear();
    QSet<QString> seen;
    QString section;
    const QStringList lines = decode(content).split(QLatin1Char('\n'));
    for (QString line : lines) {
        // Also removes the carriage return of a CRLF line end.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const int end = line.indexOf(QLatin1Char(']'));
            // Without a closing bracket the rest of the line is the section name.
            section = (end < 0 ? line.mid(1) : line.mid(1, end - 1)).trimmed();
            continue;
        }
        const int equals = line.indexOf(QLatin1Char('='));
        // Skips a line without "=" (-1) or with nothing before it (0).
        if (equals <= 0)
            continue;
        const QString name = line.left(equals).trimmed();
        QString value = line.mid(equals + 1).trimmed();
        // The size check keeps a lone quote, which both starts and ends the value. Blanks inside
        // the quotes survive, since trimming came first.
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        // The lines were split at the newline, so neither part contains one and different pairs
        // cannot give the same id.
        const QString id = section.toCaseFolded() + QLatin1Char('\n') + name.toCaseFolded();
        if (name.isEmpty() || seen.contains(id))
            continue;
        seen.insert(id);
        entries_.push_back({section, name, value});
    }
}

QString OldIniFile::value(const QString& section, const QString& name) const
{
    const QString wantedSection = section.toCaseFolded(), wantedName = name.toCaseFolded();
    for (const Entry& entry : entries_)
        if (entry.section.toCaseFolded() == wantedSection && entry.name.toCaseFolded() == wantedName)
            return entry.value;
    return QString();
}
