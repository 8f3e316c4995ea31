#pragma once
// The media publisher: registers a local file with the HTTP file server so a
// renderer can fetch it, and withdraws it again.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "foundation/kt_error_handler.h"

namespace dlna {

struct PwsFunctions;

// Publisher result codes.
constexpr int kPwsLoadFailure = static_cast<int>(0xFF9C6205);
constexpr int kPwsMultipleInstances = static_cast<int>(0xFF9C6206);
constexpr int kPwsNotRunning = static_cast<int>(0xFF9C6207);
constexpr int kPwsDeregisterFailed = static_cast<int>(0xFF9C6208);
constexpr int kPwsRegisterFailed = static_cast<int>(0xFF9C6209);
constexpr int kPwsShutdownFailed = static_cast<int>(0xFF9C620A);
constexpr int kPwsInitFailed = static_cast<int>(0xFF9C620B);
constexpr int kPwstNotEnabled = static_cast<int>(0xFF9C61A5);
constexpr int kCreateObjectFailed = static_cast<int>(0xFF9C67E7);

// The transcoding server variant: not available, every operation fails.
class PWSTStream : public KTErrorHandler {
 public:
  int Initialize(std::uint16_t port);
  int Register(const std::wstring& path);
  int Deregister();
  int Shutdown();
};

// Loader and wrapper of the HTTP file server library.
class PWSStream : public KTErrorHandler {
 public:
  PWSStream();
  ~PWSStream() override;

  int Initialize(std::uint16_t port);
  // Publishes path; urlPath receives the path part of its URL.
  int Register(const std::wstring& path, std::string* urlPath);
  // Withdraws the last registered file.
  int Deregister();
  int Shutdown();
  // The port the server listens on: the one asked for, or the kernel's
  // choice when 0 was asked and the built-in server runs.
  int ListeningPort() const;

 private:
  const PwsFunctions* functions_ = nullptr;
  std::uint16_t port_ = 0;
  std::string lastUrlPath_;
};

class VideoFileStream : public KTErrorHandler {
 public:
  VideoFileStream();
  ~VideoFileStream() override;

  virtual int Initialize(std::uint16_t port, bool transcode);
  virtual int Start(const std::wstring& path, std::string* urlPath);
  virtual int Stop(const std::wstring& path);
  // Withdraws the file this publisher published and publishes path in its
  // place, on the server it holds (its hold on the server stays as it is).
  virtual int Republish(const std::wstring& path, std::string* urlPath);
  virtual int Shutdown();
  virtual bool IsAvailable() const { return true; }

  bool Initialized() const { return initialized_; }
  bool Started() const { return started_; }
  int ListeningPort() const { return plain_.ListeningPort(); }

  // The process-wide reference count of the HTTP server: every successful
  // initialisation adds one hold (also a repeated one), every stop of a
  // started publisher and the publisher's end release one.
  static int ReferenceCount();

 private:
  PWSTStream transcoding_;
  PWSStream plain_;
  bool initialized_ = false;
  bool started_ = false;
  bool transcode_ = false;
  std::uint16_t port_ = 0;
  // Holds this publisher has on the server's reference count.
  int holds_ = 0;
  void Release();
};

}  // namespace dlna
