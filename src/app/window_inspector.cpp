// The window inspector of test builds: with LUMACAST_UI_INSPECT naming a
// folder of the user's own (mode 0700), the program answers on the local
// socket "<folder>/inspect-<pid>" with a JSON description of its visible
// windows: their geometry as the window manager left it, and every visible
// item with its place in the window, and for texts what was drawn (elided,
// shrunk, where the lines broke). The layout tests read it; the program
// itself never writes anything of it anywhere else.
//
// It is linked only into builds with the tests (never into the release
// program) and does nothing unless the variable is set.
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QColor>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>
#include <QTimer>
#include <QVariant>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QJsonArray rectOf(const QRectF& r)
{
    return QJsonArray{qRound(r.x() * 10) / 10.0, qRound(r.y() * 10) / 10.0, qRound(r.width() * 10) / 10.0,
                      qRound(r.height() * 10) / 10.0};
}

// "Text", "Rectangle", "WarningWindow": the QML type a person would name.
QString typeName(const QObject* object)
{
    QString name = QString::fromLatin1(object->metaObject()->className());
    const int qml = name.indexOf(QLatin1String("_QMLTYPE_"));
    if (qml > 0)
        name.truncate(qml);
    const int qmlAnonymous = name.indexOf(QLatin1String("_QML_"));
    if (qmlAnonymous > 0)
        name.truncate(qmlAnonymous);
    if (name.startsWith(QLatin1String("QQuick")))
        name = name.mid(6);
    return name;
}

bool inherits(const QObject* object, const char* className)
{
    for (const QMetaObject* meta = object->metaObject(); meta; meta = meta->superClass()) {
        if (qstrcmp(meta->className(), className) == 0)
            return true;
    }
    return false;
}

// Lines as the text item broke them: the same text, font, width and wrap
// mode laid out again.
struct Lines {
    QStringList texts;
    QJsonArray insideWord;  // start offsets of lines that begin inside a word
};

Lines linesOf(const QString& text, const QFont& font, qreal width, int wrapMode)
{
    Lines lines;
    QTextOption option;
    option.setWrapMode(static_cast<QTextOption::WrapMode>(wrapMode));
    QString laid = text;
    laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laid, font);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
    }
    layout.endLayout();
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        lines.texts << text.mid(line.textStart(), line.textLength());
        const int start = line.textStart();
        if (i == 0 || start <= 0 || start >= text.size())
            continue;
        const QChar before = text.at(start - 1);
        if (before == QLatin1Char('\n') || before.isSpace())
            continue;
        words.setPosition(start);
        if (!words.isAtBoundary() && before.isLetterOrNumber() && text.at(start).isLetterOrNumber())
            lines.insideWord.append(start);
    }
    return lines;
}

void describeText(const QQuickItem* item, QJsonObject& out)
{
    const QString text = item->property("text").toString();
    out.insert(QStringLiteral("text"), text);
    if (inherits(item, "QQuickTextInput") || inherits(item, "QQuickTextEdit")) {
        out.insert(QStringLiteral("contentWidth"), item->property("contentWidth").toDouble());
        return;
    }
    const QFont font = item->property("font").value<QFont>();
    out.insert(QStringLiteral("pixelSize"), font.pixelSize());
    const QVariant info = item->property("fontInfo");
    if (info.isValid())
        out.insert(QStringLiteral("drawnPixelSize"), info.toMap().value(QStringLiteral("pixelSize")).toInt());
    out.insert(QStringLiteral("truncated"), item->property("truncated").toBool());
    out.insert(QStringLiteral("lineCount"), item->property("lineCount").toInt());
    const int wrapMode = item->property("wrapMode").toInt();
    out.insert(QStringLiteral("wrapMode"), wrapMode);
    // Plain text only: styled and rich text is laid out by a document.
    const int format = item->property("textFormat").toInt();
    const bool plain = format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(text));
    if (wrapMode == QTextOption::NoWrap || !plain || text.isEmpty())
        return;
    QFont drawn = font;
    if (info.isValid()) {
        const int pixels = info.toMap().value(QStringLiteral("pixelSize")).toInt();
        if (pixels > 0)
            drawn.setPixelSize(pixels);
    }
    const qreal width =
        item->width() - item->property("leftPadding").toReal() - item->property("rightPadding").toReal();
    const Lines lines = linesOf(text, drawn, width, wrapMode);
    out.insert(QStringLiteral("lines"), QJsonArray::fromStringList(lines.texts));
    out.insert(QStringLiteral("linesInsideWord"), lines.insideWord);
}

void describeItem(const QQuickItem* item, int parent, QJsonArray& items)
{
    if (!item->isVisible() || item->opacity() <= 0.01)
        return;
    QJsonObject out;
    const int index = items.size();
    out.insert(QStringLiteral("index"), index);
    out.insert(QStringLiteral("parent"), parent);
    out.insert(QStringLiteral("type"), typeName(item));
    if (!item->objectName().isEmpty())
        out.insert(QStringLiteral("name"), item->objectName());
    out.insert(QStringLiteral("rect"), rectOf(item->mapRectToScene(QRectF(0, 0, item->width(), item->height()))));
    // What is drawn: a text's laid-out lines where its alignment puts them.
    out.insert(QStringLiteral("drawn"), rectOf(item->mapRectToScene(item->boundingRect())));
    if (item->clip())
        out.insert(QStringLiteral("clip"), true);
    if (item->opacity() < 1)
        out.insert(QStringLiteral("opacity"), item->opacity());
    // A filled rectangle hides what lies under it (where it is opaque).
    if (inherits(item, "QQuickRectangle")) {
        const QColor fill = item->property("color").value<QColor>();
        out.insert(QStringLiteral("fillAlpha"), fill.alphaF());
    }
    if (inherits(item, "QQuickText") || inherits(item, "QQuickTextInput") || inherits(item, "QQuickTextEdit"))
        describeText(item, out);
    if (inherits(item, "QQuickFlickable")) {
        out.insert(QStringLiteral("contentHeight"), item->property("contentHeight").toDouble());
        out.insert(QStringLiteral("contentWidth"), item->property("contentWidth").toDouble());
    }
    const QVariant running = item->property("running");
    if (typeName(item).contains(QLatin1String("BusyIndicator")) && running.isValid())
        out.insert(QStringLiteral("running"), running.toBool());
    items.append(out);
    QList<QQuickItem*> children = item->childItems();
    std::stable_sort(children.begin(), children.end(),
                     [](const QQuickItem* a, const QQuickItem* b) { return a->z() < b->z(); });
    for (const QQuickItem* child : children)
        describeItem(child, index, items);
}

QJsonObject describeWindow(QQuickWindow* window)
{
    QJsonObject out;
    out.insert(QStringLiteral("type"), typeName(window));
    out.insert(QStringLiteral("name"), window->objectName());
    out.insert(QStringLiteral("title"), window->title());
    out.insert(QStringLiteral("winId"), QString::number(window->winId()));
    out.insert(QStringLiteral("geometry"), rectOf(window->geometry()));
    out.insert(QStringLiteral("frame"), rectOf(window->frameGeometry()));
    out.insert(QStringLiteral("frameless"), bool(window->flags() & Qt::FramelessWindowHint));
    out.insert(QStringLiteral("popup"), bool((window->flags() & Qt::Popup) == Qt::Popup)
                                            || bool((window->flags() & Qt::ToolTip) == Qt::ToolTip));
    out.insert(QStringLiteral("minimumSize"), QJsonArray{window->minimumWidth(), window->minimumHeight()});
    out.insert(QStringLiteral("maximumSize"), QJsonArray{window->maximumWidth(), window->maximumHeight()});
    out.insert(QStringLiteral("active"), window->isActive());
    out.insert(QStringLiteral("visibility"), int(window->visibility()));
    out.insert(QStringLiteral("transient"), window->transientParent() != nullptr);
    QJsonArray items;
    for (const QQuickItem* child : window->contentItem()->childItems())
        describeItem(child, -1, items);
    out.insert(QStringLiteral("items"), items);
    return out;
}

QByteArray describeWindows()
{
    QJsonArray windows;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        auto* quick = qobject_cast<QQuickWindow*>(window);
        if (quick && quick->isVisible() && quick->visibility() != QWindow::Minimized)
            windows.append(describeWindow(quick));
    }
    QJsonObject document;
    document.insert(QStringLiteral("windows"), windows);
    const QPoint pointer = QCursor::pos();
    document.insert(QStringLiteral("pointer"), QJsonArray{pointer.x(), pointer.y()});
    return QJsonDocument(document).toJson(QJsonDocument::Compact);
}

// Only a folder that is the user's own and closed to others carries the socket.
bool ownFolder(const QByteArray& path)
{
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid()
           && (info.st_mode & 0077) == 0;
}

void listen(const QByteArray& folder)
{
    auto* server = new QLocalServer(QCoreApplication::instance());
    server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = QDir(QString::fromLocal8Bit(folder))
                             .filePath(QStringLiteral("inspect-%1").arg(QCoreApplication::applicationPid()));
    QLocalServer::removeServer(name);
    if (!server->listen(name)) {
        delete server;
        return;
    }
    QObject::connect(server, &QLocalServer::newConnection, server, [server] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
                if (!socket->canReadLine())
                    return;
                const QByteArray request = socket->readLine().trimmed();
                if (request == "windows")
                    socket->write(describeWindows());
                socket->write("\n");
                socket->disconnectFromServer();
            });
        }
    });
}

void startWindowInspector()
{
    const QByteArray folder = qgetenv("LUMACAST_UI_INSPECT");
    if (folder.isEmpty() || !ownFolder(folder) || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    // Once the event loop runs: the application is still being built here.
    QTimer::singleShot(0, QCoreApplication::instance(), [folder] { listen(folder); });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(startWindowInspector)
