#pragma once
// The parameters of one screen stream: video, audio, and the record that
// carries both with their on/off flags.
#include <array>
#include <cstdint>
#include <string>

namespace Lumacast2 {

struct VideoParamType {
  VideoParamType() = default;
  // The first eight fields in order; the nonce is zeroed.
  VideoParamType(std::uint16_t width, std::uint16_t height, std::uint32_t codec,
                 std::uint8_t fpsNum, std::uint8_t fpsDen, std::uint16_t quality,
                 std::uint16_t reserved, std::uint8_t secure)
      : usWidth(width), usHeight(height), VideoCodec(codec), ucFpsNum(fpsNum),
        ucFpsDen(fpsDen), usQuality(quality), usReserved(reserved), bSecure(secure) {}

  std::uint16_t usWidth = 0;
  std::uint16_t usHeight = 0;
  std::uint32_t VideoCodec = 0;  // 4 JPEG, 7 H.264
  std::uint8_t ucFpsNum = 0;
  std::uint8_t ucFpsDen = 0;
  // Two further values the engine passes (80 and 0); no wire form carries them.
  std::uint16_t usQuality = 0;
  std::uint16_t usReserved = 0;
  std::uint8_t bSecure = 0;  // payload encrypted with the stream cipher
  std::array<std::uint8_t, 8> nonce{};

  bool operator==(const VideoParamType& o) const {
    return usWidth == o.usWidth && usHeight == o.usHeight && VideoCodec == o.VideoCodec &&
           ucFpsNum == o.ucFpsNum && ucFpsDen == o.ucFpsDen && usQuality == o.usQuality &&
           usReserved == o.usReserved && bSecure == o.bSecure && nonce == o.nonce;
  }
  bool operator!=(const VideoParamType& o) const { return !(*this == o); }
};

struct AudioParamType {
  AudioParamType() = default;
  AudioParamType(std::int32_t codec, std::int32_t sampleRate, std::int32_t channels,
                 std::int32_t bitsPerSample)
      : AudioCodec(codec), nSampleRate(sampleRate), nChannels(channels),
        nBitsPerSample(bitsPerSample) {}

  std::int32_t AudioCodec = 0;  // 100 raw PCM
  std::int32_t nSampleRate = 0;
  std::int32_t nChannels = 0;
  std::int32_t nBitsPerSample = 0;

  bool operator==(const AudioParamType& o) const {
    return AudioCodec == o.AudioCodec && nSampleRate == o.nSampleRate &&
           nChannels == o.nChannels && nBitsPerSample == o.nBitsPerSample;
  }
  bool operator!=(const AudioParamType& o) const { return !(*this == o); }
};

struct ScreenParamType {
  bool bAudio = false;
  VideoParamType VideoParam;
  bool bVideo = false;
  AudioParamType AudioParam;
  // Carried along unchanged by every copy; nothing in the SDK fills or reads it.
  std::string strReserved;

  bool operator==(const ScreenParamType& o) const {
    return bAudio == o.bAudio && VideoParam == o.VideoParam && bVideo == o.bVideo &&
           AudioParam == o.AudioParam && strReserved == o.strReserved;
  }
  bool operator!=(const ScreenParamType& o) const { return !(*this == o); }
};

// The parameters the engine, the facades and the stream handlers start
// from: 1920 x 1080 H.264 at 30/1 fps, quality 80, not secure; PCM 44.1 kHz
// stereo 16 bit; a default screen record has both audio and video on.
inline VideoParamType DefaultVideoParam() { return VideoParamType(1920, 1080, 7, 30, 1, 80, 0, 0); }
inline AudioParamType DefaultAudioParam() { return AudioParamType(100, 44100, 2, 16); }
inline ScreenParamType DefaultScreenParam() {
  ScreenParamType p;
  p.bAudio = true;
  p.VideoParam = DefaultVideoParam();
  p.bVideo = true;
  p.AudioParam = DefaultAudioParam();
  return p;
}

}  // namespace Lumacast2
