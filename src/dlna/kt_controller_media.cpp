// Publishing a local file to the selected renderer: the media check, the URL
// from the HTTP file server, the DIDL-Lite description and SetAVTransportURI.
#include "dlna/kt_controller_internal.h"
#include "dlna/media_tables.h"
#include "dlna/pseudo_web_server.h"
#include "dlna/video_file_stream.h"
#include "dlna/video_info.h"
#include "foundation/wide_text.h"

namespace dlna {

namespace {

const wchar_t* const kRefusedVideo[] = {L"DIV3", L"DIV4", L"DIV5", L"DIVX", L"divx", L"DX50", L"H.263"};

int SupportCheck(const CVideoInfo& info) {
  if (info.VideoCodec().empty() && info.AudioCodec().empty() && info.ImageCodec().empty()) return kVideoUnsupported;
  for (const wchar_t* codec : kRefusedVideo)
    if (info.VideoCodec() == codec) return kVideoUnsupported;
  if (info.AudioCodec() == L"AC3") return kAudioUnsupported;
  return 0;
}

// Leading digits of text, 0 when none.
std::uint64_t LeadingNumber(const std::string& text) {
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9' || value > UINT64_MAX / 10 - 9) break;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

class ScopedFlag {
 public:
  explicit ScopedFlag(std::atomic<bool>& flag) : flag_(flag) { flag_ = true; }
  ~ScopedFlag() { flag_ = false; }

 private:
  std::atomic<bool>& flag_;
};

}  // namespace

int KTDController::CheckMediaFile(const std::wstring& path, int) {
  {
    std::lock_guard<std::mutex> guard(mediaLock_);
    media_.mediaClass = kMediaOther;
  }
  DLNA_LOG("======== Support MEDIAINFO Library by ID: %d ========", id_);
  CVideoInfo info;
  info.Open(path);
  info.Close();
  const int support = SupportCheck(info);
  if (support == kVideoUnsupported) DLNA_LOG("======== The video codec is unsupport by ID: %d ========", id_);
  if (support == kAudioUnsupported) DLNA_LOG("======== The audio codec is unsupport by ID: %d ========", id_);
  if (support != 0) return support;

  MediaDescription m;
  m.mediaClass = !info.VideoCodec().empty() ? kMediaVideo
                 : !info.AudioCodec().empty() ? kMediaAudio
                 : !info.ImageCodec().empty() ? kMediaImage
                                               : kMediaOther;
  DLNA_LOG("======== CVideoInfo library is loding by ID: %d ========", id_);
  m.duration = static_cast<std::int64_t>(std::min<std::uint64_t>(info.DurationMs() / 1000, INT64_MAX / 2));
  m.fileSize = info.FileSize();
  m.extension = WideToUtf8(info.FileExtension());
  if (m.mediaClass == kMediaVideo || m.mediaClass == kMediaImage) m.resolution = WideToUtf8(info.Resolution());
  if (m.mediaClass == kMediaAudio) m.bitRate = info.BitRate();
  // 64-bit: size times 8 overflows 32 bits from 512 MiB on.
  if (m.duration == 0 && m.mediaClass != kMediaImage && m.bitRate != 0)
    m.duration = static_cast<std::int64_t>(std::min<std::uint64_t>(
        m.fileSize > UINT64_MAX / 8 ? UINT64_MAX : m.fileSize * 8 / m.bitRate, INT64_MAX / 2));
  if (!m.resolution.empty()) {
    const std::size_t x = m.resolution.find('x');
    const std::uint64_t width = LeadingNumber(m.resolution);
    const std::uint64_t height = x == std::string::npos ? 0 : LeadingNumber(m.resolution.substr(x + 1));
    if (m.mediaClass == kMediaVideo && (width > 1920 || height > 1080)) {
      DLNA_LOG("======== The video resolution is over limit, this would cause the decoder init failed by ID: %d ========", id_);
      return kResolutionTooLarge;
    }
    const std::string name = WideToUtf8(info.FileName());
    if (m.mediaClass == kMediaImage && (name.find(".bmp") != std::string::npos || name.find(".BMP") != std::string::npos) &&
        width * height > 0x500000) {
      DLNA_LOG("======== The image resolution is over limit, this would cause the decoder init failed by ID: %d ========", id_);
      return kResolutionTooLarge;
    }
  }
  if (m.duration == 0 && m.mediaClass != kMediaImage) m.duration = kUnknownDuration;
  std::lock_guard<std::mutex> guard(mediaLock_);
  media_ = m;
  fileName_ = WideToUtf8(info.FileName());
  metadata_.clear();
  return 0;
}

int KTDController::GenerateMediaURI(const std::wstring& path, std::string* url, const std::string& address,
                                    int port) {
  DLNA_LOG("======== Start to generate the Media URI by PWS by ID: %d ========", id_);
  url->clear();
  // A fresh publisher takes over from the previous one, which withdraws its
  // file when it goes; the server keeps running while one holds it.
  auto publisher = std::make_unique<VideoFileStream>();
  int result = publisher->Shutdown();
  if (result < 0) {
    DLNA_LOG("======== PWS Shutdown Failed by reason %d by ID: %d ========", result, id_);
    return kPwsShutdownFailed;
  }
  result = publisher->Initialize(static_cast<std::uint16_t>(port), false);
  if (result < 0) {
    DLNA_LOG("======== PWS Initialize Failed by reason %d by ID: %d ========", result, id_);
    return kPwsInitFailed;
  }
  std::string urlPath;
  result = publisher->Start(path, &urlPath);
  if (result < 0) {
    DLNA_LOG("======== PWS Start Failed by reason %d by ID: %d ========", result, id_);
    return kPwsRegisterFailed;
  }
  const int listening = publisher->ListeningPort();
  const std::string built =
      "http://" + address + ":" + std::to_string(static_cast<std::uint16_t>(listening ? listening : port)) + urlPath;
  if (built.size() > kMaxMediaUrl) return kPwsRegisterFailed;
  *url = built;
  std::unique_ptr<VideoFileStream> previous;
  {
    std::lock_guard<std::mutex> guard(mediaLock_);
    previous = std::move(publisher_);
    publisher_ = std::move(publisher);
    publishedPath_ = path;
  }
  previous.reset();
  return 0;
}

bool KTDController::BuildMetaData(const std::string& url, std::string* metadata) {
  MediaDescription m;
  {
    std::lock_guard<std::mutex> guard(mediaLock_);
    m = media_;
  }
  if (!BuildDidlLite(&m, url, metadata)) return false;
  std::lock_guard<std::mutex> guard(mediaLock_);
  media_.mediaClass = m.mediaClass;
  metadata_ = *metadata;
  DLNA_LOG("======== MetaData: %s by ID:%d ========", metadata_.c_str(), id_);
  return true;
}

int KTDController::MediaSourceByLocalFile(const std::wstring& path, const std::string& address, int port,
                                          int mediaClass) {
  ScopedFlag inside(insideMediaSource_);
  const std::string shown = WideToUtf8(path);
  DLNA_LOG("======== MediaSourceByLocalFile %s\tMediaType %d by ID %d ========", shown.c_str(), mediaClass, id_);
  if (!Selected()) {
    DLNA_LOG("======== The target device didn't connect or discover by ID %d ========", id_);
    return kNoRenderer;
  }
  if (destructing_) {
    DLNA_LOG("======== MediaSourceByLocalFile didn't execute due to destructor section by ID %d ========", id_);
    return kActionFailed;
  }
  DLNA_LOG("======== Before SetUri, We do the Stop action first by ID %d ========", id_);
  StopEx();
  DLNA_LOG("======== Get the repeat flag %d by ID: %d ========", repeat_ ? 1 : 0, id_);
  std::string url, metadata;
  if (!repeat_) {
    DLNA_LOG("======== The repeat flag didn't open  by ID %d ========", id_);
    int result = CheckMediaFile(path, mediaClass);
    if (result != 0) {
      DLNA_LOG("======== The media may not exist or the codec is not supported %d  by ID %d ========", result, id_);
      return result;
    }
    result = GenerateMediaURI(path, &url, address, port);
    if (result != 0) {
      DLNA_LOG("======== Generating the URI is failed for reason %d  by ID %d ========", result, id_);
      return result;
    }
    if (!BuildMetaData(url, &metadata)) return kActionFailed;
    return SetUri(url, metadata);
  }
  // Repeat: publish again only when the file changed.
  std::uint64_t storedSize;
  std::string storedMetadata;
  {
    std::lock_guard<std::mutex> guard(mediaLock_);
    storedSize = media_.fileSize;
    storedMetadata = metadata_;
  }
  CVideoInfo info;
  std::uint64_t size = 0;
  if (info.Open(path)) {
    size = info.FileSize();
  } else {
    const std::size_t at = storedMetadata.find("size=\"");
    size = at == std::string::npos ? 0 : LeadingNumber(storedMetadata.substr(at + 6));
  }
  info.Close();
  if (size != storedSize) {
    if (CheckMediaFile(path, mediaClass) == 0) {
      const int result = GenerateMediaURI(path, &url, address, port);
      if (result != 0) {
        DLNA_LOG("======== Generating the URI is failed for reason %d ========", result);
        return result;
      }
      if (!BuildMetaData(url, &metadata)) return kActionFailed;
    }
  }
  return SetUri(url, metadata);
}

}  // namespace dlna
