/*
 * Checks the level filter, the line format, the size limit and the file handling of Logger. Format
 * tests use a subclass that keeps finished lines in memory, while the sink tests use Logger itself
 * with real files or captured standard error. Lines from both go through parseLine, which checks
 * the shape of the time but not its value, as the clock differs on each run. A log has to be
 * opened before it prints; Print adds the source location to a message and PrintPlain does not.
 */
#include "foundation/logger.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/scratch_dir.h"

namespace {

using testsupport::ScratchDir;
using testsupport::readLines;

// Keeps every finished line instead of writing it.
class CapturingLogger : public Logger {
 public:
  std::vector<std::string> lines;

 protected:
  // Stores a copy of the text, so the kept lines do not depend on the pointer after the call.
  void Write(const char* line) override { lines.emplace_back(line); }
};

// Splits "HH:MM:SS.mmm NAME| message\n" into name and message.
struct ParsedLine {
  // Stays false on each early return of parseLine, so a malformed line is told apart from an empty
  // message.
  bool ok = false;
  std::string name, message;
};

ParsedLine parseLine(const std::string& line) {
  ParsedLine p;
  const char* shape = "00:00:00.000 ";
  // The shortest line has 13 characters of time, the two of the separator and the newline: 16,
  // with name and message both empty.
  if (line.size() < 16 || line.back() != '\n') return p;
  for (std::size_t i = 0; i < 13; ++i) {
    const bool digit = line[i] >= '0' && line[i] <= '9';
    // A '0' in the shape stands for any digit, and other characters must match exactly. The range
    // is not checked, so 99:99:99.999 would pass.
    if (shape[i] == '0' ? !digit : line[i] != shape[i]) return p;
  }
  const std::size_t bar = line.find("| ", 13);
  if (bar == std::string::npos) return p;
  p.name = line.substr(13, bar - 13);
  // In "12:34:56.789 INFO  | x\n" the bar is at 19 and the size is 23, so 23 - 19 - 3 = 1
  // character is taken.
  p.message = line.substr(bar + 2, line.size() - bar - 3);
  p.ok = true;
  return p;
}

std::string messageOf(const std::string& line) {
  const ParsedLine p = parseLine(line);
  // A fatal assertion is not possible in a function that returns a value, so a malformed line is
  // reported here and gives an empty string.
  EXPECT_TRUE(p.ok) << line;
  return p.message;
}

std::string nameOf(const std::string& line) {
  const ParsedLine p = parseLine(line);
  EXPECT_TRUE(p.ok) << line;
  return p.name;
}

TEST(LoggerTest, LevelNamesAsWritten) {
  // Names are padded to six characters, and the padding is part of what is compared. A level has
  // to match exactly: 250 lies between two known levels and is unknown, not rounded to either.
  const struct {
    int level;
    const char* name;
  } cases[] = {{0, "FATAL "},   {100, "ALERT "}, {200, "CRIT  "}, {300, "ERROR "},
               {400, "WARN  "}, {500, "NOTICE"}, {600, "INFO  "}, {700, "DEBUG "},
               {800, "VERBOSE"}, {250, "UNKNOWN"}, {-1, "UNKNOWN"}};
  for (const auto& c : cases) {
    CapturingLogger log;
    // The limit of 1000 lies above the levels in the table, so none of them is filtered out.
    ASSERT_EQ(log.Open(nullptr, 1000, false), 0);
    log.PrintPlain(c.level, "x");
    ASSERT_EQ(log.lines.size(), 1u) << c.level;
    EXPECT_EQ(nameOf(log.lines[0]), c.name) << c.level;
    EXPECT_EQ(messageOf(log.lines[0]), "x");
  }
}

TEST(LoggerTest, MaxLevelFiltersAndClosedLogWritesNothing) {
  CapturingLogger log;
  // Level 0 passes any limit used here, so only the closed state can drop this line.
  log.PrintPlain(0, "closed");
  EXPECT_TRUE(log.lines.empty());
  EXPECT_FALSE(log.IsOpen());

  // The limit itself still passes: 600 is kept, while 601 and 700 are dropped.
  ASSERT_EQ(log.Open(nullptr, 600, false), 0);
  EXPECT_TRUE(log.IsOpen());
  log.PrintPlain(700, "dropped");
  log.PrintPlain(600, "kept %d", 6);
  log.Print("src/a.cpp", 1, 601, "dropped");
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(messageOf(log.lines[0]), "kept 6");

  log.Close();
  log.PrintPlain(0, "closed again");
  EXPECT_EQ(log.lines.size(), 1u);
}

TEST(LoggerTest, PrintAppendsFilePartAndLineNeverAsFormat) {
  CapturingLogger log;
  ASSERT_EQ(log.Open(nullptr, 800, false), 0);
  log.Print("/home/x/src/sdk/client.cpp", 42, 300, "ErrorCode=%d -> %s", -5, "text");
  // The file name holds conversion signs and has to come out unchanged; used as a format, its %n
  // would write to memory. The argument is data too, so its doubled percent sign stays doubled.
  log.Print("C:\\work\\sdk\\win%s%n.cpp", 7, 300, "%s", "100%% %s literal");
  log.Print("plain.cpp", 0, 300, "%s", "m");
  ASSERT_EQ(log.lines.size(), 3u);
  EXPECT_EQ(messageOf(log.lines[0]), "ErrorCode=-5 -> text [client.cpp:42]");
  EXPECT_EQ(messageOf(log.lines[1]), "100%% %s literal [win%s%n.cpp:7]");
  EXPECT_EQ(messageOf(log.lines[2]), "m [plain.cpp:0]");
}

TEST(LoggerTest, BufferEdgeAt1024Bytes) {
  CapturingLogger log;
  ASSERT_EQ(log.Open(nullptr, 800, false), 0);
  // A buffer of 1024 bytes holds 1023 characters and the terminating null.
  const std::string fits(1023, 'a');
  const std::string tooLong(1024, 'b');
  log.PrintPlain(600, "%s", fits.c_str());
  // One character too many replaces the whole message with a notice, not a cut text. The size it
  // names leaves out the terminating null.
  log.PrintPlain(600, "%s", tooLong.c_str());
  // With the location the limit counts the whole message.
  const std::string withLocation(1023 - std::string(" [f.cpp:1]").size(), 'c');
  // The location takes 10 characters, so 1013 of text fill the limit of 1023 exactly. One more
  // makes 1024, and the notice then carries no location.
  log.Print("f.cpp", 1, 600, "%s", withLocation.c_str());
  log.Print("f.cpp", 1, 600, "%s", (withLocation + "c").c_str());
  ASSERT_EQ(log.lines.size(), 4u);
  EXPECT_EQ(messageOf(log.lines[0]), fits);
  EXPECT_EQ(messageOf(log.lines[1]), "Logger: BUFFER OVERFLOW! size=1024");
  EXPECT_EQ(messageOf(log.lines[2]), withLocation + " [f.cpp:1]");
  EXPECT_EQ(messageOf(log.lines[3]), "Logger: BUFFER OVERFLOW! size=1024");
}

TEST(LoggerTest, FileSinkAppendsOrTruncates) {
  ScratchDir dir{"foundation"};
  const std::string path = dir.path() + "/sdk.log";
  {
    Logger log;
    ASSERT_EQ(log.Open(path.c_str(), 800, false), 0);
    log.PrintPlain(300, "first");
  }
  {
    Logger log;
    // The last argument chooses between appending (true) and starting the file afresh (false).
    ASSERT_EQ(log.Open(path.c_str(), 800, true), 0);
    log.PrintPlain(300, "second");
    // Each line is flushed at once.
    EXPECT_EQ(readLines(path).size(), 2u);
  }
  std::vector<std::string> lines = readLines(path);
  ASSERT_EQ(lines.size(), 2u);
  // readLines strips the newline that parseLine insists on, so it is put back.
  EXPECT_EQ(messageOf(lines[0] + "\n"), "first");
  EXPECT_EQ(messageOf(lines[1] + "\n"), "second");
  {
    Logger log;
    ASSERT_EQ(log.Open(path.c_str(), 800, false), 0);
    log.PrintPlain(300, "anew");
  }
  // Both earlier lines are gone, as this log was opened without appending.
  EXPECT_EQ(readLines(path).size(), 1u);
}

TEST(LoggerTest, UnopenableFileGivesMinus10AndNoOutput) {
  ScratchDir dir{"foundation"};
  Logger log;
  const std::string path = dir.path() + "/missing/dir/sdk.log";
  // The parent directories do not exist, and Open does not create them even when appending.
  EXPECT_EQ(log.Open(path.c_str(), 800, true), -10);
  EXPECT_FALSE(log.IsOpen());
  log.PrintPlain(0, "nothing");
}

TEST(LoggerTest, NullPathWritesToStandardError) {
  Logger log;
  ASSERT_EQ(log.Open(nullptr, 800, false), 0);
  testing::internal::CaptureStderr();
  log.Print("dir/x.cpp", 9, 400, "to %s", "stderr");
  const std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(nameOf(out), "WARN  ");
  EXPECT_EQ(messageOf(out), "to stderr [x.cpp:9]");
}

TEST(LoggerTest, ReopenClosesPreviousFile) {
  ScratchDir dir{"foundation"};
  const std::string a = dir.path() + "/a.log", b = dir.path() + "/b.log";
  Logger log;
  ASSERT_EQ(log.Open(a.c_str(), 800, false), 0);
  log.PrintPlain(0, "in a");
  // No Close comes before this: Open itself has to let go of the first file and take over the new
  // limit of 0, which drops level 100.
  ASSERT_EQ(log.Open(b.c_str(), 0, false), 0);
  log.PrintPlain(100, "dropped by the new level");
  log.PrintPlain(0, "in b");
  // Still one line, so nothing printed after the second Open went to the first file.
  EXPECT_EQ(readLines(a).size(), 1u);
  EXPECT_EQ(readLines(b).size(), 1u);
}

}  // namespace
