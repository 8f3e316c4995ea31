#pragma once
// The system report of a logging run, "System.log" in the log folder: what
// support needs to know about the machine the logs come from (operating
// system, kernel, processor, memory, display server and screens, library
// versions, sound server and default sink, network interfaces with their
// addresses) and about lumacast (its program, version and settings).
//
// It never holds a secret: the secrets file is named with its mode, never
// read; settings whose names say they hold a code, key, password or token
// are listed without their values; the sound server's cookie is left out.
#include <QString>
#include <QStringList>

namespace logtool {

struct SystemReportInput {
    // Taken on the GUI thread (QGuiApplication), the rest is read beside it.
    QString platformName;      // Qt's platform plugin ("xcb")
    QStringList screens;       // one line per screen
    QString senderProgram;     // the lumacast the run starts
    QString senderSettings;    // its settings file
    QString secretsFile;       // the user's secrets file (only its presence and mode)
    QString logIni;            // the tool's Log.ini
};

// The facts only the GUI thread may ask for (screens, platform); the paths
// are left to the caller.
SystemReportInput guiFacts();

// The report's text. Runs "pactl info" (3 s at most) for the sound server:
// call it beside the GUI thread.
QString systemReport(const SystemReportInput& input);

// Writes text to path (0600, replacing an older report). False with the
// reason in *error.
bool writeSystemReport(const QString& path, const QString& text, QString* error);

// Whether a setting of lumacast is one whose value stays out of the report.
bool isSecretSetting(const QString& key);

}  // namespace logtool
