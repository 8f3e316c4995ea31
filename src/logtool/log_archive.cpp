/*
 * Packs the files directly inside one folder into a ZIP archive. createArchive lists them and
 * marks those that fit a memory budget; worker threads compress these through deflateFile into
 * Compressed records, which libzip later reads through compressedSource. Files beyond the budget
 * go to libzip by path and are compressed while the archive is closed. The records must live until
 * zip_close returns, because libzip reads its sources there. A file that cannot be read is skipped
 * and reported, and the others are still packed.
 */
#include "logtool/log_archive.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace logtool {
namespace {

// A file compressed ahead of writing: raw deflate data with its CRC, handed
// to libzip as already compressed so that it is copied, not compressed again.
struct Compressed {
    QString path;
    QString name;
    // The listed size at first; deflateFile replaces it with the bytes really read, so that size
    // and CRC agree even when a log grew in between.
    qint64 size = 0;
    QDateTime modified;
    // True when the content is compressed into memory ahead of time, false when libzip reads the
    // file itself.
    bool parallel = false;
    bool failed = false;
    std::string data;
    uLong crc = 0;
    zip_error_t error{};
    // Read position in data, set back to 0 at each open.
    zip_uint64_t offset = 0;

    Compressed() { zip_error_init(&error); }
    ~Compressed() { zip_error_fini(&error); }
    // libzip keeps the record's address and the destructor releases the error state, so a record
    // must be neither copied nor moved.
    Compressed(const Compressed&) = delete;
    Compressed& operator=(const Compressed&) = delete;
};

bool deflateFile(Compressed* file)
{
    QFile input(file->path);
    if (!input.open(QIODevice::ReadOnly))
        return false;
    z_stream stream{};
    // Negative window bits give raw deflate without zlib's header and checksum, the form a ZIP
    // entry holds. The CRC is therefore computed separately below.
    if (deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    // Text logs shrink to about a quarter; the buffer grows when they do not.
    file->data.resize(static_cast<size_t>(file->size / 4) + (1u << 16));
    std::vector<char> buffer(1 << 20);
    file->crc = crc32(0, nullptr, 0);
    qint64 total = 0;
    bool ok = true;
    int flush = Z_NO_FLUSH;
    while (flush != Z_FINISH) {
        const qint64 got = input.read(buffer.data(), static_cast<qint64>(buffer.size()));
        if (got < 0) {
            // Leaves the loop instead of returning, so that deflateEnd still runs.
            ok = false;
            break;
        }
        total += got;
        // An empty read marks the end of the file, so the last pass has no input and only finishes
        // the stream. An empty file gets just this pass.
        flush = got == 0 ? Z_FINISH : Z_NO_FLUSH;
        file->crc = crc32(file->crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(got));
        stream.next_in = reinterpret_cast<Bytef*>(buffer.data());
        stream.avail_in = static_cast<uInt>(got);
        for (;;) {
            // Keeps at least 64 KiB free for each call. With 65536 bytes allocated and 10000 used,
            // 55536 are free, so the buffer grows to 196608.
            if (file->data.size() - stream.total_out < (1u << 16))
                file->data.resize(file->data.size() * 2 + (1u << 16));
            // Set anew before each call, because a resize may have moved the data.
            stream.next_out = reinterpret_cast<Bytef*>(&file->data[stream.total_out]);
            // avail_out is a 32-bit count on common platforms, hence the cap of 1 GiB per call.
            stream.avail_out = static_cast<uInt>(std::min<size_t>(file->data.size() - stream.total_out, 1u << 30));
            const int state = deflate(&stream, flush);
            if (state == Z_STREAM_ERROR) {
                ok = false;
                break;
            }
            // Finishing can take several calls until deflate reports the end. Before that, a block
            // is done once its input is used up.
            if (flush == Z_FINISH ? state == Z_STREAM_END : stream.avail_in == 0)
                break;
        }
        if (!ok)
            break;
    }
    // Cut to the bytes produced, since compressedSource reports data.size() as the compressed
    // size.
    file->data.resize(stream.total_out);
    file->data.shrink_to_fit();
    deflateEnd(&stream);
    file->size = total;
    return ok;
}

// libzip's callback: user is the Compressed record, and command names the step wanted. -1 reports
// a failure whose cause is in file->error.
zip_int64_t compressedSource(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* file = static_cast<Compressed*>(user);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        file->offset = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        const zip_uint64_t left = file->data.size() - file->offset;
        // At the end n is 0, which tells libzip the data is complete: 100000 bytes asked for in
        // blocks of 65536 come as 65536, 34464 and 0.
        const zip_uint64_t n = std::min(left, length);
        std::memcpy(data, file->data.data() + file->offset, n);
        file->offset += n;
        return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        // libzip uses only the fields named in this mask, so it must match the assignments below.
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_MTIME;
        st->size = static_cast<zip_uint64_t>(file->size);
        st->comp_size = file->data.size();
        st->comp_method = ZIP_CM_DEFLATE;
        st->crc = static_cast<zip_uint32_t>(file->crc);
        st->mtime = static_cast<time_t>(file->modified.toSecsSinceEpoch());
        return sizeof(*st);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&file->error, data, length);
    case ZIP_SOURCE_FREE:
        // The data lives in the caller's list until the archive is closed.
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        // The list of commands ends with -1.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&file->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// The end record of a ZIP archive without entries (libzip writes no file
// for an archive without entries).
bool writeEmptyArchive(const QString& path, QString* error)
{
    // After the four signature bytes the rest is zero: no entries, an empty directory and no
    // comment.
    static const char endRecord[22] = {'P', 'K', 5, 6};
    // Writes to a temporary file that replaces the target at commit, so a failure leaves no
    // partial archive.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(endRecord, sizeof endRecord) != sizeof endRecord ||
        !file.commit()) {
        *error = QStringLiteral("%1 cannot be written: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

// Call it before zip_discard, which frees the archive and its error.
QString zipErrorText(zip_t* archive)
{
    return QString::fromLocal8Bit(zip_error_strerror(zip_get_error(archive)));
}

}  // namespace

// Keeps ASCII letters, digits and @ . _ - and turns each other UTF-16 unit into an underscore, so
// "a/b c" becomes "a_b_c". The result stops at kMaxNameComponent characters.
QString sanitizeNameComponent(const QString& text)
{
    QString safe;
    safe.reserve(std::min(text.size(), kMaxNameComponent));
    for (const QChar c : text) {
        if (safe.size() == kMaxNameComponent)
            break;
        const ushort u = c.unicode();
        const bool keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '@' ||
                          u == '.' || u == '_' || u == '-';
        safe += keep ? c : QLatin1Char('_');
    }
    return safe;
}

// Numbers are not padded: 09:05:07 ends in "_9-5-7.zip". An invalid time gives -1 three times,
// "_-1--1--1.zip".
QString archiveName(const QString& address, const QString& program, const QTime& time)
{
    const bool valid = time.isValid();
    return QStringLiteral("%1_%2_%3-%4-%5.zip")
        .arg(sanitizeNameComponent(address), sanitizeNameComponent(program))
        .arg(valid ? time.hour() : -1)
        .arg(valid ? time.minute() : -1)
        .arg(valid ? time.second() : -1);
}

ArchiveResult createArchive(const QString& folder, const QString& archivePath, const ArchiveOptions& options)
{
    ArchiveResult result;
    std::vector<std::unique_ptr<Compressed>> files;
    const QDir dir(folder);
    if (!dir.exists() || !dir.isReadable()) {
        // Does not end the call: with no files listed, an empty archive is still written, and ok
        // can be true beside this error.
        result.listingError = QStringLiteral("%1 cannot be listed").arg(folder);
    } else {
        const QFileInfoList entries =
            dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::System, QDir::Name);
        // The archive may lie in the folder being packed; an older one of the same name must not
        // become an entry.
        const QString archiveAbsolute = QFileInfo(archivePath).absoluteFilePath();
        qint64 budget = options.parallelBudget;
        for (const QFileInfo& entry : entries) {
            if (!entry.isFile() || entry.isSymLink() || entry.absoluteFilePath() == archiveAbsolute)
                continue;
            auto file = std::make_unique<Compressed>();
            file->path = entry.absoluteFilePath();
            file->name = entry.fileName();
            file->size = entry.size();
            file->modified = entry.lastModified();
            // Decided in name order: with a budget of 100, files of 60, 50 and 30 give yes (40
            // left), no, yes (10 left).
            file->parallel = file->size <= budget;
            if (file->parallel)
                budget -= file->size;
            files.push_back(std::move(file));
        }
    }

    // Deflate streams are independent per file: compress them side by side.
    int threads = options.threads > 0 ? options.threads
                                      : static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    // No more threads than files. For an empty list this is 0, and work() below finds nothing to
    // do.
    threads = std::min<int>(threads, static_cast<int>(files.size()));
    std::atomic<size_t> next{0};
    // fetch_add hands each index to one thread only, so a record is written by a single worker and
    // needs no lock.
    auto work = [&] {
        for (size_t i = next.fetch_add(1); i < files.size(); i = next.fetch_add(1))
            if (files[i]->parallel)
                files[i]->failed = !deflateFile(files[i].get());
    };
    std::vector<std::thread> workers;
    // Starts at 1 because the calling thread takes a share too.
    for (int i = 1; i < threads; ++i)
        workers.emplace_back(work);
    work();
    // The records may be read only after these joins.
    for (std::thread& worker : workers)
        worker.join();

    // Removes an earlier archive first, so that a failure below does not leave it looking like the
    // new one.
    QFile::remove(archivePath);
    bool any = false;
    for (const auto& file : files) {
        // Files left to libzip are only tested for permission here; if reading one fails later,
        // zip_close fails and the whole archive with it.
        if (file->failed || (!file->parallel && !QFileInfo(file->path).isReadable()))
            result.skipped << file->name;
        else
            any = true;
    }
    if (!any) {
        result.ok = writeEmptyArchive(archivePath, &result.error);
        return result;
    }

    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(archivePath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        result.error = QStringLiteral("%1 cannot be created: %2")
                           .arg(archivePath, QString::fromLocal8Bit(zip_error_strerror(&error)));
        zip_error_fini(&error);
        return result;
    }
    for (const auto& file : files) {
        if (result.skipped.contains(file->name))
            continue;
        // The range 0, -1 means the whole file. Neither kind of source is read before zip_close.
        zip_source_t* source =
            file->parallel ? zip_source_function(archive, compressedSource, file.get())
                           : zip_source_file(archive, QFile::encodeName(file->path).constData(), 0, -1);
        const QByteArray name = file->name.toUtf8();
        const zip_int64_t index = source ? zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            // libzip takes over the source only when the add succeeds, so after a failure it must
            // be freed here.
            if (source)
                zip_source_free(source);
            result.error = QStringLiteral("%1 cannot be added: %2").arg(file->name, zipErrorText(archive));
            zip_discard(archive);
            return result;
        }
        // Prepared data is already deflated; only files given by path need a method and level.
        if (!file->parallel)
            zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 6);
        result.entries << file->name;
    }
    // The reading, compressing and writing happen here. On failure the archive stays open and must
    // be discarded.
    if (zip_close(archive) != 0) {
        result.error = QStringLiteral("%1 cannot be written: %2").arg(archivePath, zipErrorText(archive));
        // The names were collected before anything was written, so they no longer hold.
        result.entries.clear();
        zip_discard(archive);
        QFile::remove(archivePath);
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace logtool
