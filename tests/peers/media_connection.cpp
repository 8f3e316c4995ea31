/*
 * Serves the receiving end of one media stream and reports what happens on it as JSON events. The
 * preamble names session and medium and leads to the keys, after which this side starts its own
 * encryption at once or from a timer. Later messages are checked against the stream's rules before
 * the base class handles them; a broken rule is reported and shuts the connection down. The base
 * class calls back into the nested listener, which writes the events and answers video frames with
 * feedback, and that feedback in turn raises the credit the frame check allows.
 */
#include "media_connection.h"

#include "json_lines.h"

#include <cstdio>

namespace peers {

using namespace unifiedprotocoldataplane;

MediaConnection::MediaConnection(unifiedprotocol::Platform* platform, int id, KeyLookup lookup)
    : DataPacketStreamServerSide(platform), reports_(*this), id_(id), lookup_(std::move(lookup))
{
    setEventListener(&reports_);
}

MediaConnection::~MediaConnection()
{
    // Both timers hold a pointer to this object, so a live one must be unregistered before the
    // object goes. An id of zero or below means no timer.
    if (feedbackTimer_ > 0)
        platform_->unregisterTimer(feedbackTimer_);
    if (encryptionTimer_ > 0)
        platform_->unregisterTimer(encryptionTimer_);
}

void MediaConnection::timerEvent(int32_t timerId, void* context)
{
    if (timerId > 0 && timerId == feedbackTimer_) {
        sendDueFeedback();
    } else if (timerId > 0 && timerId == encryptionTimer_) {
        // Cleared first, so the destructor doesn't unregister a timer that has already fired.
        encryptionTimer_ = -1;
        startOwnEncryption();
    } else
        DataPacketStreamServerSide::timerEvent(timerId, context);
}

void MediaConnection::answer(const Message51Record& feedback)
{
    if (feedbackDelayMs_ == 0) {
        ++feedbackSent_;
        sendMessage51(feedback);
        return;
    }
    // The queue is read from the front only, which relies on due times in ascending order; that
    // holds while the delay stays the same.
    pendingFeedback_.emplace_back(platform_->getTickCount() + feedbackDelayMs_, feedback);
    // One repeating timer serves the whole queue, so a message can leave a few milliseconds after
    // its due time.
    if (feedbackTimer_ <= 0)
        feedbackTimer_ = platform_->registerTimer(this, 5, nullptr, false);
}

void MediaConnection::sendDueFeedback()
{
    const uint32_t now = platform_->getTickCount();
    // The signed difference keeps the comparison right when the tick count wraps: due at
    // 0xFFFFFFFB and now 5 gives 10, so it is sent; due at 5 and now 0xFFFFFFFB gives -10, so it
    // waits.
    while (!pendingFeedback_.empty() && static_cast<int32_t>(now - pendingFeedback_.front().first) >= 0) {
        // Counted on sending, not on queueing, so checkFrame grants no credit for feedback that
        // still waits.
        ++feedbackSent_;
        sendMessage51(pendingFeedback_.front().second);
        pendingFeedback_.pop_front();
    }
    // The reset id lets answer() register a new timer for the next queued message.
    if (pendingFeedback_.empty() && feedbackTimer_ > 0) {
        platform_->unregisterTimer(feedbackTimer_);
        feedbackTimer_ = -1;
    }
}

void MediaConnection::reportEvent(const char* event, Json::Value fields)
{
    fields["event"] = event;
    fields["connection"] = id_;
    fields["session"] = session_;
    fields["medium"] = medium_;
    report(fields);
}

namespace {

// The medium a preamble names, with the session id in front of it; empty
// when the text is not "<session id>/1/2/video" or "<session id>/1/2/audio".
std::string mediumOf(const std::string& text, std::string& session)
{
    for (const char* medium : {"video", "audio"}) {
        const std::string tail = std::string("/1/2/") + medium;
        // Only the end is compared: "abc/1/2/audio" gives session "abc", and a bare "/1/2/video"
        // gives an empty session id that is left to the key lookup. Without a match, session keeps
        // its old value.
        if (text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0) {
            session = text.substr(0, text.size() - tail.size());
            return medium;
        }
    }
    return {};
}

} // namespace

void MediaConnection::onPreamble(const std::string& text)
{
    // Set before any event goes out, since reportEvent() adds both members to each one.
    medium_ = mediumOf(text, session_);
    Keys keys;
    Json::Value fields(Json::objectValue);
    fields["preamble"] = text;
    if (medium_.empty()) {
        fields["reason"] = "malformed preamble";
        reportEvent("mediaRefused", fields);
        shutDownConnection();
        return;
    }
    // setKeys() runs only when the lookup succeeds; keys it rejects are reported with the same
    // reason as a session that isn't found.
    if (!lookup_(session_, keys) || !setKeys(keys.cipher, keys.mac)) {
        fields["reason"] = "unknown session";
        reportEvent("mediaRefused", fields);
        shutDownConnection();
        return;
    }
    reportEvent("media", fields);
    const uint32_t delay = medium_ == "audio" ? audioEncryptionDelayMs_ : videoEncryptionDelayMs_;
    if (delay > 0) {
        encryptionTimer_ = platform_->registerTimer(this, static_cast<int32_t>(delay), nullptr, true);
        // If no timer could be registered, encryption starts right away instead of never.
        if (encryptionTimer_ > 0)
            return;
    }
    startOwnEncryption();
}

void MediaConnection::startOwnEncryption()
{
    // The connection may have ended while the delay was running.
    if (ended_)
        return;
    if (sameCounters_)
        startEncryption(uint64_t{1} << 40, uint64_t{3} << 40, uint64_t{5} << 40, uint64_t{7} << 40);
    else
        startEncryption();
}

void MediaConnection::violation(const std::string& rule, uint16_t type)
{
    Json::Value fields(Json::objectValue);
    fields["rule"] = rule;
    fields["type"] = type;
    reportEvent("mediaViolation", fields);
    shutDownConnection();
}

// Returns the broken rule, or an empty string for a good frame. With both counts at zero, two
// frames pass and a third is refused until one feedback message has been sent.
std::string MediaConnection::checkFrame(const uint8_t* payload, uint32_t length)
{
    FrameHeader header;
    if (!header.parse(payload, length))
        return "frame shorter than its header";
    if (header.version != 1)
        return "frame header version " + std::to_string(header.version);
    // The unsigned subtraction relies on parse() having refused anything shorter than the header.
    if (header.payloadSize != length - header.size)
        return "frame size " + std::to_string(header.payloadSize) + " names " + std::to_string(length - header.size) +
               " bytes";
    if (streamCheck_ && !streamCheck_(session_))
        return "frame before the source was shown as sharing";
    if (header.frameNumber != lastFrameNumber_ + 1)
        return "frame number " + std::to_string(header.frameNumber) + " after " + std::to_string(lastFrameNumber_);
    // The sender starts with a credit of two frames and each feedback
    // message gives one more.
    if (framesTaken_ + 1 > feedbackSent_ + 2)
        return "frame beyond the send credit (" + std::to_string(feedbackSent_) + " feedback messages sent)";
    // Reached only when every check has passed, so a refused frame changes neither count.
    lastFrameNumber_ = header.frameNumber;
    ++framesTaken_;
    return {};
}

std::string MediaConnection::checkSamples(const uint8_t* payload, uint32_t length) const
{
    Message100Header header;
    if (!header.parse(payload, length))
        return "sample block shorter than its header";
    if (header.payloadSize != length - header.size)
        return "sample size " + std::to_string(header.payloadSize) + " names " + std::to_string(length - header.size) +
               " bytes";
    if (header.field4 != 0 || header.field5 != 0 || header.field20 != 0 || header.field21 != 127)
        return "sample header fixed bytes";
    return {};
}

void MediaConnection::processIncomingPacket(const uint8_t* payload, uint32_t length, uint16_t type)
{
    // Only encrypted messages get here: encryption starts with the preamble.
    std::string broken;
    if (type == DATA_PACKET_ALIVE)
        broken = length == 0 ? "" : "alive message with a payload";
    else if (type == DATA_PACKET_FRAME && medium_ == "video")
        broken = checkFrame(payload, length);
    else if (type == DATA_PACKET_MESSAGE100 && medium_ == "audio")
        broken = checkSamples(payload, length);
    else
        broken = "message type " + std::to_string(type) + " on the " + medium_ + " connection";
    if (!broken.empty()) {
        violation(broken, type);
        return;
    }
    // The listener's frame and sample callbacks therefore see only messages that passed the checks
    // above.
    DataPacketStreamServerSide::processIncomingPacket(payload, length, type);
}

void MediaConnection::dump(const uint8_t* payload, uint32_t length) const
{
    if (dumpFolder_.empty())
        return;
    const std::string path = dumpFolder_ + "/" + session_ + "-" + medium_ + ".bin";
    // Appending puts payloads back to back with no separator, and a later connection for the same
    // session and medium continues the same file. A file that can't be opened is skipped without
    // an event.
    if (FILE* file = std::fopen(path.c_str(), "ab")) {
        std::fwrite(payload, 1, length, file);
        std::fclose(file);
    }
}

void MediaConnection::Reports::onEncryptionActive()
{
    connection_.reportEvent("encrypted", Json::Value(Json::objectValue));
}

void MediaConnection::Reports::onDisconnected(const std::string& reason)
{
    if (connection_.ended_)
        return;
    // Only the first disconnect is reported; the flag also keeps a pending encryption timer from
    // starting encryption.
    connection_.ended_ = true;
    Json::Value fields(Json::objectValue);
    fields["reason"] = reason;
    connection_.reportEvent("mediaEnded", fields);
}

void MediaConnection::Reports::onFrame(const FrameHeader& header, const uint8_t* payload, uint32_t length)
{
    Json::Value fields(Json::objectValue);
    fields["kind"] = connection_.medium_;
    fields["frameType"] = header.kind;
    fields["width"] = header.width;
    fields["height"] = header.height;
    fields["frameNumber"] = header.frameNumber;
    fields["size"] = length;
    fields["sha256"] = sha256Hex(payload, length);
    connection_.dump(payload, length);
    connection_.reportEvent("frame", fields);
    // Each frame is answered, so a sender that paces by feedback goes on.
    Message51Record feedback;
    feedback.values[0] = header.frameNumber;
    // The running count includes this frame, because it is incremented before use.
    feedback.values[1] = ++connection_.frames_;
    connection_.answer(feedback);
}

void MediaConnection::Reports::onMessage100(const Message100Header& header, const uint8_t* payload, uint32_t length)
{
    Json::Value fields(Json::objectValue);
    fields["kind"] = connection_.medium_;
    fields["sampleRate"] = header.sampleRate;
    fields["channels"] = header.channels;
    fields["size"] = length;
    fields["bitsPerSample"] = header.bitsPerSample;
    fields["sha256"] = sha256Hex(payload, length);
    connection_.dump(payload, length);
    connection_.reportEvent("audio", fields);
}

void MediaConnection::Reports::onStatistics(uint64_t elapsedMs, const DataPacketStatistics& s)
{
    Json::Value fields(Json::objectValue);
    fields["elapsedMs"] = static_cast<Json::UInt64>(elapsedMs);
    fields["framesReceived"] = s.framesReceived;
    fields["audioReceived"] = s.message100Received;
    fields["encryptedReceived"] = s.encryptedMessagesReceived;
    fields["bytesReceived"] = s.bytesReceived;
    fields["encryptedSent"] = s.encryptedMessagesSent;
    fields["bytesSent"] = s.bytesSent;
    connection_.reportEvent("statistics", fields);
}

} // namespace peers
