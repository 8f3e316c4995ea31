/*
 * Tests the file and console observers by logging through a named model and then reading back the
 * file or the captured Qt messages. The file cases cover the line format, when a header is
 * written, filtering by level and category, and rotation at a size limit. Where an observer runs
 * on its own thread, it is removed from the model before its output is read, since the items may
 * still be on their way until then.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMutex>
#include <mutex>
#include <QRegularExpression>
#include <string>
#include <vector>

#include "foundation/applog/ic_console_logger.h"
#include "foundation/applog/ic_logger_file.h"
#include "foundation/applog/ic_logger_model.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace {

using testsupport::ScratchDir;
using testsupport::readLines;
using testsupport::readFile;

// Matches a line that has lost its LF but kept its CR, hence the \r before the end.
const QRegularExpression kHeader(
    QStringLiteral("^===== Log format: 2\\.0 Log file started on \\d\\d\\.\\d\\d\\.\\d{4} "
                   "\\d\\d:\\d\\d:\\d\\d =====\\r$"));
// The line without its LF; the CR stays.
const QRegularExpression kLine(
    QStringLiteral("^\\[\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d:\\d{3}\\](\\[.\\])(.*)\\r$"));

ICLoggerModel* freshModel(const char* name) {
  ICLoggerModel* model = ICLoggerModel::mpInstance(QString::fromLatin1(name));
  // Named models are kept between uses, so old observers are cleared first.
  model->mpRemoveObserver(nullptr);
  return model;
}

bool isHeader(const std::string& line) {
  return kHeader.match(QString::fromStdString(line)).hasMatch();
}

// Tag and text of a written item line; empty when the line is not one.
std::pair<std::string, std::string> itemOf(const std::string& line) {
  const auto m = kLine.match(QString::fromStdString(line));
  if (!m.hasMatch()) return {};
  return {m.captured(1).toStdString(), m.captured(2).toStdString()};
}

TEST(ICLoggerFileTest, HeaderThenOneCrLfLinePerItemWithLevelTags) {
  ScratchDir dir{"foundation"};
  const std::string path = dir.path() + "/log.dat";
  ICLoggerModel* model = freshModel("file-format-test");
  auto* file = new ICLoggerFile(QString::fromStdString(path), 0, 0, 0, false);
  // The thread name takes the file's base name: "log" from log.dat.
  EXPECT_EQ(file->mpGetName(), QStringLiteral("Observer Thread for log"));
  EXPECT_TRUE(file->isUsable());
  model->mpAddObserver(file, true);
  for (int level : {0, 1, 2, 3, 4, 5, -1, 9})
    model->mpGetStream(level) << "level " << level << " 100% %s";
  // The observer writes on its own thread; removing it first ensures that all eight items are in
  // the file when it is read.
  model->mpRemoveObserver(file);

  const std::vector<std::string> lines = readLines(path);
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_TRUE(isHeader(lines[0])) << lines[0];
  // Tags in the order the levels were logged. Level 1 and the out-of-range values -1 and 9 share
  // [U].
  const char* tags[] = {"[D]", "[U]", "[I]", "[W]", "[C]", "[F]", "[U]", "[U]"};
  const int levels[] = {0, 1, 2, 3, 4, 5, -1, 9};
  for (int i = 0; i < 8; ++i) {
    const auto [tag, text] = itemOf(lines[i + 1]);
    EXPECT_EQ(tag, tags[i]) << lines[i + 1];
    // The percent signs have to come through unchanged, which shows that the text is not used as a
    // format string.
    EXPECT_EQ(text, "[APP] level " + std::to_string(levels[i]) + " 100% %s");
  }
  EXPECT_EQ(readFile(path).substr(readFile(path).size() - 2), "\r\n");
}

TEST(ICLoggerFileTest, HeaderOnlyForNewOrTruncatedFiles) {
  ScratchDir dir{"foundation"};
  const std::string path = dir.path() + "/a.log";
  const struct {
    const char* before;  // null: no file
    bool append;
    bool header;
  } cases[] = {{nullptr, true, true}, {"", true, true}, {"old\r\n", true, false}, {"old\r\n", false, true}};
  for (const auto& c : cases) {
    QFile::remove(QString::fromStdString(path));
    if (c.before) {
      FILE* f = std::fopen(path.c_str(), "wb");
      std::fputs(c.before, f);
      std::fclose(f);
    }
    {
      // No model drives this observer, so the test finalizes it by hand before reading the file.
      ICLoggerFile file(QString::fromStdString(path), 0, 0, 0, c.append);
      file.mpSlotFinalize();
    }
    const std::vector<std::string> lines = readLines(path);
    // Old content survives only when there was some and the file is opened for appending. For
    // "old" that gives one line with append (the old one, no header) and one line without it (a
    // new header). An empty file counts as new even with append.
    const bool kept = c.before && *c.before && c.append;
    ASSERT_EQ(lines.size(), (c.header ? 1u : 0u) + (kept ? 1u : 0u));
    if (kept) {
      EXPECT_EQ(lines[0], "old\r");
    }
    if (c.header) {
      EXPECT_TRUE(isHeader(lines.back()));
    }
  }
}

TEST(ICLoggerFileTest, EmptyNameWritesIcloggerWithTimeInWorkingDirectory) {
  ScratchDir dir{"foundation"};
  const QString previous = QDir::currentPath();
  // The default name has no directory, so the file lands in the current one. The test moves into
  // the scratch directory for this and goes back before checking.
  ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(dir.path())));
  QString name;
  {
    ICLoggerFile file(QString(), 0, 0, 0, true);
    name = file.mpGetFileName();
    file.mpSlotFinalize();
  }
  QDir::setCurrent(previous);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^iclogger\\d\\d_\\d\\d_\\d\\d\\.log$")).match(name).hasMatch())
      << name.toStdString();
  EXPECT_TRUE(QFile::exists(QString::fromStdString(dir.path()) + QLatin1Char('/') + name));
}

TEST(ICLoggerFileTest, LevelFilterCategoriesAndEveryLevelMinusOne) {
  ScratchDir dir{"foundation"};
  const std::string path = dir.path() + "/f.log";
  ICLoggerModel* model = freshModel("file-filter-test");
  // Level 5 with one excluded category. Of the four items, 4 is below the level and the third is
  // in category 65536, so only -1 and the last 5 are written after the header.
  auto* file = new ICLoggerFile(QString::fromStdString(path), 5, 0, 0, false);
  file->addExcludedCategory(65536);
  model->mpAddObserver(file, false);
  model->mpLog(4, QStringLiteral("below the level"));
  model->mpLog(-1, QStringLiteral("always"));
  model->mpLog(5, QStringLiteral("excluded"), nullptr, 0, 65536);
  model->mpLog(5, QStringLiteral("fatal"));
  model->mpRemoveObserver(file);
  const std::vector<std::string> lines = readLines(path);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(itemOf(lines[1]).second, "[APP] always");
  EXPECT_EQ(itemOf(lines[2]).second, "[APP] fatal");

  const std::string onlyPath = dir.path() + "/only.log";
  auto* only = new ICLoggerFile(QString::fromStdString(onlyPath), 0, 0, 0, false);
  // Once a category is included, the others are shut out: the item in category 0 is dropped
  // although its level passes.
  only->addIncludedCategory(3);
  model->mpAddObserver(only, false);
  model->mpLog(0, QStringLiteral("other"), nullptr, 0, 0);
  model->mpLog(0, QStringLiteral("included"), nullptr, 0, 3);
  model->mpRemoveObserver(only);
  const std::vector<std::string> onlyLines = readLines(onlyPath);
  ASSERT_EQ(onlyLines.size(), 2u);
  EXPECT_EQ(itemOf(onlyLines[1]).second, "[APP] included");
}

TEST(ICLoggerFileTest, UnwritableFileAcceptsItemsAndWritesNothing) {
  ScratchDir dir{"foundation"};
  ICLoggerModel* model = freshModel("file-unusable-test");
  // The parent directory does not exist, so the file cannot be opened. Logging and removal still
  // have to run through without failing.
  auto* file = new ICLoggerFile(QString::fromStdString(dir.path() + "/no/such/dir/x.log"), 0, 0, 0, true);
  EXPECT_FALSE(file->isUsable());
  model->mpAddObserver(file, true);
  model->mpLog(0, QStringLiteral("nowhere"));
  model->mpRemoveObserver(file);
}

// Writes items of about 130 bytes directly (no thread) into a limited file.
void writeItems(ICLoggerModel* model, int count, const char* tag) {
  // With the tag "first" a line is 23 characters of time, 3 of level tag, 6 of "[APP] ", 98 of
  // text and 2 of CR LF, 132 bytes in all.
  for (int i = 0; i < count; ++i)
    model->mpGetStream(0) << tag << ' ' << i << ' ' << QString(90, QLatin1Char('x'));
}

TEST(ICLoggerFileTest, NumberedRotationAtTheSizeLimit) {
  ScratchDir dir{"foundation"};
  const std::string base = dir.path() + "/rot";
  const std::string path = base + ".log";
  {
    // A numbered file from before, which the first rotation must move from _1 to _2 instead of
    // overwriting it.
    FILE* f = std::fopen((base + "_1.log").c_str(), "wb");
    std::fputs("earlier\r\n", f);
    std::fclose(f);
  }
  ICLoggerModel* model = freshModel("rotation-test");
  // Level 0, a limit of 1 kB and two kept files, without append.
  auto* file = new ICLoggerFile(QString::fromStdString(path), 0, 1, 2, false);
  // Without a thread the items are written during the log call, so the files can be read while the
  // observer is still registered.
  model->mpAddObserver(file, false);

  // Header (~70 bytes) and eight items pass 1,024 bytes; the ninth item
  // starts a new file.
  writeItems(model, 9, "first");
  std::vector<std::string> full = readLines(base + "_1.log");
  // A 69-byte header and seven items make 993 bytes, still under 1,024; the eighth makes 1,125.
  // The full file therefore ends with "first 7" and two status lines, and "first 8" opens the next
  // one.
  ASSERT_GE(full.size(), 3u);
  EXPECT_TRUE(isHeader(full.front()));
  EXPECT_EQ(full[full.size() - 2], "Status:\t------------------------------------------------\r");
  EXPECT_EQ(full.back(), "Status:\tMaximum file size reached (1 kB).\r");
  EXPECT_EQ(itemOf(full[full.size() - 3]).second.substr(0, 13), "[APP] first 7");
  EXPECT_EQ(readFile(base + "_2.log"), "earlier\r\n");
  std::vector<std::string> current = readLines(path);
  ASSERT_EQ(current.size(), 2u);
  EXPECT_TRUE(isHeader(current[0]));
  EXPECT_EQ(itemOf(current[1]).second.substr(0, 13), "[APP] first 8");

  // The next rotation drops the oldest file: 1 becomes 2, the full file 1.
  writeItems(model, 8, "second");
  model->mpRemoveObserver(file);
  EXPECT_NE(readFile(base + "_2.log").find("[APP] first 7"), std::string::npos);
  EXPECT_NE(readFile(base + "_1.log").find("[APP] second 6"), std::string::npos);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(base + "_3.log")));
  current = readLines(path);
  ASSERT_EQ(current.size(), 2u);
  EXPECT_EQ(itemOf(current[1]).second.substr(0, 14), "[APP] second 7");
}

TEST(ICLoggerFileTest, WithoutKeptFilesTheFileRestartsEmpty) {
  ScratchDir dir{"foundation"};
  const std::string path = dir.path() + "/cut.txt";
  ICLoggerModel* model = freshModel("cut-test");
  // A limit of 1 kB with no kept files: the ninth item finds the file full, and its first eight
  // items are discarded instead of being moved to cut_1.txt.
  auto* file = new ICLoggerFile(QString::fromStdString(path), 0, 1, 0, true);
  model->mpAddObserver(file, false);
  writeItems(model, 9, "item");
  model->mpRemoveObserver(file);
  const std::vector<std::string> lines = readLines(path);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(isHeader(lines[0]));
  EXPECT_EQ(itemOf(lines[1]).second.substr(0, 12), "[APP] item 8");
  // Cutting a file while keeping the old write position would leave a gap that reads as zero
  // bytes.
  EXPECT_EQ(readFile(path).find('\0'), std::string::npos);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.path() + "/cut_1.txt")));
}

// Captures Qt's message output.
struct MessageCapture {
  // Qt takes a plain function pointer as its handler, with no room for an object, so the captured
  // data is static. The mutex is needed because an observer may log from its own thread.
  static std::mutex mutex;
  static std::vector<std::pair<QtMsgType, std::string>> messages;
  static std::vector<std::string> categories;
  static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    std::lock_guard<std::mutex> guard(mutex);
    messages.emplace_back(type, text.toStdString());
    categories.emplace_back(context.category ? context.category : "");
  }
  MessageCapture() {
    // The lists outlive each capture, so they are emptied before the handler can add to them.
    messages.clear();
    categories.clear();
    previous = qInstallMessageHandler(&handler);
  }
  // Puts the earlier handler back, even when a failed ASSERT leaves the test early.
  ~MessageCapture() { qInstallMessageHandler(previous); }
  QtMessageHandler previous;
};
std::mutex MessageCapture::mutex;
std::vector<std::pair<QtMsgType, std::string>> MessageCapture::messages;
std::vector<std::string> MessageCapture::categories;

TEST(ICConsoleLoggerTest, WritesThroughQtMessageOutputAtTheLevelsSeverity) {
  MessageCapture capture;
  ICLoggerModel* model = freshModel("console-test");
  auto* console = new ICConsoleLogger(0);
  EXPECT_EQ(console->mpGetName(), QStringLiteral("Observer Thread"));
  model->mpAddObserver(console, true);
  for (int level : {0, 2, 3, 4, 5, 1}) model->mpGetStream(level) << "c " << level << " %s%n";
  // Removal comes before the lists are read, because the checks below read them without taking the
  // mutex.
  model->mpRemoveObserver(console);

  // Level 5 keeps its [F] tag but goes out as critical: Qt ends the program after a message of
  // type QtFatalMsg.
  const std::pair<QtMsgType, const char*> expected[] = {
      {QtDebugMsg, "[D]"}, {QtInfoMsg, "[I]"}, {QtWarningMsg, "[W]"},
      {QtCriticalMsg, "[C]"}, {QtCriticalMsg, "[F]"}, {QtInfoMsg, "[U]"}};
  const int levels[] = {0, 2, 3, 4, 5, 1};
  ASSERT_EQ(MessageCapture::messages.size(), 6u);
  // Unlike a line in the file, the console text has a space between the time and the tag, and no
  // CR.
  const QRegularExpression shape(QStringLiteral("^\\[\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d:\\d{3}\\] (\\[.\\]) (.*)$"));
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(MessageCapture::messages[i].first, expected[i].first) << i;
    // A category of its own, which the program's message handler lets through
    // to the terminal while Qt's other messages go to the log file.
    EXPECT_EQ(MessageCapture::categories[i], "lumacast.console") << i;
    const auto m = shape.match(QString::fromStdString(MessageCapture::messages[i].second));
    ASSERT_TRUE(m.hasMatch()) << MessageCapture::messages[i].second;
    EXPECT_EQ(m.captured(1).toStdString(), expected[i].second);
    EXPECT_EQ(m.captured(2).toStdString(), "[APP] c " + std::to_string(levels[i]) + " %s%n");
  }
}

}  // namespace
