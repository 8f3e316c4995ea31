#pragma once
// What a logging run does before and after the sender runs: the folders,
// the sender's settings entry "LogFile", the sender's program path and the
// copy of its application log.
#include "logtool/log_tool_config.h"

#include <QString>

namespace logtool {

struct RunPaths {
    QString dataFolder;    // <local application data>/<AppTempFolderName>
    QString logFolder;     // <data folder>/log, 0700
    QString sdkLogPath;    // <log folder>/LumacastSDK_.log, the SDK log lumacast writes
    QString settingsFile;  // the sender's settings file that received "LogFile"
};

// The paths of a run, computed only (nothing is created).
RunPaths runPaths(const LogToolConfig& config);

// Preparation of a run: creates the data and log folders (0700), copies
// ININame from shippedFolder (where Log.ini is) into the sender's settings
// folder when it is absent there, and writes the SDK log path under
// "LogFile" into section SectionName of the sender's settings ("General", or
// none, means the top level). The settings stay private to the user (they
// hold the tablet pairing code). False with the reason in *error.
bool prepareRun(const LogToolConfig& config, const QString& shippedFolder, RunPaths* paths, QString* error);

// The sender's settings as QSettings opens them: organisation "Velto",
// application = ININame without a ".conf" ending, native format; on Linux
// $XDG_CONFIG_HOME/Velto/<application>.conf.
QString senderSettingsApplication(const LogToolConfig& config);

// The sender to start: LUMACAST_PROGRAM when set (for the tests; it must be
// an absolute path), else AppName in the tool's own folder: installed, both
// programs are in the same bin folder; built, the build puts a link to
// lumacast beside kipworth. Never a name looked up on PATH or in the current
// folder. Empty, with the reason in *error, when there is none.
QString senderProgram(const LogToolConfig& config, const QString& toolFolder, QString* error);

// Copies the sender's application log "log.dat" of the log folder to
// "Lumacast_app.log" beside it, replacing an older copy. False (with the
// reason) when there is no log or it cannot be copied.
bool copyApplicationLog(const QString& logFolder, QString* error);

// The copy's name, as support knows it.
inline constexpr char kApplicationLogCopyName[] = "Lumacast_app.log";

}  // namespace logtool
