/*
 * Changes a list by reading the whole file, editing it as a DOM tree and replacing the file.
 * addElement and removeElement handle the files, while addToContent and removeFromContent work on
 * bytes alone and report an Outcome. Only Outcome::Write leads to a write, and its bytes have been
 * parsed once more beforehand. No list is kept between calls: the object holds just the path.
 */
#include "app/xml_list_file.h"

#include <QDomDocument>
#include <QDomNodeList>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextCodec>
#include <QTextStream>

namespace {

QString comparableText(const QDomElement& element)
{
    QString text;
    QTextStream stream(&text);
    // Saving both sides with the same indentation evens out their layout: an element a holding an
    // empty b becomes three lines, which simplified() joins with single spaces. White space inside
    // attribute values is collapsed too.
    element.save(stream, 4);
    stream.flush();
    return text.simplified();
}

// The document in the encoding its declaration names (UTF-8 when it names
// none or one that is not known).
QByteArray serialise(const QDomDocument& document)
{
    QByteArray bytes;
    {
        // The inner block ends the stream's life before the bytes are returned.
        QTextStream stream(&bytes, QIODevice::WriteOnly);
        stream.setCodec("UTF-8");
        document.save(stream, 4, QDomNode::EncodingFromDocument);
        stream.flush();
    }
    return bytes;
}

bool parse(const QByteArray& content, QDomDocument* document)
{
    // With namespace processing off, a prefixed name stays whole as the tag name, which is what
    // the searches by tag name compare.
    return document->setContent(content, false);
}

// The rewritten list, when it reads back. A file whose declaration the
// reader tolerates but cannot write back readably (an encoding it only
// half knows) is refused rather than replaced by something unreadable.
XmlListFile::Outcome rewritten(const QDomDocument& document, QByteArray* result)
{
    // The result is assigned only after the check has passed, so on failure the caller's buffer
    // keeps what it held.
    const QByteArray bytes = serialise(document);
    QDomDocument check;
    if (!parse(bytes, &check))
        return XmlListFile::Outcome::Failed;
    *result = bytes;
    return XmlListFile::Outcome::Write;
}

} // namespace

// A file URL is turned into a local path; anything else keeps its text, so a plain "list.xml"
// without a scheme stays "list.xml".
XmlListFile::XmlListFile(const QUrl& fileUrl)
    : path_(fileUrl.isLocalFile() ? fileUrl.toLocalFile() : fileUrl.toString())
{
}

bool XmlListFile::elementsEqual(const QDomElement& a, const QDomElement& b)
{
    // Ignoring case covers the whole text, tag names and attribute values included. The searches
    // below pick candidates by exact tag name first, so there only the rest can differ in case.
    return QString::compare(comparableText(a), comparableText(b), Qt::CaseInsensitive) == 0;
}

QByteArray XmlListFile::newContent(const QString& rootName, const QDomElement& element)
{
    QDomDocument document;
    document.appendChild(
        document.createProcessingInstruction(QStringLiteral("xml"), QStringLiteral("version='1.0' encoding='UTF-8'")));
    QDomElement root = document.createElement(rootName);
    document.appendChild(root);
    // The element belongs to another document, so a deep copy is made for this one; the caller's
    // element stays where it is.
    root.appendChild(document.importNode(element, true));
    return serialise(document);
}

XmlListFile::Outcome XmlListFile::addToContent(const QByteArray& content, const QString& rootName,
                                               const QDomElement& element, QByteArray* result)
{
    QDomDocument document;
    if (!parse(content, &document))
        return Outcome::Failed;
    // Searches the whole tree, so elements nested at any depth count, not only the root's
    // children.
    const QDomNodeList same = document.elementsByTagName(element.tagName());
    if (same.isEmpty()) {
        QDomElement root = document.firstChildElement(rootName);
        if (!root.isNull())
            root.appendChild(document.importNode(element, true));
    } else {
        for (int i = 0; i < same.size(); ++i)
            if (elementsEqual(same.at(i).toElement(), element))
                return Outcome::NoChange;
        // The new element becomes the last child beside the last one of its kind, and rootName is
        // not consulted. If the matches sit in two groups, it goes into the group of the final
        // match.
        QDomNode parent = same.at(same.size() - 1).parentNode();
        parent.appendChild(document.importNode(element, true));
    }
    return rewritten(document, result);
}

XmlListFile::Outcome XmlListFile::removeFromContent(const QByteArray& content, const QDomElement& element,
                                                    QByteArray* result)
{
    QDomDocument document;
    if (!parse(content, &document))
        return Outcome::Failed;
    const QDomNodeList same = document.elementsByTagName(element.tagName());
    if (!same.isEmpty()) {
        int found = -1;
        // The loop ends at the first match: in a list A, B, B, removing B gives index 1, and the
        // second B stays.
        for (int i = 0; i < same.size() && found < 0; ++i)
            if (elementsEqual(same.at(i).toElement(), element))
                found = i;
        if (found < 0)
            return Outcome::NoChange;
        // The node is taken out of the list first, because the list follows changes in the
        // document.
        QDomNode node = same.at(found);
        node.parentNode().removeChild(node);
    }
    return rewritten(document, result);
}

bool XmlListFile::readBounded(const QString& path, QByteArray* content)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Refuses a large file before any memory is spent on its content.
    if (file.size() > kMaxFileSize)
        return false;
    *content = file.read(kMaxFileSize + 1);
    // The read asks for one byte over the limit to catch a file that grew after the size check:
    // 4194304 bytes pass, 4194305 do not. On false, content may already hold what was read.
    return content->size() <= kMaxFileSize && file.error() == QFileDevice::NoError;
}

bool XmlListFile::writeAtomically(const QString& path, const QByteArray& content)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(content) != content.size()) {
        // After a short write the temporary file is dropped and the old list stays in place.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool XmlListFile::addElement(const QString& rootName, const QDomElement& element) const
{
    // A new file needs no comparison, but it does need a root name; without one nothing is
    // created.
    if (!QFileInfo::exists(path_)) {
        if (rootName.isEmpty())
            return false;
        return writeAtomically(path_, newContent(rootName, element));
    }
    QByteArray content, result;
    if (!readBounded(path_, &content))
        return false;
    // An equal element and a failure both come out as false, so the caller cannot tell them apart.
    if (addToContent(content, rootName, element, &result) != Outcome::Write)
        return false;
    return writeAtomically(path_, result);
}

bool XmlListFile::removeElement(const QDomElement& element) const
{
    QByteArray content, result;
    // A missing file is not created here, since there is nothing to remove from it.
    if (!QFileInfo::exists(path_) || !readBounded(path_, &content))
        return false;
    if (removeFromContent(content, element, &result) != Outcome::Write)
        return false;
    return writeAtomically(path_, result);
}
