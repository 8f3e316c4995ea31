/*
 * Checks how an error code becomes a message with its source location, and how that record is
 * logged, saved, restored and copied. The fixture opens a log that keeps its lines in memory, but
 * the handler reports to it only after a test has called SetLog; tests without that call look at
 * the record alone. SetError picks up the file and line of its caller by default, which is why
 * expected locations are worked out from __LINE__ beside the call. The last two tests need no
 * handler object and check the message table and the formatter directly.
 */
#include "foundation/kt_error_handler.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/kt_error_messages.h"
#include "platform/system_error.h"

namespace {

// Replaces only the sink: level filtering and formatting still run in Logger, and the finished
// line arrives here with its newline.
class CapturingLogger : public Logger {
 public:
  std::vector<std::string> lines;

 protected:
  void Write(const char* line) override { lines.emplace_back(line); }
};

// The message part of a captured SDK log line.
std::string messageOf(const std::string& line) {
  // The first "| " ends the level name, so a later one stays in the message. The count drops the
  // two separator characters and the newline: with 20 characters and the bar at 8, 20 - 8 - 3 = 9
  // characters are taken from position 10.
  const std::size_t bar = line.find("| ");
  return bar == std::string::npos ? line : line.substr(bar + 2, line.size() - bar - 3);
}

class KTErrorHandlerTest : public ::testing::Test {
 protected:
  // A null path needs no file, and the limit of 800 lets errors, which are written at 300,
  // through.
  void SetUp() override { ASSERT_EQ(log.Open(nullptr, 800, false), 0); }
  // Declared before the handler and so destroyed after it: the handler may hold this log's address
  // until its own end.
  CapturingLogger log;
  KTErrorHandler handler;
};

// The whole text is compared, so a detail that has no place in its message must vanish: the
// "secret" of the log-in row may not show up anywhere. Empty details still fill their places,
// which leaves "IP: Port:".
TEST_F(KTErrorHandlerTest, TableLookupFillsDetailsInOrder) {
  const struct {
    int code;
    std::wstring d1, d2, expected;
  } cases[] = {
      {-6527011, L"", L"", L"This function is not implemented!"},
      {-6528001, L"127.0.0.1", L"6542", L"No TCP connection could be built to IP:127.0.0.1 Port:6542"},
      {-6528001, L"", L"", L"No TCP connection could be built to IP: Port:"},
      {-6528101, L"LOGIN", L"10", L"LOGIN command failed to receive response packet within 10 seconds."},
      {-6528321, L"volume", L"30", L"Device returned fail on changing value -> name:volume, value:30"},
      {-6528322, L"x.log", L"", L"Failed to create log file \"x.log\""},
      {-6527001, L"caf\u00e9 \u00fc\u4e2d", L"", L"Failed to create object: caf\u00e9 \u00fc\u4e2d"},
      // A detail is text, never a format of its own.
      {-6527004, L"%s %d %n", L"second", L"Failed to init object: %s %d %n"},
      // The log-in rejection names the user only.
      {-6528301, L"alice", L"secret", L"Login rejected. User name = alice"},
      {-32601, L"", L"", L"JSON RPC method not found!"},
      {-6529100, L"", L"", L"AP protocol general error."},
  };
  for (const auto& c : cases) {
    // Stands for the line of the SetError call, so the two statements must stay next to each
    // other; a line put between them breaks the expected location.
    const int line = __LINE__ + 1;
    EXPECT_EQ(handler.SetError(c.code, c.d1, c.d2), c.code);
    EXPECT_EQ(handler.GetErrorCode(), c.code);
    const std::wstring location = L"kt_error_handler_test.cpp:" + std::to_wstring(line);
    EXPECT_EQ(handler.GetErrorText(), c.expected + L" [" + location + L"]") << c.code;
    EXPECT_EQ(handler.GetErrorLocation(), location);
  }
}

TEST_F(KTErrorHandlerTest, ErrorIsReportedOnceAtLevelError) {
  handler.SetLog(&log);
  EXPECT_EQ(handler.GetLog(), &log);
  const int line = __LINE__ + 1;
  handler.SetError(-6527011);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find(" ERROR | "), std::string::npos) << log.lines[0];
  EXPECT_EQ(messageOf(log.lines[0]),
            "ErrorCode=-6527011 -> This function is not implemented! [kt_error_handler_test.cpp:" +
                std::to_string(line) + "]");
}

TEST_F(KTErrorHandlerTest, NarrowDetailsAreUtf8) {
  handler.SetLog(&log);
  handler.SetError(-6527001, std::string("caf\xc3\xa9"));
  // The prefix has 25 characters and the detail adds 4, since the two UTF-8 bytes of the accented
  // letter become one wide character. In the log line below it is two bytes again.
  EXPECT_EQ(handler.GetErrorText().substr(0, 29), L"Failed to create object: caf\u00e9");
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("Failed to create object: caf\xc3\xa9 ["), std::string::npos);
}

// Such a code is negated and looked up as a system error number: -5 gives the text for 5, access
// denied.
TEST_F(KTErrorHandlerTest, CodeWithoutRowGivesSystemText) {
  handler.SetLog(&log);
  const struct {
    int windowsNumber;
    lumacast::platform::SystemError meaning;
  } cases[] = {
      {5, lumacast::platform::SystemError::AccessDenied},
      {10061, lumacast::platform::SystemError::ConnectionRefused},
      {10060, lumacast::platform::SystemError::TimedOut},
  };
  for (const auto& c : cases) {
    handler.SetError(-c.windowsNumber);
    const std::wstring text = handler.GetErrorText();
    const std::string system = lumacast::platform::systemMessage(c.meaning);
    ASSERT_FALSE(system.empty());
    // Widens byte by byte, which matches only while the system text is plain ASCII.
    EXPECT_EQ(text.substr(0, system.size()), std::wstring(system.begin(), system.end()));
    // The location has to begin right where the system text ends, with nothing in between.
    EXPECT_EQ(text.find(L" [kt_error_handler_test.cpp:"), system.size());
  }
  // Numbers neither the table nor the system knows (a peer's own code; the
  // smallest code, which cannot be negated) give what the caller put into
  // the details, or at least the code: never an empty message.
  const struct {
    int code;
    std::wstring d1, d2, expected;
  } unknown[] = {
      {-6527999, L"", L"", L"Error -6527999"},
      {INT_MIN, L"", L"", L"Error " + std::to_wstring(INT_MIN)},
      {-32000, L"Server busy", L"", L"Server busy"},
      {-6527999, L"first", L"second", L"first second"},
      {-6527999, L"", L"second", L"second"},
  };
  for (const auto& c : unknown) {
    handler.SetError(c.code, c.d1, c.d2);
    // Searching backwards from position 0 can only match at the start, so this is a prefix test
    // that leaves the line number open.
    EXPECT_EQ(handler.GetErrorText().rfind(c.expected + L" [kt_error_handler_test.cpp:", 0), 0u) << c.code;
  }
  // Three system codes and five unknown ones, with one line for each SetError call.
  EXPECT_EQ(log.lines.size(), 8u);
}

// Zero and positive codes both count as success, so 7 gives the same text as 0 and neither reaches
// the attached log.
TEST_F(KTErrorHandlerTest, SuccessGivesOkAndWritesNothing) {
  handler.SetLog(&log);
  const int line = __LINE__ + 1;
  handler.SetError(0);
  EXPECT_EQ(handler.GetErrorText(), L"OK [kt_error_handler_test.cpp:" + std::to_wstring(line) + L"]");
  handler.SetError(7);
  EXPECT_EQ(handler.GetErrorText().substr(0, 4), L"OK [");
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(KTErrorHandlerTest, FreshRecordAndDroppedReportsBeforeSetLog) {
  EXPECT_EQ(handler.GetErrorCode(), 0);
  // Nothing has been recorded yet: the file part is empty and the line is 0.
  EXPECT_EQ(handler.GetErrorText(), L"OK [:0]");
  ASSERT_NE(handler.GetLog(), nullptr);
  EXPECT_FALSE(handler.GetLog()->IsOpen());
  handler.SetError(-6527010);  // goes to the embedded, closed log
  handler.SetLog(nullptr);     // back to the embedded log, never null
  ASSERT_NE(handler.GetLog(), nullptr);
  // The fixture's log is open but was never attached, so the error above must not turn up in it.
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(KTErrorHandlerTest, ReportErrorTakesFilePartOfAnyPath) {
  const struct {
    const char* path;
    const wchar_t* file;
  } cases[] = {{"plain.cpp", L"plain.cpp"},
               {"/src/sdk/a.cpp", L"a.cpp"},
               {"C:\\build\\sdk\\b.cpp", L"b.cpp"},
               {"", L""}};
  for (const auto& c : cases) {
    // An explicit path and line take the place of the caller's own. Both kinds of slash end a
    // directory on every platform, and an empty path leaves just ":12".
    handler.SetError(-6527010, L"", L"", c.path, 12);
    EXPECT_EQ(handler.GetErrorLocation(), std::wstring(c.file) + L":12");
  }
}

TEST_F(KTErrorHandlerTest, SaveRestoreAndCopy) {
  handler.SetError(-6528001, L"10.0.0.1", L"80", "first.cpp", 1);
  handler.SaveError();
  handler.SetError(-6527010, L"", L"", "second.cpp", 2);
  EXPECT_EQ(handler.GetErrorCode(), -6527010);
  handler.RestoreError();
  EXPECT_EQ(handler.GetErrorCode(), -6528001);
  // Details and location come back together with the code, although the second error had replaced
  // them all.
  EXPECT_EQ(handler.GetErrorText(), L"No TCP connection could be built to IP:10.0.0.1 Port:80 [first.cpp:1]");

  KTErrorHandler other;
  other.CopyError(handler);
  EXPECT_EQ(other.GetErrorCode(), -6528001);
  EXPECT_EQ(other.GetErrorText(), handler.GetErrorText());
  // Copying a record onto itself must return and change nothing; locking one plain mutex as both
  // source and target would hang here.
  other.CopyError(other);
  EXPECT_EQ(other.GetErrorCode(), -6528001);
}

// The two threads copy in opposite directions, so taking the own lock first and the other's second
// could block both for good. Such a mistake shows as a hang in join, not as a failed expectation.
TEST_F(KTErrorHandlerTest, CrossingCopiesOnTwoThreadsDoNotDeadlock) {
  KTErrorHandler a, b;
  a.SetError(-6527009);
  b.SetError(-6527010);
  std::thread t1([&] { for (int i = 0; i < 2000; ++i) a.CopyError(b); });
  std::thread t2([&] { for (int i = 0; i < 2000; ++i) b.CopyError(a); });
  t1.join();
  t2.join();
  // Whichever copy runs first gives both records the same code, and later copies keep it. The
  // winner depends on scheduling, so only equality can be checked.
  EXPECT_EQ(a.GetErrorCode(), b.GetErrorCode());
}

TEST(KTErrorMessageTableTest, RowsAreUniqueAndHoldAtMostTwoPlaces) {
  std::size_t count = 0;
  const KTErrorMessage* table = KTErrorMessageTable(&count);
  // The 86 rows of the receivers' SDK and 8 of ours for the codes that had
  // none (a refused frame, start or log-in lost its reason).
  EXPECT_EQ(count, 94u);
  std::set<int> codes;
  for (std::size_t i = 0; i < count; ++i) {
    // Zero and positive codes mean success, so a row for one could not serve as an error message.
    EXPECT_LT(table[i].code, 0);
    EXPECT_TRUE(codes.insert(table[i].code).second) << table[i].code;
    const std::wstring text = table[i].text;
    std::size_t places = 0;
    for (std::size_t p = text.find(L'%'); p != std::wstring::npos; p = text.find(L'%', p + 1)) {
      // Reading at p + 1 is valid even for a final percent sign, where the string yields its
      // terminating null and the check fails. A doubled percent sign is refused as well.
      EXPECT_EQ(text[p + 1], L's') << table[i].code;
      ++places;
    }
    // SetError takes two details, so a third place could never be filled.
    EXPECT_LE(places, 2u) << table[i].code;
  }
}

TEST(KTErrorMessageTableTest, MessageIsLimitedTo1023Characters) {
  const std::wstring longDetail(2000, L'x');
  const std::wstring text =
      KTErrorHandler::FormatMessage(KTErrorHandler::FindMessageTemplate(-6527001), longDetail, L"");
  // The 25 characters of the prefix leave room for 998 of the 2000 in the detail; the rest is cut
  // off.
  EXPECT_EQ(text.size(), 1023u);
  EXPECT_EQ(text.substr(0, 25), L"Failed to create object: ");
  EXPECT_EQ(KTErrorHandler::FindMessageTemplate(-1), nullptr);
  // The third place has no detail left and becomes empty, while the doubled percent sign shrinks
  // to one.
  EXPECT_EQ(KTErrorHandler::FormatMessage(L"%s and %s and %s, 100%%", L"a", L"b"), L"a and b and , 100%");
}

}  // namespace
