#pragma once
// The folders and names the program keeps its files under. Every path rule
// lives here, so the settings, the list files, the migration, the relay and
// the log tool's counterpart agree.
//
// On Linux:
//   settings           $XDG_CONFIG_HOME/Velto/<program base name>.conf (0600, folder 0700)
//   application data   $XDG_DATA_HOME/Lumacast              (favourites, history, UserName.txt)
//   shared data        <first $XDG_DATA_DIRS entry>/Lumacast (the old orvelt.ini)
//   temporary          $TMPDIR or /tmp
//   log folder         $XDG_CACHE_HOME/Velto/lumacast/log   (0700, holds "log.dat")
//   runtime folder     $XDG_RUNTIME_DIR, else /tmp/lumacast-runtime-<uid> (0700, this user's alone),
//                      else $XDG_CACHE_HOME/Velto/lumacast/runtime, else a fresh private folder in /tmp:
//                      relay socket and lock

#include <QString>

namespace AppPaths {

// "Lumacast": the application name; the data folders are named after it.
QString applicationName();
// "0.1": the application object's version text (the shown version comes from the engine).
QString applicationVersionText();
// Sets the application name and version on the Qt application (start-up step 7).
void applyApplicationIdentity();

// "Velto": the organisation the settings are kept under.
QString organizationName();
// The running program's file name up to its first dot ("lumacast" for
// /usr/bin/lumacast, "lumacast_" for a copy named lumacast_.192.168.0.10).
QString programBaseName();

// The first of the platform's application-local data locations.
QString applicationDataFolder();
// The second of the platform's application data locations; empty when the
// platform offers only one.
QString sharedDataFolder();
// The first of the platform's temporary locations.
QString temporaryFolder();
// The first of the platform's documents locations.
QString documentsFolder();

// The application data folder joined with "favorite.xml" / "history.xml".
QString defaultFavoritesFile();
QString historyFile();

// The content of a new, empty favourites file.
QByteArray emptyFavoritesFileContent();

// The per-user log folder shared with the log collection tool; made (mode
// 0700) when missing. Empty when it cannot be made or is not ours.
QString logFolder();
// logFolder() + "/log.dat": the application log file; empty with no folder.
QString logFilePath();

// The per-user runtime folder for the relay socket and the instance lock:
// $XDG_RUNTIME_DIR when it is a folder of this user that no one else may
// enter; else /tmp/lumacast-runtime-<uid> when it is (made with mode 0700
// when missing); else, since another user or a link got that name first or
// its mode let others in (who could have put anything inside), the user's
// own cache folder's Velto/lumacast/runtime (0700); else a fresh private
// folder in /tmp. Empty (with *why) when none can be had. Falling back is
// logged and kept for runtimeFolderNote().
QString runtimeFolder(QString* why = nullptr);
// The same, with `temporaryBase` in place of /tmp.
QString runtimeFolderIn(const QString& temporaryBase, QString* why = nullptr);
// Why the last runtimeFolder call did not use its usual folder (empty when
// it did): the start-up writes it to the log once the log is there.
QString runtimeFolderNote();

// Makes `path` and its missing parents; the folders made here, and `path`
// itself, get mode 0700. False when it is not a folder of this user
// afterwards.
bool makePrivateFolder(const QString& path);

// Turns a "file:" URL into its local path; any other text is returned as it is.
QString localPathOf(const QString& pathOrUrl);

} // namespace AppPaths
