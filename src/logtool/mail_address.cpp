/*
 * Decides whether a text has the form of a mail address by scanning its characters; nothing is
 * looked up. isValidMailAddress settles the length and the single '@' first, because
 * localPartIsValid relies on that position, and then checks the domain itself.
 */
#include "logtool/mail_address.h"

namespace logtool {
namespace {

bool isSpecial(ushort c)
{
    switch (c) {
    case '(': case ')': case '<': case '>': case '@': case ',':
    case ';': case ':': case '\\': case '"': case '[': case ']':
        return true;
    default:
        return false;
    }
}

bool isVisible(ushort c)
{
    return c >= 0x21 && c <= 0x7E;
}

// Scans the local part from the start; true when it ends properly at the
// '@' at position at.
bool localPartIsValid(const QString& address, int at)
{
    int i = 0;
    bool quoteMayOpen = true;  // at the start or right after a '.'
    while (i < at) {
        const ushort c = address.at(i).unicode();
        if (c == '"' && quoteMayOpen) {
            ++i;
            bool closed = false;
            // Runs to the end of the whole address, not to at: a quoted string that swallows the
            // '@' is either never closed or closes inside the domain, where isSpecial rejects the
            // '"'.
            while (i < address.size()) {
                const ushort q = address.at(i).unicode();
                if (q == '\\') {
                    if (i + 1 >= address.size())
                        return false;
                    const ushort escaped = address.at(i + 1).unicode();
                    if (!(isVisible(escaped) || escaped == ' '))
                        return false;
                    i += 2;
                    continue;
                }
                if (q == '"') {
                    closed = true;
                    ++i;
                    break;
                }
                if (!isVisible(q))
                    return false;
                ++i;
            }
            if (!closed || i >= address.size())
                return false;
            const ushort next = address.at(i).unicode();
            if (next == '@')
                return i == at;
            if (next != '.')
                return false;
            ++i;
            quoteMayOpen = true;
            continue;
        }
        if (!isVisible(c) || isSpecial(c))
            return false;
        // In the middle of a word a '"' counts as a special, so ab"c"@x.y fails while ab."c"@x.y
        // passes.
        quoteMayOpen = c == '.';
        ++i;
    }
    return true;
}

}  // namespace

bool isValidMailAddress(const QString& address)
{
    if (address.isEmpty() || address.size() > kMaxMailAddress || !address.contains(QLatin1Char('.')))
        return false;
    if (address.count(QLatin1Char('@')) != 1)
        return false;
    const int at = address.indexOf(QLatin1Char('@'));
    if (at == 0 || at == address.size() - 1)
        return false;
    if (!localPartIsValid(address, at) || address.at(at - 1) == QLatin1Char('.'))
        return false;
    const QString domain = address.mid(at + 1);
    for (int i = 0; i < domain.size(); ++i) {
        const ushort c = domain.at(i).unicode();
        if (!isVisible(c) || isSpecial(c))
            return false;
        // A '.' at index 0 is refused only when it is the whole domain: a@.x.y passes, a@. does
        // not.
        if (c == '.' && (i == domain.size() - 1 || (i > 0 && domain.at(i - 1) == QLatin1Char('.'))))
            return false;
    }
    return true;
}

}  // namespace logtool
