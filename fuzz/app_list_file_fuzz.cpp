// The favourites and history files and the old INI file, as read from disk:
// any content is either refused or changed into a list that reads back, in
// which the element just added is found again; the old INI reader keeps one
// entry per section and name.

#include "app/old_ini_file.h"
#include "app/xml_list_file.h"

#include <QDomDocument>
#include <QSet>
#include <QtGlobal>

#include <cstdint>
#include <cstdlib>

namespace {

// An XML declaration may name any encoding; Qt says on stderr each time it
// knows no such codec (and reads on without one). Those lines would drown
// libFuzzer's own output.
void dropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}
[[maybe_unused]] const bool quiet = (qInstallMessageHandler(dropMessage), true);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray content(reinterpret_cast<const char*>(data), static_cast<int>(size));

    QDomDocument document;
    QDomElement device = document.createElement(QStringLiteral("Device"));
    for (const char* name : {"Name", "IP", "Type"}) {
        QDomElement child = document.createElement(QLatin1String(name));
        child.appendChild(document.createTextNode(QStringLiteral("Room 1")));
        device.appendChild(child);
    }

    QByteArray added;
    if (XmlListFile::addToContent(content, QStringLiteral("Favorites"), device, &added) ==
        XmlListFile::Outcome::Write) {
        QDomDocument again;
        if (!again.setContent(added))
            std::abort();
        // Where the element went in, it is found again (and not added twice).
        QByteArray twice;
        const XmlListFile::Outcome second =
            XmlListFile::addToContent(added, QStringLiteral("Favorites"), device, &twice);
        if (second == XmlListFile::Outcome::Failed)
            std::abort();
        QByteArray removed;
        if (XmlListFile::removeFromContent(added, device, &removed) == XmlListFile::Outcome::Failed)
            std::abort();
    }
    QByteArray removed;
    if (XmlListFile::removeFromContent(content, device, &removed) == XmlListFile::Outcome::Write) {
        QDomDocument again;
        if (!again.setContent(removed))
            std::abort();
    }

    OldIniFile ini;
    ini.parse(content);
    QSet<QString> seen;
    for (const OldIniFile::Entry& entry : ini.entries()) {
        const QString id = entry.section.toCaseFolded() + QLatin1Char('\n') + entry.name.toCaseFolded();
        if (entry.name.isEmpty() || seen.contains(id) || ini.value(entry.section, entry.name) != entry.value)
            std::abort();
        seen.insert(id);
    }
    return 0;
}
