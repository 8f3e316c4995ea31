// The log mail against a real mail server: Python's aiosmtpd behind
// implicit TLS on 127.0.0.1 with a certificate of an authority made for the
// test. The message parsed back has the subject, the text and the log
// attached byte for byte; a server the authority did not certify is refused;
// the account file must be private; the password reaches no log line.
#include "app/support/controller_fixture.h"

#include "app/app_paths.h"
#include "app/log_mail.h"

#include <QDir>

#include <sys/stat.h>

#include <chrono>
#include <fstream>

using namespace app_test;
using namespace std::chrono_literals;

namespace {

// Sends the program's log by mail through the controller and examines what the server process
// stored in its inbox. Setup makes the certificates, starts the server, takes its port from its
// output and fills the log file. A test then writes an account file that names this port and an
// authority, asks the controller to send, and counts the stored messages. Refusals are recognised
// by an unchanged count and by lines in the application's log. The address parser is tested at the
// end on its own, without a server.
void run(const std::vector<std::string>& argv)
{
    const testsupport::RunResult result = testsupport::runTool(argv);
    ASSERT_EQ(result.exitCode, 0) << argv[0] << ": " << result.err;
}

// An authority and a server certificate for localhost and 127.0.0.1.
struct MailPki {
    // Paths of PEM files, not their contents. The last one belongs to an authority that has signed
    // nothing the server uses.
    std::string authority, certificate, key, otherAuthority;
};

// The order is fixed: the authorities come first because the server's certificate is signed with
// the first one's key.
void makePki(testsupport::ScratchDir& dir, MailPki* pki)
{
    pki->authority = dir.file("ca.pem");
    pki->otherAuthority = dir.file("other-ca.pem");
    pki->certificate = dir.file("server.pem");
    pki->key = dir.file("server.key");
    // Both authorities get the same subject name, so it is the key that tells them apart. A client
    // that compared names alone would accept the wrong one.
    for (const auto& [ca, caKey] : {std::pair{pki->authority, dir.file("ca.key")},
                                    std::pair{pki->otherAuthority, dir.file("other-ca.key")}}) {
        run({"openssl", "ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", caKey});
        run({"openssl", "req", "-x509", "-new", "-sha256", "-key", caKey, "-subj", "/CN=Test mail authority", "-days",
             "2", "-out", ca});
    }
    const std::string request = dir.file("server.csr");
    const std::string extensions = dir.file("server.ext");
    // Clients match the host against these alternative names. They are passed in an extension file
    // at signing because openssl x509 does not take them over from the request by itself.
    testsupport::writeFile(extensions, "subjectAltName=DNS:localhost,IP:127.0.0.1\n");
    run({"openssl", "ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", pki->key});
    run({"openssl", "req", "-new", "-sha256", "-key", pki->key, "-subj", "/CN=localhost", "-out", request});
    run({"openssl", "x509", "-req", "-sha256", "-in", request, "-CA", pki->authority, "-CAkey", dir.file("ca.key"),
         "-CAcreateserial", "-days", "2", "-extfile", extensions, "-out", pki->certificate});
}

class LogMail : public ControllerFixture {
protected:
    void SetUp() override
    {
        // Missing tools skip the test instead of failing it. Teardown still runs then, with no
        // server to stop.
        if (!testsupport::toolAvailable("openssl"))
            GTEST_SKIP() << "openssl is not installed";
        if (runPython("import aiosmtpd").exitCode != 0)
            GTEST_SKIP() << "python3-aiosmtpd is not installed";
        makePki(dir, &pki);
        testsupport::PeerOptions options;
        options.logPath = dir.file("server.log");
        server = std::make_unique<testsupport::PeerProcess>(
            std::vector<std::string>{"/usr/bin/python3", std::string(LUMACAST_SOURCE_DIR) + "/tests/app/peers/smtps_server.py",
                                     pki.certificate, pki.key, inbox(), "mailer", kPassword},
            options);
        ::mkdir(inbox().c_str(), 0700);
        ASSERT_TRUE(server->started()) << server->error();
        // The port is part of this line, so the log can be searched for it only after the wait has
        // succeeded.
        ASSERT_TRUE(testsupport::waitForLine(options.logPath, "ready ", 30s, server.get()))
            << testsupport::readFile(options.logPath);
        const std::string log = testsupport::readFile(options.logPath);
        // "ready " has six characters, so the number starts six after the match, and stoi stops at
        // the first character that is no digit: "ready 40001" gives 40001.
        port = std::stoi(log.substr(log.find("ready ") + 6));

        // The log as the program writes it, with what mail transports like
        // to change: CRLF and bare LF, lone dots, long lines, bytes that are
        // not text.
        logBytes = "first line\r\nsecond line\n.\n..dot line\r\n";
        // Far beyond the 998 characters that mail standards allow in a line, so the attachment
        // cannot arrive intact without a transfer encoding.
        logBytes += std::string(3000, 'x') + "\n";
        // Counted in an int, since an unsigned char would wrap before it reached 256 and the loop
        // would not end.
        for (int byte = 0; byte < 256; ++byte)
            logBytes.push_back(static_cast<char>(byte));
        const QString logPath = ctrl->getLogPath();
        ASSERT_FALSE(logPath.isEmpty());
        ASSERT_TRUE(testsupport::writeFile(logPath.toStdString(), logBytes));
    }
    // Drops the server while the scratch folder with its inbox still exists. After a skipped setup
    // the pointer is null and this does nothing.
    void TearDown() override { server.reset(); }

    std::string inbox() const { return dir.file("inbox"); }
    std::string secretsPath() const { return home.configFolder() + "/Velto/secrets.conf"; }

    // Replaces the account file on each call. The extra text goes last and so falls into the
    // LogMail group, where it can override a key written above it. The mode is set by chmod, which
    // the umask does not affect and which also works on a file left from an earlier call, whose
    // mode opening does not change.
    void writeSecrets(const std::string& authority, unsigned mode = 0600, const std::string& extra = "")
    {
        ::mkdir((home.configFolder() + "/Velto").c_str(), 0700);
        std::ofstream out(secretsPath(), std::ios::trunc);
        out << "[Receivers]\nLMC1_LOGIN_KEY=00\n\n[LogMail]\nHOST=localhost\nPORT=" << port
            << "\nUSER=mailer\nPASSWORD=" << kPassword << "\nFROM=\"Lumacast Sender\" <sender@example.com>\n"
            << "TO=support@example.com\nCA_FILE=" << authority << "\n" << extra;
        out.close();
        ::chmod(secretsPath().c_str(), mode);
    }

    // The server keeps other files beside the messages, such as the JSON read below, so the filter
    // counts just the mails.
    int messages() const
    {
        return QDir(QString::fromStdString(inbox())).entryList({"*.eml"}, QDir::Files).size();
    }

    // One constant for three uses: the server expects it, the account file supplies it and the log
    // lines are searched for it.
    static constexpr const char* kPassword = "pa55-w0rd-never-logged";
    testsupport::ScratchDir dir{"log-mail"};
    MailPki pki;
    std::unique_ptr<testsupport::PeerProcess> server;
    int port = 0;
    std::string logBytes;
};

TEST_F(LogMail, TheMessageCarriesTheSubjectTheTextAndTheLogByteForByte)
{
    writeSecrets(pki.authority);
    const size_t mark = AppLogLines::instance().mark();
    // The log lines are collected only if the assertion fails, since the streamed message is not
    // evaluated otherwise.
    ASSERT_TRUE(ctrl->sendLogByEmail()) << show([&] {
        QStringList lines;
        for (const auto& line : AppLogLines::instance().linesSince(mark))
            lines.append(QString::fromStdString(line));
        return lines;
    }());
    ASSERT_EQ(messages(), 1);
    const std::string attachment = dir.file("attachment.bin");
    // The script takes the leaf parts in order, the text first and the attachment second. It
    // undoes the attachment's transfer encoding into a file and prints the rest as one name=value
    // line per field.
    const testsupport::RunResult parsed = runPython(R"(
import email, email.policy, json, sys
with open(sys.argv[1], 'rb') as f:
    message = email.message_from_binary_file(f, policy=email.policy.default)
parts = [p for p in message.walk() if not p.is_multipart()]
text = parts[0].get_content()
attached = parts[1]
with open(sys.argv[2], 'wb') as out:
    out.write(attached.get_payload(decode=True))
envelope = json.load(open(sys.argv[3]))
print('subject=' + str(message['Subject']))
print('from=' + str(message['From']))
print('to=' + str(message['To']))
print('text=' + json.dumps(text))
print('type=' + attached.get_content_type())
print('filename=' + str(attached.get_filename()))
print('envelope=' + envelope['from'] + ' ' + ','.join(envelope['to']))
print('login=' + str(envelope['login']))
)",
                                                    {dir.file("inbox/message0.eml"), attachment,
                                                     dir.file("inbox/message0.json")});
    ASSERT_EQ(parsed.exitCode, 0) << parsed.err;
    // A placeholder for a field that was not printed makes the comparison fail with a readable
    // value, where taking the front of an empty list would be undefined.
    const auto field = [&](const std::string& name) {
        const std::vector<std::string> lines = linesStartingWith(parsed.out, name + "=");
        return lines.empty() ? std::string("<missing>") : lines.front();
    };
    EXPECT_EQ(field("subject"), "The Log Report of Varnelle");
    EXPECT_EQ(field("from"), "Lumacast Sender <sender@example.com>");
    EXPECT_EQ(field("to"), "support@example.com");
    // The script prints the text as JSON, which keeps it on one line. The quotes and the backslash
    // before the n are therefore part of the expected value.
    EXPECT_EQ(field("text"), "\"Hi!\\n This is an email with some attachments.\"");
    EXPECT_EQ(field("type"), "text/plain");
    EXPECT_EQ(field("filename"), "log.dat");
    // The addresses given to the server during the SMTP dialogue, separate from the message
    // headers. The sender appears without the display name that the From header carries.
    EXPECT_EQ(field("envelope"), "sender@example.com support@example.com");
    EXPECT_EQ(field("login"), "mailer") << "logged in with the account";
    // The log contains zero bytes and mixed line ends, so the attachment is written to a file and
    // compared as a whole instead of being printed.
    EXPECT_EQ(testsupport::readFile(attachment), logBytes);
    for (const std::string& line : AppLogLines::instance().linesSince(mark))
        EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
}

TEST_F(LogMail, AServerTheAuthorityDidNotCertifyIsRefused)
{
    // The server still presents its usual certificate. What changes is the authority that the
    // client is told to believe.
    writeSecrets(pki.otherAuthority);
    const size_t mark = AppLogLines::instance().mark();
    EXPECT_FALSE(ctrl->sendLogByEmail());
    EXPECT_EQ(messages(), 0);
    EXPECT_TRUE(AppLogLines::instance().saidSince(mark, "the log was not sent")) << "the failure is told";
    // Some log line has to speak of the certificate, so that a refused connection or a failed
    // login does not pass for the expected refusal.
    bool namesCertificate = false;
    for (const std::string& line : AppLogLines::instance().linesSince(mark))
        namesCertificate = namesCertificate || line.find("certificate") != std::string::npos;
    EXPECT_TRUE(namesCertificate);

    // Without an authority of its own the system's are asked, and they do
    // not know the test's either.
    writeSecrets("");
    EXPECT_FALSE(ctrl->sendLogByEmail());
    EXPECT_EQ(messages(), 0);
}

TEST_F(LogMail, TheAccountFileMustBePrivateAndWellFormed)
{
    // Mode 0644 lets the group and others read the password.
    writeSecrets(pki.authority, 0644);
    size_t mark = AppLogLines::instance().mark();
    EXPECT_FALSE(ctrl->sendLogByEmail());
    EXPECT_TRUE(AppLogLines::instance().saidSince(mark, "chmod 600"));
    ::chmod(secretsPath().c_str(), 0600);
    // Nothing but the mode has changed since the refusal, so the mode was the reason for it.
    EXPECT_TRUE(ctrl->sendLogByEmail());
    EXPECT_EQ(messages(), 1);

    // Each pair spoils one key of an otherwise valid file: a line break that would add a header,
    // two recipients where one is expected, a bracket left open, a path in the host name, and a
    // port above 65535.
    const std::pair<const char*, const char*> broken[] = {
        // Written as the settings file escapes it, so the value read back
        // holds the line break.
        {"FROM", "sender@example.com\\r\\nBcc: someone@else.example"},
        {"TO", "a@b.example, c@d.example"},
        {"TO", "<support@example.com"},
        {"HOST", "localhost/evil"},
        {"PORT", "70000"},
    };
    for (const auto& [key, value] : broken) {
        writeSecrets(pki.authority, 0600, std::string(key) + "=" + value + "\n");
        // A second value of the key in the same group: QSettings keeps the last.
        logmail::MailSettings settings;
        QString error;
        // The loader is asked directly first. The controller alone could also fail later, for
        // instance while connecting, and hide a value that had been let through.
        EXPECT_FALSE(logmail::loadMailSettings(QString::fromStdString(secretsPath()), &settings, &error))
            << key << "=" << value;
        EXPECT_FALSE(ctrl->sendLogByEmail());
    }
    // Still the one message sent after the mode was corrected: none of the broken files led to
    // another.
    EXPECT_EQ(messages(), 1);
    ::unlink(secretsPath().c_str());
    EXPECT_FALSE(ctrl->sendLogByEmail());
}

TEST(LogMailAddresses, MailboxesThatCannotChangeTheHeader)
{
    // Reused for all the addresses, so each successful call has to set both the name and the
    // address.
    logmail::Mailbox box;
    ASSERT_TRUE(logmail::parseMailbox("support@example.com", &box));
    EXPECT_EQ(box.address, "support@example.com");
    EXPECT_EQ(box.name, "");
    ASSERT_TRUE(logmail::parseMailbox("\"Support Desk\" <help@example.com>", &box));
    // The quotes around the display name are syntax and do not become part of it.
    EXPECT_EQ(box.name, "Support Desk");
    EXPECT_EQ(box.address, "help@example.com");
    ASSERT_TRUE(logmail::parseMailbox("Zoë <z@example.com>", &box));
    EXPECT_EQ(box.name, "Zoë");
    // Among these are a line break inside an address, brackets that are empty, unpaired or
    // doubled, a blank in the part before the at sign, and a literal IP address in place of a
    // domain.
    for (const char* bad : {"", "no-at-sign", "a@b\nc", "<>", "x <a@b.example", "a b@c.example", "a@b.example>",
                            "x <y> <z@q.example>", "a@[1.2.3.4]"})
        EXPECT_FALSE(logmail::parseMailbox(QString::fromUtf8(bad), &box)) << bad;
}

} // namespace
