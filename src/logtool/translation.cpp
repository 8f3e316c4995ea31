/*
 * Looks texts up in gettext catalogues; translate finds those in the chosen folder only after
 * setUpTranslation has bound it.
 */
#include "logtool/translation.h"

#include "logtool/log_tool_config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <libintl.h>

namespace logtool {

void setUpTranslation(const QString& folder)
{
    bindtextdomain(kTextDomain, QFile::encodeName(folder).constData());
    textdomain(kTextDomain);
    // Otherwise gettext converts to the locale's charset, which fromUtf8 in translate would
    // misread.
    bind_textdomain_codeset(kTextDomain, "UTF-8");
}

QString translate(const char* text)
{
    return QString::fromUtf8(dgettext(kTextDomain, text));
}

QString translationFolder()
{
    const QString beside = toolFolder() + QStringLiteral("/locale");
    if (QFileInfo(beside).isDir())
        return beside;
    // Not checked for existence; /usr/bin gives /usr/share/locale.
    return QDir::cleanPath(toolFolder() + QStringLiteral("/../share/locale"));
}

}  // namespace logtool
