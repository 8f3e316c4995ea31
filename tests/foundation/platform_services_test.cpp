/*
 * Checks the platform layer and the small wait and text helpers against the real system: real
 * threads, a real clock and a real file. Error numbers are taken through SystemError in both
 * directions, so a Windows number and an errno for one event must land on the same meaning. The
 * wait helpers are driven through their pointer, flag and pump arguments, and the text converters
 * through good and broken UTF-8. Thread results are read only after a join or through an atomic.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <thread>

#include "foundation/wait_utils.h"
#include "foundation/wide_text.h"
#include "platform/system_error.h"
#include "platform/thread_services.h"
#include "platform/time_services.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace plat = lumacast::platform;
using plat::SystemError;

namespace {

using testsupport::ScratchDir;

TEST(SystemErrorTest, WindowsNumbersAndErrnoMeetInOneMeaning) {
  const struct {
    int windowsNumber;
    int err;
    SystemError meaning;
  } cases[] = {
      {10035, EWOULDBLOCK, SystemError::WouldBlock},
      {10036, EINPROGRESS, SystemError::InProgress},
      {10060, ETIMEDOUT, SystemError::TimedOut},
      {10061, ECONNREFUSED, SystemError::ConnectionRefused},
      {10054, ECONNRESET, SystemError::ConnectionReset},
      {10053, ECONNABORTED, SystemError::ConnectionAborted},
      {10057, ENOTCONN, SystemError::NotConnected},
      {10065, EHOSTUNREACH, SystemError::HostUnreachable},
      {10051, ENETUNREACH, SystemError::NetworkUnreachable},
      {10048, EADDRINUSE, SystemError::AddressInUse},
      {10049, EADDRNOTAVAIL, SystemError::AddressNotAvailable},
      {10038, ENOTSOCK, SystemError::BadDescriptor},
      {10022, EINVAL, SystemError::InvalidArgument},
      {10024, EMFILE, SystemError::TooManyOpenFiles},
      {5, EACCES, SystemError::AccessDenied},
      {2, ENOENT, SystemError::FileNotFound},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plat::errorFromWindowsNumber(c.windowsNumber), c.meaning) << c.windowsNumber;
    EXPECT_EQ(plat::errorFromErrno(c.err), c.meaning) << c.err;
  }
  // EPIPE and ECONNRESET fold into one meaning, so a send to a vanished peer reads the same
  // whichever errno the kernel picks.
  EXPECT_EQ(plat::errorFromErrno(EPIPE), SystemError::ConnectionReset);
  EXPECT_EQ(plat::errorFromErrno(0), SystemError::None);
  EXPECT_EQ(plat::errorFromWindowsNumber(0), SystemError::None);
  // An unknown number becomes Other, not None, so a failure cannot pass for success.
  EXPECT_EQ(plat::errorFromWindowsNumber(123456), SystemError::Other);
  EXPECT_EQ(plat::errorFromErrno(123456), SystemError::Other);
  EXPECT_EQ(plat::systemMessageForWindowsNumber(123456), "");
}

TEST(SystemErrorTest, EveryMeaningHasNumbersNameAndText) {
  // The walk relies on the meanings from WouldBlock up to Other being contiguous; one added
  // between them is checked here without touching the test.
  for (int i = static_cast<int>(SystemError::WouldBlock); i < static_cast<int>(SystemError::Other); ++i) {
    const auto meaning = static_cast<SystemError>(i);
    const int number = plat::windowsNumberFromError(meaning);
    EXPECT_NE(number, 0) << plat::errorName(meaning);
    EXPECT_EQ(plat::errorFromWindowsNumber(number), meaning) << plat::errorName(meaning);
    EXPECT_EQ(plat::errorFromErrno(plat::errnoFromError(meaning)), meaning) << plat::errorName(meaning);
    EXPECT_FALSE(plat::systemMessage(meaning).empty()) << plat::errorName(meaning);
    EXPECT_STRNE(plat::errorName(meaning), "Other");
  }
  EXPECT_EQ(plat::systemMessage(SystemError::None), "");
}

TEST(TimeServicesTest, TickIsMonotonicAndLocalTimeInRange) {
  const std::uint64_t a = plat::tickCount64Ms();
  plat::sleepMs(2);
  const std::uint64_t b = plat::tickCount64Ms();
  EXPECT_GE(b, a + 2);
  // Callers that keep only the low 32 bits still get right differences across a wrap: from
  // 0xFFFFFFFF to 0x100000001 the low halves give 1 - 0xFFFFFFFF, which is 2 modulo 2^32.
  EXPECT_EQ(static_cast<std::uint32_t>(b) - static_cast<std::uint32_t>(a),
            static_cast<std::uint32_t>(b - a));
  const plat::LocalTime t = plat::localTimeNow();
  EXPECT_GE(t.year, 2020);
  EXPECT_TRUE(t.month >= 1 && t.month <= 12);
  EXPECT_TRUE(t.day >= 1 && t.day <= 31);
  EXPECT_TRUE(t.hour >= 0 && t.hour <= 23);
  EXPECT_TRUE(t.milliseconds >= 0 && t.milliseconds <= 999);
}

TEST(ThreadServicesTest, ThreadIdsDifferPerThreadAndStayStable) {
  const std::uint64_t mine = plat::currentThreadId();
  EXPECT_EQ(mine, plat::currentThreadId());
  std::uint64_t other = 0;
  // The calling thread stays alive meanwhile, so its id cannot be reused for the new one, and the
  // join makes the write to other visible.
  std::thread([&] { other = plat::currentThreadId(); }).join();
  EXPECT_NE(other, 0u);
  EXPECT_NE(other, mine);
}

TEST(WaitUtilsTest, JoinAndDeleteThread) {
  std::thread* none = nullptr;
  JoinAndDeleteThread(none);
  EXPECT_EQ(none, nullptr);

  std::atomic<bool> ran{false};
  // The thread must come from new because the helper deletes it; the pointer is passed by
  // reference so that it can be nulled.
  auto* worker = new std::thread([&] { ran = true; });
  JoinAndDeleteThread(worker);
  EXPECT_EQ(worker, nullptr);
  EXPECT_TRUE(ran);

  // A thread that tries to join itself gets an error and keeps its pointer.
  std::thread* self = nullptr;
  std::atomic<bool> threw{false};
  // Holds the thread back until self has been assigned; without it the thread could start first
  // and pass a null pointer.
  std::atomic<bool> go{false};
  self = new std::thread([&] {
    while (!go) std::this_thread::yield();
    try {
      // The join inside must throw before the pointer is deleted or cleared, since the test still
      // needs it below.
      JoinAndDeleteThread(self);
    } catch (const std::system_error&) {
      threw = true;
    }
  });
  go = true;
  while (!threw && self) std::this_thread::yield();
  // Joined from outside now: destroying a thread that is still joinable would terminate the
  // process.
  self->join();
  delete self;
  EXPECT_TRUE(threw);
}

TEST(WaitUtilsTest, FileExistsNarrowAndWide) {
  ScratchDir dir{"foundation"};
  const std::string path = dir.path() + "/f\xc3\xa9.txt";
  EXPECT_FALSE(FileExists(path));
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_TRUE(FileExists(path));
  EXPECT_TRUE(FileExistsW(Utf8ToWide(path)));
  // A null path counts as a missing file.
  EXPECT_FALSE(FileExists(static_cast<const char*>(nullptr)));
  EXPECT_FALSE(FileExistsW(Utf8ToWide(dir.path() + "/missing")));
}

TEST(WaitUtilsTest, PumpsRunTheInstalledPump) {
  // Static, so that the lambda can count without capturing anything.
  static int all = 0, timerAndPaint = 0;
  PumpMessages();  // no pump installed: nothing happens
  SetMessagePump([](WindowHandle, PumpKind kind) {
    (kind == PumpKind::AllMessages ? all : timerAndPaint)++;
  });
  PumpMessages();
  PumpTimerAndPaintMessages(nullptr);
  // Null removes the pump again, so of the three PumpMessages calls only the middle one is
  // counted.
  SetMessagePump(nullptr);
  PumpMessages();
  EXPECT_EQ(all, 1);
  EXPECT_EQ(timerAndPaint, 1);
}

TEST(WideTextTest, RoundTripAndInvalidInput) {
  // One, two, three and four byte sequences in turn, so each UTF-8 length is covered once.
  const std::wstring text = L"a\u00e9\u4e2d\U0001F600";
  EXPECT_EQ(WideToUtf8(text), "a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80");
  EXPECT_EQ(Utf8ToWide(WideToUtf8(text)), text);
  // The literal is split because the hex escape would otherwise swallow the b as another digit.
  EXPECT_EQ(Utf8ToWide("a\xff" "b"), L"a\uFFFDb");
  EXPECT_EQ(Utf8ToWide("\xe4\xb8"), L"\uFFFD");         // cut short
  EXPECT_EQ(Utf8ToWide("\xc0\x80"), L"\uFFFD");         // overlong
  // A lone surrogate has no UTF-8 form; it comes out as the three bytes of U+FFFD.
  EXPECT_EQ(WideToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xef\xbf\xbd");
}

}  // namespace
