/*
 * Turns bytes into Base64 text and back by packing groups of 24 bits into an integer and splitting
 * them the other way, with no state kept between calls.
 */
#include "sdk/lmc2/base64.h"

namespace Lumacast2 {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int SextetOf(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string Base64Encode(const unsigned char* data, unsigned length) {
  std::string out;
  if (!data || length == 0) return out;
  out.reserve((length + 2) / 3 * 4);
  unsigned i = 0;
  for (; i + 3 <= length; i += 3) {
    const unsigned v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  const unsigned rest = length - i;
  // One leftover byte gives two letters and two "=", two give three letters and one "=": the
  // single byte 0x4D ("M") becomes "TQ==".
  if (rest) {
    const unsigned v = (data[i] << 16) | (rest == 2 ? data[i + 1] << 8 : 0);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string Base64Decode(const std::string& text) {
  std::string out;
  out.reserve(text.size() / 4 * 3 + 2);
  unsigned group = 0;
  int count = 0;
  for (unsigned char c : text) {
    const int s = SextetOf(c);
    if (s < 0) break;  // "=" and anything outside the alphabet end the text
    group = (group << 6) | static_cast<unsigned>(s);
    if (++count == 4) {
      out += static_cast<char>((group >> 16) & 0xFF);
      out += static_cast<char>((group >> 8) & 0xFF);
      out += static_cast<char>(group & 0xFF);
      group = 0;
      count = 0;
    }
  }
  // Two leftover letters hold 12 bits, the low 4 of them filler; three hold 18 bits with 2 of
  // filler, so "TWE" gives "Ma". A single leftover letter has only 6 bits and adds no byte.
  if (count == 2) {
    out += static_cast<char>((group >> 4) & 0xFF);
  } else if (count == 3) {
    out += static_cast<char>((group >> 10) & 0xFF);
    out += static_cast<char>((group >> 2) & 0xFF);
  }
  return out;
}

}  // namespace Lumacast2
