// The interface family must let one class combine every sending interface
// (as the facade's and the second generation's send streams do) and still
// hold one stream id, one gender and one error record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/lumacast2_client_base.h"
#include "sdk/remote_screen_stream_base.h"
#include "sdk/screen_stream_all_base.h"

namespace Lumacast2 {
namespace {

// Combines both sending families and implements the operations needed to create an object. The
// stubs mostly return fixed values; operations with a default in the interfaces are left alone so
// that tests can reach those defaults.
class FullSendStream : public SendScreenStreamAllBase, public ScreenStreamAllBase {
 public:
  // Overriding one SendThumbnail hides the other form unless brought back.
  using SendScreenStreamAllBase::SendThumbnail;
  FullSendStream() { SetGenderType(GENDER_TYPE_SEND); }
  std::int32_t Stop(std::int32_t) override { return 0; }
  // SetError stores the code and also returns it, so one call gives the test both a result and a
  // recorded error to look up through another base.
  std::int32_t Pause() override { return SetError(-6527011); }
  std::int32_t Resume() override { return 0; }
  bool IsVideoConnected() override { return false; }
  bool IsAudioConnected() override { return false; }
  std::int32_t SendPointerNotification(PointerParamType) override { return 0; }
  void CloseStream() override {}
  std::int32_t SetRetransmit(bool) override { return 0; }
  std::int32_t Start(ScreenParamType*, std::int32_t) override { return 0; }
  std::int32_t ChangeLayout(std::int32_t) override { return 0; }
  std::int32_t NotifyScreenParamChanged(ScreenParamType) override { return 0; }
  std::int32_t VolumeNotification(std::int32_t) override { return 0; }
  // Reads the frame without a null check, so callers must pass a real one. The result is the frame
  // size as a signed 32-bit number.
  std::int32_t SendVideo(VideoFrame* frame, std::int32_t, std::int32_t) override {
    return static_cast<std::int32_t>(frame->GetSize());
  }
  std::int32_t GetSendVideoQueueUsed() override { return 0; }
  bool WaitSendVideoQueue(std::int32_t, std::int32_t) override { return true; }
  std::int32_t SendAudio(AudioFrame*) override { return 0; }
  std::int32_t KeyboardLEDNotification(bool, bool, bool) override { return 0; }
  // The value 1 differs from the error returned by the inherited four-argument form, so a test can
  // tell which overload ran.
  std::int32_t SendThumbnail(VideoFrame*) override { return 1; }
  bool IsThumbnailConnected() override { return true; }
};

// The receiving counterpart, with stubs for the operations it must provide. The reserved calls and
// the On... callbacks are not overridden, so calls to them reach the base implementations.
class FullRecvStream : public RemoteRecvScreenStreamBase {
 public:
  FullRecvStream() { SetGenderType(GENDER_TYPE_RECV); }
  std::int32_t Stop(std::int32_t) override { return 0; }
  std::int32_t Pause() override { return 0; }
  std::int32_t Resume() override { return 0; }
  bool IsVideoConnected() override { return false; }
  bool IsAudioConnected() override { return false; }
  std::int32_t SendPointerNotification(PointerParamType) override { return 0; }
  void CloseStream() override {}
  std::int32_t Start(ScreenParamType*, std::int32_t) override { return 0; }
  std::int32_t ChangeScreen(ScreenParamType) override { return 0; }
  std::int32_t RequestMute(bool) override { return 0; }
  std::int32_t RequestFullFrame(std::int32_t) override { return 0; }
  std::int32_t GetRecvVideoQueueSize() override { return 0; }
  bool IsReadyToRecvVideo(std::int32_t) override { return false; }
  std::int32_t RecvVideo(VideoFrame*, std::int32_t) override { return 0; }
  std::int32_t GetRecvAudioQueueSize() override { return 0; }
  bool IsReadyToRecvAudio(std::int32_t) override { return false; }
  std::int32_t RecvAudio(AudioFrame*, std::int32_t) override { return 0; }
  bool IsReadyToRecv(std::int32_t) override { return false; }
  std::int32_t SendTouchNotification(TouchNotificationParams) override { return 0; }
  std::int32_t SendKeyboardNotification(KeybordNotificationParams) override { return 0; }
  std::int32_t SendKeyboardStringNotification(const std::string&) override { return 0; }
  std::int32_t SendMouseNotification(MouseNotificationParams) override { return 0; }
  std::int32_t SendABSMouseNotification(std::int32_t, std::int32_t) override { return 0; }
};

// A client that remembers one stream and one sender record, just enough to exercise the interface
// through a base reference.
class MinimalClient : public Lumacast2ClientBase {
 public:
  std::int32_t GetStreamIDs(std::vector<std::int32_t>& ids) override {
    // Clearing first makes the result replace whatever the caller had in the vector; with no
    // stream open the list comes back empty and the call still succeeds.
    ids.clear();
    if (stream_) ids.push_back(stream_->GetStreamID());
    return 0;
  }
  std::int32_t SetSenderProperty(const SenderProperty* p) override {
    // Copies the record, but UserName stays a shared pointer, so its text must outlive any use of
    // sender_. The argument must not be null.
    sender_ = *p;
    return 0;
  }
  std::int32_t Connect(const char*, std::int32_t, std::int32_t) override { return 0; }
  std::int32_t GetBaseStationProperty(BaseStationProperty*) override { return 0; }
  std::int32_t GetBaseStationCapability(BaseStationCapability*) override { return 0; }
  std::int32_t Login(const char*, const char*) override { return 0; }
  // The argument is never touched, so the test may pass null and still get the recorded error.
  std::int32_t GetBaseStationStatus(BaseStationStatus*) override { return SetError(-6527011); }
  std::int32_t ForwardMessage(std::uint32_t, std::uint32_t, const std::uint8_t*) override {
    return 0;
  }
  // Same name as the form above, with an added reply text. The payload is ignored, so a null
  // pointer is acceptable here.
  std::int32_t ForwardMessage(std::uint32_t, std::uint32_t, const std::uint8_t*,
                              std::string& reply) override {
    reply = "ok";
    return 0;
  }
  std::int32_t OpenStream(ScreenStreamBase* stream, std::int32_t id, bool, bool) override {
    // Rejecting null before anything is stored keeps a previously opened stream in place. The
    // second argument gives the error record the name of the bad parameter.
    if (!stream) return SetError(-6527004, std::string("pScreenStream"));
    // The id is written into the stream itself, and GetStreamIDs later reads it back from there
    // instead of from a copy in the client.
    stream->SetStreamID(id);
    stream_ = stream;
    return 0;
  }
  std::int32_t Disconnect() override { return 0; }
  bool IsConnecting() override { return false; }
  bool IsConnected() override { return true; }
  std::int32_t GetProtocolType() override { return PROTOCOL_TYPE_LMCV1; }

  SenderProperty sender_;
  // Borrowed, not owned: the caller keeps the stream alive for as long as GetStreamIDs may be
  // called. A later successful open replaces it.
  ScreenStreamBase* stream_ = nullptr;
};

TEST(StreamInterfaces, CombinedSendStreamHoldsOneStreamStateAndOneErrorRecord) {
  FullSendStream stream;
  // Each pointer reaches ScreenStreamBase along a different inheritance path. They are equal only
  // when the paths meet in one virtual base; separate copies would have different addresses.
  ScreenStreamBase* viaSend = static_cast<SendScreenStreamBase*>(&stream);
  ScreenStreamBase* viaThumbnail = static_cast<ThumbnailStreamBase*>(&stream);
  EXPECT_EQ(viaSend, viaThumbnail);
  // The same check for the error handler, starting from two other bases.
  KTErrorHandler* errorsA = static_cast<ThumbnailSendStreamBase*>(&stream);
  KTErrorHandler* errorsB = static_cast<RemoteSendScreenStreamBase*>(&stream);
  EXPECT_EQ(errorsA, errorsB);

  EXPECT_EQ(stream.GetGenderType(), GENDER_TYPE_SEND);
  // Writing through one path and reading through the other shows the shared state in use, beyond
  // equal addresses.
  viaThumbnail->SetStreamID(7);
  EXPECT_EQ(viaSend->GetStreamID(), 7);
  EXPECT_EQ(stream.Pause(), -6527011);
  // Pause recorded the error through the derived class, and it is visible through the base
  // pointer.
  EXPECT_EQ(errorsB->GetErrorCode(), -6527011);
}

TEST(StreamInterfaces, FreshStreamHasNoGenderAndNoId) {
  class Bare : public FullRecvStream {
   public:
    // Base constructors run first, so this replaces the receive gender already set by
    // FullRecvStream.
    Bare() { SetGenderType(GENDER_TYPE_NONE); }
  } bare;
  EXPECT_EQ(bare.GetGenderType(), GENDER_TYPE_NONE);
  EXPECT_EQ(bare.GetStreamID(), 0);
}

TEST(StreamInterfaces, DefaultsOfTheOptionalOperations) {
  FullSendStream send;
  // Four arguments pick the inherited form that takes raw bytes, whose default is the error code.
  // The length 3 covers the letters without the terminating zero.
  EXPECT_EQ(send.SendThumbnail(640, 360, 3, reinterpret_cast<const std::uint8_t*>("abc")),
            -6527011);
  EXPECT_EQ(send.AddSourceToDisplay("s", "d", 0, 0, false), -6527011);
  EXPECT_EQ(send.RemoveSourceFromDisplay("s", "d"), -6527011);
  // Starts non-empty so the check below proves that the default empties the output as well as
  // returning 0.
  std::vector<std::uint8_t> bytes{1, 2, 3};
  EXPECT_EQ(send.GetAttachedFile(1, &bytes), 0);
  EXPECT_TRUE(bytes.empty());
  // Two default entries serve the same purpose for the file list.
  std::vector<FileMetaData> files(2);
  EXPECT_EQ(send.GetAttachedFileList(&files), 0);
  EXPECT_TRUE(files.empty());
  VideoFrame frame;
  EXPECT_EQ(send.SendThumbnail(&frame), 1);  // the thumbnail interface's form stays reachable
  // The sending side answers false to a start request by default, while the receiving side below
  // answers true.
  EXPECT_FALSE(send.OnStart(nullptr, LAYOUT_ACTION_AUTO));
  EXPECT_EQ(send.OnRequestThumbnail(DefaultVideoParam()), 0);

  FullRecvStream recv;
  EXPECT_EQ(recv.GetGenderType(), GENDER_TYPE_RECV);
  EXPECT_EQ(recv.RecvReserved1(), 0);
  EXPECT_FALSE(recv.RecvReserved2());
  EXPECT_EQ(recv.RecvReserved3(), 0);
  EXPECT_TRUE(recv.OnStart(nullptr, 0));
  EXPECT_TRUE(recv.OnChangeLayout(LAYOUT_ACTION_FULL_SCREEN));
  EXPECT_TRUE(recv.OnPeerGenderChanged());
  // This default both returns the code and records it, which the next line confirms.
  EXPECT_EQ(recv.RemoteReserved(), -6527011);
  EXPECT_EQ(recv.GetErrorCode(), -6527011);
}

TEST(StreamInterfaces, ClientBindsAStreamAndAnswersGenerationDefaults) {
  MinimalClient client;
  FullSendStream stream;
  // Calls go through the base reference, so they test virtual dispatch and see the overloads as
  // the interface declares them.
  Lumacast2ClientBase& base = client;
  EXPECT_EQ(base.OpenStream(nullptr, 3, true, true), -6527004);
  EXPECT_EQ(base.OpenStream(&stream, 3, true, true), 0);
  // The two stale ids must vanish: the expected result is exactly {3}, the id given to OpenStream.
  std::vector<std::int32_t> ids{99, 98};
  EXPECT_EQ(base.GetStreamIDs(ids), 0);
  EXPECT_EQ(ids, std::vector<std::int32_t>{3});
  // MinimalClient does not override this or the next two calls, so the values come from the base
  // class.
  EXPECT_EQ(base.CheckModerationMode(), -1);
  EXPECT_EQ(base.StartModeration(), nullptr);
  EXPECT_FALSE(base.OnOpenStream(1, GENDER_TYPE_SEND, true, true));
  std::string reply;
  EXPECT_EQ(base.ForwardMessage(1, 0, nullptr, reply), 0);
  EXPECT_EQ(reply, "ok");
  EXPECT_EQ(base.GetBaseStationStatus(nullptr), -6527011);
  // The latest failure wins: the earlier -6527004 from the null stream has been replaced.
  EXPECT_EQ(base.GetErrorCode(), -6527011);
  EXPECT_EQ(base.GetProtocolType(), PROTOCOL_TYPE_LMCV1);
}

}  // namespace
}  // namespace Lumacast2
