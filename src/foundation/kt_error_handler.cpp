#include "foundation/kt_error_handler.h"

#include <climits>

#include "foundation/kt_error_messages.h"
#include "foundation/wide_text.h"
#include "platform/system_error.h"

namespace {

// The templates were made for a 1,024-character formatting buffer.
constexpr std::size_t kMaxMessageLength = 1023;

using Guard = std::lock_guard<std::recursive_mutex>;

}  // namespace

KTErrorHandler::KTErrorHandler() : log_(&ownLog_) {}

KTErrorHandler::~KTErrorHandler() { ownLog_.Close(); }

const wchar_t* KTErrorHandler::FindMessageTemplate(int code) {
  std::size_t count = 0;
  const KTErrorMessage* table = KTErrorMessageTable(&count);
  for (std::size_t i = 0; i < count; ++i)
    if (table[i].code == code) return table[i].text;
  return nullptr;
}

std::wstring KTErrorHandler::FormatMessage(const wchar_t* templ, const std::wstring& detail1,
                                           const std::wstring& detail2) {
  // The details are substituted by hand: they are wide texts, and a detail
  // must never be read as a format itself.
  std::wstring out;
  if (!templ) return out;
  int used = 0;
  for (const wchar_t* p = templ; *p; ++p) {
    if (p[0] == L'%' && p[1] == L's') {
      out += used == 0 ? detail1 : used == 1 ? detail2 : std::wstring();
      ++used;
      ++p;
    } else if (p[0] == L'%' && p[1] == L'%') {
      out += L'%';
      ++p;
    } else {
      out += *p;
    }
    if (out.size() >= kMaxMessageLength) break;
  }
  if (out.size() > kMaxMessageLength) out.resize(kMaxMessageLength);
  return out;
}

std::wstring KTErrorHandler::DetailsOrCode(int code, const std::wstring& detail1,
                                           const std::wstring& detail2) {
  std::wstring text = detail1;
  if (!detail2.empty()) {
    if (!text.empty()) text += L" ";
    text += detail2;
  }
  if (text.empty()) text = L"Error " + std::to_wstring(code);
  if (text.size() > kMaxMessageLength) text.resize(kMaxMessageLength);
  return text;
}

std::wstring KTErrorHandler::GetErrorText() {
  Guard guard(lock_);
  std::wstring text;
  if (code_ < 0) {
    if (const wchar_t* templ = FindMessageTemplate(code_)) {
      text = FormatMessage(templ, detail1_, detail2_);
    } else if (code_ != INT_MIN) {
      // Codes without a row carry a negated system error number.
      text = Utf8ToWide(lumacast::platform::systemMessageForWindowsNumber(-code_));
    }
    // A code neither the table nor the system knows (a peer's own error
    // code) still says what the caller knew, and at least which code it was.
    if (text.empty()) text = DetailsOrCode(code_, detail1_, detail2_);
  } else {
    text = L"OK";
  }
  text += L" [";
  text += GetErrorLocation();
  text += L"]";
  errorText_ = text;
  return text;
}

std::string KTErrorHandler::GetErrorTextUtf8() { return WideToUtf8(GetErrorText()); }

int KTErrorHandler::GetErrorCode() const {
  Guard guard(lock_);
  return code_;
}

void KTErrorHandler::SaveError() {
  Guard guard(lock_);
  savedCode_ = code_;
  savedErrorText_ = errorText_;
  savedDetail1_ = detail1_;
  savedDetail2_ = detail2_;
  savedLine_ = line_;
  savedFile_ = file_;
  savedLineText_ = lineText_;
}

void KTErrorHandler::RestoreError() {
  Guard guard(lock_);
  code_ = savedCode_;
  errorText_ = savedErrorText_;
  detail1_ = savedDetail1_;
  detail2_ = savedDetail2_;
  line_ = savedLine_;
  file_ = savedFile_;
  lineText_ = savedLineText_;
}

void KTErrorHandler::CopyError(const KTErrorHandler& other) {
  if (&other == this) return;
  // Both records may be in use on other threads; std::scoped_lock orders
  // the two locks so that two crossing copies cannot deadlock.
  std::scoped_lock guard(lock_, other.lock_);
  code_ = other.code_;
  errorText_ = other.errorText_;
  detail1_ = other.detail1_;
  detail2_ = other.detail2_;
  line_ = other.line_;
  file_ = other.file_;
  lineText_ = other.lineText_;
}

std::wstring KTErrorHandler::GetErrorLocation() {
  Guard guard(lock_);
  locationText_ = file_ + L":" + GetErrorLineText();
  return locationText_;
}

std::wstring KTErrorHandler::GetErrorLineText() {
  Guard guard(lock_);
  lineText_ = std::to_wstring(line_);
  return lineText_;
}

void KTErrorHandler::SetLog(Logger* log) {
  Guard guard(lock_);
  log_ = log ? log : &ownLog_;
}

Logger* KTErrorHandler::GetLog() const {
  Guard guard(lock_);
  return log_;
}

int KTErrorHandler::SetError(int code, const std::wstring& detail1, const std::wstring& detail2,
                             const char* sourcePath, int line) {
  Guard guard(lock_);
  code_ = code;
  detail1_ = detail1;
  detail2_ = detail2;
  line_ = line;
  ReportError(sourcePath);
  return code;
}

int KTErrorHandler::SetError(int code, const std::string& detail1, const std::string& detail2,
                             const char* sourcePath, int line) {
  return SetError(code, Utf8ToWide(detail1), Utf8ToWide(detail2), sourcePath, line);
}

void KTErrorHandler::ReportError(const char* sourcePath) {
  Guard guard(lock_);
  // The location is kept for successes too, so that "OK [file:line]" names
  // the place that cleared the error.
  file_ = Utf8ToWide(Logger::FilePart(sourcePath));
  if (code_ >= 0) return;
  const std::string text = WideToUtf8(GetErrorText());
  log_->PrintPlain(Logger::LEVEL_ERROR, "ErrorCode=%d -> %s", code_, text.c_str());
}
