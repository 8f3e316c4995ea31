// The tablet's two exchanges as tables: which datagram gets which reply, and
// how a command is read.
#include <gtest/gtest.h>

#include "discovery/services/tabwing_protocol.h"

namespace {

using tabwing::Command;

// Both requests are compared whole after the datagram is cut at its first zero byte. So
// "LMC\0trailing" counts as "LMC", while "\0LMC" is cut to nothing and gets no reply. A trailing
// space, a newline or lower case is enough to be ignored.
TEST(TabwingProtocol, DiscoveryRepliesMatchTheWholeRequestOnly)
{
    struct Case {
        QByteArray datagram;
        std::optional<QByteArray> reply;
    };
    const QByteArray user = "presenter";
    const Case cases[] = {
        {"LMC", QByteArray("LMCBACK10.0.0.2")},
        {QByteArray("LMC\0trailing", 12), QByteArray("LMCBACK10.0.0.2")},  // up to the first zero byte
        {"LMCV2", QByteArray("LMC2BACK;presenter")},
        {QByteArray("LMCV2\0\0", 7), QByteArray("LMC2BACK;presenter")},
        {"LMCV", std::nullopt},
        {"LMCX", std::nullopt},
        {"LMCV2 ", std::nullopt},
        {"LMC\n", std::nullopt},
        {"lmc", std::nullopt},
        {"", std::nullopt},
        {QByteArray("\0LMC", 4), std::nullopt},
        {"STARTSENDER10.0.0.9", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.datagram.toStdString());
        // The address goes into the "LMC" reply and the user name into the "LMCV2" reply, so one
        // call with both covers the two formats. An ignored datagram must give an empty optional,
        // not an empty reply.
        EXPECT_EQ(tabwing::discoveryReply(c.datagram, "10.0.0.2", user), c.reply);
    }
}

TEST(TabwingProtocol, UserNameIsCutToTheThirtyOneByteReply)
{
    // The prefix takes 9 of the 31 bytes, which leaves 22 for the name. 22 letters fit exactly and
    // 200 are cut to the same 22.
    const QByteArray prefix = "LMC2BACK;";
    EXPECT_EQ(*tabwing::discoveryReply("LMCV2", "10.0.0.2", QByteArray(22, 'u')), prefix + QByteArray(22, 'u'));
    EXPECT_EQ(*tabwing::discoveryReply("LMCV2", "10.0.0.2", QByteArray(200, 'u')), prefix + QByteArray(22, 'u'));
    // 21 ASCII bytes and a two-byte character: the character would end past
    // byte 31, so it goes whole.
    const QByteArray accented = QByteArray(21, 'a') + "\xC3\xA9";
    // 9 + 21 + 2 would make 32 bytes. Cutting at 31 would leave half a UTF-8 character, so the
    // reply ends after 30.
    EXPECT_EQ(*tabwing::discoveryReply("LMCV2", "10.0.0.2", accented), prefix + QByteArray(21, 'a'));
    // No name: the prefix alone.
    EXPECT_EQ(*tabwing::discoveryReply("LMCV2", "10.0.0.2", ""), prefix);
}

TEST(TabwingProtocol, CommandsAreReadByPrefixInOrder)
{
    struct Case {
        QByteArray received;
        Command::Kind kind;
        QString address;
        QString code;
    };
    // The secured form is split at its first bar, so "12|34" is a code that holds a bar. The
    // length 36 takes in the zero byte and "junk", which must not reach the code. Text after
    // LOGOUT is dropped, but anything before a command word makes it None.
    const Case cases[] = {
        {"STARTSECUREDSENDER10.0.0.9|1234", Command::SecuredStart, "10.0.0.9", "1234"},
        {"STARTSECUREDSENDER10.0.0.9|12|34", Command::SecuredStart, "10.0.0.9", "12|34"},
        {"STARTSECUREDSENDER10.0.0.9|", Command::SecuredStart, "10.0.0.9", ""},
        // Without a bar the code is the whole text, which never equals a code.
        {"STARTSECUREDSENDER10.0.0.9", Command::SecuredStart, "10.0.0.9", "STARTSECUREDSENDER10.0.0.9"},
        {QByteArray("STARTSECUREDSENDER10.0.0.9|1234\0junk", 36), Command::SecuredStart, "10.0.0.9", "1234"},
        {"STARTSENDER10.0.0.9", Command::Start, "10.0.0.9", ""},
        {"STARTSENDER", Command::Start, "", ""},
        {"LOGOUT", Command::Logout, "", ""},
        {"LOGOUTnow please", Command::Logout, "", ""},
        {"startsender10.0.0.9", Command::None, "", ""},
        {" STARTSENDER10.0.0.9", Command::None, "", ""},
        {"", Command::None, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.received.toStdString());
        const Command command = tabwing::parseCommand(c.received);
        EXPECT_EQ(command.kind, c.kind);
        EXPECT_EQ(command.address, c.address);
        EXPECT_EQ(command.code, c.code);
    }
}

TEST(TabwingProtocol, OnlyNumericAddressesCount)
{
    for (const char* good : {"10.0.0.9", "192.168.1.254", "::1", "fe80::1", "2001:db8::42"})
        EXPECT_TRUE(tabwing::isIpAddress(good)) << good;
    // "10.1" and "0x0a000009" are forms that inet_aton would accept as IPv4. Here an address needs
    // four decimal parts up to 255, with no space or newline around it.
    for (const char* bad : {"", "receiver.local", "10.0.0", "10.0.0.256", "10.0.0.9 ", " 10.0.0.9", "10.0.0.9\n",
                            "10.1", "0x0a000009", "10.0.0.9|1234", "localhost"})
        EXPECT_FALSE(tabwing::isIpAddress(bad)) << bad;
}

}  // namespace
