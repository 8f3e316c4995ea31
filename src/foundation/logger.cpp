/*
 * Formats each line in a fixed buffer and sends it to the selected sink, which is none until Open
 * succeeds. The variadic methods forward to the va_list ones, which take the lock, drop lines
 * above the maximum level and pass the rest to WriteLine. That ends in the virtual Write, so an
 * override runs with the lock held. The mutex is recursive because Open calls Close while holding
 * it.
 */
#include "foundation/logger.h"

#include <cstring>
#include <string>

#include "platform/time_services.h"

namespace {

struct LevelRow {
  int level;
  const char* name;
};

// Names are padded to six characters to align the separator; "VERBOSE" has seven and shifts its
// line by one.
constexpr LevelRow kLevels[] = {
    {Logger::LEVEL_FATAL, "FATAL "}, {Logger::LEVEL_ALERT, "ALERT "},
    {Logger::LEVEL_CRIT, "CRIT  "},  {Logger::LEVEL_ERROR, "ERROR "},
    {Logger::LEVEL_WARN, "WARN  "},  {Logger::LEVEL_NOTICE, "NOTICE"},
    {Logger::LEVEL_INFO, "INFO  "},  {Logger::LEVEL_DEBUG, "DEBUG "},
    {Logger::LEVEL_VERBOSE, "VERBOSE"},
};

}  // namespace

Logger::~Logger() { Close(); }

int Logger::Open(const char* path, int maxLevel, bool append) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  Close();
  maxLevel_ = maxLevel;
  if (!path) {
    sink_ = Sink::Stderr;
    return 0;
  }
  file_ = std::fopen(path, append ? "a+" : "w");
  if (!file_) return -10;
  sink_ = Sink::File;
  return 0;
}

void Logger::Close() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  sink_ = Sink::None;
  // Standard error is never stored in file_, so it is not closed here.
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  currentStream_ = nullptr;
}

bool Logger::IsOpen() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return sink_ != Sink::None;
}

int Logger::GetMaxLevel() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return maxLevel_;
}

const char* Logger::LevelName(int level) {
  for (const auto& row : kLevels)
    if (row.level == level) return row.name;
  return "UNKNOWN";
}

const char* Logger::FilePart(const char* sourcePath) {
  if (!sourcePath) return "";
  // The result points into the argument and lives only as long as it does; a path ending in a
  // separator gives an empty text.
  const char* part = sourcePath;
  for (const char* p = sourcePath; *p; ++p)
    if (*p == '/' || *p == '\\') part = p + 1;
  return part;
}

FILE* Logger::SelectedStream() const {
  switch (sink_) {
    case Sink::Stderr: return stderr;
    case Sink::File: return file_;
    case Sink::None: break;
  }
  return nullptr;
}

void Logger::Print(const char* sourcePath, int line, int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  VPrint(sourcePath, line, level, format, args);
  va_end(args);
}

void Logger::VPrint(const char* sourcePath, int line, int level, const char* format,
                    va_list args) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  FILE* stream = SelectedStream();
  // With a maximum of 400, a line at 300 is written and one at 500 is dropped.
  if (!stream || level > maxLevel_) return;
  WriteLine(stream, level, sourcePath ? sourcePath : "", line, format, args);
}

void Logger::PrintPlain(int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  VPrintPlain(level, format, args);
  va_end(args);
}

void Logger::VPrintPlain(int level, const char* format, va_list args) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  FILE* stream = SelectedStream();
  if (!stream || level > maxLevel_) return;
  WriteLine(stream, level, nullptr, 0, format, args);
}

void Logger::WriteLine(FILE* stream, int level, const char* sourcePath, int line,
                       const char* format, va_list args) {
  currentStream_ = stream;

  char message[kMessageBufferSize];
  // vsnprintf returns the full length even when it had to cut the text, which is how an overflow
  // is noticed below.
  int needed = format ? std::vsnprintf(message, sizeof message, format, args) : -1;
  if (needed >= 0 && sourcePath) {
    // The location is appended after formatting, so a file name can never
    // act as a format.
    char location[512];
    const int locationLength =
        std::snprintf(location, sizeof location, " [%s:%d]", FilePart(sourcePath), line);
    if (locationLength < 0) {
      needed = -1;
    } else {
      const int total = needed + locationLength;
      // The sum must stay below 1024 to leave room for the terminating zero: 1000 characters plus
      // the 11 of " [a.cpp:12]" fit, while 1015 plus 11 are reported as size=1026.
      if (total < kMessageBufferSize)
        std::memcpy(message + needed, location, static_cast<std::size_t>(locationLength) + 1);
      needed = total;
    }
  }
  if (needed < 0 || needed >= kMessageBufferSize)
    std::snprintf(message, sizeof message, "Logger: BUFFER OVERFLOW! size=%d", needed);

  const lumacast::platform::LocalTime now = lumacast::platform::localTimeNow();
  std::string text;
  // Stamp 13, level name up to 7, separator 2, message up to 1023 and newline 1 make 1046, within
  // the 1056 reserved.
  text.reserve(32 + kMessageBufferSize);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%02hd:%02hd:%02hd.%03hd ", static_cast<short>(now.hour),
                static_cast<short>(now.minute), static_cast<short>(now.second),
                static_cast<short>(now.milliseconds));
  text += stamp;
  text += LevelName(level);
  text += "| ";
  text += message;
  text += '\n';
  Write(text.c_str());
}

void Logger::Write(const char* line) {
  if (!currentStream_) return;
  std::fputs(line, currentStream_);
  // Flushing each line keeps it from being lost in the stdio buffer if the process dies.
  std::fflush(currentStream_);
}
