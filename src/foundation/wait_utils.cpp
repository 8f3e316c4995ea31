/*
 * Tests files by opening them, and forwards event pumping to one process-wide callback, which may
 * be replaced while other threads pump.
 */
#include "foundation/wait_utils.h"

#include <atomic>
#include <cstdio>

#include "foundation/wide_text.h"

namespace {
std::atomic<MessagePumpFunction> gPump{nullptr};
}

bool FileExists(const char* path) {
  if (!path) return false;
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

bool FileExists(const std::string& path) { return FileExists(path.c_str()); }

bool FileExistsW(const wchar_t* path) {
  return path && FileExists(WideToUtf8(std::wstring(path)));
}

bool FileExistsW(const std::wstring& path) { return FileExists(WideToUtf8(path)); }

void SetMessagePump(MessagePumpFunction pump) { gPump.store(pump); }

void PumpMessages(WindowHandle window) {
  // A single load serves both the test and the call, so a concurrent SetMessagePump(nullptr)
  // cannot make the pointer null in between.
  if (MessagePumpFunction pump = gPump.load()) pump(window, PumpKind::AllMessages);
}

void PumpTimerAndPaintMessages(WindowHandle window) {
  if (MessagePumpFunction pump = gPump.load()) pump(window, PumpKind::TimerAndPaint);
}
