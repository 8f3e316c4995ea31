#pragma once
// The receiver SDK's levelled log: time-stamped lines with a severity into a
// file or standard error, one line at a time under a lock.
//
// Line: "HH:MM:SS.mmm " + level name + "| " + message [+ " [file:line]"] + LF.
#include <cstdarg>
#include <cstdio>
#include <mutex>

class Logger {
 public:
  // Levels: smaller is more severe. A line is written when its level is at
  // most the maximum level given to Open().
  enum Level : int {
    LEVEL_FATAL = 0,
    LEVEL_ALERT = 100,
    LEVEL_CRIT = 200,
    LEVEL_ERROR = 300,
    LEVEL_WARN = 400,
    LEVEL_NOTICE = 500,
    LEVEL_INFO = 600,
    LEVEL_DEBUG = 700,
    LEVEL_VERBOSE = 800,
  };

  // The message part of a line holds at most this many characters (the
  // terminating zero makes the buffer 1,024 bytes); longer messages are
  // replaced by "Logger: BUFFER OVERFLOW! size=N".
  static constexpr int kMessageBufferSize = 1024;

  Logger() = default;
  virtual ~Logger();
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  // Closes a file already open, then opens path ("a+" when append, else
  // "w"); a null path selects standard error. 0 on success, -10 when the
  // file cannot be opened (the log then stays closed).
  int Open(const char* path, int maxLevel, bool append);
  void Close();
  bool IsOpen() const;
  int GetMaxLevel() const;

  // One line with the calling code's source file (its last path component)
  // and line appended. The file name never becomes part of a format.
  void Print(const char* sourcePath, int line, int level, const char* format, ...)
      __attribute__((format(printf, 5, 6)));
  void VPrint(const char* sourcePath, int line, int level, const char* format, va_list args);
  // One line without source location.
  void PrintPlain(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void VPrintPlain(int level, const char* format, va_list args);

  // The fixed name of a level as written in a line ("ERROR ", "UNKNOWN").
  static const char* LevelName(int level);
  // The last component of a source path ('/' or '\\' separated).
  static const char* FilePart(const char* sourcePath);

 protected:
  // Writes one finished line (with its LF) to the current stream and flushes.
  // Override to capture lines.
  virtual void Write(const char* line);

  FILE* currentStream() const { return currentStream_; }

 private:
  enum class Sink { None, Stderr, File };

  void WriteLine(FILE* stream, int level, const char* sourcePath, int line, const char* format,
                 va_list args);
  FILE* SelectedStream() const;

  mutable std::recursive_mutex lock_;
  FILE* file_ = nullptr;
  FILE* currentStream_ = nullptr;
  int maxLevel_ = LEVEL_VERBOSE;
  Sink sink_ = Sink::None;
};

// Print with the caller's source location: KT_LOG(log, Logger::LEVEL_INFO, "x=%d", x).
#define KT_LOG(logger, level, ...) (logger)->Print(__FILE__, __LINE__, (level), __VA_ARGS__)
