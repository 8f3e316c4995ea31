// Out-of-line destructors (one home for each interface's vtable) and the
// default bodies that answer "not available here".
#include "sdk/lumacast2_client_base.h"
#include "sdk/recv_screen_stream_base.h"
#include "sdk/remote_screen_stream_base.h"
#include "sdk/screen_stream_all_base.h"
#include "sdk/screen_stream_base.h"
#include "sdk/send_screen_stream_base.h"
#include "sdk/thumbnail_stream_base.h"

namespace Lumacast2 {

namespace {
// Being negative, it reads as a failure under the stream convention, where 0 is success.
constexpr int kNotImplemented = -6527011;
}

Lumacast2ClientBase::~Lumacast2ClientBase() = default;
// The interfaces derive virtually from this class, so destroying a combined stream runs this
// destructor once, after those of the interfaces built on it.
ScreenStreamBase::~ScreenStreamBase() = default;
SendScreenStreamBase::~SendScreenStreamBase() = default;
RecvScreenStreamBase::~RecvScreenStreamBase() = default;
RemoteSendScreenStreamBase::~RemoteSendScreenStreamBase() = default;
RemoteRecvScreenStreamBase::~RemoteRecvScreenStreamBase() = default;
ThumbnailStreamBase::~ThumbnailStreamBase() = default;
ThumbnailSendStreamBase::~ThumbnailSendStreamBase() = default;
ScreenStreamAllBase::~ScreenStreamAllBase() = default;
SendScreenStreamAllBase::~SendScreenStreamAllBase() = default;

std::int32_t RemoteRecvScreenStreamBase::RemoteReserved() { return SetError(kNotImplemented); }

// Overloads the pure SendThumbnail that takes a VideoFrame. The arguments are never read, so null
// data or a zero size gives the same code.
std::int32_t SendScreenStreamAllBase::SendThumbnail(std::int32_t, std::int32_t, std::uint32_t,
                                                    const std::uint8_t*) {
  return SetError(kNotImplemented);
}

std::int32_t SendScreenStreamAllBase::AddSourceToDisplay(const std::string&, const std::string&,
                                                         std::int32_t, std::int32_t, bool) {
  return SetError(kNotImplemented);
}

std::int32_t SendScreenStreamAllBase::RemoveSourceFromDisplay(const std::string&,
                                                              const std::string&) {
  return SetError(kNotImplemented);
}

// Unlike the operations above, this default succeeds: whatever the id, the answer is a file of 0
// bytes. Emptying the vector keeps a caller from taking an earlier file's bytes for this one; a
// null pointer is accepted.
std::int32_t SendScreenStreamAllBase::GetAttachedFile(std::int32_t,
                                                      std::vector<std::uint8_t>* bytes) {
  if (bytes) bytes->clear();
  // Replaces a code left by an earlier call, such as -6527011 from SendThumbnail, so the error
  // record agrees with the 0 returned.
  SetError(0);
  return 0;
}

std::int32_t SendScreenStreamAllBase::GetAttachedFileList(std::vector<FileMetaData>* files) {
  if (files) files->clear();
  SetError(0);
  return 0;
}

}  // namespace Lumacast2
