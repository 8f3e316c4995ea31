/*
 * Carries the steps that session tests share: starting a client, wrapping encoded pictures as
 * frames, streaming a clip and reading the receiver's reports. startClient() returns while the
 * connection is still being made, so a test waits for the state it needs before calling
 * sendClip(). Frames point into the caller's strings and do not own them.
 */
#include "upclient/support/session_kit.h"

#include "support/readiness.h"

#include <openssl/sha.h>

namespace upclienttest {

using namespace unifiedprotocol;

std::string sha256Hex(const std::string& bytes)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char c : digest) {
        // High half first, so 0x0a becomes "0a" and every byte takes exactly two digits.
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

std::unique_ptr<RecordingClient> startClient(const TestReceiver& receiver, const char* user)
{
    auto client = std::make_unique<RecordingClient>();
    client->configureClientProperty(user);
    client->startWithPeerAddress("127.0.0.1", receiver.port(), 5);
    return client;
}

VideoFrameDescriptor h264Frame(const AccessUnit& unit)
{
    VideoFrameDescriptor frame;
    frame.data = reinterpret_cast<const uint8_t*>(unit.bytes.data());
    frame.size = static_cast<uint32_t>(unit.bytes.size());
    frame.width = 1920;
    frame.height = 1080;
    frame.format = VideoFrameDescriptor::H264;
    frame.frameType = unit.key ? 0 : 1;
    return frame;
}

// The size is the caller's word and is not read from the image, so it has to match the JPEG.
VideoFrameDescriptor jpegFrame(const std::string& image, int width, int height)
{
    VideoFrameDescriptor frame;
    frame.data = reinterpret_cast<const uint8_t*>(image.data());
    frame.size = static_cast<uint32_t>(image.size());
    frame.width = width;
    frame.height = height;
    frame.format = VideoFrameDescriptor::JPEG;
    return frame;
}

bool sendClip(RecordingClient& client, const std::vector<AccessUnit>& units)
{
    for (const AccessUnit& unit : units) {
        // After ten seconds without room the clip is abandoned, although earlier units have
        // already been handed over. An empty list sends nothing and returns true.
        if (!testsupport::waitUntil([&] { return client.canSendVideo(); }, std::chrono::seconds(10)))
            return false;
        client.sendVideo(h264Frame(unit));
    }
    return true;
}

std::vector<std::string> texts(const Json::Value& array)
{
    std::vector<std::string> out;
    for (const Json::Value& item : array)
        out.push_back(item.asString());
    return out;
}

} // namespace upclienttest
