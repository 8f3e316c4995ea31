// The application object: connection files (written by Python in several
// encodings), file-open events, the idle report under a real X server
// driven by xdotool, and the desktop entry with its MIME type.

#include "app/brisolt_application.h"
#include "app/support/app_test_support.h"

#include <QElapsedTimer>
#include <QFileOpenEvent>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

using namespace app_test;
using namespace std::chrono_literals;

// One input for parseConnectionFile and its expected result. An empty address means that none is
// found. A null error means that some error text is required but its wording is left open.
struct FileCase {
    const char* name;
    const char* python;  // an expression giving the file's bytes
    const char* address;
    const char* error;  // "" for none
};

TEST(ConnectionFile, AddressesAndRefusals)
{
    const FileCase cases[] = {
        {"UTF-8 with its declaration",
         "'<?xml version=\"1.0\" encoding=\"UTF-8\"?>\\n<Devices><Lumacast><Device><IP>192.168.0.10</IP></Device>"
         "</Lumacast></Devices>\\n'.encode('utf-8')",
         "192.168.0.10", ""},
        {"UTF-16 with a byte-order mark",
         "'<?xml version=\"1.0\" encoding=\"UTF-16\"?>\\r\\n<Devices>\\r\\n <Lumacast>\\r\\n  <Device>"
         "<IP>10.20.30.40</IP></Device>\\r\\n </Lumacast>\\r\\n</Devices>\\r\\n'.encode('utf-16')",
         "10.20.30.40", ""},
        {"UTF-16 big-endian with a byte-order mark",
         "'\\ufeff<?xml version=\"1.0\" encoding=\"UTF-16\"?><Devices><Lumacast><Device><IP>10.0.0.16</IP>"
         "</Device></Lumacast></Devices>'.encode('utf-16-be')",
         "10.0.0.16", ""},
        {"UTF-16 without the byte-order mark XML asks for",
         "'<?xml version=\"1.0\" encoding=\"UTF-16\"?><Devices><Lumacast><Device><IP>10.0.0.18</IP></Device>"
         "</Lumacast></Devices>'.encode('utf-16-be')",
         "", nullptr},
        {"Latin-1 declared",
         "'<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Devices><Lumacast><Device><Name>Salle \\u00e9</Name>"
         "<IP>10.0.0.17</IP></Device></Lumacast></Devices>'.encode('latin-1')",
         "10.0.0.17", ""},
        {"no declaration", "b'<Devices><Lumacast><Device><IP>10.0.0.1</IP></Device></Lumacast></Devices>'", "10.0.0.1",
         ""},
        {"two devices: the second",
         "b'<Devices><Lumacast><Device><IP>10.0.0.1</IP></Device><Device><IP>10.0.0.2</IP></Device></Lumacast>"
         "</Devices>'",
         "10.0.0.2", ""},
        {"several IPs across groups: the last",
         "b'<Devices><Lumacast><Device><IP>1.1.1.1</IP><IP>1.1.1.2</IP></Device></Lumacast><Lumacast><Device>"
         "<IP>1.1.1.3</IP></Device></Lumacast></Devices>'",
         "1.1.1.3", ""},
        {"IP directly under the root is ignored", "b'<Devices><IP>10.0.0.9</IP></Devices>'", "", ""},
        {"IP outside Device is ignored",
         "b'<Devices><Lumacast><IP>10.0.0.9</IP><Device><Other><IP>10.0.0.8</IP></Other></Device></Lumacast>"
         "</Devices>'",
         "", ""},
        {"other elements and attributes are skipped",
         "b'<Devices v=\"2\"><Note><Lumacast><Device><IP>9.9.9.9</IP></Device></Lumacast></Note>"
         "<Lumacast a=\"b\"><Device x=\"1\"><Name>n</Name><IP kind=\"v4\">3.3.3.3</IP></Device></Lumacast>"
         "</Devices>'",
         "3.3.3.3", ""},
        {"wrong root", "b'<devices><Lumacast><Device><IP>10.0.0.1</IP></Device></Lumacast></devices>'", "",
         "Incorrect file"},
        {"another root", "b'<?xml version=\"1.0\"?><Favorites><Device><IP>10.0.0.1</IP></Device></Favorites>'", "",
         "Incorrect file"},
        {"empty", "b''", "", ""},
        {"not XML", "b'\\x00\\x01binary\\xff'", "", nullptr},
        {"entities that grow without bound",
         "('<?xml version=\"1.0\"?><!DOCTYPE Devices [<!ENTITY a \"' + 'x' * 100 + '\">' + "
         "''.join('<!ENTITY %s \"%s\">' % (chr(98 + i), ('&' + chr(97 + i) + ';') * 10) for i in range(8)) + "
         "']><Devices><Lumacast><Device><IP>&i;</IP></Device></Lumacast></Devices>').encode()",
         "", nullptr},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScratchDir dir("lmc");
        const std::string file = dir.file("room.LMC");
        // The expression is pasted into a script that writes in binary mode, so line endings, zero
        // bytes and byte-order marks reach the file unchanged.
        const auto made = runPython(std::string("import sys\nopen(sys.argv[1], 'wb').write(") + c.python + ")\n", {file});
        ASSERT_EQ(made.exitCode, 0) << made.err;
        QString error;
        QElapsedTimer timer;
        timer.start();
        const QString address = BrisoltApplication::parseConnectionFile(QString::fromStdString(file), &error);
        EXPECT_EQ(address.toStdString(), c.address);
        // The null test has to come first, because a std::string cannot be compared with a null
        // pointer.
        if (c.error) {
            EXPECT_EQ(error.toStdString(), c.error);
        } else {
            EXPECT_FALSE(error.isEmpty());
        }
        // Bounds the entity case in particular. Entity a holds 100 characters and each of the
        // eight entities b to i repeats the one before it ten times, so expanding i in full would
        // give 100 x 10^8, or ten thousand million, characters.
        EXPECT_LT(timer.elapsed(), 5000);
    }
    // Missing and oversized files give no address.
    testsupport::ScratchDir dir("lmc");
    EXPECT_TRUE(BrisoltApplication::parseConnectionFile(QString::fromStdString(dir.file("missing.lmc"))).isEmpty());
    // The document is well formed and holds a usable address, so only its size can cause the
    // refusal: the padding alone equals the limit, and the markup takes the file over it.
    std::string big = "<Devices><Lumacast><Device><IP>10.0.0.1</IP></Device></Lumacast>";
    big += std::string(BrisoltApplication::kMaxConnectionFileSize, ' ') + "</Devices>";
    ASSERT_TRUE(testsupport::writeFile(dir.file("big.lmc"), big));
    QString error;
    EXPECT_TRUE(BrisoltApplication::parseConnectionFile(QString::fromStdString(dir.file("big.lmc")), &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

// An application object on the offscreen platform (no X needed).
struct OffscreenApp {
    // Qt keeps using argc and argv for as long as the application object lives, so they are
    // members declared before app and are destroyed after it. Since argv points into name, the
    // struct must stay where it was built.
    int argc = 1;
    char name[16] = "app_tests";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<BrisoltApplication> app;
    OffscreenApp()
    {
        // The platform plugin is chosen while the application is constructed, so the variable has
        // to be set first.
        qputenv("QT_QPA_PLATFORM", "minimal");
        app = std::make_unique<BrisoltApplication>(argc, argv);
    }
};

// The file's suffix decides, whatever its case: lmc and xlmc files are parsed and their address
// goes out with login, while other files go out by path with saveDocument. A connection file
// without an address emits neither signal. The name lmc-notes.txt shows that the letters count
// only as a suffix. The pdf and txt files are not written by the test, so a document is passed on
// without its content being needed.
TEST(Application, OpenedFilesLogInOrGoToTheDocuments)
{
    OffscreenApp o;
    testsupport::ScratchDir dir("open");
    const std::string room = "<Devices><Lumacast><Device><IP>10.3.3.3</IP></Device></Lumacast></Devices>";
    for (const char* name : {"room.LMC", "room.lmc", "room.xlmc", "empty.lmc"})
        ASSERT_TRUE(testsupport::writeFile(dir.file(name), std::string(name) == "empty.lmc" ? "" : room));
    QSignalSpy logins(o.app.get(), &BrisoltApplication::login);
    QSignalSpy documents(o.app.get(), &BrisoltApplication::saveDocument);
    const struct {
        const char* file;
        bool login;
        bool document;
    } cases[] = {
        {"room.LMC", true, false}, {"room.lmc", true, false}, {"room.xlmc", true, false},
        {"empty.lmc", false, false}, {"slides.pdf", false, true}, {"lmc-notes.txt", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The spies outlive the single case, so they are emptied to make the counts below belong
        // to this file alone.
        logins.clear();
        documents.clear();
        QFileOpenEvent event(QString::fromStdString(dir.file(c.file)));
        // sendEvent returns after the event has been handled, so the spies can be read at once
        // without running an event loop.
        EXPECT_TRUE(QCoreApplication::sendEvent(o.app.get(), &event));
        // An assertion rather than an expectation, because at(0) below needs the entry to exist.
        ASSERT_EQ(logins.size(), c.login ? 1 : 0);
        if (c.login) {
            EXPECT_EQ(logins.at(0).at(0).toString(), QStringLiteral("10.3.3.3"));
        }
        ASSERT_EQ(documents.size(), c.document ? 1 : 0);
        if (c.document) {
            EXPECT_EQ(documents.at(0).at(0).toString().toStdString(), dir.file(c.file));
        }
    }
}

// Records when the application last saw user activity and when it reported idleness.
class ActivityClock : public QObject {
public:
    QElapsedTimer clock;
    // Milliseconds on clock, or -1 until the first activity.
    qint64 lastActivity = -1;
    int mouseMoves = 0;
    ActivityClock() { clock.start(); }

protected:
    // Installed on the application object, this sees events before their receivers do. One pointer
    // move may pass more than once, for the native window and then for the widget, so the tests
    // check only that mouseMoves grew.
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseMove:
            ++mouseMoves;
            // A move is counted and then also stamps the time, like the other kinds of activity.
            [[fallthrough]];
        case QEvent::MouseButtonPress:
        case QEvent::KeyPress:
        case QEvent::Enter:
        case QEvent::Leave:
        case QEvent::ApplicationStateChange:
            lastActivity = clock.elapsed();
            break;
        default:
            break;
        }
        // False lets the event go on to its receiver, so watching does not change what the
        // application sees.
        return false;
    }
};

// Runs the event loop until done() holds or limitMs have passed. It does not tell which of the two
// ended it, so callers check their condition again afterwards. Timers and X events are delivered
// only while events are processed, so a plain sleep here would hold back the very things being
// waited for.
void spin(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST(Application, IdleIsReportedOnceFiveSecondsAfterTheLastActivity)
{
    if (!testsupport::toolAvailable("xdotool"))
        GTEST_SKIP() << "xdotool is not installed";
    // Declared before app, so the server is stopped only after the application has been destroyed
    // and has closed its connection.
    XvfbServer x;
    if (x.display().empty())
        GTEST_SKIP() << x.whyNot();
    // Display and platform are read when the application is constructed; setting them later would
    // have no effect on it.
    qputenv("DISPLAY", QByteArray::fromStdString(x.display()));
    qputenv("QT_QPA_PLATFORM", "xcb");
    // No desktop session behind this X server.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    qputenv("NO_AT_BRIDGE", "1");
    int argc = 1;
    char name[] = "app_tests";
    char* argv[] = {name, nullptr};
    BrisoltApplication app(argc, argv);
    ActivityClock activity;
    app.installEventFilter(&activity);

    QWidget window;
    // Large enough to contain all three pointer targets used below: (100, 100), (300, 250) and
    // (120, 80).
    window.setGeometry(0, 0, 600, 500);
    // Without tracking, a widget receives move events only while a button is held down.
    window.setMouseTracking(true);
    window.show();
    // The pointer can reach the window only once it is on the screen, so the test waits for
    // exposure before moving it.
    spin([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 20000);
    ASSERT_TRUE(window.windowHandle()->isExposed());

    std::vector<qint64> idles;
    QObject::connect(&app, &BrisoltApplication::idleTimeout, [&] { idles.push_back(activity.clock.elapsed()); });
    // Painting and timers go on all the time; they are no activity.
    QTimer repaint;
    QObject::connect(&repaint, &QTimer::timeout, [&] { window.update(); });
    // About fifty repaints fall into five quiet seconds. If they counted as activity, no idle
    // report would come and the wait for one below would run out.
    repaint.start(100);

    auto xdotool = [&](int px, int py) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(x.display()));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(px), QString::number(py)});
        // Waiting through spin keeps the application's events flowing while the tool runs, so a
        // move is stamped when it arrives and not after the tool has ended.
        spin([&] { return process.state() == QProcess::NotRunning; }, 20000);
        return process.exitCode();
    };
    // Read before the tool starts, because the move may already be delivered while xdotool is
    // still being waited for.
    const int before = activity.mouseMoves;
    ASSERT_EQ(xdotool(100, 100), 0);
    spin([&] { return activity.mouseMoves > before; }, 10000);
    ASSERT_GT(activity.mouseMoves, before) << "the pointer move reached the application";
    const qint64 firstMove = activity.lastActivity;
    // Drops a report that the start-up wait may have produced; from here on only idleness after
    // the first move counts.
    idles.clear();

    // 2.5 s later the pointer moves again: the count starts anew.
    spin([&] { return activity.clock.elapsed() - firstMove >= 2500; }, 10000);
    const int moves = activity.mouseMoves;
    ASSERT_EQ(xdotool(300, 250), 0);
    spin([&] { return activity.mouseMoves > moves; }, 10000);
    ASSERT_GT(activity.mouseMoves, moves);
    EXPECT_TRUE(idles.empty()) << "no idle report within 5 s of the first move";

    spin([&] { return !idles.empty(); }, 30000);
    ASSERT_EQ(idles.size(), 1u);
    const qint64 quiet = idles[0] - activity.lastActivity;
    // Qt's coarse timers may fire up to 5 % early.
    EXPECT_GE(quiet, 4750) << "reported " << quiet << " ms after the last activity";
    // The second move came at least 2500 ms after the first and the quiet time is at least 4750
    // ms, which is 5000 less 5 %. The sum, 7250 ms, rules out a count still running from the first
    // move, which would end near 5000 ms.
    EXPECT_GE(idles[0] - firstMove, 2500 + 4750);

    // Once reported, it stays quiet until the next activity.
    const qint64 reported = idles[0];
    // Six seconds is longer than one idle period, so a report that repeated itself would show up
    // as a second entry.
    spin([&] { return activity.clock.elapsed() - reported >= 6000; }, 20000);
    EXPECT_EQ(idles.size(), 1u);
    // New activity arms the report again, and one more is expected after the next quiet period.
    ASSERT_EQ(xdotool(120, 80), 0);
    spin([&] { return idles.size() > 1; }, 30000);
    EXPECT_EQ(idles.size(), 2u);
}

// Checks both halves of the file association: the MIME database must give connection files their
// type by name, and the desktop entry must claim that same type. If the two strings differed,
// opening such a file would not lead to the program.
TEST(DesktopEntry, ConnectionFilesOpenWithTheProgram)
{
    if (!testsupport::toolAvailable("update-mime-database"))
        GTEST_SKIP() << "update-mime-database is not installed (package shared-mime-info)";
    ScratchHome home;
    const std::string data = std::string(LUMACAST_SOURCE_DIR) + "/src/app/data";
    const std::string mime = home.home() + "/.local/share/mime";
    // update-mime-database reads its XML sources from the packages directory below the path it is
    // given, so that directory has to exist first.
    ASSERT_EQ(testsupport::runCommand({"mkdir", "-p", mime + "/packages"}), 0);
    ASSERT_EQ(testsupport::runCommand({"cp", data + "/lumacast-connection.xml", mime + "/packages/"}), 0);
    EXPECT_TRUE(xmllintParses(data + "/lumacast-connection.xml"));
    std::string output;
    ASSERT_EQ(testsupport::runCommand({"update-mime-database", mime}, &output), 0) << output;
    // Mixed spellings show that the name pattern matches without regard to case.
    for (const char* file : {"room.LMC", "room.lmc", "Room.Lmc"}) {
        const auto result = runProbe(home, {"mime", home.file(file)});
        EXPECT_EQ(result.out, "application/x-lumacast-connection\n") << file << result.err;
    }

    // The raw parser does no interpolation, so the percent sign in the Exec line is read
    // literally.
    const auto entry = runPython(
        "import configparser, sys\n"
        "c = configparser.RawConfigParser(); c.optionxform = str; c.read(sys.argv[1])\n"
        "e = c['Desktop Entry']\n"
        "print(e['Type']); print(e['Exec']); print(e['MimeType'])\n",
        {data + "/lumacast.desktop"});
    ASSERT_EQ(entry.exitCode, 0) << entry.err;
    // In a desktop entry %f is replaced by a single file path, and the MimeType list ends with a
    // semicolon.
    EXPECT_EQ(entry.out, "Application\nlumacast %f\napplication/x-lumacast-connection;\n");
}

} // namespace
