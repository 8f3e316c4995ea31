// The first-generation send stream end to end against the test receiver:
// starting and stopping, the quarter layout, real H.264, JPEG and PCM from
// outside tools arriving unchanged, and receiver-started sending.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "lmc1/cipher_keys.h"
#include "lmc1/my_cmd_client.h"
#include "lmc1/support/capturing_log.h"
#include "lmc1/support/fixtures.h"
#include "lmc1/support/receiver_process.h"
#include "lmc1/support/test_v1_peers.h"
#include "support/files.h"
#include "support/netns_lab.h"
#include "support/peer_process.h"
#include "support/readiness.h"
#include "support/scratch_dir.h"

namespace {

using lmc1test::CallLog;
using lmc1test::CapturingLog;
using lmc1test::ReceiverProcess;
using lmc1test::TestClient;
using lmc1test::TestStream;

// Starts no receiver by itself, since the options differ from test to test; a test calls
// StartReceiver first. Members go in reverse order: the stream, the client and the receiver
// process end before the call log, the log and the scratch directory they use.
class SendStreamTest : public ::testing::Test {
 protected:
  // Leaves the client logged in with the stream open but not started. It returns void because the
  // ASSERT macros leave the function they stand in with a plain return.
  void StartReceiver(std::vector<std::string> args) {
    args.insert(args.end(), {"--image-dump", dir.file("image.dump"), "--pcm-dump", dir.file("pcm.dump")});
    receiver = std::make_unique<ReceiverProcess>(lmc1test::WithLoopbackPorts(args));
    ASSERT_TRUE(receiver->ready());
    // The kernel picks the ports, so they are known only from the ready line; this has to follow
    // ready() and come before Connect.
    client.SetPorts(lmc1test::PortsOf(*receiver));
    client.SetLog(&log);
    ASSERT_EQ(client.Connect("127.0.0.1", 0, 5), 0) << client.GetErrorTextUtf8();
    ASSERT_EQ(client.Login("tester", ""), 0) << client.GetErrorTextUtf8();
    ASSERT_EQ(client.OpenStream(&stream, 1, true, true), 0);
  }

  // Begins from the defaults and changes only size, codec and audio, so the video switch keeps its
  // default value.
  static Lumacast2::ScreenParamType Param(std::uint16_t w, std::uint16_t h, std::uint32_t codec, bool audio) {
    Lumacast2::ScreenParamType p = Lumacast2::DefaultScreenParam();
    p.VideoParam.usWidth = w;
    p.VideoParam.usHeight = h;
    p.VideoParam.VideoCodec = codec;
    p.bAudio = audio;
    return p;
  }

  // The declared size and codec are independent of the bytes, which lets a test present a 625-wide
  // JPEG as 626 wide or as H.264.
  static Lumacast2::VideoFrame Frame(const std::string& bytes, int w, int h, std::int32_t codec) {
    Lumacast2::VideoFrame frame;
    frame.SetData(bytes.data());
    frame.SetSize(static_cast<std::uint32_t>(bytes.size()));
    frame.SetWidth(w);
    frame.SetHeight(h);
    frame.SetCodec(codec);
    return frame;
  }

  testsupport::ScratchDir dir{"lmc1-stream"};
  CapturingLog log;
  CallLog calls;
  std::unique_ptr<ReceiverProcess> receiver;
  TestClient client{&calls};
  TestStream stream{&calls};
};

// Stops at the first tool that is not there and names it for the skip message; missing stays
// untouched when the result is true.
bool HaveTools(std::initializer_list<const char*> tools, std::string* missing) {
  for (const char* t : tools)
    if (!testsupport::toolAvailable(t)) {
      *missing = t;
      return false;
    }
  return true;
}

// Splits an Annex-B stream into access units: a picture (all its slices)
// with the parameter sets and SEI that come before it.
std::vector<std::string> AccessUnits(const std::string& stream) {
  struct Nal {
    std::size_t start;  // of its start code
    int type;
    bool firstSlice;    // first_mb_in_slice is 0
  };
  std::vector<Nal> nals;
  // The bound keeps i + 4 inside the string, so the header byte can be read after a three-byte
  // start code (i + 3) as well as after a four-byte one (i + 4).
  for (std::size_t i = 0; i + 4 < stream.size(); ++i) {
    if (stream[i] != 0 || stream[i + 1] != 0) continue;
    std::size_t header;
    // For 00 00 01 65 the header is at i + 3, for 00 00 00 01 65 at i + 4. In the longer form the
    // unit starts at the first zero, so that byte is not left at the end of the unit before.
    if (stream[i + 2] == 1)
      header = i + 3;
    else if (stream[i + 2] == 0 && stream[i + 3] == 1)
      header = i + 4;
    else
      continue;
    // The low five bits hold the NAL type: 0x67 gives 7 (sequence parameter set), 0x65 gives 5
    // (IDR slice), 0x41 gives 1 (other slice).
    const int type = stream[header] & 0x1F;
    // first_mb_in_slice is Exp-Golomb coded and opens the slice header. Zero is the single bit 1,
    // so a set top bit in the byte after the NAL header marks the first slice of a picture.
    nals.push_back({i, type, header + 1 < stream.size() && (stream[header + 1] & 0x80) != 0});
    i = header;
  }
  std::vector<std::string> units;
  std::size_t unitStart = 0;
  bool hasPicture = false;
  for (const Nal& nal : nals) {
    const bool vcl = nal.type == 1 || nal.type == 5;
    // A new unit can start only once the current one has a picture. With types 7 8 6 5 1 the first
    // four form one unit and the 1 opens the next; a further slice of the same picture has
    // firstSlice false and stays. Types 6 to 9 are SEI, the two parameter sets and the delimiter.
    const bool startsUnit = hasPicture && ((vcl && nal.firstSlice) || (!vcl && nal.type >= 6 && nal.type <= 9));
    if (startsUnit) {
      // Units are cut end to end from offset 0 with no byte left out, so joined again they give
      // the stream. The comparison of the image dump with the source depends on this.
      units.push_back(stream.substr(unitStart, nal.start - unitStart));
      unitStart = nal.start;
      // Cleared so that a run such as 7 8 6 before the next slice stays together instead of
      // opening a unit at each NAL.
      hasPicture = false;
    }
    hasPicture |= vcl;
  }
  // The last unit has no successor to close it. An empty stream gives one empty unit, not an empty
  // list.
  units.push_back(stream.substr(unitStart));
  return units;
}

TEST_F(SendStreamTest, RealH264ClipArrivesByteIdentical) {
  std::string missing;
  if (!HaveTools({"x264", "ffmpeg"}, &missing)) GTEST_SKIP() << missing << " not installed";
  const std::string yuv = dir.file("source.yuv"), clip = dir.file("clip.264");
  ASSERT_EQ(testsupport::runTool({"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i",
                                  "testsrc=size=320x240:rate=25", "-frames:v", "30", "-pix_fmt", "yuv420p", "-f",
                                  "rawvideo", yuv})
                .exitCode,
            0);
  // The zerolatency tuning leaves out B-frames and can split a picture into slices, which is why
  // AccessUnits has to look at firstSlice and not count slices.
  ASSERT_EQ(testsupport::runTool({"x264", "--quiet", "--preset", "ultrafast", "--tune", "zerolatency",
                                  "--input-res", "320x240", "--fps", "25", "-o", clip, yuv})
                .exitCode,
            0);
  const std::string source = testsupport::readFile(clip);
  ASSERT_GT(source.size(), 1000u);

  StartReceiver({"--version", "300"});
  // The started size is larger than the 320x240 frames sent below; smaller frames are accepted,
  // and the receiver still gets the clip's own bytes.
  Lumacast2::ScreenParamType param = Param(1920, 1080, Lumacast2::kVideoCodecH264, false);
  ASSERT_EQ(stream.Start(&param, Lumacast2::LAYOUT_ACTION_AUTO), 0) << stream.GetErrorTextUtf8();
  EXPECT_TRUE(calls.waitFor("started 128 1920x1080 1"));
  const std::vector<std::string> units = AccessUnits(source);
  ASSERT_EQ(units.size(), 30u);
  for (const std::string& unit : units) {
    Lumacast2::VideoFrame frame = Frame(unit, 320, 240, Lumacast2::kVideoCodecH264);
    // The result counts 88 bytes on top of the payload, so a 1000-byte unit returns 1088. The
    // receiver reports the same total as length.
    ASSERT_EQ(stream.SendVideo(&frame, 4, 10000), static_cast<std::int32_t>(unit.size() + 88));
  }
  // waitForEvent takes the first matching line not yet taken, in log order, so event i belongs to
  // unit i.
  for (std::size_t i = 0; i < units.size(); ++i) {
    const Json::Value image = receiver->waitForEvent("image");
    ASSERT_FALSE(image.isNull()) << i;
    EXPECT_EQ(image["length"].asUInt64(), units[i].size() + 88);
    EXPECT_EQ(image["x"].asInt64(), 0);
    EXPECT_EQ(image["cd"].asInt64(), 7);
    EXPECT_EQ(image["value"].asInt64(), 10000);
  }
  EXPECT_EQ(testsupport::readFile(dir.file("image.dump")), source);
  // Decodes the stream and prints one hash per frame, so equal output means equal pictures and
  // timing as well as equal bytes.
  auto framemd5 = [](const std::string& path) {
    return testsupport::runTool({"ffmpeg", "-loglevel", "error", "-f", "h264", "-i", path, "-f", "framemd5", "-"}).out;
  };
  const std::string expected = framemd5(clip);
  // The columns are stream index and timestamp; frames count from 0, so 29 is the last of 30.
  // Without this check two empty outputs would compare equal.
  EXPECT_NE(expected.find("0,         29,"), std::string::npos) << "all 30 frames decode";
  EXPECT_EQ(framemd5(dir.file("image.dump")), expected);
}

// A 1920 x 1080 picture in the top-right quarter of a 1280 x 720 receiver:
// the area is 640 x 352, the picture is fitted to 625 x 352 and centred.
TEST_F(SendStreamTest, JpegInAQuarterLayoutDecodesAtTheFittedSize) {
  std::string missing;
  if (!HaveTools({"cjpeg", "djpeg"}, &missing)) GTEST_SKIP() << missing << " not installed";
  StartReceiver({"--version", "300", "--cap-size", "1280", "720", "--cap-frame-buffer", "1280", "720"});
  // Has to be set before Start, which works out the fitted size and writes it back into param.
  stream.SetAspectRatio(true);
  Lumacast2::ScreenParamType param = Param(1920, 1080, Lumacast2::kVideoCodecJpeg, true);
  ASSERT_EQ(stream.Start(&param, Lumacast2::LAYOUT_ACTION_QUARTER_2), 0) << stream.GetErrorTextUtf8();
  // 352 * 1920 / 1080 is 625.8, cut to 625. The 640 - 625 = 15 spare columns halve to an offset of
  // 7, and the 360 - 352 = 8 spare rows to 4.
  EXPECT_EQ(param.VideoParam.usWidth, 625);
  EXPECT_EQ(param.VideoParam.usHeight, 352);
  EXPECT_EQ(stream.GetXOffset(), 7);
  EXPECT_EQ(stream.GetYOffset(), 4);
  EXPECT_EQ(receiver->waitForRequest("StartPlayAckImage")["layout"].asInt64(), 2);
  EXPECT_FALSE(stream.IsAudioConnected()) << "audio only for the whole screen and the first quarter";

  // A picture of the fitted size, made by cjpeg.
  std::string ppm = "P6\n625 352\n255\n";
  // Three bytes per pixel follow the header. The casts wrap at 256, which gives a varied pattern
  // for the encoder instead of a flat picture.
  for (int y = 0; y < 352; ++y)
    for (int x = 0; x < 625; ++x) ppm += std::string{static_cast<char>(x), static_cast<char>(y), static_cast<char>(x ^ y)};
  ASSERT_TRUE(testsupport::writeFile(dir.file("in.ppm"), ppm));
  ASSERT_EQ(testsupport::runTool({"cjpeg", "-quality", "80", "-outfile", dir.file("in.jpg"), dir.file("in.ppm")})
                .exitCode,
            0);
  const std::string jpeg = testsupport::readFile(dir.file("in.jpg"));
  Lumacast2::VideoFrame frame = Frame(jpeg, 625, 352, Lumacast2::kVideoCodecJpeg);
  ASSERT_GT(stream.SendVideo(&frame, 4, 0), 0) << stream.GetErrorTextUtf8();
  const Json::Value image = receiver->waitForEvent("image");
  // Receiver coordinates cover the whole screen: the right-hand quarter begins at 640 and the
  // centring offset is added to it.
  EXPECT_EQ(image["x"].asInt64(), 640 + 7);
  EXPECT_EQ(image["y"].asInt64(), 4);
  // The right edge is inclusive: 647 + 625 - 1 = 1271.
  EXPECT_EQ(image["x2"].asInt64(), 640 + 7 + 624);
  EXPECT_EQ(image["layout"].asInt64(), 2);
  const testsupport::RunResult decoded =
      testsupport::runTool({"djpeg", "-pnm", "-outfile", dir.file("out.ppm"), dir.file("image.dump")});
  ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
  // The 15 characters are exactly the PPM header, so only format and size are compared; JPEG is
  // lossy and the pixels would not match the input.
  EXPECT_EQ(testsupport::readFile(dir.file("out.ppm")).compare(0, 15, "P6\n625 352\n255\n"), 0);
  // A frame larger than the started size, or of another codec, is refused.
  Lumacast2::VideoFrame large = Frame(jpeg, 626, 352, Lumacast2::kVideoCodecJpeg);
  // One column above the started 625 is enough for a refusal. The check goes by the declared size,
  // as the bytes are the same JPEG that was accepted before.
  EXPECT_EQ(stream.SendVideo(&large, 4, 0), -720);
  Lumacast2::VideoFrame h264 = Frame(jpeg, 625, 352, Lumacast2::kVideoCodecH264);
  EXPECT_EQ(stream.SendVideo(&h264, 4, 0), -720);
}

TEST_F(SendStreamTest, SoxToneArrivesByteIdentical) {
  std::string missing;
  if (!HaveTools({"sox"}, &missing)) GTEST_SKIP() << missing << " not installed";
  const std::string tone = dir.file("tone.raw");
  ASSERT_EQ(testsupport::runTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", "-e", "signed", "-t", "raw",
                                  tone, "synth", "1", "sine", "1000"})
                .exitCode,
            0);
  const std::string pcm = testsupport::readFile(tone);
  // One second of 44100 samples, two channels, two bytes each: 44100 * 2 * 2 = 176400.
  ASSERT_EQ(pcm.size(), 176400u);
  StartReceiver({"--version", "300"});
  Lumacast2::ScreenParamType param = Param(1920, 1080, Lumacast2::kVideoCodecH264, true);
  ASSERT_EQ(stream.Start(&param, Lumacast2::LAYOUT_ACTION_AUTO), 0) << stream.GetErrorTextUtf8();
  // Start writes back whether audio really runs, so param is checked as a result here, not as the
  // request.
  ASSERT_TRUE(param.bAudio);
  ASSERT_TRUE(stream.IsAudioConnected());
  EXPECT_TRUE(stream.GetAudioSender()->HasQosFlow());
  const Json::Value header = receiver->waitForEvent("audioHeader");
  EXPECT_EQ(header["rate"].asInt64(), 44100);
  EXPECT_EQ(header["channels"].asInt64(), 2);
  std::size_t chunks = 0;
  // 16 chunks of 11008 bytes make 176128, so a 17th carries the remaining 272. A full chunk holds
  // 2752 stereo samples, about 62 ms, hence the timestamp step.
  for (std::size_t offset = 0; offset < pcm.size(); offset += 11008, ++chunks) {
    Lumacast2::AudioFrame frame;
    const std::size_t size = std::min<std::size_t>(11008, pcm.size() - offset);
    frame.SetData(pcm.data() + offset);
    frame.SetSize(static_cast<std::uint32_t>(size));
    frame.SetTimestamp(static_cast<std::int32_t>(1000 + chunks * 62));
    ASSERT_EQ(stream.SendAudio(&frame), 0);
  }
  for (std::size_t i = 0; i < chunks; ++i) {
    const Json::Value chunk = receiver->waitForEvent("pcm");
    ASSERT_FALSE(chunk.isNull()) << i;
    EXPECT_EQ(chunk["seq"].asUInt64(), i + 1);
    // The receiver sees times relative to the first chunk: the third is sent with 1124 and arrives
    // as 124. Sequence numbers start at 1.
    EXPECT_EQ(chunk["ts"].asUInt64(), i * 62);
  }
  EXPECT_EQ(testsupport::readFile(dir.file("pcm.dump")), pcm);
  stream.Stop(0);
  EXPECT_FALSE(stream.GetAudioSender()->HasQosFlow());
  EXPECT_FALSE(receiver->waitForRequest("StopPlayImage").isNull());
}

TEST_F(SendStreamTest, DroppedAudioChunkStartsTheConnectionAnew) {
  // The receiver acknowledges the first chunk and then no more, so later chunks pile up at the
  // sender until one is dropped.
  StartReceiver({"--version", "300", "--audio-ack-until", "1"});
  Lumacast2::ScreenParamType param = Param(1920, 1080, Lumacast2::kVideoCodecH264, true);
  ASSERT_EQ(stream.Start(&param, Lumacast2::LAYOUT_ACTION_AUTO), 0);
  const std::string pcm(1000, '\x11');
  Lumacast2::AudioFrame frame;
  frame.SetData(pcm.data());
  frame.SetSize(1000);
  for (int i = 0; i < 8; ++i) {
    ASSERT_EQ(stream.SendAudio(&frame), 0);
    // Waits for the one acknowledgement before sending the rest, so the connection is known to
    // have worked and the seven chunks that follow are the unacknowledged ones. SendAudio returns
    // 0 throughout, also around the drop.
    if (i == 0) {
      ASSERT_TRUE(testsupport::waitUntil([&] { return stream.GetAudioSender()->GetAckedSequence() == 1; },
                                         std::chrono::seconds(5)));
    }
  }
  EXPECT_FALSE(receiver->waitForEvent("audioHeader").isNull());
  // The first header line was taken by the call above, so this can only be met by another
  // connection.
  EXPECT_FALSE(receiver->waitForEvent("audioHeader").isNull()) << "a second connection after the drop";
}

TEST_F(SendStreamTest, StartRulesAndFailures) {
  StartReceiver({"--version", "298", "--codecs", "7"});
  // Versions up to 298 take only the quarters and the whole screen.
  Lumacast2::ScreenParamType param = Param(1920, 1080, Lumacast2::kVideoCodecH264, false);
  // Layout 5 is not refused; it is replaced by 128, both in the request and in GetLayout.
  ASSERT_EQ(stream.Start(&param, 5), 0);
  EXPECT_EQ(receiver->waitForRequest("StartPlayAckImage")["layout"].asInt64(), 128);
  EXPECT_EQ(stream.GetLayout(), 128);
  // Same size and codec: nothing to do.
  EXPECT_EQ(stream.NotifyScreenParamChanged(stream.GetCurrentParam()), 0);
  // A check for something that must not come waits out its whole timeout, so that is kept to 200
  // ms. Null means no such request was logged.
  EXPECT_TRUE(receiver->waitForRequest("StopPlayImage", std::chrono::milliseconds(200)).isNull());
  // A codec the receiver does not take.
  Lumacast2::ScreenParamType jpeg = Param(1920, 1080, Lumacast2::kVideoCodecJpeg, false);
  EXPECT_EQ(stream.Start(&jpeg, 128), -6528324);
  EXPECT_EQ(stream.Start(nullptr, 128), -6527014);
  // Unsupported operations of this generation.
  EXPECT_EQ(stream.Pause(), -6527011);
  EXPECT_EQ(stream.ChangeLayout(1), -6527011);
}

TEST_F(SendStreamTest, WithoutVideoNothingIsSent) {
  // Version 301 matters: the connection outlives Stop, so the second SendVideo below shows the
  // effect of the stop and not of a missing connection.
  StartReceiver({"--version", "301"});
  const std::string bytes(100, '\x22');
  Lumacast2::VideoFrame frame = Frame(bytes, 16, 16, Lumacast2::kVideoCodecH264);
  // Zero means nothing was sent and is not an error; a sent frame returns a positive size, a
  // refused one a negative code.
  EXPECT_EQ(stream.SendVideo(&frame, 4, 0), 0) << "no image-block connection yet: nothing sent";
  Lumacast2::ScreenParamType param = Param(1920, 1080, Lumacast2::kVideoCodecH264, false);
  ASSERT_EQ(stream.Start(&param, 128), 0);
  stream.Stop(0);
  EXPECT_TRUE(stream.IsVideoConnected()) << "receivers above version 300 keep the connection";
  EXPECT_EQ(stream.SendVideo(&frame, 4, 0), 0) << "video is off after the stop";
  EXPECT_TRUE(receiver->waitForEvent("image", std::chrono::milliseconds(200)).isNull());
}

TEST_F(SendStreamTest, ReceiverRefusalsAndConferenceMode) {
  // The start result is the layout the receiver grants, as the value 3 shows in a later test; 0
  // grants none and Start fails.
  StartReceiver({"--version", "300", "--start-result", "0"});
  Lumacast2::ScreenParamType param = Param(1920, 1080, Lumacast2::kVideoCodecH264, false);
  EXPECT_EQ(stream.Start(&param, 128), -6528302);
  EXPECT_FALSE(stream.IsStarted());
}

TEST_F(SendStreamTest, ConferenceModeRefusesAStart) {
  // Conference mode has an error code of its own, -6528316, distinct from the -6528302 of a plain
  // refusal.
  StartReceiver({"--version", "300", "--ncc", "255"});
  Lumacast2::ScreenParamType param = Param(1920, 1080, Lumacast2::kVideoCodecH264, false);
  EXPECT_EQ(stream.Start(&param, 128), -6528316);
}

TEST_F(SendStreamTest, GrantedLayoutAndASecondStartMeanwhile) {
  StartReceiver({"--version", "300", "--start-result", "3"});
  // Holds back the receiver's answer so that the first Start is still running when the calls below
  // are made.
  ASSERT_TRUE(receiver->command("delay 8c 600"));
  // Begins at 1, so the 0 expected at the end can only come from Start having returned it.
  std::atomic<int> first{1};
  std::thread starter([&] {
    Lumacast2::ScreenParamType param = Param(1920, 1080, Lumacast2::kVideoCodecJpeg, false);
    first = stream.Start(&param, 1);
  });
  // Seeing the request proves that the first Start is under way; without this wait the second call
  // could get in first.
  ASSERT_FALSE(receiver->waitForRequest("StartPlayAckImage").isNull());
  Lumacast2::ScreenParamType param = Param(1920, 1080, Lumacast2::kVideoCodecJpeg, false);
  EXPECT_EQ(stream.Start(&param, 1), -6527007) << "a start while one runs fails at once";
  EXPECT_EQ(stream.Stop(0), -6527007);
  // Joined before first and the layout are read, since both are settled only when the delayed
  // Start has returned.
  starter.join();
  EXPECT_EQ(first, 0);
  EXPECT_EQ(stream.GetLayout(), 3) << "the layout the receiver granted";
}

TEST_F(SendStreamTest, ReceiverStartedSendingRunsOnItsRequest) {
  StartReceiver({"--version", "300", "--cap-size", "1280", "720", "--cap-frame-buffer", "1280", "720"});
  stream.CloseStream();  // the receiver's request makes the owner open one
  // Set before the event is triggered, because the client needs the stream as soon as the request
  // arrives.
  client.streamToOpen = &stream;
  ASSERT_TRUE(receiver->command("event 8601"));
  EXPECT_TRUE(calls.waitFor("OnOpenStream 0 1"));
  // Layout 1 is a quarter of the 1280x720 receiver, 640x352, the same area as in the JPEG test but
  // not narrowed, as no aspect ratio was asked for here.
  EXPECT_TRUE(calls.waitFor("OnStart 1 640x352 codec 4"));
  EXPECT_TRUE(calls.waitFor("started 1 "));
  EXPECT_TRUE(calls.waitFor("OnRequestFullFrame"));
  // 0x87 answers the 0x86 sent above; its result repeats the 01 that followed as the layout.
  const Json::Value ack = receiver->waitForEvent("ack");
  EXPECT_EQ(ack["code"].asInt64(), 0x87);
  EXPECT_EQ(ack["result"].asInt64(), 1) << "the layout comes back as the result";
  EXPECT_TRUE(receiver->waitForRequest("StartPlayAckImage", std::chrono::milliseconds(200)).isNull())
      << "the receiver's own start is not asked for again";
  EXPECT_TRUE(stream.IsVideoConnected());
  EXPECT_TRUE(stream.IsAudioConnected()) << "the first quarter carries audio";

  // A full-frame request, then the receiver stops the sending.
  ASSERT_TRUE(receiver->command("event 70" + std::string(30, '0')));
  const Json::Value refresh = receiver->waitFor([](const Json::Value& l) { return l["code"] == 0x71; });
  EXPECT_EQ(refresh["payloadLen"].asInt64(), 14);
  ASSERT_TRUE(receiver->command("event 8801"));
  EXPECT_TRUE(calls.waitFor("OnStop"));
  EXPECT_FALSE(stream.IsStarted());
}

TEST_F(SendStreamTest, LostMediaConnectionsAreReported) {
  StartReceiver({"--version", "300"});
  Lumacast2::ScreenParamType param = Param(1920, 1080, Lumacast2::kVideoCodecH264, true);
  ASSERT_EQ(stream.Start(&param, 128), 0);
  ASSERT_TRUE(stream.IsVideoConnected());
  ASSERT_TRUE(stream.IsAudioConnected());
  ASSERT_TRUE(receiver->command("close image"));
  EXPECT_TRUE(calls.waitFor("OnVideoDisconnect"));
  ASSERT_TRUE(receiver->command("close audio"));
  EXPECT_TRUE(calls.waitFor("OnAudioDisconnect"));
  // Polled, because the flags need not have changed yet when the callback is logged.
  EXPECT_TRUE(testsupport::waitUntil([&] { return !stream.IsVideoConnected() && !stream.IsAudioConnected(); },
                                     std::chrono::seconds(5)));
  // Without its connection a frame is refused with the connection's error.
  const std::string bytes(10, '\x01');
  Lumacast2::VideoFrame frame = Frame(bytes, 16, 16, Lumacast2::kVideoCodecH264);
  // Unlike a stream that never had an image-block connection, which returns 0, one that lost it
  // returns an error.
  EXPECT_EQ(stream.SendVideo(&frame, 4, 0), -6528002);
  // The command connection stays.
  EXPECT_TRUE(client.IsConnected());
}

// Protected payloads as the receiver decodes them: AES over the first 48
// bytes (partial) or Salsa20 over all (full), under fixture keys.
TEST(SendStreamPayloadTest, ProtectedPayloadsDecodeToTheFrame) {
  const char* loginKey = "000102030405060708090a0b0c0d0e0f";
  const char* fullKey = "8899aabbccddeeff00112233445566778899aabbccddeeff0011223344556677";
  const char* iv = "0706050403020100";
  std::string frameBytes(3000, '\0');
  for (std::size_t i = 0; i < frameBytes.size(); ++i) frameBytes[i] = static_cast<char>(i * 31 + 7);
  // The last case asks for full encryption without the full keys: the sender falls back to mode 1,
  // and the frame must still decode.
  struct Case {
    const char* encryption;
    bool fullKeys;
    int payloadMode;
  } cases[] = {{"partial", true, 1}, {"full", true, 2}, {"full", false, 1}};
  for (const Case& c : cases) {
    const char* encryption = c.encryption;
    SCOPED_TRACE(std::string(encryption) + (c.fullKeys ? " with the full keys" : " with the login key only"));
    // The keys are process-wide, so they are set before the client exists. Being declared first in
    // the loop body, the guard also outlives the client and stream and resets the keys before the
    // next case.
    lmc1test::CipherKeysGuard keys(loginKey, c.fullKeys ? fullKey : "", c.fullKeys ? iv : "");
    ReceiverProcess receiver({"--command-port", "0", "--image-port", "0", "--version", "300", "--encryption",
                              encryption, "--login-key", loginKey, "--salsa-key", fullKey, "--salsa-iv", iv});
    ASSERT_TRUE(receiver.ready());
    CallLog calls;
    TestClient client(&calls);
    TestStream stream(&calls);
    client.SetPorts(lmc1test::PortsOf(receiver));
    ASSERT_EQ(client.Connect("127.0.0.1", 0, 5), 0);
    ASSERT_EQ(client.Login("secure", ""), 0);
    ASSERT_EQ(client.OpenStream(&stream, 1, false, true), 0);
    Lumacast2::ScreenParamType param = Lumacast2::DefaultScreenParam();
    param.bAudio = false;
    ASSERT_EQ(stream.Start(&param, 128), 0) << stream.GetErrorTextUtf8();
    Lumacast2::VideoFrame frame;
    frame.SetData(frameBytes.data());
    frame.SetSize(3000);
    frame.SetWidth(64);
    frame.SetHeight(64);
    frame.SetCodec(Lumacast2::kVideoCodecH264);
    // 3000 + 88: neither mode changes the payload length. The second send shows that a frame also
    // decodes after an earlier one has used the cipher.
    ASSERT_EQ(stream.SendVideo(&frame, 4, 0), 3088);
    ASSERT_EQ(stream.SendVideo(&frame, 4, 0), 3088);
    for (int i = 0; i < 2; ++i) {
      const Json::Value image = receiver.waitForEvent("image");
      EXPECT_EQ(image["payloadMode"].asInt64(), c.payloadMode) << encryption;
      // The hash is of the payload after the receiver has decoded it, so it is compared with the
      // plain frame.
      EXPECT_EQ(image["sha256"].asString(), lmc1test::Sha256Hex(frameBytes)) << encryption;
    }
  }
}

// The protocol's own ports, in a namespace of the test's own: commands on
// 389, image blocks on 8080, audio on 1688.
TEST(SendStreamNetnsTest, DefaultPortsEndToEnd) {
  testsupport::NetnsLab lab(1);
  if (!lab.skipReason().empty()) GTEST_SKIP() << lab.skipReason();
  const std::string host = testsupport::NetnsLab::receiverAddress(1);
  ReceiverProcess receiver({"--bind", host, "--command-port", "389", "--image-port", "8080", "--audio-port", "1688",
                            "--image-port-field", "0", "--version", "300"},
                           lab.receiver(1));
  ASSERT_TRUE(receiver.ready());
  // Entered before the client opens its sockets, since a socket belongs to the namespace it was
  // created in. No SetPorts follows, so the adapter uses its own default ports.
  testsupport::NetnsEntry inside(lab.client());
  ASSERT_TRUE(inside.entered());
  CallLog calls;
  TestClient client(&calls);
  TestStream stream(&calls);
  ASSERT_EQ(client.Connect(host.c_str(), 0, 5), 0) << client.GetErrorTextUtf8();
  ASSERT_EQ(client.Login("netns", ""), 0);
  ASSERT_EQ(client.OpenStream(&stream, 1, true, true), 0);
  Lumacast2::ScreenParamType param = Lumacast2::DefaultScreenParam();
  ASSERT_EQ(stream.Start(&param, 128), 0) << stream.GetErrorTextUtf8();
  EXPECT_TRUE(stream.IsAudioConnected());
  const std::string bytes(500, '\x33');
  Lumacast2::VideoFrame frame;
  frame.SetData(bytes.data());
  frame.SetSize(500);
  frame.SetWidth(64);
  frame.SetHeight(64);
  frame.SetCodec(Lumacast2::kVideoCodecH264);
  EXPECT_EQ(stream.SendVideo(&frame, 4, 0), 588);
  const Json::Value image = receiver.waitForEvent("image");
  EXPECT_EQ(image["port"].asInt64(), 8080);
  // Matched by channel and not by event name, as only the port of the audio connection matters
  // here.
  const Json::Value audio = receiver.waitFor([](const Json::Value& l) { return l["channel"] == "audio"; });
  EXPECT_EQ(audio["port"].asInt64(), 1688);
}

// Audio without video: before any image-block connection the audio goes to
// the client's receiver. In a namespace, so that the unspecified address
// (which would mean this host) finds nothing.
TEST(SendStreamNetnsTest, AudioWithoutVideoGoesToTheReceiver) {
  testsupport::NetnsLab lab(1);
  if (!lab.skipReason().empty()) GTEST_SKIP() << lab.skipReason();
  const std::string host = testsupport::NetnsLab::receiverAddress(1);
  // Commands listen only on 3268 here, not on 389 as in the test above; Connect is again given
  // port 0 and has to find it.
  ReceiverProcess receiver({"--bind", host, "--command-port", "3268", "--audio-port", "1688", "--version", "300"},
                           lab.receiver(1));
  ASSERT_TRUE(receiver.ready());
  testsupport::NetnsEntry inside(lab.client());
  ASSERT_TRUE(inside.entered());
  CallLog calls;
  TestClient client(&calls);
  TestStream stream(&calls);
  ASSERT_EQ(client.Connect(host.c_str(), 0, 5), 0) << client.GetErrorTextUtf8();
  ASSERT_EQ(client.Login("audio", ""), 0);
  ASSERT_EQ(client.OpenStream(&stream, 1, true, false), 0);
  Lumacast2::ScreenParamType param = Lumacast2::DefaultScreenParam();
  // With video off Start makes no image-block connection, so the audio address has to come from
  // the client.
  param.bVideo = false;
  ASSERT_EQ(stream.Start(&param, 128), 0) << stream.GetErrorTextUtf8();
  EXPECT_TRUE(param.bAudio);
  EXPECT_TRUE(stream.IsAudioConnected());
  EXPECT_FALSE(receiver.waitForEvent("audioHeader").isNull());
}

}  // namespace
