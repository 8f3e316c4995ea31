/*
 * Turns the end of a log file into a mailto link. readMailLogLines cuts the file's tail into whole
 * lines, and buildMailLink encodes them and keeps as many of the latest as fit. Neither holds
 * state, so the caller carries the lines from one to the other.
 */
#include "logtool/mail_link.h"

#include <QFile>

namespace logtool {
namespace {

const char kBodyStart[] = "\r\n===============Log===============\r\n";
const char kLeftOut[] = "(earlier lines of the log are left out)";

QByteArray encode(const QString& text)
{
    // Only letters, digits and "-._~" stay as they are.
    return QUrl::toPercentEncoding(text);
}

}  // namespace

QUrl buildMailLink(const QString& supportAddress, const QString& name, const QStringList& lines, int maxLinkBytes)
{
    const QByteArray head = "subject=" + encode(name + QStringLiteral(" Test Log")) + "&body=";
    const QByteArray start = encode(QString::fromLatin1(kBodyStart));
    const QByteArray lineEnd = encode(QStringLiteral("\r\n"));
    // 7 and 1 are the lengths of "mailto:" and "?".
    const int fixed = 7 + encode(supportAddress).size() + 1 + head.size() + start.size();

    // Latest lines first, until the link is full.
    QList<QByteArray> kept;
    int size = fixed;
    bool cut = false;
    for (int i = lines.size() - 1; i >= 0; --i) {
        QByteArray line = encode(lines.at(i)) + lineEnd;
        // The 256 bytes held back leave room for the note on left-out lines, 63 bytes once
        // encoded. By default the lines end at 65536 - 256 = 65280 bytes.
        if (size + line.size() > maxLinkBytes - 256) {
            cut = true;
            // Ending at the first line that does not fit keeps the rest an unbroken run up to the
            // log's end.
            break;
        }
        size += line.size();
        kept.prepend(std::move(line));
    }
    QByteArray query = head + start;
    if (cut)
        query += encode(QString::fromLatin1(kLeftOut)) + lineEnd;
    for (const QByteArray& line : kept)
        query += line;

    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(supportAddress);
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

bool readMailLogLines(const QString& path, QStringList* lines)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    const bool tail = size > kMaxMailLogRead;
    if (tail)
        file.seek(size - kMaxMailLogRead);
    QByteArray data = file.read(kMaxMailLogRead);
    if (tail) {
        const int firstBreak = data.indexOf('\n');
        // A tail without any line break gives no lines, yet the function still returns true.
        data = firstBreak >= 0 ? data.mid(firstBreak + 1) : QByteArray();  // no half line
    }
    lines->clear();
    QString text = QString::fromUtf8(data);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    *lines = text.split(QLatin1Char('\n'));
    if (!lines->isEmpty() && lines->last().isEmpty())
        lines->removeLast();  // the break after the last line
    return true;
}

}  // namespace logtool
