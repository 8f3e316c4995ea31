// The mail link with the SDK log: built so that Python's urllib finds
// exactly a subject and a body, whatever the log holds, and handed to the
// desktop's xdg-open unchanged.
#include "kipworth/support/kipworth_support.h"
#include "logtool/mail_link.h"

#include <QDesktopServices>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace kipworth_test;
using namespace std::chrono_literals;
using testsupport::ScratchDir;

// Parses a mailto link as a mail program would; prints the recipient, then
// each query field as name=repr(value), one a line; the fragment last.
const char kParse[] =
    "import sys, urllib.parse\n"
    "u = urllib.parse.urlsplit(sys.argv[1])\n"
    "print(u.scheme + ':' + u.path)\n"
    "for name, value in urllib.parse.parse_qsl(u.query, keep_blank_values=True, strict_parsing=True):\n"
    "    print(name + '=' + repr(value))\n"
    "print('fragment=' + repr(u.fragment))\n";

// The text goes in as an argument and not as part of the script, so no quoting is needed. end=''
// keeps a newline out of the result. If Python fails the result is empty.
std::string pythonRepr(const QString& text)
{
    // Python's repr of the same text, for comparison.
    return runPython("import sys\nprint(repr(sys.argv[1]), end='')\n", {text.toStdString()});
}

// Each line would do damage if left unencoded: "&" starts another field, "#" begins the fragment,
// "+" decodes to a space, and "%0d%0a" decodes to a line break. The empty line must survive as
// well.
const QStringList kHostileLines = {
    QStringLiteral("[SDK] login 10.0.0.5 ok"),
    QStringLiteral("&cc=x@y"),
    QStringLiteral("see #section and ?subject=other&bcc=z@w"),
    QStringLiteral("a+b=c; 100% sure; \"quoted\" 'single' <angle>"),
    QStringLiteral("%0d%0aX-Injected: yes"),
    QString::fromUtf8("ünïcödé ✓"),
    QString(),
    QStringLiteral("last line"),
};

// The body opens with a line break and the heading, and every log line ends in CRLF, the last and
// the empty one included.
QString expectedBody(const QStringList& lines)
{
    QString body = QStringLiteral("\r\n===============Log===============\r\n");
    for (const QString& line : lines)
        body += line + QStringLiteral("\r\n");
    return body;
}

// Mirrors the output of kParse line by line: recipient, subject, body, fragment. An extra field
// such as cc or a fragment that is not empty would make the texts differ.
std::string expectedParse(const QString& body)
{
    return "mailto:support@example.com\nsubject=" + pythonRepr(QStringLiteral("lumacast Test Log")) +
           "\nbody=" + pythonRepr(body) + "\nfragment=''\n";
}

TEST(MailLink, PythonFindsExactlySubjectAndBodyWhateverTheLogHolds)
{
    const QUrl link = logtool::buildMailLink(QStringLiteral("support@example.com"), QStringLiteral("lumacast"),
                                             kHostileLines);
    ASSERT_TRUE(link.isValid());
    const std::string encoded = link.toEncoded().toStdString();
    EXPECT_EQ(runPython(kParse, {encoded}), expectedParse(expectedBody(kHostileLines))) << encoded;
}

// The 20000 lines are far too many for the link. The oldest must go, a note must say so, and the
// newest must stay.
TEST(MailLink, LongLogKeepsItsLatestLinesWithinTheBound)
{
    QStringList lines;
    for (int i = 0; i < 20000; ++i)
        lines << QStringLiteral("[SDK] line %1 & more #%1").arg(i);
    const QUrl link = logtool::buildMailLink(QStringLiteral("support@example.com"), QStringLiteral("lumacast"), lines);
    const QByteArray encoded = link.toEncoded();
    EXPECT_LE(encoded.size(), logtool::kMaxMailLink);
    // Split at CRLF, the body starts with an empty part and the heading, so body[2] is the first
    // line after them, the note. It also ends in CRLF, so body[-1] is empty and body[-2] is the
    // last log line.
    const std::string parsed = runPython(
        "import sys, urllib.parse\n"
        "q = urllib.parse.parse_qs(urllib.parse.urlsplit(sys.argv[1]).query, strict_parsing=True)\n"
        "body = q['body'][0].split('\\r\\n')\n"
        "print(sorted(q.keys()), body[2], body[-2])\n",
        {encoded.toStdString()});
    EXPECT_EQ(parsed, "['body', 'subject'] (earlier lines of the log are left out) [SDK] line 19999 & more #19999\n");
}

TEST(MailLink, LogLinesAreReadWithinTheBound)
{
    ScratchDir dir("kipworth");
    QStringList lines;
    EXPECT_FALSE(logtool::readMailLogLines(QString::fromStdString(dir.file("missing.log")), &lines));

    // Both kinds of line end occur in one file. The CR must not stay on "first", and the final
    // newline must not add an empty line.
    testsupport::writeFile(dir.file("sdk.log"), "first\r\nsecond\nthird\n");
    ASSERT_TRUE(logtool::readMailLogLines(QString::fromStdString(dir.file("sdk.log")), &lines));
    EXPECT_EQ(lines, (QStringList{"first", "second", "third"}));

    // Three times the limit, so only the tail can be read.
    std::string big;
    for (int i = 0; big.size() < 3 * logtool::kMaxMailLogRead; ++i)
        big += "line " + std::to_string(i) + "\n";
    testsupport::writeFile(dir.file("big.log"), big);
    ASSERT_TRUE(logtool::readMailLogLines(QString::fromStdString(dir.file("big.log")), &lines));
    EXPECT_LE(lines.join(QLatin1Char('\n')).size(), logtool::kMaxMailLogRead);
    // A tail may begin in the middle of a line. The first line returned must be a whole one, so it
    // has to start with "line ".
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("line ")));
    // The last line of the file must be there in full. rfind finds where it starts, and substr
    // takes it with its newline.
    EXPECT_EQ(lines.last().toStdString() + "\n", big.substr(big.rfind("line ")));
}

// Sends the link through Qt and a recording xdg-open, then parses what arrived with the same
// script as above, so any change made on the way shows.
TEST(MailLink, ReachesXdgOpenUnchanged)
{
    ScratchDir dir("kipworth");
    Xvfb x;
    if (x.display().empty())
        GTEST_SKIP() << x.whyNot();
    RecordingXdgOpen xdgOpen(dir);
    UserFolders user(dir);
    // The folders, PATH and DISPLAY must be set before the application is created: Qt connects to
    // the display in the constructor.
    user.apply();
    ::setenv("PATH", xdgOpen.path().c_str(), 1);
    ::setenv("DISPLAY", x.display().c_str(), 1);
    // Desktop programs read these to tell which session they run in. Unset, the test does not
    // depend on the desktop it is started from.
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
        ::unsetenv(name);
    // QGuiApplication keeps referring to argc and argv, so both are locals that outlive it. argv
    // ends in a null pointer, as main's does.
    int argc = 3;
    char arg0[] = "kipworth_tests", arg1[] = "-platform", arg2[] = "xcb";
    char* argv[] = {arg0, arg1, arg2, nullptr};
    QGuiApplication application(argc, argv);

    const QUrl link = logtool::buildMailLink(QStringLiteral("support@example.com"), QStringLiteral("lumacast"),
                                             kHostileLines);
    ASSERT_TRUE(QDesktopServices::openUrl(link));
    // The opener runs as a process of its own, so its record may come after openUrl returns.
    // recorded() gives only finished calls, so a half-written one is not taken.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !xdgOpen.recorded().empty(); }, 30s));
    const auto calls = xdgOpen.recorded();
    // One call with one argument: the link was neither opened twice nor split.
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].size(), 1u);
    EXPECT_EQ(runPython(kParse, {calls[0][0]}), expectedParse(expectedBody(kHostileLines))) << calls[0][0];
}

}  // namespace
