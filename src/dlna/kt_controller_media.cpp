// Publishing a local file to the selected renderer: the media check, the URL
// from the HTTP file server, the DIDL-Lite description and SetAVTransportURI.
#include <sys/stat.h>

#include <algorithm>

#include "dlna/kt_controller_internal.h"
#include "dlna/media_tables.h"
#include "dlna/pseudo_web_server.h"
#include "dlna/session_media_server.h"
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

// The half second a Stop is given to take before SetAVTransportURI.
constexpr int kStopSettleMs = 500;

// A state, asked while the Stop may or may not have reached the renderer,
// on which that Stop changes nothing: nothing is left for it to settle.
bool NothingToSettle(int state) { return state == kStopped || state == kNoMedia; }

std::int64_t Nanoseconds(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + static_cast<std::int64_t>(t.tv_nsec);
}

}  // namespace

bool KTDController::CheckedFile::operator==(const CheckedFile& other) const {
  return path == other.path && device == other.device && inode == other.inode && size == other.size &&
         modifiedNs == other.modifiedNs && changedNs == other.changedNs;
}

// The file as the system describes it now; false when it cannot be asked.
bool KTDController::StampOf(const std::wstring& path, CheckedFile* stamp) {
  struct stat facts {};
  if (::stat(WideToUtf8(path).c_str(), &facts) != 0 || !S_ISREG(facts.st_mode)) return false;
  stamp->path = path;
  stamp->device = static_cast<std::uint64_t>(facts.st_dev);
  stamp->inode = static_cast<std::uint64_t>(facts.st_ino);
  stamp->size = static_cast<std::uint64_t>(facts.st_size);
  stamp->modifiedNs = Nanoseconds(facts.st_mtim);
  stamp->changedNs = Nanoseconds(facts.st_ctim);
  return true;
}

int KTDController::CheckMediaFile(const std::wstring& path, int) {
  {
    std::lock_guard<std::mutex> guard(mediaLock_);
    media_.mediaClass = kMediaOther;
  }
  // A file checked before and unchanged since (same file, size and times)
  // keeps what its check found: reading it through again finds the same.
  CheckedFile stamp;
  const bool stamped = StampOf(path, &stamp);
  if (stamped) {
    std::lock_guard<std::mutex> checked(checkedLock_);
    if (checkedValid_ && checked_ == stamp) {
      DLNA_LOG("======== The media check of the unchanged file is kept by ID: %d ========", id_);
      std::lock_guard<std::mutex> guard(mediaLock_);
      media_ = checkedMedia_;
      fileName_ = checkedName_;
      metadata_.clear();
      return 0;
    }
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
  const std::string name = WideToUtf8(info.FileName());
  {
    std::lock_guard<std::mutex> guard(mediaLock_);
    media_ = m;
    fileName_ = name;
    metadata_.clear();
  }
  // Kept only when the file read is still the one stamped before the read.
  CheckedFile after;
  std::lock_guard<std::mutex> checked(checkedLock_);
  checkedValid_ = stamped && StampOf(path, &after) && after == stamp;
  if (checkedValid_) {
    checked_ = stamp;
    checkedMedia_ = m;
    checkedName_ = name;
  }
  return 0;
}

int KTDController::GenerateMediaURI(const std::wstring& path, std::string* url, const std::string& address,
                                    int port) {
  DLNA_LOG("======== Start to generate the Media URI by PWS by ID: %d ========", id_);
  url->clear();
  // The session's server, started once for the session (its port checked
  // then), publishes the file in place of the session's previous one.
  const SessionMediaServer::Outcome published = mediaServer_->Publish(path, port);
  switch (published.failedAt) {
    case SessionMediaServer::Step::kShutdown:
      DLNA_LOG("======== PWS Shutdown Failed by reason %d by ID: %d ========", published.result, id_);
      return kPwsShutdownFailed;
    case SessionMediaServer::Step::kInitialize:
      DLNA_LOG("======== PWS Initialize Failed by reason %d by ID: %d ========", published.result, id_);
      return kPwsInitFailed;
    case SessionMediaServer::Step::kStart:
      DLNA_LOG("======== PWS Start Failed by reason %d by ID: %d ========", published.result, id_);
      return kPwsRegisterFailed;
    case SessionMediaServer::Step::kNone:
      break;
  }
  const int listening = published.listeningPort;
  const std::string built = "http://" + address + ":" +
                            std::to_string(static_cast<std::uint16_t>(listening ? listening : port)) +
                            published.urlPath;
  if (built.size() > kMaxMediaUrl) return kPwsRegisterFailed;
  *url = built;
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

// The Stop of a push from its request to its answer.
class KTDController::PendingStop {
 public:
  explicit PendingStop(KTDController& controller) : controller_(controller) {
    sent_ = controller_.SendStop(&ticket_) == 0;
  }
  ~PendingStop() { Wait(); }
  void Wait() {
    if (sent_) controller_.AwaitStop(ticket_);
    sent_ = false;
  }

 private:
  KTDController& controller_;
  std::uint64_t ticket_ = 0;
  bool sent_ = false;
};

// What is left, once the Stop of a push is answered, of the half second it
// is given to take: nothing when the state asked beside it leaves nothing to
// settle; the wait for that answer counts against the half second.
int KTDController::SettleBound(const std::shared_ptr<StateQuery>& before) {
  const std::int64_t until = SteadyMs() + kStopSettleMs;
  if (NothingToSettle(StateAnswer(before, kStopSettleMs))) return 0;
  return static_cast<int>(std::max<std::int64_t>(until - SteadyMs(), 0));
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
  // The Stop goes out now and is answered while the file is checked and
  // published; SetAVTransportURI waits for its answer (on every way out the
  // answer is waited for, so no push leaves its Stop pending). The
  // renderer's state is asked beside it: a renderer that was stopped (or
  // had no media) before or after the Stop has nothing left to settle.
  PendingStop stop(*this);
  const std::shared_ptr<StateQuery> before = AskTransportStateLater(kStopSettleMs);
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
    stop.Wait();
    return SetUri(url, metadata, SettleBound(before));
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
  stop.Wait();
  return SetUri(url, metadata, SettleBound(before));
}

}  // namespace dlna
