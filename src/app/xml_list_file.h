#pragma once
// A list file: like XML elements under one root element (the favourites
// and the auto-completion history). An element is added unless an equal one
// is there, or the first equal one is removed. Two elements are equal when
// their serialised texts (indentation 4), with white space simplified,
// compare equal ignoring case.
//
// Every rewrite goes through a temporary file that replaces the list only
// once it is complete (QSaveFile): a crash or a full disk never leaves a
// half-written list. Files larger than kMaxFileSize are not read.

#include <QByteArray>
#include <QDomElement>
#include <QString>
#include <QUrl>

class XmlListFile {
public:
    static constexpr qint64 kMaxFileSize = 4 * 1024 * 1024;

    explicit XmlListFile(const QUrl& fileUrl);
    const QString& path() const { return path_; }

    // Adds `element` (with its children) to the file, making the file with
    // the declaration and a root element `rootName` when it does not exist.
    // False when an equal element is there or the file cannot be read,
    // parsed or written (nothing is written then).
    bool addElement(const QString& rootName, const QDomElement& element) const;
    // Removes the first element equal to `element`. False when there is
    // none (the file is not touched) or the file cannot be read, parsed or written.
    bool removeElement(const QDomElement& element) const;

    static bool elementsEqual(const QDomElement& a, const QDomElement& b);

    // The same operations on a file's content, for the operations above and
    // for checking the reader against any input.
    enum class Outcome { Write, NoChange, Failed };
    static Outcome addToContent(const QByteArray& content, const QString& rootName, const QDomElement& element,
                                QByteArray* result);
    static Outcome removeFromContent(const QByteArray& content, const QDomElement& element, QByteArray* result);
    // A new list: the declaration, the root and the one element, in UTF-8.
    static QByteArray newContent(const QString& rootName, const QDomElement& element);

    // Reads a list file's content (at most kMaxFileSize bytes); false when
    // it cannot be read or is larger.
    static bool readBounded(const QString& path, QByteArray* content);
    // Replaces the file's content atomically.
    static bool writeAtomically(const QString& path, const QByteArray& content);

private:
    QString path_;
};
