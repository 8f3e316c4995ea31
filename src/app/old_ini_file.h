#pragma once
// An INI file of an older version, read as that version's platform read
// it: sections and entry names compare without regard to case, the first
// entry of a name in a section counts, values are the text after "=" without
// surrounding blanks or one pair of surrounding double quotes; ";" and "#"
// start comment lines. UTF-8 (with or without its byte-order mark) and
// UTF-16 with a byte-order mark are understood.

#include <QByteArray>
#include <QString>
#include <QVector>

class OldIniFile {
public:
    static constexpr qint64 kMaxFileSize = 1024 * 1024;

    struct Entry {
        QString section;
        QString name;
        QString value;
    };

    // False (with *why) when the file cannot be read or is larger than kMaxFileSize.
    bool load(const QString& path, QString* why);
    void parse(const QByteArray& content);

    // Entries in file order, one per section and name (the first).
    const QVector<Entry>& entries() const { return entries_; }
    // The value of an entry; null when there is none.
    QString value(const QString& section, const QString& name) const;

private:
    QVector<Entry> entries_;
};
