// Sharing a document: the desktop's handler (a test handler registered in a
// private XDG data folder) opens it in a window whose title names the file,
// and the window search finds that window on the X server.

#include "capture/services/content_sharing_win.h"

#include "capture/support/x_server.h"

#include "platform/desktop_shell.h"
#include "platform/window_list.h"

#include "support/support.h"

#include <gtest/gtest.h>

// Xlib after GoogleTest: its macros would break GoogleTest's headers.
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <cstdio>

namespace {

using namespace capture_test;
using namespace testsupport;
using namespace std::chrono_literals;

TEST(ContentSharingBaseName, IsTheLastPartCutBeforeItsFirstDot)
{
    // Dots at the front of the name are skipped before the cut, so ".profile.bak" gives "profile"
    // and "..hidden" gives "hidden". A path that ends in a slash, or whose last part is nothing
    // but dots, gives an empty name, which the window search must not take as matching every
    // title.
    const std::pair<const char*, const char*> cases[] = {
        {"C:/Docs/Quarterly.report.pptx", "Quarterly"},
        {"/home/ann/README", "README"},
        {"/home/ann/.profile.bak", "profile"},
        {"/home/ann/..hidden", "hidden"},
        {"slides.odp", "slides"},
        {"/home/ann/talks/", ""},
        {"/home/ann/...", ""},
        {"", ""},
    };
    for (const auto& [path, base] : cases)
        EXPECT_EQ(ContentSharingWin::baseName(path), base) << path;
}

TEST(FileUrl, EncodesEveryByteThatCouldChangeItsMeaning)
{
    // The space, dollar sign, brackets, semicolon and quote become percent codes, while slashes,
    // letters and the dot stay as they are.
    EXPECT_EQ(lumacast::platform::FileUrlFromPath("/tmp/a b/$(id);x'.txt"),
              "file:///tmp/a%20b/%24%28id%29%3Bx%27.txt");
    // The letter Ä is two bytes in UTF-8, C3 and 84, and each gets its own code. The hyphen may
    // stay, since the URL in front of it keeps it from being read as an option.
    EXPECT_EQ(lumacast::platform::FileUrlFromPath("/-rf/Ä.pdf"), "file:///-rf/%C3%84.pdf");
}

// Environment variables set for one test and put back afterwards.
class ScopedEnvironment {
public:
    void Set(const char* name, const std::string& value)
    {
        // Saved first, because setenv replaces the value the destructor has to put back.
        Save(name);
        setenv(name, value.c_str(), 1);
    }
    void Unset(const char* name)
    {
        Save(name);
        unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    // The first call for a name wins. If a test sets the same variable twice, a second save would
    // record the test's own value and the destructor would restore that.
    void Save(const char* name)
    {
        if (saved_.count(name))
            return;
        const char* value = std::getenv(name);
        saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    // An empty optional means the variable did not exist and must be unset again, which differs
    // from one that was set to an empty string.
    std::map<std::string, std::optional<std::string>> saved_;
};

// TearDown runs before the members are destroyed, so the PID file in dir_ can still be read there.
// The members then go in reverse order: the painter first, then the environment, then the folder.
class ContentSharingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string whyNot;
        display_ = SharedXServer(&whyNot);
        if (display_.empty())
            GTEST_SKIP() << whyNot;
        for (const char* tool : {"xdg-open", "xmessage", "xdotool"})
            if (!toolAvailable(tool))
                GTEST_SKIP() << tool << " is not installed";
        painter_ = std::make_unique<Painter>(display_);
        ASSERT_NE(painter_->display(), nullptr);

        // The handler names its window after the file, in lower case, as many
        // viewers do; it leaves its PID for the test to stop it.
        const std::string handler = dir_.file("viewer.sh");
        // exec runs xmessage in the shell's own process, so the PID written beforehand is also
        // that of the window's owner. For Quarterly.report.pptx the title becomes
        // "quarterly.report.pptx - Viewer".
        const std::string script =
            "#!/bin/sh\n"
            "echo $$ > '" + dir_.file("viewer.pid") + "'\n"
            "name=$(basename \"$1\" | tr 'A-Z' 'a-z')\n"
            "exec xmessage -title \"$name - Viewer\" -geometry 320x140+40+30 'shared document'\n";
        writeFile(handler, script);
        // The desktop entry's Exec line starts the script directly, so it needs the execute
        // permission.
        chmod(handler.c_str(), 0700);
        // mkdir makes one level at a time, so "data" has to come before "data/applications".
        mkdir(dir_.file("data").c_str(), 0700);
        mkdir(dir_.file("data/applications").c_str(), 0700);
        mkdir(dir_.file("config").c_str(), 0700);
        const std::string entry = "[Desktop Entry]\nType=Application\nName=Test viewer\nExec=" +
                                  handler + " %f\nMimeType=text/plain;\n";
        writeFile(dir_.file("data/applications/lumacast-test-viewer.desktop"), entry);
        // The name here must be that of the desktop entry file written above, or the default would
        // point to nothing.
        const std::string defaults =
            "[Default Applications]\ntext/plain=lumacast-test-viewer.desktop\n";
        writeFile(dir_.file("config/mimeapps.list"), defaults);

        env_.Set("XDG_DATA_HOME", dir_.file("data"));
        env_.Set("XDG_CONFIG_HOME", dir_.file("config"));
        // xdg-open would hand over to a desktop environment's own opener.
        for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                 "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID",
                                 "XDG_SESSION_DESKTOP", "BROWSER"})
            env_.Unset(name);
    }

    void TearDown() override
    {
        // GoogleTest calls TearDown even when SetUp skipped or the test never opened a file, so
        // there may be no PID to read.
        const std::string pid = readFile(dir_.file("viewer.pid"));
        // std::stol stops at the newline that echo put after the number.
        if (!pid.empty())
            kill(static_cast<pid_t>(std::stol(pid)), SIGTERM);
    }

    std::string Document(const std::string& name)
    {
        const std::string path = dir_.file(name);
        // Plain text whatever the extension, to go with the handler, which is registered for
        // text/plain.
        const std::string text = "quarterly numbers\n";
        writeFile(path, text);
        return path;
    }

    // A top-level window with a title, shown or not.
    XId TitledWindow(const std::string& title, bool shown)
    {
        Display* d = painter_->display();
        const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 600, 400, 120, 80, 0, 0, 0);
        XStoreName(d, w, title.c_str());
        if (shown)
            XMapWindow(d, w);
        // Xlib returns the window's ID before the server has handled the request. The sync makes
        // sure the window and its title exist before a search looks for them.
        XSync(d, False);
        return w;
    }

    std::string display_;
    ScratchDir dir_{"sharing"};
    ScopedEnvironment env_;
    std::unique_ptr<Painter> painter_;
};

TEST_F(ContentSharingTest, FindsTheHandlersWindowAndMeasuresIt)
{
    // This title contains the search text in its exact case, but the window is never mapped, so a
    // search that ignored visibility could return it.
    const XId hidden = TitledWindow("Quarterly.report.pptx (hidden)", false);
    const XId other = TitledWindow("Unrelated notes", true);
    ContentSharingWin sharing;
    // xdg-open can take seconds on a busy machine; the search ends as soon
    // as the window is there.
    sharing.setWindowWait(std::chrono::seconds(30));
    sharing.openFile(QString::fromStdString(Document("Quarterly.report.pptx")));
    // The search text keeps its capital while the handler's title is in lower case, so the search
    // below finds the window only if it ignores case.
    EXPECT_EQ(ContentSharingWin::searchText(), "Quarterly");

    const uintptr_t window = sharing.getWindow();
    ASSERT_NE(window, 0u);
    EXPECT_NE(window, hidden);
    EXPECT_NE(window, other);
    std::string title;
    // If the window is missing from the list, the title stays empty and the comparison fails.
    for (const auto& w : lumacast::platform::TopLevelWindows())
        if (w.handle == window)
            title = w.title;
    EXPECT_EQ(title, "quarterly.report.pptx - Viewer");

    const testsupport::RunResult geometry =
        runTool({"xdotool", "getwindowgeometry", std::to_string(window)}, 10s);
    const size_t at = geometry.out.find("Geometry: ");
    int width = 0, height = 0;
    ASSERT_TRUE(at != std::string::npos &&
                std::sscanf(geometry.out.c_str() + at, "Geometry: %dx%d", &width, &height) == 2)
        << geometry.out;
    // Compared with what xdotool measures, not with the 320x140 the handler asked for.
    EXPECT_EQ(sharing.getWindowSize(), std::make_pair(width, height));
    painter_->DestroyWindow(hidden);
    painter_->DestroyWindow(other);
}

TEST_F(ContentSharingTest, EmptyBaseNameMatchesNoWindowAndDoesNotWait)
{
    // A bait: an empty search text is contained in every title, so a plain substring search would
    // return this window.
    const XId other = TitledWindow("Any visible window", true);
    for (const char* path : {"/talks/", "/talks/..."}) {
        ContentSharingWin sharing;
        // The wait is far longer than the 5 seconds allowed below, so a search that waited in vain
        // would fail the test.
        sharing.setWindowWait(20s);
        const auto start = std::chrono::steady_clock::now();
        sharing.openFile(QString::fromStdString(dir_.path() + path));
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
        EXPECT_EQ(sharing.getWindow(), 0u) << path;
        EXPECT_EQ(sharing.getWindowSize(), std::make_pair(-1, -1));
    }
    painter_->DestroyWindow(other);
}

TEST_F(ContentSharingTest, NoWindowWithinTheWaitLeavesNoneFound)
{
    ContentSharingWin sharing;
    sharing.setWindowWait(300ms);
    const auto start = std::chrono::steady_clock::now();
    // The file is never written, so no handler window can come up for it.
    sharing.openFile(QString::fromStdString(dir_.file("Absent.document.xyz")));
    // The clock is read right after openFile, so the waiting happens inside that call and not in
    // getWindow.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
    EXPECT_EQ(sharing.getWindow(), 0u);
    EXPECT_EQ(sharing.getWindowSize(), std::make_pair(-1, -1));
}

} // namespace
