// The mail-address check of the mail dialog, case by case.
#include "logtool/mail_address.h"

#include <gtest/gtest.h>

namespace {

// One row of the table: the address as UTF-8, the expected verdict, and the rule it exercises,
// which is printed when the verdict differs.
struct AddressCase {
    const char* address;
    bool valid;
    const char* why;
};

const AddressCase kCases[] = {
    // The cases support has always relied on.
    {"name@example.com", true, "plain name, at sign, domain with one dot"},
    {"name@localhost", false, "no dot anywhere"},
    {"first.last@localhost", true, "the only dot lies in the local part"},
    {"@example.com", false, "begins with the at sign"},
    {"name.example.com@", false, "ends with the at sign"},
    {"a@b@example.com", false, "two at signs"},
    {"name.@example.com", false, "local part ends with a dot"},
    {"name@example..com", false, "two dots in a row in the domain"},
    {"name@example.com.", false, "domain ends with a dot"},
    {"na me@example.com", false, "space in an unquoted local part"},
    {"\"na\\ me\"@example.com", true, "quoted local part with an escaped space"},
    // The rest of the rules.
    {"", false, "empty"},
    {"name@.example.com", true, "a dot right after the at sign is accepted"},
    {"\"name\"@example.com", true, "quoted local part"},
    {"\"a\".\"b\"@example.com", true, "quoted strings joined by a dot"},
    {"a.\"b c\"@example.com", false, "unescaped space inside quotes"},
    {"\"name@example.com", false, "quote never closed"},
    {"\"a\"b@example.com", false, "a quote must be followed by @ or ."},
    {"a\"b\"@example.com", false, "a quote inside a word is a special character"},
    {"\"a\\\"b\"@example.com", true, "escaped quote inside quotes"},
    {"a(b)@example.com", false, "parentheses"},
    {"a<b>@example.com", false, "angle brackets"},
    {"a,b@example.com", false, "comma"},
    {"a;b@example.com", false, "semicolon"},
    {"a:b@example.com", false, "colon"},
    {"a\\b@example.com", false, "backslash outside quotes"},
    {"a[b]@example.com", false, "square brackets"},
    {"a@exa(mple.com", false, "special character in the domain"},
    {"a@exa mple.com", false, "space in the domain"},
    {"a@exämple.com", false, "character above 0x7E"},
    {"a/../../b@example.com", true, "slashes are no special characters (file names are sanitised apart)"},
    {"!#$%&'*+-/=?^_`{|}~@example.com", true, "every other visible character"},
    {"a\t@example.com", false, "control character"},
};

// fromUtf8 matters for the row with the umlaut: its two bytes become one character above 0x7E. The
// loop uses EXPECT, so one wrong verdict does not hide the rows after it.
TEST(MailAddress, IsJudgedByTheRules)
{
    for (const AddressCase& c : kCases)
        EXPECT_EQ(logtool::isValidMailAddress(QString::fromUtf8(c.address)), c.valid) << c.address << ": " << c.why;
}

TEST(MailAddress, LongerThanTheFieldTakesIsRefused)
{
    // "@example.com" has 12 characters, so the local part of 1011 brings the address to exactly
    // 1023, the longest one accepted. One more "a" makes 1024, and the same otherwise valid
    // address must be refused.
    const QString local(1023 - 12, QLatin1Char('a'));
    EXPECT_TRUE(logtool::isValidMailAddress(local + QStringLiteral("@example.com")));
    EXPECT_FALSE(logtool::isValidMailAddress(local + QStringLiteral("a@example.com")));
}

}  // namespace
