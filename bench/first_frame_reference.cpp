// The reference of bench/first_frame: the least a program must do to put a
// first picture on a receiver through the facade API, without any window:
// connect with auto-detection, log in, open a send stream, start it, encode
// one key frame of the screen's size and send it. It then waits to be ended.
//
//   first_frame_reference ADDRESS WIDTH HEIGHT
#include <QCoreApplication>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "capture/h264_video_encoder.h"
#include "facade/api/lumacast2_client_api.h"
#include "sdk/sdk_types.h"
#include "sdk/video_frame.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s ADDRESS WIDTH HEIGHT\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    const int width = std::atoi(argv[2]);
    const int height = std::atoi(argv[3]);
    Lumacast2::Lumacast2ClientAPI api;
    if (api.Connect(argv[1], 0, 10) < 0 || api.Login("bench", "") < 0 || api.OpenSendStream(0, true, true) < 0 ||
        api.StartSend(0, width, height, Lumacast2::LAYOUT_ACTION_AUTO, Lumacast2::kVideoCodecH264) != 0) {
        std::fprintf(stderr, "first_frame_reference: %s\n", api.GetErrorTextUtf8().c_str());
        return 1;
    }
    std::vector<std::uint8_t> picture(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<std::uint8_t>(i * 7 / 4096);
    std::vector<std::uint8_t> coded(picture.size());
    H264VideoEncoder encoder;
    std::int32_t size = static_cast<std::int32_t>(picture.size());
    std::int32_t w = width, h = height, kind = VideoEncoder::kKindKey;
    if (!encoder.mpEncode(picture.data(), coded.data(), size, w, h, kind) || size <= 0) {
        std::fprintf(stderr, "first_frame_reference: the frame was not encoded\n");
        return 1;
    }
    Lumacast2::VideoFrame frame;
    frame.SetData(coded.data());
    frame.SetSize(static_cast<std::uint32_t>(size));
    frame.SetCodec(static_cast<std::int32_t>(Lumacast2::kVideoCodecH264));
    frame.SetType(1);
    frame.SetWidth(w);
    frame.SetHeight(h);
    if (api.SendVideo(0, &frame, 3, 10000) < 0) {
        std::fprintf(stderr, "first_frame_reference: %s\n", api.GetErrorTextUtf8().c_str());
        return 1;
    }
    frame.SetData(nullptr);
    std::printf("first_frame_reference: sent\n");
    std::fflush(stdout);
    pause();
    return 0;
}
