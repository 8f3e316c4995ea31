#pragma once
// The QML's access to files (context property "fileProxy"): favourites
// import and export, reading a text file, writing received bytes, the
// documents folder, and keeping documents the platform hands over.
//
// Import and export refuse to copy a file onto itself and replace the
// destination only with a complete copy (written to a temporary file first),
// so a failed copy never costs the favourites the user had. Paths may be
// given as local paths or as "file:" URLs.

#include <QByteArray>
#include <QObject>
#include <QString>

class QQmlContext;

class FileProxy : public QObject {
    Q_OBJECT
public:
    // Files larger than this are neither copied nor read here.
    static constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;

    // Publishes itself as "fileProxy" in the context (when one is given).
    explicit FileProxy(QQmlContext* rootContext);

    // sourceFile empty: the default favourites file.
    Q_INVOKABLE bool importFavoriteXML(QString sourceFile, QString destinationFile);
    // destinationFile empty: the default favourites file.
    Q_INVOKABLE bool exportFavoriteXML(QString sourceFile, QString destinationFile);
    // Writes the bytes (sourceDataLength is not used: the array's size counts).
    Q_INVOKABLE bool saveFile(QByteArray sourceData, int sourceDataLength, QString destinationFile,
                              QString identifier);
    // The file's lines, each after a line feed; empty when it cannot be read.
    Q_INVOKABLE QString getFile(QString sourceFile);
    Q_INVOKABLE QString getDocumentPath();

signals:
    void fileSaved(QString filepath, QString identifier);

public slots:
    // Copies the file into the documents folder (an existing file there is kept).
    void onSaveFile(QString fullFileName);

private:
    bool copyFavorites(const QString& source, const QString& destination, const char* operation);
};
