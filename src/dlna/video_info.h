#pragma once
// CVideoInfo: the thin reader over the MediaInfo library (loaded at run time
// on first use and kept loaded) that tells what a media file holds.
#include <cstdint>
#include <string>

namespace dlna {

class CVideoInfo {
 public:
  CVideoInfo();
  ~CVideoInfo();
  CVideoInfo(const CVideoInfo&) = delete;
  CVideoInfo& operator=(const CVideoInfo&) = delete;

  // Non-zero when MediaInfo read the file. The path is Unicode; only a plain
  // file is handed to MediaInfo (a FIFO or device would stall it).
  int Open(const std::wstring& path);
  void Close();
  // False when the MediaInfo library could not be loaded.
  bool LibraryLoaded() const { return handle_ != nullptr; }

  const std::wstring& FileName() const { return fileName_; }
  const std::wstring& FileExtension() const { return extension_; }
  const std::wstring& VideoCodec() const { return videoCodec_; }
  const std::wstring& AudioCodec() const { return audioCodec_; }
  const std::wstring& ImageCodec() const { return imageCodec_; }
  const std::wstring& Resolution() const { return resolution_; }
  std::uint64_t FileSize() const;
  std::uint64_t DurationMs() const;
  std::uint64_t BitRate() const;
  int ImageWidth() const { return imageWidth_; }
  int ImageHeight() const { return imageHeight_; }

  // What every query answers when the library is missing.
  static const wchar_t* UnableToLoadText();

 private:
  std::wstring Query(int streamKind, const wchar_t* parameter);

  void* handle_ = nullptr;
  int fd_ = -1;
  std::wstring fileName_, extension_, videoCodec_, audioCodec_, imageCodec_;
  std::wstring fileSize_, duration_, bitRate_, resolution_;
  int imageWidth_ = 0, imageHeight_ = 0;
};

// Leading decimal digits of a wide text as an unsigned number (0 when none).
std::uint64_t WideDecimal(const std::wstring& text);

}  // namespace dlna
