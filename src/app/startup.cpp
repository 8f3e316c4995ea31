#include "app/startup.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTranslator>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include <xcb/xcb.h>

namespace Startup {

QString translationCodeForLocale(const QString& localeName)
{
    static const struct {
        const char* prefix;
        const char* code;
    } rules[] = {
        {"zh_TW", "zh_TW"}, {"zh_HK", "zh_TW"}, {"zh_MO", "zh_TW"}, {"zh_CN", "zh_CN"}, {"zh_SG", "zh_CN"},
        {"nl_", "nl_NL"},   {"fr_", "fr_FR"},   {"de_", "de_DE"},   {"it_", "it_IT"},   {"pt_", "pt_BR"},
        {"es_", "es_ES"},
    };
    for (const auto& rule : rules) {
        if (localeName.startsWith(QLatin1String(rule.prefix)))
            return QString::fromLatin1(rule.code);
    }
    return localeName;
}

bool loadTranslation(QTranslator& translator, const QString& code)
{
    // QTranslator's own look-up cuts the name at '_' and '.' from the end.
    return translator.load(QStringLiteral("translation_") + code, QStringLiteral(":/desktop/i18n"));
}

QString languageFontFamily(const QString& code)
{
    if (code.startsWith(QLatin1String("zh_")))
        return code == QLatin1String("zh_CN") ? QStringLiteral("Noto Sans CJK SC") : QStringLiteral("Noto Sans CJK TC");
    if (code.startsWith(QLatin1String("ja_")))
        return QStringLiteral("Noto Sans CJK JP");
    if (code.startsWith(QLatin1String("ko_")))
        return QStringLiteral("Noto Sans CJK KR");
    if (code.startsWith(QLatin1String("ru_")))
        return QStringLiteral("sans-serif");
    return QString();
}

void applyLanguageFont(const QString& code, QFont& font)
{
    const QString family = languageFontFamily(code);
    if (!family.isEmpty())
        font.setFamily(family);
}

bool isOpenGLRenderingUsable(QString* description)
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface)) {
        if (description)
            *description = QStringLiteral("no OpenGL context could be made current");
        return false;
    }
    QOpenGLFunctions* gl = context.functions();
    auto text = [gl](GLenum name) {
        const auto* value = reinterpret_cast<const char*>(gl->glGetString(name));
        return value ? QString::fromLatin1(value) : QString();
    };
    const QString vendor = text(GL_VENDOR);
    const QString renderer = text(GL_RENDERER);
    const QString version = text(GL_VERSION);
    const QSurfaceFormat format = context.format();
    context.doneCurrent();
    if (description)
        *description = QStringLiteral("OpenGL vendor: %1, renderer: %2, version: %3").arg(vendor, renderer, version);
    // Qt Quick's OpenGL renderer needs OpenGL (ES) 2.0.
    return format.majorVersion() >= 2 && !renderer.isEmpty();
}

namespace {

// The DPI the desktop's settings give (the Xft.dpi resource on the root
// window of the X display), the counterpart of the user's applied DPI; 0
// when there is none (another platform, no display, no such resource).
int desktopDpi()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const QByteArray display = qgetenv("DISPLAY");
    if ((!platform.isEmpty() && !platform.startsWith("xcb")) || display.isEmpty())
        return 0;
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(display.constData(), &screenNumber);
    int dpi = 0;
    if (xcb_connection_has_error(connection) == 0) {
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
            xcb_screen_next(&screens);
        if (screens.rem > 0) {
            // The resources are text of at most a few kilobytes; 64 KiB is read.
            const xcb_get_property_cookie_t cookie =
                xcb_get_property(connection, 0, screens.data->root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 16384);
            if (xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr)) {
                const QByteArray resources(static_cast<const char*>(xcb_get_property_value(reply)),
                                           xcb_get_property_value_length(reply));
                free(reply);
                for (const QByteArray& line : resources.split('\n')) {
                    const int colon = line.indexOf(':');
                    if (colon > 0 && line.left(colon).trimmed() == "Xft.dpi") {
                        bool number = false;
                        const double value = line.mid(colon + 1).trimmed().toDouble(&number);
                        if (number && value > 0 && value < 10000)
                            dpi = static_cast<int>(value + 0.5);
                    }
                }
            }
        }
    }
    xcb_disconnect(connection);
    return dpi;
}

} // namespace

void prepareDisplayScale()
{
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    // The rule scales by the DPI the user chose over 96, exactly as it is
    // (120 gives 1.25). Qt takes the same quotient from Xft.dpi when it is
    // passed through unrounded; without a chosen DPI the windows are not
    // scaled at all (Qt would otherwise guess from the monitor's size).
    // QT_SCALE_FACTOR still sets a factor of the user's own.
    if (desktopDpi() > 0) {
        QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
        QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    } else {
        QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling);
    }
}

QString scaleRatioText(double ratio)
{
    if (!(ratio > 1.0))
        return QString();
    return QString::number(static_cast<float>(ratio), 'g', 6);
}

QString displayProblem()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb"))
        return QString();  // another platform the user chose (offscreen, wayland, ...)
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        return QStringLiteral("no X display: DISPLAY is not set (start Lumacast in an X11 session, or under Xvfb)");
    xcb_connection_t* connection = xcb_connect(display.constData(), nullptr);
    const int error = xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    if (error != 0)
        return QStringLiteral("cannot open the X display \"%1\"").arg(QString::fromLocal8Bit(display));
    return QString();
}

QStringList updateServers(const QStringList& arguments)
{
    QStringList servers;
    for (int i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments.at(i).compare(QLatin1String("-Update"), Qt::CaseInsensitive) == 0)
            servers << arguments.at(i + 1);
    }
    return servers;
}

bool namesConnectionFile(const QString& lastArgument)
{
    return lastArgument.contains(QLatin1String(".LMC"), Qt::CaseInsensitive);
}

bool asksForLogging(const QString& lastArgument)
{
    return lastArgument.contains(QLatin1String("Logger"), Qt::CaseSensitive);
}

bool asksForLogReset(const QStringList& arguments)
{
    return arguments.size() >= 2 && arguments.at(1) == QLatin1String("start");
}

bool resetStartLogs(const QString& folder)
{
    const QString base = folder.isEmpty() ? QStringLiteral(".") : folder;
    const QByteArray sdkLog = QFile::encodeName(base + QStringLiteral("/Lumacast2ClientAll.log"));
    const QByteArray oldLog = QFile::encodeName(base + QStringLiteral("/log.txt"));
    ::unlink(sdkLog.constData());
    ::unlink(oldLog.constData());
    // Made only where nothing stands under the name: a link someone put
    // there in between is never followed.
    const int fd = ::open(sdkLog.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace Startup
