/*
 * Gives the QML a few file operations, each complete within its call and reporting failure through
 * its result or the log. Import and export fill in a default path and share copyFavorites, which
 * holds the whole content in memory before it opens the destination. Writing goes through
 * QSaveFile, so the destination changes only at commit().
 */
#include "app/file_proxy.h"

#include "app/app_log.h"
#include "app/app_paths.h"

#include <QFile>
#include <QFileInfo>
#include <QQmlContext>
#include <QSaveFile>
#include <QTextStream>

using app_detail::AppLog;

namespace {

// The same file, also through a link or another spelling of the path.
bool sameFile(const QString& a, const QString& b)
{
    const QFileInfo first(a), second(b);
    if (first.absoluteFilePath() == second.absoluteFilePath())
        return true;
    // Canonical paths resolve links but are empty for a file that does not exist. Without the test
    // for empty, two different missing files would count as the same one.
    const QString canonicalA = first.canonicalFilePath(), canonicalB = second.canonicalFilePath();
    return !canonicalA.isEmpty() && canonicalA == canonicalB;
}

} // namespace

// The context becomes the parent and deletes this object with itself; without a context the caller
// has to delete it.
FileProxy::FileProxy(QQmlContext* rootContext) : QObject(rootContext)
{
    AppLog() << "FileProxy::FileProxy";
    if (rootContext)
        rootContext->setContextProperty(QStringLiteral("fileProxy"), this);
}

// The operation name is used only in the log lines.
bool FileProxy::copyFavorites(const QString& sourceFile, const QString& destinationFile, const char* operation)
{
    const QString source = AppPaths::localPathOf(sourceFile);
    const QString destination = AppPaths::localPathOf(destinationFile);
    if (source.isEmpty() || destination.isEmpty())
        return false;
    if (sameFile(source, destination)) {
        AppLog(3) << "FileProxy::" << operation << ": " << source << " is the destination itself; nothing copied";
        return false;
    }
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly) || in.size() > kMaxFileSize) {
        AppLog(3) << "FileProxy::" << operation << ": cannot read " << source;
        return false;
    }
    // Asks for one byte more than the limit, 67108865 instead of 67108864, so a file that grew
    // after the size check is noticed and not cut short silently.
    const QByteArray content = in.read(kMaxFileSize + 1);
    if (content.size() > kMaxFileSize || in.error() != QFileDevice::NoError)
        return false;
    // Each return before commit() drops the temporary file and leaves the existing destination as
    // it was.
    QSaveFile out(destination);
    if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size()) {
        AppLog(3) << "FileProxy::" << operation << ": cannot write " << destination;
        return false;
    }
    if (!out.commit()) {
        AppLog(3) << "FileProxy::" << operation << ": cannot write " << destination;
        return false;
    }
    return true;
}

bool FileProxy::exportFavoriteXML(QString sourceFile, QString destinationFile)
{
    if (sourceFile.isEmpty())
        sourceFile = AppPaths::defaultFavoritesFile();
    return copyFavorites(sourceFile, destinationFile, "exportFavoriteXML");
}

bool FileProxy::importFavoriteXML(QString sourceFile, QString destinationFile)
{
    if (destinationFile.isEmpty())
        destinationFile = AppPaths::defaultFavoritesFile();
    return copyFavorites(sourceFile, destinationFile, "importFavoriteXML");
}

QString FileProxy::getDocumentPath()
{
    AppLog() << "FileProxy::getDocumentPath";
    return AppPaths::documentsFolder();
}

QString FileProxy::getFile(QString sourceFile)
{
    QFile file(AppPaths::localPathOf(sourceFile));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text) || file.size() > kMaxFileSize)
        return QString();
    QTextStream stream(&file);
    // Without this, Qt 5 would decode the text with the codec of the system's locale.
    stream.setCodec("UTF-8");
    QString text;
    // The line feed goes before each line, so a file with the lines "a" and "b" gives "\na\nb",
    // and an empty file gives an empty string.
    while (!stream.atEnd())
        text += QLatin1Char('\n') + stream.readLine();
    return text;
}

void FileProxy::onSaveFile(QString fullFileName)
{
    AppLog() << "FileProxy::onSaveFile" << "FileProxy::onSaveFile call :" << fullFileName;
    // Only the file name is taken over, so the copy lands directly in the documents folder.
    // QFile::copy takes fullFileName as a plain path, and it fails when the destination exists,
    // which the log shows as "No".
    const QString destination = AppPaths::documentsFolder() + QLatin1Char('/') + QFileInfo(fullFileName).fileName();
    const bool copied = QFile::copy(fullFileName, destination);
    AppLog() << "FileProxy::onSaveFile" << " Copy File result :" << (copied ? "Yes" : "No") << " From: " << fullFileName
             << "To: " << destination;
}

bool FileProxy::saveFile(QByteArray sourceData, int sourceDataLength, QString destinationFile, QString identifier)
{
    Q_UNUSED(sourceDataLength)
    const QString destination = AppPaths::localPathOf(destinationFile);
    AppLog() << "FileProxy::saveFile" << " Will save file to " << destination;
    QSaveFile file(destination);
    // The tests run from left to right: empty data is refused before anything is opened, and
    // commit() is reached only when all bytes were written.
    if (sourceData.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(sourceData) != sourceData.size() ||
        !file.commit())
        return false;
    // The signal carries the destination as the caller gave it, not the converted path, so the
    // caller can match it with its request.
    emit fileSaved(destinationFile, identifier);
    return true;
}
