// Pure parts of the first generation: the device record's fields and the
// decoding of the receiver's remote input.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lmc1/device_records.h"
#include "lmc1/remote_input_decoder.h"

namespace {

// Checks two pieces of parsing without any network. The record tests write raw bytes into a device
// record and compare what its accessors make of them, including texts that fill their fields with
// no terminator. The decoder tests build packets by hand and pass them to the decoder together
// with a sink, which turns each callback into a line of text for comparison with an expected list.
// The decoder remembers half of an axis pair between calls, so the order of the packets is part of
// each case.
TEST(DeviceRecordTest, TextsEndAtTheirFieldsEvenWithoutNul) {
  Lmc1DeviceRecord record;
  record.bytes.fill('A');  // no NUL anywhere
  EXPECT_EQ(record.Name(), std::string(40, 'A'));
  EXPECT_EQ(record.SecondText(), std::string(12, 'A'));
  EXPECT_EQ(record.CustomName(), std::string(16, 'A'));
  // The custom name starts at byte 98. The text ends at its zero byte, so the "xyz" behind it must
  // not appear.
  std::memcpy(&record.bytes[98], "DRWT-1\0xyz", 10);
  EXPECT_EQ(record.CustomName(), "DRWT-1");
}

TEST(DeviceRecordTest, OldReceiversNeverGetAnEncipheredLogin) {
  // The four versions are the edges of the range 294 to 297 and their neighbours outside it.
  for (int version : {293, 294, 297, 298}) {
    Lmc1DeviceRecord record;
    // The version is stored with its high byte first: 294 is 0x126, so byte 88 gets 0x01 and byte
    // 89 gets 0x26.
    record.bytes[88] = static_cast<std::uint8_t>(version >> 8);
    record.bytes[89] = static_cast<std::uint8_t>(version);
    record.bytes[78] = 0xFF;
    // These nine bytes are 79 to 87 and end directly before the version, which must stay intact.
    std::memset(&record.bytes[79], 0xFF, 9);
    record.ClearEncryptionOfOldReceivers();
    const bool cleared = version >= 294 && version <= 297;
    // Only the top bit of byte 78 is cleared, 0xFF to 0x7F; the other seven bits keep their
    // values.
    EXPECT_EQ(record.bytes[78], cleared ? 0x7F : 0xFF) << version;
    EXPECT_EQ(record.FullEncryption(), !cleared) << version;
    EXPECT_EQ(record.PartialEncryption(), !cleared) << version;
    EXPECT_EQ(record.bytes[87], cleared ? 0 : 0xFF) << version;
  }
}

// A Linux input event with a 32-bit time stamp: type, code, value little-endian.
std::string InputEvent(std::uint16_t type, std::uint16_t code, std::int32_t value) {
  std::string p(19, '\0');
  p[8] = static_cast<char>(type), p[9] = static_cast<char>(type >> 8);
  p[10] = static_cast<char>(code), p[11] = static_cast<char>(code >> 8);
  // The value is made unsigned before shifting, so -1 gives four bytes of 0xFF.
  for (int i = 0; i < 4; ++i) p[12 + i] = static_cast<char>(static_cast<std::uint32_t>(value) >> (8 * i));
  return p;
}

// The callbacks hold a pointer to this object, so it must outlive each sink it hands out. All its
// sinks add to the same list, which keeps the order across calls.
struct Recorded {
  std::vector<std::string> calls;
  Lmc1RemoteInputDecoder::Sink sink() {
    Lmc1RemoteInputDecoder::Sink s;
    s.keyboard = [this](const Lumacast2::KeybordNotificationParams& k) {
      calls.push_back("key " + std::to_string(k.ScanCode) + " " + std::to_string(k.KeybordState) + " " +
                      std::to_string(k.ucKeyFlag) + std::to_string(k.bShiftKeyDown) +
                      std::to_string(k.bCtlKeyDown) + std::to_string(k.bAltKeyDown));
    };
    s.absoluteMouse = [this](std::int32_t x, std::int32_t y) {
      calls.push_back("abs " + std::to_string(x) + " " + std::to_string(y));
    };
    s.mouse = [this](const Lumacast2::MouseNotificationParams& m) {
      calls.push_back("mouse " + std::to_string(m.x) + " " + std::to_string(m.y) + " " +
                      std::to_string(m.bMouseButtonDown1) + std::to_string(m.bMouseButtonDown2) +
                      std::to_string(m.bMouseButtonDown3) + " " + std::to_string(m.MouseWheel));
    };
    s.touch = [this](const Lumacast2::TouchNotificationParams& t) {
      calls.push_back("touch " + std::to_string(t.id) + " " + std::to_string(t.x) + " " + std::to_string(t.y) +
                      " " + std::to_string(t.TouchState));
    };
    return s;
  }
};

TEST(RemoteInputDecoderTest, AbsolutePointerPairsAxes) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint16_t, std::int32_t>> axes;  // code, value
    std::vector<std::string> expected;
    int pendingAfter;
  } cases[] = {
      {"x then y", {{0, 100}, {1, 200}}, {"abs 100 200"}, 2},
      {"y then x", {{1, 200}, {0, 100}}, {"abs 100 200"}, 2},
      {"x, x, y", {{0, 100}, {0, 150}, {1, 300}}, {"abs 150 0", "abs 150 300"}, 2},
      {"lone x", {{0, 7}}, {}, 0},
      {"low 16 bits", {{0, 0x12345}, {1, -1}}, {"abs 9029 65535"}, 2},
      {"two pairs", {{0, 1}, {1, 2}, {1, 3}, {0, 4}}, {"abs 1 2", "abs 4 3"}, 2},
  };
  for (const Case& c : cases) {
    // A fresh decoder for each case, since a lone axis would otherwise pair with the next case's
    // first one.
    Lmc1RemoteInputDecoder decoder;
    Recorded r;
    for (const auto& axis : c.axes) decoder.Keyboard(InputEvent(3, axis.first, axis.second), r.sink());
    EXPECT_EQ(r.calls, c.expected) << c.name;
    EXPECT_EQ(decoder.PendingAxis(), c.pendingAfter) << c.name;
  }
}

TEST(RemoteInputDecoderTest, KeysMouseAndTouch) {
  Lmc1RemoteInputDecoder decoder;
  Recorded r;
  decoder.Keyboard(InputEvent(1, 30, 1), r.sink());   // KEY_A pressed
  decoder.Keyboard(InputEvent(1, 30, 0), r.sink());   // released
  decoder.Keyboard(InputEvent(1, 103, 2), r.sink());  // auto-repeat counts as pressed
  decoder.Keyboard(InputEvent(3, 5, 9), r.sink());    // another axis: nothing
  decoder.Keyboard(InputEvent(2, 0, 9), r.sink());    // relative event: nothing
  decoder.Keyboard(std::string(10, '\0'), r.sink());  // too short: nothing
  // The first byte holds the buttons as bits, so 5 means the first and third. The next three are
  // signed: 0xFF is -1 and 0x81 is -127. The length 7 is explicit because the second packet
  // contains zero bytes.
  decoder.Mouse(std::string("\x05\xFF\x02\x81xyz", 7), r.sink());
  decoder.Mouse(std::string("\x02\x7F\x80\x00\0\0\0", 7), r.sink());
  // Five states go in but only 0, 1 and 2 are reported; 3 and 4 produce no call.
  for (std::uint8_t state : {0, 1, 2, 3, 4}) decoder.Touch(3, 640, 360, state, r.sink());
  // The key state is inverted against the input event: a press or repeat gives 0 and a release
  // gives 1.
  const std::vector<std::string> expected = {
      "key 30 0 0000",       "key 30 1 0000",       "key 103 0 0000",     "mouse -1 2 101 -127",
      "mouse 127 -128 010 0", "touch 3 640 360 0",   "touch 3 640 360 1",  "touch 3 640 360 2",
  };
  EXPECT_EQ(r.calls, expected);
}

}  // namespace
