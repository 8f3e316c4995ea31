/*
 * Matches discovery datagrams and session commands against fixed words, and supplies helpers for
 * IP text and the local user name. Both message paths first drop everything from the first zero
 * byte on, so padding after the text has no influence. discoveryReply then needs an exact match,
 * while parseCommand matches by prefix and takes what follows as its arguments.
 */
#include "discovery/services/tabwing_protocol.h"

#include <arpa/inet.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace tabwing {
namespace {

QByteArray untilZero(const QByteArray& bytes)
{
    const int zero = bytes.indexOf('\0');
    return zero < 0 ? bytes : bytes.left(zero);
}

// The longest prefix of text within limit bytes that does not end inside a
// UTF-8 sequence.
QByteArray cutUtf8(const QByteArray& text, int limit)
{
    if (text.size() <= limit)
        return text;
    int end = limit;
    // text[end] is the first byte left out. While it is a continuation byte the cut would split a
    // character, so it moves back to the lead byte, which is left out too. With limit 22 and a
    // two-byte character at offsets 21 and 22, 21 bytes remain.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.left(end);
}

}  // namespace

std::optional<QByteArray> discoveryReply(const QByteArray& datagram, const QByteArray& requesterAddress,
                                         const QByteArray& userName)
{
    const QByteArray request = untilZero(datagram);
    if (request == "LMC")
        return cutUtf8("LMCBACK" + requesterAddress, kMaxReplyBytes);
    if (request == "LMCV2") {
        const QByteArray prefix = "LMC2BACK;";
        // The prefix takes 9 of the 31 bytes, which leaves 22 for the name.
        return prefix + cutUtf8(userName, kMaxReplyBytes - prefix.size());
    }
    return std::nullopt;
}

Command parseCommand(const QByteArray& received)
{
    const QString text = QString::fromUtf8(untilZero(received));
    Command command;
    static const QString secured = QStringLiteral("STARTSECUREDSENDER");
    static const QString start = QStringLiteral("STARTSENDER");
    if (text.startsWith(secured)) {
        command.kind = Command::SecuredStart;
        const QString rest = text.mid(secured.size());
        // Only the first bar separates: the rest "A|12|34" gives address "A" and code "12|34".
        const int bar = rest.indexOf(QLatin1Char('|'));
        command.address = bar < 0 ? rest : rest.left(bar);
        command.code = bar < 0 ? text : rest.mid(bar + 1);
    } else if (text.startsWith(start)) {
        command.kind = Command::Start;
        command.address = text.mid(start.size());
    } else if (text.startsWith(QStringLiteral("LOGOUT"))) {
        command.kind = Command::Logout;
    }
    return command;
}

bool isIpAddress(const QString& text)
{
    const QByteArray raw = text.toUtf8();
    unsigned char address[16];
    // inet_pton stops at a zero byte, so text with one inside must be refused first.
    return !raw.contains('\0') &&
           (inet_pton(AF_INET, raw.constData(), address) == 1 || inet_pton(AF_INET6, raw.constData(), address) == 1);
}

QByteArray localUserName()
{
    // An empty USER counts as unset.
    if (const char* user = std::getenv("USER"); user && *user)
        return QByteArray(user);
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return QByteArray(found->pw_name);
    return {};
}

}  // namespace tabwing
