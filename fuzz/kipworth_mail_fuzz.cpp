// The log tool's handling of what the user types and what the log holds:
// the first line is a mail address, the rest are log lines. Whatever they
// hold, the archive name stays one safe file name, and the mail link keeps
// its recipient and exactly a subject and a body, the body carrying the
// lines unchanged (or, when too long, its latest lines).

#include "logtool/log_archive.h"
#include "logtool/mail_address.h"
#include "logtool/mail_link.h"

#include <QTime>
#include <QUrlQuery>

#include <cstdint>
#include <cstdlib>

namespace {

constexpr int kSmallLink = 1024;

void checkLink(const QStringList& lines, int limit)
{
    const QUrl link =
        logtool::buildMailLink(QStringLiteral("support@example.com"), QStringLiteral("lumacast"), lines, limit);
    if (!link.isValid() || link.scheme() != QLatin1String("mailto") ||
        link.path() != QLatin1String("support@example.com") || link.hasFragment() ||
        link.toEncoded().size() > limit)
        std::abort();
    const QUrlQuery query(link);
    const auto items = query.queryItems(QUrl::FullyDecoded);
    if (items.size() != 2 || items[0].first != QLatin1String("subject") || items[1].first != QLatin1String("body") ||
        items[0].second != QLatin1String("lumacast Test Log"))
        std::abort();
    const QString& body = items[1].second;
    QString whole = QStringLiteral("\r\n===============Log===============\r\n");
    for (const QString& line : lines)
        whole += line + QStringLiteral("\r\n");
    const bool cut = body.contains(QLatin1String("(earlier lines of the log are left out)\r\n"));
    if (!cut && body != whole)
        std::abort();
    if (cut && !whole.endsWith(body.mid(body.indexOf(QLatin1String("left out)\r\n")) + 11)))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QStringList lines = text.split(QLatin1Char('\n'));
    const QString address = lines.takeFirst();
    logtool::isValidMailAddress(address);

    const QString name = logtool::archiveName(address, QStringLiteral("lumacast"), QTime(1, 2, 3));
    if (name.size() > logtool::kMaxNameComponent + 30 || name.contains(QLatin1Char('/')) ||
        name.contains(QLatin1Char('\\')) || !name.endsWith(QLatin1String("_lumacast_1-2-3.zip")))
        std::abort();
    for (const QChar c : name)
        if (c.unicode() > 0x7E || c.unicode() < 0x21)
            std::abort();

    // At the program's limit, and at a small one that short inputs pass, so
    // that leaving out the earliest lines is fuzzed without inputs of the
    // limit's size (each costs a thousand short ones).
    checkLink(lines, logtool::kMaxMailLink);
    checkLink(lines, kSmallLink);
    return 0;
}
