// The update check: the document read into its record, the version
// comparison, and the installer download against nginx on 127.0.0.1 with a
// test CA: signed installers are opened, everything else is refused and
// leaves no file behind.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <functional>

#include "capture/services/win32_apis.h"
#include "discovery/services/check_for_update.h"
#include "discovery/services/curl_controller.h"
#include "discovery/services/update_info.h"
#include "foundation/applog/ic_logger_model.h"
#include "foundation/applog/ic_logger_observer.h"
#include "update_server.h"

namespace {

namespace fs = std::filesystem;
using updatetest::UpdateServer;

// The real 3000 ms window is measured on its own (silent_server_test); the
// fetches here may take longer on a loaded machine without that being a fault.
constexpr int kPatientMs = 30000;

// The application log lines, so a test can tell why something was refused.
class LogRecorder : public ICLoggerObserver {
public:
    LogRecorder() : ICLoggerObserver(0, "update-test-log") {}
    void mpSlotInitialize() override {}
    void mpSlotFinalize() override {}
    void mpSlotLogEvent(ICLoggerItem item) override
    {
        // The same lock guards writing and searching, so a line may arrive from another thread
        // while a test looks through the list.
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(item.text().toStdString());
    }
    // The mark is the index the next line will get. Lines are only appended, so a mark stays valid
    // for the rest of the run.
    size_t mark()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_.size();
    }
    // A line written since the mark holds the text.
    bool saidSince(size_t mark, const std::string& text)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The search starts at the mark, so the same message from an earlier test or table row
        // cannot satisfy a later expectation.
        for (size_t i = mark; i < lines_.size(); ++i)
            if (lines_[i].find(text) != std::string::npos)
                return true;
        return false;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Registered once for the whole run (the model owns it).
LogRecorder& appLog()
{
    // The first call registers the recorder and later calls return the same one. Lines logged
    // before that first call are not recorded, so a test takes its mark before the action it wants
    // to watch.
    static LogRecorder* recorder = [] {
        auto* r = new LogRecorder;
        ICLoggerModel::mpInstance()->mpAddObserver(r, false);
        return r;
    }();
    return *recorder;
}

// ---- the document and the versions, without a server --------------------

TEST(UpdateDocument, RecordFollowsTheDocumentsRules)
{
    UpdateInfo info;
    // The two lists follow opposite rules for a repeated product: the first Lumacast entry is
    // kept, but the last driver entry is. The 5 and the {} check that entries of the wrong shape
    // are passed over without ending the walk.
    const QByteArray document = R"({
      "app": [
        {"product": "Other", "winversion": "1.0.0.0", "winurl": "https://a.invalid/other"},
        {"product": "Lumacast", "winversion": "2.6.0.1", "winurl": "https://u.invalid/U"},
        {"product": "Lumacast", "winversion": "9.9.9.9", "winurl": "https://u.invalid/V"}
      ],
      "driver": [
        5, {}, {"product": "VirtualDisplayDriver2", "url": "https://u.invalid/first"},
        {"product": "UoIP", "url": ["not", "a", "string"]},
        {"product": "VirtualDisplayDriver2", "url": "https://u.invalid/second"},
        {"product": "VirtualDisplayDriver3", "url": "https://u.invalid/vdd3"}
      ]
    })";
    ASSERT_EQ(updatecheck::readUpdateDocument(document, &info), 0);
    EXPECT_EQ(info.appVersion, "2.6.0.1");  // the walk stops at the first match
    EXPECT_EQ(info.appPath, "https://u.invalid/U");
    EXPECT_EQ(info.vddPath, "https://u.invalid/second");  // a later entry of the same product wins
    EXPECT_EQ(info.vdd3Path, "https://u.invalid/vdd3");
    EXPECT_EQ(info.uoipPath, "");           // not a string: empty
    EXPECT_EQ(info.audioDriverPath, "");
}

TEST(UpdateDocument, RepeatedKeysKeepTheirLastValue)
{
    UpdateInfo info;
    const QByteArray document = R"({"driver": [{"product": "UoIP", "url": "https://u.invalid/first"}],
                                    "driver": [{"product": "UoIP", "url": "https://u.invalid/last",
                                                "url": "https://u.invalid/really-last"}],
                                    "app": {"product": "Lumacast"}, "app": [{"product": "Lumacast",
                                    "winversion": "2.6.0.1", "winurl": "https://u.invalid/U"}]})";
    ASSERT_EQ(updatecheck::readUpdateDocument(document, &info), 0);
    EXPECT_EQ(info.uoipPath, "https://u.invalid/really-last");
    EXPECT_EQ(info.appVersion, "2.6.0.1");
}

// What the document names is fetched and opened later: only https
// addresses of a host are taken; any other is left empty.
TEST(UpdateDocument, OnlyHttpsAddressesAreTaken)
{
    // Besides other schemes, the list holds a bare path, an https address without a host and an
    // upper-case HTTP, so a plain search for "https" at the front would not be enough.
    const char* const refused[] = {"http://u.invalid/setup.exe", "file:///etc/passwd", "ftp://u.invalid/a",
                                   "/usr/bin/x", "https:///no-host", "javascript:alert(1)", "HTTP://u.invalid/a"};
    for (const char* address : refused) {
        SCOPED_TRACE(address);
        UpdateInfo info;
        const QByteArray document = QByteArray(R"({"app": [{"product": "Lumacast", "winversion": "2.6.0.1", "winurl": ")") +
                                    address + R"("}], "driver": [{"product": "UoIP", "url": ")" + address +
                                    R"("}, {"product": "VirtualDisplayDriver3", "url": ")" + address + R"("}]})";
        // A refused address does not make the document fail. The result is still 0 and the version
        // is still read, so the caller can have a new version with nothing to download.
        ASSERT_EQ(updatecheck::readUpdateDocument(document, &info), 0);
        EXPECT_EQ(info.appVersion, "2.6.0.1");
        EXPECT_EQ(info.appPath, "");
        EXPECT_EQ(info.uoipPath, "");
        EXPECT_EQ(info.vdd3Path, "");
    }
    UpdateInfo info;
    // The scheme is matched without regard to case and a port is allowed. The address is stored as
    // it was written, not normalised.
    ASSERT_EQ(updatecheck::readUpdateDocument(
                  R"({"driver": [{"product": "UoIP", "url": "HTTPS://u.invalid:8443/uoip.zip"}]})", &info),
              0);
    EXPECT_EQ(info.uoipPath, "HTTPS://u.invalid:8443/uoip.zip");
}

TEST(UpdateDocument, OnlyAJsonObjectIsRead)
{
    struct Case {
        QByteArray body;
        int result;
    };
    // A body is read up to its first zero byte, so garbage after one is harmless (11 bytes of
    // JSON, the zero and 22 more make 34), yet a body that starts with one counts as empty.
    // Without a zero byte, trailing text is an error. The two bodies nested 100000 deep must come
    // back as -2 and not exhaust the stack.
    const Case cases[] = {
        {"{}", 0},
        {R"({"app": "not an array", "driver": {}})", 0},
        {QByteArray("{\"app\": []}\0garbage after the zero", 34), 0},
        {R"([{"product": "Lumacast"}])", -2},
        {"<html>maintenance</html>", -2},
        {"", -2},
        {"\"a string\"", -2},
        {"{\"app\": [", -2},
        {QByteArray("\0{}", 3), -2},
        {"{} trailing", -2},
        {QByteArray(100000, '[') + QByteArray(100000, ']'), -2},
        {"{\"app\": [" + QByteArray(100000, '{'), -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        UpdateInfo info;
        // The record is filled in beforehand to show that the reader does not clear it, neither on
        // -2 nor on a valid document without a matching product. Whoever reuses a record has to
        // reset it first.
        info.appVersion = "kept";
        EXPECT_EQ(updatecheck::readUpdateDocument(c.body, &info), c.result);
        EXPECT_EQ(info.appVersion, "kept");
    }
}

TEST(UpdateVersion, ComparisonTable)
{
    ASSERT_EQ(Win32APIs::getAppVersion(), "2.5.4.70");
    struct Case {
        const char* server;
        int automatic;        // code emitted by an automatic check, 0: nothing
        int explicitCheck;    // code emitted by an explicit check
        const char* serverAfter;  // serverVersion afterwards
    };
    const Case cases[] = {
        {"2.5.4 build 71", -202, -202, "2.5.4 build 71"},
        {"2.5.4.71", -202, -202, "2.5.4.71"},
        {"2.5.4.700", -202, -202, "2.5.4.700"},
        {"10.0.0.0", -202, -202, "10.0.0.0"},
        {"2.5.5.0-beta", -202, -202, "2.5.5.0-beta"},   // read up to the first foreign character
        {"2.5.4.70", 0, -203, "2.5.4.70"},               // equal
        {"2.5.4 build 70", 0, -203, "2.5.4 build 70"},
        {"2.5.4.69", 0, -203, "2.5.4.69"},               // older
        {"1.99.99.99", 0, -203, "1.99.99.99"},
        {"2.6.0", 0, -203, ""},                          // two dots: cleared, not newer
        {"3.0.0.0.1", 0, -203, ""},                      // four dots
        {".2.6.0", 0, -203, ""},                         // a leading dot does not count
        {"2.5.4.71 build 2", 0, -203, ""},
        {"", 0, -203, ""},
    };
    for (const Case& c : cases) {
        for (const bool explicitCheck : {false, true}) {
            SCOPED_TRACE(std::string(c.server) + (explicitCheck ? " (explicit)" : " (automatic)"));
            // A new object for each run keeps a serverVersion left by the previous row from
            // passing for this row's result.
            CheckForUpdate check;
            std::vector<std::pair<QString, int>> results;
            QObject::connect(&check, &CheckForUpdate::sgSoftwareUpdateResult,
                             [&](const QString& text, int code) { results.emplace_back(text, code); });
            // The results are read right after this call and no event loop runs in between, so the
            // signal has to be emitted before checkNewVersion returns.
            check.checkNewVersion(explicitCheck, c.server);
            const int expected = explicitCheck ? c.explicitCheck : c.automatic;
            // An automatic check stays silent unless there is something newer; an explicit one
            // always answers, with -203 when there is not.
            if (expected == 0) {
                EXPECT_TRUE(results.empty());
            } else {
                ASSERT_EQ(results.size(), 1u);
                EXPECT_EQ(results[0].second, expected);
                // The text that comes with the code depends on it: -202 carries the server's
                // version exactly as given, -203 the running version.
                EXPECT_EQ(results[0].first, expected == -202 ? QString(c.server) : QString("2.5.4.70"));
            }
            // The stored version does not depend on the kind of check, so a silent automatic check
            // still updates or clears it.
            EXPECT_EQ(check.serverVersion(), c.serverAfter);
        }
    }
}

// ---- against nginx ---------------------------------------------------------

class UpdateServerTest : public ::testing::Test {
protected:
    // Runs once per suite, since making the keys and starting nginx is too slow to repeat for each
    // test. UpdateInfoFetch and UpdateDownload are separate suites, so each gets its own server
    // and the pointer is reset in between.
    static void SetUpTestSuite() { server_ = new UpdateServer; }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override
    {
        // A server that could not be set up skips the tests and does not fail them. The macro
        // returns from this function only, so a derived SetUp has to check IsSkipped() itself.
        if (!server_->skipReason().empty())
            GTEST_SKIP() << server_->skipReason();
    }

    static UpdateServer& server() { return *server_; }
    static QString q(const std::string& s) { return QString::fromStdString(s); }

    static UpdateServer* server_;
};

UpdateServer* UpdateServerTest::server_ = nullptr;

using UpdateInfoFetch = UpdateServerTest;

TEST_F(UpdateInfoFetch, ValidDocumentOverHttpsWithTheTestCa)
{
    CurlController controller;
    controller.setReplyTimeoutMs(kPatientMs);
    controller.setCaCertificates(q(server().caFile()));
    controller.setUpdateInfoAddress(q(server().https("/Velto")));
    // Other queued events of this thread are delivered during the wait.
    bool delivered = false;
    // A zero timer fires only when the event loop of this thread runs. The test does not run one
    // itself, so the flag can be set only if getUpdateInfo does so while it waits.
    QTimer::singleShot(0, [&] { delivered = true; });
    const size_t mark = appLog().mark();
    // The return value is 0 even when the request fails, as the cases further down show. Whether
    // it worked is told by getErrorCode().
    ASSERT_EQ(controller.getUpdateInfo(), 0);
    EXPECT_TRUE(delivered);
    EXPECT_TRUE(appLog().saidSince(mark, "CurlController::getUpdateInfo addrss: " + server().https("/Velto")));
    EXPECT_TRUE(appLog().saidSince(mark, "SSL/TLS handshake success"));
    EXPECT_TRUE(appLog().saidSince(mark, "SSL configuration: Subject:"));
    EXPECT_TRUE(appLog().saidSince(mark, "curl operation successful"));
    EXPECT_EQ(controller.getErrorCode(), 0);
    const UpdateInfo info = controller.getUpdateInfoResult();
    EXPECT_EQ(info.appVersion, "2.6.0.1");
    EXPECT_EQ(info.appPath, "https://updates.invalid/Lumacast-2.6.0.1.exe");
    // The served list names VirtualDisplayDriver2 twice, first with vdd2-old.zip; the later entry
    // has to win here too.
    EXPECT_EQ(info.vddPath, "https://updates.invalid/vdd2.zip");
    EXPECT_EQ(info.vdd3Path, "https://updates.invalid/vdd3.zip");
    EXPECT_EQ(info.uoipPath, "https://updates.invalid/uoip.zip");
    // The served document does have an AudioDriver entry with an address, and this field still
    // stays empty.
    EXPECT_EQ(info.audioDriverPath, "");

    // The next reply replaces the whole record: no driver address of the
    // earlier document survives beside the new version.
    controller.setUpdateInfoAddress(q(server().https("/nodriver/Velto")));
    ASSERT_EQ(controller.getUpdateInfo(), 0);
    EXPECT_EQ(controller.getErrorCode(), 0);
    EXPECT_EQ(controller.getUpdateInfoResult().appVersion, "2.6.0.2");
    // The "winurl" of this document is the number 42. It is read as an empty address, and the
    // version beside it is kept.
    EXPECT_EQ(controller.getUpdateInfoResult().appPath, "");
    EXPECT_EQ(controller.getUpdateInfoResult().vddPath, "");

    // A failed request leaves nothing of the earlier reply either.
    controller.setUpdateInfoAddress(q(server().https("/missing/Velto")));
    ASSERT_EQ(controller.getUpdateInfo(), 0);
    EXPECT_EQ(controller.getErrorCode(), -1);
    EXPECT_EQ(controller.getUpdateInfoResult().appVersion, "");
}

// A receiver named as the update server serves the document over https
// like any other; nothing is ever asked or read over plain http.
TEST_F(UpdateInfoFetch, AReceiversDocumentIsReadOnlyOverHttps)
{
    CurlController controller;
    controller.setReplyTimeoutMs(kPatientMs);
    controller.setCaCertificates(q(server().caFile()));
    controller.setServer("");  // changes nothing
    EXPECT_TRUE(controller.updateInfoAddress().startsWith("https://"));
    const std::string hostAndPort = server().https("").substr(std::string("https://").size());
    controller.setServer(q(hostAndPort));
    EXPECT_EQ(controller.updateInfoAddress(), q(server().https("/Velto")));
    ASSERT_EQ(controller.getUpdateInfo(), 0);
    EXPECT_EQ(controller.getErrorCode(), 0);
    EXPECT_EQ(controller.getUpdateInfoResult().appVersion, "2.6.0.1");

    controller.setServer(q(server().plainHost()));
    EXPECT_EQ(controller.updateInfoAddress(), q("https://" + server().plainHost() + "/Velto"));
    EXPECT_EQ(controller.getUpdateInfo(), 0);
    // Just the failure is checked here, not which code it gets.
    EXPECT_NE(controller.getErrorCode(), 0) << "a plain http server answers no https request";
    // An http address given as the setting is not fetched at all.
    const std::string before = server().plainRequests();
    controller.setUpdateInfoAddress(q(server().http("/Velto")));
    EXPECT_EQ(controller.getUpdateInfo(), 0);
    // The refused address gives the same -1 as a failed connection, so the unchanged access log is
    // what shows that no request was made.
    EXPECT_EQ(controller.getErrorCode(), -1);
    EXPECT_EQ(controller.getUpdateInfoResult().appVersion, "");
    EXPECT_EQ(server().plainRequests(), before) << "a request went out over plain http";
}

TEST_F(UpdateInfoFetch, ErrorCodesOfFailedRequests)
{
    struct Case {
        std::string address;
        bool trustTestCa;
        int errorCode;
    };
    // -3 stands for a certificate that is not accepted, -2 for a reply that arrived but is not a
    // JSON object, and -1 for the other failures: an error status, no connection, or an address
    // that is not https.
    const Case cases[] = {
        {server().selfSigned("/Velto"), true, -3},  // self-signed server
        {server().https("/Velto"), false, -3},      // a CA the system does not trust
        {server().https("/notjson/Velto"), true, -2},
        {server().https("/array/Velto"), true, -2},
        {server().https("/missing/Velto"), true, -1},
        {"https://127.0.0.1:1/Velto", true, -1},    // nothing listens
        {"ftp://127.0.0.1/Velto", true, -1},        // not HTTP(S)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // Each case has its own controller, so the test CA trusted in one row is not still trusted
        // in the row that must fail without it.
        CurlController controller;
    controller.setReplyTimeoutMs(kPatientMs);
        if (c.trustTestCa)
            controller.setCaCertificates(q(server().caFile()));
        controller.setUpdateInfoAddress(q(c.address));
        const size_t mark = appLog().mark();
        EXPECT_EQ(controller.getUpdateInfo(), 0);
        EXPECT_EQ(controller.getErrorCode(), c.errorCode);
        EXPECT_EQ(controller.getUpdateInfoResult().appVersion, "");
        // These three compare presence with the code, so a message that appears in the wrong case
        // fails as well as a missing one. A -3 writes both the SSL line and the connection line; a
        // -2 writes just the parse error.
        EXPECT_EQ(appLog().saidSince(mark, "SSL error: "), c.errorCode == -3);
        EXPECT_EQ(appLog().saidSince(mark, "curl json file parse error"), c.errorCode == -2);
        EXPECT_EQ(appLog().saidSince(mark, "curl connection failed: "), c.errorCode != -2);
    }
}

// A download and what became of it.
struct Outcome {
    // In the order they were emitted. Tests compare the whole list, so a second result after the
    // first is a failure too.
    std::vector<int> codes;
    std::vector<QString> opened;
    // -1 means that no progress was ever reported, which a real count of 0 could not express.
    qlonglong lastReceived = -1, lastTotal = -1;
    // -100 means the loop never ran because the result came at once, and -99 that the time limit
    // ended it. Otherwise it is the code the loop was ended with.
    int exitCode = -100;  // of the application's event loop, when it ran
    qint64 openToExitMs = -1;
};

class UpdateDownload : public UpdateServerTest {
protected:
    void SetUp() override
    {
        UpdateServerTest::SetUp();
        // The base class may have skipped the test, and that ends only its own SetUp. Without this
        // check the folder would be made under a server that is not there.
        if (IsSkipped())
            return;
        // One folder per test, named after it, so files() lists what this test left and nothing
        // from another.
        folder_ = server().downloads() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(folder_);
    }

    void configure(CheckForUpdate& check, Outcome& outcome, const std::string& key)
    {
        check.setCaCertificates(q(server().caFile()));
        check.setDownloadFolder(q(folder_));
        check.setSignatureKey(QByteArray::fromStdString(key));
        // Takes the place of really opening the installer: the path is noted and success reported,
        // so nothing is launched. The lambdas hold references to the outcome, which therefore has
        // to outlive the check.
        check.setOpener([&outcome](const QString& path) {
            outcome.opened.push_back(path);
            return true;
        });
        QObject::connect(&check, &CheckForUpdate::sgSoftwareUpdateResult,
                         [&outcome](const QString&, int code) { outcome.codes.push_back(code); });
        QObject::connect(&check, &CheckForUpdate::sgSoftwareUpdateProgressChange,
                         [&outcome](qlonglong received, qlonglong total) {
                             outcome.lastReceived = received;
                             outcome.lastTotal = total;
                         });
    }

    // Downloads url until a result is reported (a failure) or, after success,
    // until the application's event loop is asked to exit.
    Outcome download(const std::string& url, const std::string& key, const std::function<void(CheckForUpdate&)>& during = {})
    {
        // Declared before the check so that it is destroyed after it, since the connected lambdas
        // write into it.
        Outcome outcome;
        CheckForUpdate check;
        configure(check, outcome, key);
        QElapsedTimer clock;
        // exit() outside the application's loop would make every later loop
        // of this thread return at once: only ask while it runs.
        bool running = false;
        // Connected after the recording slot in configure(), and Qt calls slots in the order they
        // were connected, so the code is already in the outcome when the loop is told to exit.
        // -205 just starts the clock: after a success it is the check itself that has to end the
        // loop.
        QObject::connect(&check, &CheckForUpdate::sgSoftwareUpdateResult, [&](const QString&, int code) {
            if (code == -205)
                clock.start();
            else if (running)
                QCoreApplication::exit(code);
        });
        if (during)
            QObject::connect(&check, &CheckForUpdate::sgSoftwareUpdateProgressChange,
                             [&](qlonglong received, qlonglong) {
                                 // Waits for the first bytes, so the callback acts on a transfer
                                 // that is really under way. It can be called many times in one
                                 // download.
                                 if (received > 0)
                                     during(check);
                             });
        // Ends a download that never reports anything after 30 seconds. Being local, the timer is
        // gone when the function returns and cannot end the loop of a later test.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-99); });
        guard.start(30000);
        check.downloadNewApp(q(url));
        // The application's own loop: a checked installer ends it with 0.
        if (outcome.codes.empty()) {
            // Reached when downloadNewApp returned without a result. An address refused at once
            // has already put its -204 in the list, and a loop started then would have nothing to
            // end it but the time limit.
            running = true;
            outcome.exitCode = QCoreApplication::exec();
            running = false;
        }
        // The clock is valid only if -205 was seen, so openToExitMs stays -1 for a failed
        // download.
        if (clock.isValid())
            outcome.openToExitMs = clock.elapsed();
        return outcome;
    }

    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_))
            names.push_back(entry.path().filename().string());
        // The directory iterator promises no order, so the names are sorted before they are
        // compared.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string folder_;
};

TEST_F(UpdateDownload, SignedInstallerAfterFiveRedirectsIsOpenedAndTheProgramExits)
{
    const size_t mark = appLog().mark();
    // /r5 leads over /r4, /r3, /r2 and /r1 to the installer: five redirections, the most that are
    // allowed. /r6 in the refusal table is one more.
    const Outcome o = download(server().https("/r5"), server().publicKey());
    EXPECT_EQ(o.codes, std::vector<int>{-205});
    for (int hop = 4; hop >= 1; --hop)
        EXPECT_TRUE(appLog().saidSince(mark, "redirectedUrl: " + server().https("/r" + std::to_string(hop))));
    EXPECT_TRUE(appLog().saidSince(mark, "redirectedUrl: " + server().https("/installer.bin")));
    EXPECT_EQ(o.exitCode, 0);
    // The loop has to keep running for at least 950 ms after the installer is opened, so an exit
    // straight after -205 fails here.
    EXPECT_GE(o.openToExitMs, 950);
    ASSERT_EQ(o.opened.size(), 1u);
    EXPECT_EQ(o.opened[0], q(folder_ + "/installer.bin"));
    EXPECT_EQ(testsupport::readFile(folder_ + "/installer.bin"), server().installer());
    EXPECT_EQ(o.lastReceived, static_cast<qlonglong>(server().installer().size()));
    EXPECT_EQ(o.lastTotal, static_cast<qlonglong>(server().installer().size()));
    // Neither the fetched signature nor a partial file may stay beside the installer.
    EXPECT_EQ(files(), std::vector<std::string>{"installer.bin"});
}

TEST_F(UpdateDownload, ExistingFileOfTheSameNameIsKept)
{
    // With the plain name and "(1)" both taken, the next free number is 2. The name comes from the
    // redirection's target, not from "/relative" in the address asked for.
    testsupport::writeFile(folder_ + "/installer.bin", "the user's own file");
    testsupport::writeFile(folder_ + "/installer (1).bin", "another one");
    const Outcome o = download(server().https("/relative"), server().publicKey());
    EXPECT_EQ(o.codes, std::vector<int>{-205});
    ASSERT_EQ(o.opened.size(), 1u);
    EXPECT_EQ(o.opened[0], q(folder_ + "/installer (2).bin"));
    EXPECT_EQ(testsupport::readFile(folder_ + "/installer.bin"), "the user's own file");
    EXPECT_EQ(testsupport::readFile(folder_ + "/installer (1).bin"), "another one");
    EXPECT_EQ(testsupport::readFile(folder_ + "/installer (2).bin"), server().installer());
}

TEST_F(UpdateDownload, EveryUncheckedInstallerIsRefusedAndRemoved)
{
    struct Case {
        const char* what;
        std::string url;
        std::string key;
        std::string logged;  // why, as the log says it
    };
    // Every row ends in the same -204, so the logged text is what proves that the intended check
    // refused it. Without it, a tampered file refused because its signature could not be fetched
    // would look like a pass.
    const Case cases[] = {
        {"one byte flipped", server().https("/tampered.bin"), server().publicKey(),
         "signature check failed: the signature does not match the file"},
        {"no signature", server().https("/unsigned.bin"), server().publicKey(),
         "signature check failed: the signature could not be fetched: HTTP status 404"},
        {"another publisher's key", server().https("/installer.bin"), server().otherPublicKey(),
         "signature check failed: the signature does not match the file"},
        {"no key configured", server().https("/installer.bin"), "",
         "signature check failed: no publisher key is configured"},
        {"six redirections", server().https("/r6"), server().publicKey(), "more than 5 redirections"},
        {"redirection from https to http", server().https("/down"), server().publicKey(),
         "a redirection away from https refused: " + server().http("/installer.bin")},
        {"plain http address", server().http("/installer.bin"), server().publicKey(), "not an https address"},
        {"local path", "/etc/hostname", server().publicKey(), "not an https address"},
        {"self-signed server", server().selfSigned("/installer.bin"), server().publicKey(),
         "CheckForUpdate::onError: "},
        {"missing file", server().https("/nothing.bin"), server().publicKey(),
         "CheckForUpdate::onError: HTTP status 404"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The access log of the plain http server before the download. It has to be the same
        // afterwards, also for the redirection to http and the plain http address.
        const std::string before = server().plainRequests();
        const size_t mark = appLog().mark();
        const Outcome o = download(c.url, c.key);
        EXPECT_TRUE(appLog().saidSince(mark, c.logged));
        EXPECT_EQ(o.codes, std::vector<int>{-204});
        EXPECT_TRUE(o.opened.empty()) << "the opener was called";
        // The rows share one folder, so this also makes sure that the next one starts with it
        // empty.
        EXPECT_TRUE(files().empty()) << "a file was left behind";
        EXPECT_EQ(server().plainRequests(), before) << "a request went out over plain http";
    }
}

TEST_F(UpdateDownload, StoppedDownloadReportsFailureAndRemovesTheFile)
{
    bool stopped = false;
    // The stop comes from inside the progress signal, so the check has to bear being stopped while
    // it is still emitting. The file is 4 MiB at 64 KiB a second, about 64 seconds, so it cannot
    // finish before the stop or within the 30 second limit.
    const Outcome o = download(server().https("/slow.bin"), server().publicKey(), [&](CheckForUpdate& check) {
        // Progress may be reported again after the stop, and the flag keeps it to a single call.
        if (!stopped) {
            stopped = true;
            check.stopDownloadNewApp();
        }
    });
    EXPECT_TRUE(stopped);
    EXPECT_EQ(o.codes, std::vector<int>{-204});
    EXPECT_TRUE(o.opened.empty());
    EXPECT_TRUE(files().empty());
}

}  // namespace
