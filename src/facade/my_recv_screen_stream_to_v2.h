#pragma once
// The second-generation receive stream with its stop, pointer and start
// events passed up to the stream facade that created it.
#include "sdk/lmc2/recv_screen_stream.h"

namespace Lumacast2 {

class RecvScreenStreamAll;

class MyRecvScreenStreamToV2 : public RecvScreenStream {
 public:
  explicit MyRecvScreenStreamToV2(RecvScreenStreamAll* owner) : owner_(owner) {}
  ~MyRecvScreenStreamToV2() override;

  void OnStop() override;
  void OnPointerNotification(PointerParamType pointer) override;
  bool OnStart(ScreenParamType* param, std::int32_t layout) override;

 private:
  RecvScreenStreamAll* const owner_;
};

}  // namespace Lumacast2
