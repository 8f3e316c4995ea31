#pragma once
// The error record every receiver-SDK class inherits: the last error (a
// negative code, two detail texts, source file and line), a saved copy, and
// the SDK log (Logger) that errors are reported to.
//
// Typical use in an operation that fails:
//     return SetError(-6528001, ipText, portText);   // records caller's file:line
// and on success:
//     SetError(0);
#include <mutex>
#include <string>

#include "foundation/logger.h"

class KTErrorHandler {
 public:
  KTErrorHandler();
  virtual ~KTErrorHandler();
  KTErrorHandler(const KTErrorHandler&) = delete;
  KTErrorHandler& operator=(const KTErrorHandler&) = delete;

  // Message of the current error: the table template with the details
  // filled in (codes below 0 in the table), the system's text for -code
  // (other codes below 0; where the system has none, the details, or
  // "Error <code>" without them), or "OK"; then " [file:line]".
  virtual std::wstring GetErrorText();
  virtual int GetErrorCode() const;
  virtual void SaveError();
  virtual void RestoreError();
  virtual void CopyError(const KTErrorHandler& other);
  // "file:line" of the current error.
  virtual std::wstring GetErrorLocation();
  // The log errors are reported to (not owned). Before a call, reports go to
  // an embedded log that is never opened, i.e. nowhere.
  virtual void SetLog(Logger* log);
  virtual Logger* GetLog() const;

  // GetErrorText() as UTF-8.
  std::string GetErrorTextUtf8();
  // The line of the current error as decimal text.
  std::wstring GetErrorLineText();

  // Records an error with the caller's source location and reports it to
  // the log when the code is negative. Returns the code.
  int SetError(int code, const std::wstring& detail1 = std::wstring(),
               const std::wstring& detail2 = std::wstring(),
               const char* sourcePath = __builtin_FILE(), int line = __builtin_LINE());
  // The same with UTF-8 details.
  int SetError(int code, const std::string& detail1, const std::string& detail2 = std::string(),
               const char* sourcePath = __builtin_FILE(), int line = __builtin_LINE());

  // Writes "ErrorCode=%d -> %s" at level ERROR when the code is negative;
  // takes the file part of sourcePath as the error's file.
  void ReportError(const char* sourcePath);

  // The message template of a code, or null when the table has no row.
  static const wchar_t* FindMessageTemplate(int code);
  // A template with "%s" places filled with the two details in order,
  // limited to 1,023 characters.
  static std::wstring FormatMessage(const wchar_t* templ, const std::wstring& detail1,
                                    const std::wstring& detail2);
  // The message of a code without a template or system text: the details,
  // or "Error <code>" when there are none.
  static std::wstring DetailsOrCode(int code, const std::wstring& detail1, const std::wstring& detail2);

 protected:
  // The lock that guards the current error; derived classes hold it around
  // a multi-step recording.
  std::recursive_mutex& ErrorLock() const { return lock_; }

 private:
  mutable std::recursive_mutex lock_;
  int code_ = 0;
  int savedCode_ = 0;
  std::wstring errorText_;
  std::wstring detail1_, detail2_;
  std::wstring savedErrorText_, savedDetail1_, savedDetail2_;
  int line_ = 0;
  int savedLine_ = 0;
  std::wstring file_;
  std::wstring lineText_;
  std::wstring savedFile_, savedLineText_;
  std::wstring locationText_;
  Logger* log_;
  Logger ownLog_;
};
