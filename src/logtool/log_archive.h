#pragma once
// The ZIP archive of the log folder that goes to support: standard deflated
// entries, one per file of the folder, each under its own file name.
#include <QString>
#include <QStringList>
#include <QTime>

namespace logtool {

// A text made safe to stand inside a file name, here and on the server:
// letters, digits and "@._-" stay, every other character becomes '_' (so no
// '/' or '\' survives and the text is one path component), and the result
// is cut to kMaxNameComponent characters.
QString sanitizeNameComponent(const QString& text);
inline constexpr int kMaxNameComponent = 100;

// "<address>_<program>_<h>-<m>-<s>.zip": the address and program name
// sanitised, the local time of day without leading zeros (-1 for each part
// of an invalid time).
QString archiveName(const QString& address, const QString& program, const QTime& time);

struct ArchiveResult {
    bool ok = false;
    QString error;           // why the archive could not be written
    QStringList entries;     // the names written, in order
    QStringList skipped;     // files of the folder that could not be read
    QString listingError;    // the folder could not be listed (the archive is then empty)
};

struct ArchiveOptions {
    // Files compressed side by side; 0 = one per processor, at most 4.
    int threads = 0;
    // Files compressed side by side are held compressed in memory until the
    // archive is written; beyond this many input bytes in all (or for one
    // larger file) the rest are compressed one after the other while writing.
    qint64 parallelBudget = 512LL * 1024 * 1024;
};

// Writes an archive of the regular files directly in folder (links and
// subfolders are left out) to archivePath, replacing an older file there.
// An empty folder gives a valid archive without entries.
ArchiveResult createArchive(const QString& folder, const QString& archivePath, const ArchiveOptions& options = {});

}  // namespace logtool
