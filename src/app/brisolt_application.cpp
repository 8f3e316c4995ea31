/*
 * Turns input activity into an idle signal, and file-open events into a log-in or a document to
 * save. notify restarts a timer at each kind of activity it lists; when the timer runs out, onIdle
 * stops it, so only new activity arms it again. event sends connection files through
 * parseConnectionFile, which reads the bytes and leaves the XML to parseConnectionData. Both
 * parsers are static, so they work without an application object.
 */
#include "app/brisolt_application.h"

#include "app/app_log.h"

#include <QFile>
#include <QFileOpenEvent>
#include <QThread>
#include <QTimer>
#include <QXmlStreamReader>

using app_detail::AppLog;

BrisoltApplication::BrisoltApplication(int& argc, char** argv) : QApplication(argc, argv), idleTimer_(new QTimer)
{
    connect(idleTimer_, &QTimer::timeout, this, &BrisoltApplication::onIdle);
    idleTimer_->setInterval(kIdleIntervalMs);
    idleTimer_->start();
}

// The timer has no parent, so it is deleted here. Once this body is done, virtual calls reach
// QApplication's own notify, which does not touch the timer.
BrisoltApplication::~BrisoltApplication() { delete idleTimer_; }

void BrisoltApplication::onIdle()
{
    // A QTimer repeats by default; without the stop, idleTimeout would come again every interval
    // of the same idle spell.
    idleTimer_->stop();
    emit idleTimeout();
}

bool BrisoltApplication::notify(QObject* receiver, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::ApplicationStateChange:
        // Events of other threads pass here too; the timer is the GUI thread's.
        if (QThread::currentThread() == idleTimer_->thread())
            idleTimer_->start();
        break;
    default:
        break;
    }
    return QApplication::notify(receiver, event);
}

bool BrisoltApplication::event(QEvent* event)
{
    if (event->type() != QEvent::FileOpen)
        return QApplication::event(event);
    const QString path = static_cast<QFileOpenEvent*>(event)->file();
    if (path.right(5).contains(QLatin1String("lmc"), Qt::CaseInsensitive)) {
        const QString address = parseConnectionFile(path);
        if (!address.isEmpty())
            emit login(address);
    } else {
        emit saveDocument(path);
    }
    return true;
}

QString BrisoltApplication::parseConnectionFile(const QString& path, QString* error)
{
    // Stays empty when the file cannot be opened. The parser then meets a premature end, which it
    // does not report, so the caller gets an empty address and an empty error.
    QByteArray content;
    QFile file(path);
    // No text mode: the reader decodes the bytes itself (UTF-16 included).
    if (file.open(QIODevice::ReadOnly)) {
        if (file.size() > kMaxConnectionFileSize) {
            AppLog(3) << "Connection file " << path << " is larger than " << kMaxConnectionFileSize << " bytes";
            if (error)
                *error = QStringLiteral("File too large");
            return QString();
        }
        // The read is bounded as well, since the file may grow after its size was checked.
        content = file.read(kMaxConnectionFileSize);
    }
    QString why;
    const QString address = parseConnectionData(content, &why);
    if (!why.isEmpty())
        AppLog(3) << "Connection file " << path << ": " << why;
    if (error)
        *error = why;
    return address;
}

QString BrisoltApplication::parseConnectionData(const QByteArray& content, QString* error)
{
    // readNextStartElement returns false at the end of the enclosing element, so each loop covers
    // one level. Unwanted elements must be skipped whole, or their children would be taken for
    // members of this level.
    QXmlStreamReader reader(content);
    QString address;
    if (reader.readNextStartElement()) {
        if (reader.name() != QLatin1String("Devices")) {
            reader.raiseError(QStringLiteral("Incorrect file"));
        } else {
            while (reader.readNextStartElement()) {
                if (reader.name() != QLatin1String("Lumacast")) {
                    reader.skipCurrentElement();
                    continue;
                }
                while (reader.readNextStartElement()) {
                    if (reader.name() != QLatin1String("Device")) {
                        reader.skipCurrentElement();
                        continue;
                    }
                    while (reader.readNextStartElement()) {
                        if (reader.name() != QLatin1String("IP")) {
                            reader.skipCurrentElement();
                            continue;
                        }
                        address = reader.readElementText();
                    }
                }
            }
        }
    }
    // A file that merely breaks off is not an error: cut short right after </IP>, it still gives
    // its address.
    if (error)
        *error = reader.hasError() && reader.error() != QXmlStreamReader::PrematureEndOfDocumentError
                     ? reader.errorString()
                     : QString();
    // After other XML errors the address read so far is returned along with the error text, so a
    // caller can get both.
    if (reader.hasError() && reader.errorString() == QLatin1String("Incorrect file"))
        return QString();
    return address;
}
