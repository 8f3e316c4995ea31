#pragma once
// Folders that the log tool and lumacast share. Both compute them the same
// way, from the same per-user root:
//
//   local application data   $XDG_CACHE_HOME/Velto          (~/.cache/Velto)
//   data folder of a program <local application data>/<name>
//   log folder               <data folder>/log              (mode 0700)
//
// lumacast writes its application log "log.dat" and its SDK logs into
// senderLogFolder(); the log tool archives that folder. The folders are the
// user's own (0700): /tmp is shared between users and logs name receivers,
// users and networks.
#include <QString>

namespace logtool {

// $XDG_CACHE_HOME/Velto, or ~/.cache/Velto when XDG_CACHE_HOME is unset.
QString localAppDataFolder();
// localAppDataFolder() + "/" + name.
QString dataFolder(const QString& name);
// dataFolder(name) + "/log".
QString logFolder(const QString& name);
// The log folder of lumacast: logFolder("lumacast").
QString senderLogFolder();

// The application log that lumacast writes into its log folder.
inline constexpr char kApplicationLogName[] = "log.dat";

// The receiver SDK's log that lumacast writes into the same folder when its
// last argument holds "Logger": "LumacastSDK_<renderer>.log", where the
// renderer's address is still empty when a logging run switches it on. The
// tool names this file (under "LogFile" in lumacast's settings, in the mail
// link); it does not choose it.
inline constexpr char kSdkLogName[] = "LumacastSDK_.log";

// The system report the tool writes into the log folder at a run's start.
inline constexpr char kSystemReportName[] = "System.log";

// Creates the folder and any missing parent with mode 0700. The folder itself
// must then be a real folder (not a link) owned by this user; it is set to
// 0700 when it allows more. False, with the reason in *error, otherwise.
bool makePrivateFolder(const QString& path, QString* error);

}  // namespace logtool
