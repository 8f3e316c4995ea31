#pragma once
// The receive stream the engine holds: a QObject and a receiving stream
// facade in one. It keeps a status and writes log lines; it has no signals.
#include <QObject>
#include <atomic>

#include "facade/recv_screen_stream_all.h"

namespace Lumacast2 {

class RecvScreenStreamAPI : public QObject, public RecvScreenStreamAll {
  Q_OBJECT

 public:
  RecvScreenStreamAPI();
  ~RecvScreenStreamAPI() override;

  int status() const { return status_.load(); }

  std::int32_t Stop(std::int32_t timeoutMs) override;
  std::int32_t Pause() override;
  std::int32_t Resume() override;
  void CloseStream() override;
  std::int32_t Start(ScreenParamType* param, std::int32_t layout) override;

  bool OnStart(ScreenParamType* param, std::int32_t layout) override;
  void OnStop() override;
  void OnPause() override;
  void OnResume() override;
  void OnDisconnect() override;
  void OnPointerNotification(PointerParamType pointer) override;

 private:
  std::atomic<int> status_{200};
};

}  // namespace Lumacast2
