/*
 * Relays stop, pointer and start events straight to the owning stream facade, without running the
 * base class's handlers.
 */
#include "facade/my_recv_screen_stream_to_v2.h"

#include "facade/recv_screen_stream_all.h"

namespace Lumacast2 {

// Runs while the overrides below are still in place; once this body ends, virtual calls resolve to
// the base class.
MyRecvScreenStreamToV2::~MyRecvScreenStreamToV2() { ShutdownChannels(); }

void MyRecvScreenStreamToV2::OnStop() { owner_->OnStop(); }

void MyRecvScreenStreamToV2::OnPointerNotification(PointerParamType pointer) {
  owner_->OnPointerNotification(pointer);
}

bool MyRecvScreenStreamToV2::OnStart(ScreenParamType* param, std::int32_t layout) {
  return owner_->OnStart(param, layout);
}

}  // namespace Lumacast2
