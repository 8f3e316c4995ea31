#pragma once
// The pieces of the program's start that are decisions rather than
// sequence: which translation and font a locale gets, whether OpenGL may
// render the windows, whether a display is there at all, what the command
// line asks for beyond the command record, and the resets some arguments
// ask for. main() (src/app/main.cpp) runs them in order; each can be tested
// alone.

#include <QString>
#include <QStringList>

class QFont;
class QTranslator;

namespace Startup {

// The translation code of a locale name ("de_AT" -> "de_DE", "zh_HK" ->
// "zh_TW", "pt_PT" -> "pt_BR"); names without a rule stay as they are, so
// "ja_JP" finds its file directly and "en_US" falls back to "en".
QString translationCodeForLocale(const QString& localeName);

// Loads ":/desktop/i18n/translation_<code>.qm", cutting the code at its
// last '_' or '.' until a file is found ("en_US" finds "translation_en.qm").
bool loadTranslation(QTranslator& translator, const QString& code);

// The font family a translation code needs for its script: the Noto CJK
// family of the language (traditional Chinese for zh_TW, simplified for
// zh_CN), "sans-serif" for Russian; empty when the default font serves.
QString languageFontFamily(const QString& code);
// Sets that family on the font when the code has one.
void applyLanguageFont(const QString& code, QFont& font);

// Whether the OpenGL (default) Qt Quick back end may be used: an OpenGL
// context of version 2.0 or later can be made current on an off-screen
// surface. Needs the Qt GUI application. *description gets the vendor,
// renderer and version, or why there is no context.
bool isOpenGLRenderingUsable(QString* description = nullptr);

// Before the application object exists: why no window can be shown (no
// display named, or the named X display refuses us); empty when one can.
QString displayProblem();

// Before the application object exists: the windows are scaled by the
// desktop's DPI (Xft.dpi on X) over 96 exactly as the start-up rule asks
// (120 DPI gives 1.25), not rounded to a whole factor; 96 and less, or no
// DPI given, leave them unscaled.
void prepareDisplayScale();
// The factor as the start-up's log line writes it: the shortest form with at
// most six significant digits ("1.25", "1.5", "2"); empty for 1 and less.
QString scaleRatioText(double ratio);

// The addresses "-Update <address>" names, each time it occurs (the value
// after "-Update", compared ignoring case; every argument is looked at,
// values too). The first argument is the program.
QStringList updateServers(const QStringList& arguments);

// The last argument names a connection file (".LMC" anywhere, any case).
bool namesConnectionFile(const QString& lastArgument);
// The last argument asks for the receiver SDK's log ("Logger", this case).
bool asksForLogging(const QString& lastArgument);
// The second argument is exactly "start".
bool asksForLogReset(const QStringList& arguments);

// The "start" reset in `folder`: "Lumacast2ClientAll.log" and "log.txt" are
// removed and the first is made again, empty. The new file is made only
// where nothing (not even a link) stands under its name. False when it
// could not be made.
bool resetStartLogs(const QString& folder);

} // namespace Startup
