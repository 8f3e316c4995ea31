/*
 * Decodes keyboard, mouse and touch parameters by fixed byte offsets and passes each result to the
 * matching handler of the caller's sink during the call itself. Pointer axes are the one case with
 * memory: a position arrives as two commands, so the last X and Y and the axis still waiting stay
 * in the object between calls. The commands of one receiver must therefore go through one decoder
 * in their order of arrival.
 */
#include "lmc1/remote_input_decoder.h"

#include "lmc1/wire_bytes.h"

using namespace lmc1wire;

namespace {

constexpr std::uint16_t kEventKey = 1;
constexpr std::uint16_t kEventAbsolute = 3;
constexpr std::uint16_t kAxisX = 0;
constexpr std::uint16_t kAxisY = 1;

}  // namespace

void Lmc1RemoteInputDecoder::Keyboard(const std::string& params, const Sink& sink) {
  // Sixteen bytes reach exactly to the end of the value at offset 12; later bytes are not read.
  if (params.size() < 16) return;
  const std::uint16_t type = LE16(params.data() + 8);
  const std::uint16_t code = LE16(params.data() + 10);
  const std::int32_t value = static_cast<std::int32_t>(LE32(params.data() + 12));
  if (type == kEventAbsolute && (code == kAxisX || code == kAxisY)) {
    (code == kAxisX ? absoluteX_ : absoluteY_) = static_cast<std::uint16_t>(value & 0xFFFF);
    // X=100 is held silently, then Y=50 raises (100, 50) and clears the wait. With X=100 then
    // X=120, the second raises (120, old Y).
    if (pendingAxis_ == kNothingPending) {
      pendingAxis_ = code;
      return;
    }
    if (sink.absoluteMouse) sink.absoluteMouse(absoluteX_, absoluteY_);
    // The same axis again keeps waiting for the other one.
    if (code != pendingAxis_) pendingAxis_ = kNothingPending;
    return;
  }
  if (type == kEventKey) {
    // Any non-zero value, such as 2 for a Linux key repeat, gives 0 like a press.
    Lumacast2::KeybordNotificationParams key(code, value == 0 ? 1 : 0, 0);
    if (sink.keyboard) sink.keyboard(key);
  }
}

void Lmc1RemoteInputDecoder::Mouse(const std::string& params, const Sink& sink) {
  if (params.size() < 4) return;
  const auto buttons = static_cast<std::uint8_t>(params[0]);
  // The casts keep the sign: byte 0xFF is a movement of -1, not 255.
  Lumacast2::MouseNotificationParams mouse(static_cast<std::int8_t>(params[1]), static_cast<std::int8_t>(params[2]),
                                           buttons & 0x01 ? 1 : 0, buttons & 0x02 ? 1 : 0, buttons & 0x04 ? 1 : 0,
                                           static_cast<std::int8_t>(params[3]));
  if (sink.mouse) sink.mouse(mouse);
}

void Lmc1RemoteInputDecoder::Touch(std::uint8_t id, std::uint16_t x, std::uint16_t y, std::uint8_t state,
                                   const Sink& sink) {
  // Checked before the subtraction, which would turn state 0 into -1.
  if (state < 1 || state > 3) return;
  Lumacast2::TouchNotificationParams touch(id, x, y, state - 1);
  if (sink.touch) sink.touch(touch);
}
