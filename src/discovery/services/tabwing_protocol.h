#pragma once
// The tablet companion's two exchanges, read and answered without sockets:
// the discovery datagram (UDP) and the one command per connection (TCP).
#include <QByteArray>
#include <QString>
#include <optional>

namespace tabwing {

// Replies are at most this many bytes.
constexpr int kMaxReplyBytes = 31;

// The reply to one discovery datagram from requesterAddress (dotted IPv4),
// or nothing. userName is cut so that the reply stays within kMaxReplyBytes
// (never inside a UTF-8 sequence).
std::optional<QByteArray> discoveryReply(const QByteArray& datagram, const QByteArray& requesterAddress,
                                         const QByteArray& userName);

struct Command {
    enum Kind { None, SecuredStart, Start, Logout };
    Kind kind = None;
    QString address;  // start commands: the receiver to log in to
    QString code;     // secured start: the pairing code it carries
};

// One received command (the bytes up to the first zero, as UTF-8).
Command parseCommand(const QByteArray& received);

// Numeric IPv4 (dotted quad) or IPv6 text, nothing else.
bool isIpAddress(const QString& text);

// The logged-in user's name (USER, else the password database).
QByteArray localUserName();

}  // namespace tabwing
