#pragma once
// Helpers of the session tests: a started receiver and a client connected to
// it, frames made from access units, and the receiver's reports.
#include "upclient/support/recording_client.h"
#include "upclient/support/test_media.h"
#include "upclient/support/test_receiver.h"

#include <memory>
#include <string>
#include <vector>

namespace upclienttest {

std::string sha256Hex(const std::string& bytes);

// A client that starts connecting to the receiver (five-second time-out).
std::unique_ptr<RecordingClient> startClient(const TestReceiver& receiver, const char* user = "Tester");

unifiedprotocol::VideoFrameDescriptor h264Frame(const AccessUnit& unit);
unifiedprotocol::VideoFrameDescriptor jpegFrame(const std::string& image, int width = 640, int height = 360);

// Sends every access unit as soon as the session can take it.
bool sendClip(RecordingClient& client, const std::vector<AccessUnit>& units);

// The texts of a JSON array.
std::vector<std::string> texts(const Json::Value& array);

} // namespace upclienttest
