// The file proxy and the save dialog.

#include "app/file_proxy.h"
#include "app/file_save_dialog.h"
#include "app/support/app_test_support.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using namespace app_test;
using testsupport::readFile;
using testsupport::writeFile;

// Copies favourites between files through the file proxy and lets a save dialog choose a
// destination, checking the bytes on disk after each copy. The proxy tests start from a fixture
// that has this text as the default favourites file, which an empty source or destination stands
// for. The dialog tests set the platform in the environment before they create their QApplication,
// because Qt picks its platform plugin at that moment. The first of them ends by handing the
// dialog's URL to the proxy, the path that a real export takes.
const std::string kFavorites =
    "<?xml version='1.0' encoding='UTF-8'?>\n<Favorites>\n    <Device>\n        <Name>A</Name>\n"
    "        <IP>1.1.1.1</IP>\n        <Type>Lumacast</Type>\n    </Device>\n</Favorites>\n";

struct Fixture {
    ScratchHome home;
    FileProxy proxy{nullptr};
    // The folder is made before the file, which could not be created without it. This happens in
    // the constructor body, when the home already exists.
    Fixture()
    {
        testsupport::runCommand({"mkdir", "-p", home.dataFolder()});
        writeFile(home.dataFolder() + "/favorite.xml", kFavorites);
    }
    QString q(const std::string& s) const { return QString::fromStdString(s); }
};

TEST(FileProxy, ExportAndImportCopyWholeFilesOrNothing)
{
    Fixture f;
    const std::string exported = f.home.file("exported.xml");
    ASSERT_TRUE(writeFile(exported, "an older export"));
    // An empty source is the default favourites file; the destination is replaced.
    EXPECT_TRUE(f.proxy.exportFavoriteXML(QString(), f.q(exported)));
    EXPECT_EQ(readFile(exported), kFavorites);

    // Import into a configured file given as a file URL.
    const std::string configured = f.home.file("configured.xml");
    ASSERT_TRUE(writeFile(configured, "current favourites"));
    EXPECT_TRUE(f.proxy.importFavoriteXML(f.q(exported), QUrl::fromLocalFile(f.q(configured)).toString()));
    EXPECT_EQ(readFile(configured), kFavorites);

    // A source that cannot be read leaves the destination as it was.
    ASSERT_TRUE(writeFile(configured, "current favourites"));
    EXPECT_FALSE(f.proxy.importFavoriteXML(f.q(f.home.file("missing.xml")), f.q(configured)));
    EXPECT_EQ(readFile(configured), "current favourites");
    // The home's root folder as the source: it exists but is no file to copy, so a check for mere
    // existence would not be enough.
    EXPECT_FALSE(f.proxy.importFavoriteXML(f.q(f.home.root()), f.q(configured)));
    EXPECT_EQ(readFile(configured), "current favourites");
    // An empty destination of an import is the default favourites file.
    EXPECT_TRUE(f.proxy.importFavoriteXML(f.q(configured), QString()));
    EXPECT_EQ(readFile(f.home.dataFolder() + "/favorite.xml"), "current favourites");
}

TEST(FileProxy, AFileIsNeverCopiedOntoItself)
{
    Fixture f;
    const std::string file = f.home.dataFolder() + "/favorite.xml";
    ASSERT_EQ(symlink(file.c_str(), f.home.file("link.xml").c_str()), 0);
    // Four spellings of one file: its path, its URL, a symbolic link to it and a detour through
    // the parent folder. Comparing the strings would catch the first at best. The last spelling
    // relies on the data folder being called Lumacast.
    const QString same[] = {f.q(file), QUrl::fromLocalFile(f.q(file)).toString(), f.q(f.home.file("link.xml")),
                            f.q(f.home.dataFolder() + "/../Lumacast/favorite.xml")};
    for (const QString& destination : same) {
        SCOPED_TRACE(destination.toStdString());
        EXPECT_FALSE(f.proxy.importFavoriteXML(f.q(file), destination));
        // The empty source stands for the default file, which is the same file again, so it has to
        // be resolved before the two are compared.
        EXPECT_FALSE(f.proxy.exportFavoriteXML(QString(), destination));
        // A copy that opened its destination for writing first would have emptied its own source
        // by now.
        EXPECT_EQ(readFile(file), kFavorites);
    }
}

TEST(FileProxy, TextBytesAndDocuments)
{
    Fixture f;
    ASSERT_TRUE(writeFile(f.home.file("two.txt"), "a\nb\n"));
    // The line break goes in front of each line instead of after it: "a\nb\n" comes back as
    // "\na\nb", with one at the start and none at the end.
    EXPECT_EQ(f.proxy.getFile(f.q(f.home.file("two.txt"))), QStringLiteral("\na\nb"));
    EXPECT_EQ(f.proxy.getFile(f.q(f.home.file("missing.txt"))), QString());

    // A spy records signals from its creation on, so it has to exist before the first save.
    QSignalSpy saved(&f.proxy, &FileProxy::fileSaved);
    const std::string out = f.home.file("out.bin");
    // The length given is 100 but the array holds three bytes, and the file ends up with just
    // those three.
    EXPECT_TRUE(f.proxy.saveFile(QByteArray("xyz"), 100, f.q(out), QStringLiteral("id-1")));
    EXPECT_EQ(readFile(out), "xyz");
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.at(0).at(1).toString(), QStringLiteral("id-1"));
    // Empty data is refused before the destination is touched: the earlier "xyz" stays and no
    // second signal is sent.
    EXPECT_FALSE(f.proxy.saveFile(QByteArray(), 0, f.q(out), QStringLiteral("id-2")));
    EXPECT_EQ(readFile(out), "xyz");
    EXPECT_EQ(saved.size(), 1);

    const std::string documents = f.proxy.getDocumentPath().toStdString();
    EXPECT_EQ(documents, f.home.home() + "/Documents");
    ASSERT_EQ(testsupport::runCommand({"mkdir", "-p", documents}), 0);
    ASSERT_TRUE(writeFile(f.home.file("slides.pdf"), "new"));
    // One mark serves both log checks below, which works because the two messages end differently,
    // in Yes and No.
    const size_t mark = AppLogLines::instance().mark();
    f.proxy.onSaveFile(f.q(f.home.file("slides.pdf")));
    EXPECT_EQ(readFile(documents + "/slides.pdf"), "new");
    EXPECT_TRUE(AppLogLines::instance().saidSince(mark, " Copy File result :Yes"));
    // The source now differs from the copy in the documents folder, so the checks can tell a kept
    // file from a replaced one. Unlike an export, this copy does not overwrite.
    ASSERT_TRUE(writeFile(f.home.file("slides.pdf"), "newer"));
    f.proxy.onSaveFile(f.q(f.home.file("slides.pdf")));
    EXPECT_EQ(readFile(documents + "/slides.pdf"), "new");
    EXPECT_TRUE(AppLogLines::instance().saidSince(mark, " Copy File result :No"));
}

TEST(FileSaveDialog, QtsOwnDialogStandsInWhereThePlatformHasNone)
{
    ScratchHome home;
    // The minimal platform offers no file dialog of its own, and without a platform theme none
    // comes from there either.
    qputenv("QT_QPA_PLATFORM", "minimal");
    qunsetenv("QT_QPA_PLATFORMTHEME");
    // QApplication keeps referring to argc and argv, so both are locals that live longer than the
    // application object.
    int argc = 1;
    char name[] = "app_tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    FileSaveDialog dialog;
    EXPECT_TRUE(dialog.isValid());
    EXPECT_FALSE(dialog.usesPlatformDialog());

    QSignalSpy titleChanged(&dialog, &FileSaveDialog::titleChanged);
    dialog.setTitle(QStringLiteral("Save file"));
    dialog.setTitle(QStringLiteral("Save file"));
    // Setting the title it already has sends no signal.
    EXPECT_EQ(titleChanged.size(), 1);
    dialog.setFilename(QStringLiteral("favorite.xml"));
    dialog.setNameFilters({QStringLiteral("Favorite files (*.xml)")});

    QSignalSpy urlChanged(&dialog, &FileSaveDialog::fileUrlChanged);
    QSignalSpy accepted(&dialog, &FileSaveDialog::accepted);
    QSignalSpy rejected(&dialog, &FileSaveDialog::rejected);
    const QString chosen = QString::fromStdString(home.file("chosen.xml"));
    // The same file is chosen twice. The URL changes in the first round alone, while each round is
    // accepted, which gives the counts of 1 and 2 below.
    for (int round = 0; round < 2; ++round) {
        dialog.open();
        QFileDialog* shown = dialog.fallbackDialog();
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(shown->isVisible());
        EXPECT_EQ(shown->windowTitle(), QStringLiteral("Save file"));
        EXPECT_EQ(shown->acceptMode(), QFileDialog::AcceptSave);
        // The user types the file's name.
        auto* name = shown->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(chosen);
        // QFileDialog makes accept protected, while QDialog has it public. The call is virtual, so
        // the file dialog's version still runs. The chosen file does not exist yet, so there is no
        // overwrite to confirm.
        static_cast<QDialog*>(shown)->accept();
        EXPECT_FALSE(shown->isVisible());
        EXPECT_EQ(dialog.fileUrl(), QUrl::fromLocalFile(chosen)) << dialog.fileUrl().toString().toStdString();
    }
    EXPECT_EQ(urlChanged.size(), 1);
    EXPECT_EQ(accepted.size(), 2);
    EXPECT_EQ(dialog.fileUrl(), QUrl::fromLocalFile(chosen));

    dialog.open();
    static_cast<QDialog*>(dialog.fallbackDialog())->reject();
    EXPECT_EQ(rejected.size(), 1);

    // The export into the chosen file.
    testsupport::runCommand({"mkdir", "-p", home.dataFolder()});
    writeFile(home.dataFolder() + "/favorite.xml", kFavorites);
    FileProxy proxy(nullptr);
    // The cancelled round before this did not clear the URL: it still names the file accepted
    // earlier, and the export goes there.
    EXPECT_TRUE(proxy.exportFavoriteXML(QString(), dialog.fileUrl().toString()));
    EXPECT_EQ(readFile(home.file("chosen.xml")), kFavorites);
}

TEST(FileSaveDialog, ThePlatformsDialogWhereThereIsOne)
{
    // Declared before the application, so the X server is still running when the application is
    // destroyed at the end.
    XvfbServer x;
    if (x.display().empty())
        GTEST_SKIP() << x.whyNot();
    qputenv("DISPLAY", QByteArray::fromStdString(x.display()));
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QT_QPA_PLATFORMTHEME", "gtk3");
    // No session bus, accessibility bridge or dconf: GTK would start a bus
    // of its own, which outlives the test's X server.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    qputenv("NO_AT_BRIDGE", "1");
    qputenv("GSETTINGS_BACKEND", "memory");
    int argc = 1;
    char name[] = "app_tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    FileSaveDialog dialog;
    if (!dialog.usesPlatformDialog())
        GTEST_SKIP() << "the gtk3 platform theme is not there (package qt5-gtk-platformtheme)";
    EXPECT_TRUE(dialog.isValid());
    QSignalSpy rejected(&dialog, &FileSaveDialog::rejected);
    dialog.setTitle(QStringLiteral("Save file"));
    dialog.open();
    dialog.close();
    dialog.reject();
    // Closing and rejecting together must send the signal once, not once for each call.
    EXPECT_EQ(rejected.size(), 1);
}

} // namespace
