#include "dlna/video_info.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <locale.h>
#include <mutex>

#define UNICODE
#include <MediaInfoDLL/MediaInfoDLL.h>

#include "foundation/wide_text.h"

namespace dlna {

namespace {

// The header keeps the library's handle in statics of this translation unit;
// loading once, under a lock, is ours to do. "Legacy" brings back the Codec
// field the checks compare.
bool LoadMediaInfo() {
  static std::once_flag once;
  static bool loaded = false;
  std::call_once(once, [] {
    loaded = MediaInfoDLL_Load() == 1 && MediaInfo_Module != nullptr;
    if (loaded) MediaInfo_Option(nullptr, L"Legacy", L"1");
  });
  return loaded;
}

// MediaInfo turns the wide path into a file name with the C library's
// conversion of the calling thread's locale; UTF-8 for this thread only keeps
// every name reachable whatever the process locale is.
std::size_t OpenByName(void* handle, const std::wstring& path) {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  const locale_t previous = utf8 ? uselocale(utf8) : static_cast<locale_t>(nullptr);
  const std::size_t opened = MediaInfo_Open(handle, path.c_str());
  if (utf8) uselocale(previous);
  return opened;
}

std::wstring LastComponent(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"/\\");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::uint64_t WideDecimal(const std::wstring& text) {
  std::uint64_t value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') break;
    const std::uint64_t next = value * 10 + static_cast<std::uint64_t>(c - L'0');
    if (next / 10 != value) return UINT64_MAX;  // saturate rather than wrap
    value = next;
  }
  return value;
}

const wchar_t* CVideoInfo::UnableToLoadText() { return L"Unable to load MediaInfo Library"; }

CVideoInfo::CVideoInfo() {
  if (LoadMediaInfo()) handle_ = MediaInfo_New();
}

CVideoInfo::~CVideoInfo() {
  Close();
  if (handle_) MediaInfo_Delete(handle_);
}

std::wstring CVideoInfo::Query(int streamKind, const wchar_t* parameter) {
  if (!handle_) return UnableToLoadText();
  const wchar_t* value = MediaInfo_Get(
      handle_, static_cast<MediaInfo_stream_C>(streamKind), 0, parameter, MediaInfo_Info_Text, MediaInfo_Info_Name);
  return value ? std::wstring(value) : std::wstring();
}

int CVideoInfo::Open(const std::wstring& path) {
  Close();
  fileName_ = LastComponent(path);
  const size_t dot = fileName_.rfind(L'.');
  extension_ = dot == std::wstring::npos ? std::wstring() : fileName_.substr(dot + 1);
  if (!handle_) return 0;
  fd_ = ::open(WideToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  struct stat st {};
  // Only plain files: a FIFO or device would stall or never end.
  if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    Close();
    return 0;
  }
  // MediaInfo opens the path itself: given the name it picks its parser by
  // the extension (given /proc/self/fd/N it would try every parser and read
  // the whole file). The path must still be the plain file checked above.
  const std::string utf8 = WideToUtf8(path);
  struct stat now {};
  if (::stat(utf8.c_str(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino ||
      !OpenByName(handle_, path)) {
    Close();
    return 0;
  }
  videoCodec_ = Query(MediaInfo_Stream_Video, L"Codec");
  audioCodec_ = Query(MediaInfo_Stream_Audio, L"Codec");
  imageCodec_ = Query(MediaInfo_Stream_Image, L"Codec");
  fileSize_ = Query(MediaInfo_Stream_General, L"FileSize");
  duration_ = Query(MediaInfo_Stream_General, L"Duration");
  if (!audioCodec_.empty()) {
    bitRate_ = Query(MediaInfo_Stream_Audio, L"BitRate");
    duration_ = Query(MediaInfo_Stream_Audio, L"Duration");
  }
  if (!videoCodec_.empty() || !imageCodec_.empty()) {
    const int kind = videoCodec_.empty() ? MediaInfo_Stream_Image : MediaInfo_Stream_Video;
    const std::wstring width = Query(kind, L"Width");
    const std::wstring height = Query(kind, L"Height");
    if (videoCodec_.empty()) {
      imageWidth_ = static_cast<int>(std::min<std::uint64_t>(WideDecimal(width), INT32_MAX));
      imageHeight_ = static_cast<int>(std::min<std::uint64_t>(WideDecimal(height), INT32_MAX));
    }
    if (width != L"0" && height != L"0") resolution_ = width + L"x" + height;
  }
  return 1;
}

void CVideoInfo::Close() {
  if (handle_) MediaInfo_Close(handle_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::uint64_t CVideoInfo::FileSize() const { return WideDecimal(fileSize_); }
std::uint64_t CVideoInfo::DurationMs() const { return WideDecimal(duration_); }
std::uint64_t CVideoInfo::BitRate() const { return WideDecimal(bitRate_); }

}  // namespace dlna
