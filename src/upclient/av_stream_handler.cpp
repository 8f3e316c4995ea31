/*
 * Drives one media connection, video or audio, from the TCP connect to its teardown. The inner
 * stream passes its events to the handler, which writes the preamble on connect and tells the
 * delegate when encryption or feedback may have made sending possible. Frames and samples travel
 * the other way, through a reused header into the stream. Video is paced by credit: it starts at
 * 2, a sent frame takes one and a feedback message returns one. Audio needs just a connected and
 * encrypted stream.
 */
#include "upclient/av_stream_handler.h"

#include "upclient/up_log.h"

#include "unifiedprotocol/engine/networked_channel.h"


namespace unifiedprotocol {

using unifiedprotocoldataplane::EncryptionCounters;
using unifiedprotocoldataplane::Message51Record;

namespace {

// One warning per process about a sample format other than the receivers'
// 22050 Hz mono.
std::atomic<bool> sampleWarning{false};

} // namespace

AVStreamHandler::VideoDataPacketStream::VideoDataPacketStream(Platform* platform, AVStreamHandler* owner)
    : DataPacketStreamClientSide(platform), owner_(owner)
{
}

void AVStreamHandler::VideoDataPacketStream::readyReadEvent()
{
    DataPacketStreamClientSide::readyReadEvent();
    owner_->readyReadEvent();
}

void AVStreamHandler::VideoDataPacketStream::connectedEvent()
{
    // The preamble goes out before anything the stream may write or read.
    owner_->connectedEvent();
    DataPacketStreamClientSide::connectedEvent();
}

void AVStreamHandler::VideoDataPacketStream::disconnectedEvent(std::string reason)
{
    // The stream finishes its own handling first, because the owner then makes it release the
    // channel.
    DataPacketStreamClientSide::disconnectedEvent(reason);
    owner_->disconnectedEvent(reason);
}

void AVStreamHandler::VideoDataPacketStream::onMessage51(const uint8_t* payload, uint32_t length)
{
    DataPacketStreamClientSide::onMessage51(payload, length);
    Message51Record record;
    // A payload that does not parse earns no credit.
    if (record.parse(payload, length))
        owner_->frameFeedbackEvent(record);
}

void AVStreamHandler::VideoDataPacketStream::onEncryptionActive()
{
    // The base class goes first: the owner's call reaches the delegate's ready-to-send callback,
    // which may send at once.
    DataPacketStreamClientSide::onEncryptionActive();
    owner_->encryptionActive();
}

// Members are built in declaration order, so the stream exists before platform_, streamId_ and
// kind_. Its constructor may therefore only store the owner pointer, not call through it.
AVStreamHandler::AVStreamHandler(Platform* platform, const std::string& streamId, int kind)
    : dataStream_(std::make_unique<VideoDataPacketStream>(platform, this)), platform_(platform), streamId_(streamId),
      kind_(kind)
{
    // Both media connections of a session share its keys: the session
    // handler judges every encryption start against the other connection.
    dataStream_->setCounterCheck([this](const EncryptionCounters& counters) {
        // The delegate is looked up at the time of the call, so one set after construction counts.
        // Without a delegate the counters are accepted.
        return !delegate_ || delegate_->onAVStreamCountersOffered(kind_, counters);
    });
}

AVStreamHandler::~AVStreamHandler()
{
    // The stream lets go of the channel first, then the channel goes.
    dataStream_->releaseChannel();
    // Owned since connectWithChannel, even if that returned false. If no channel was ever handed
    // over, deleting null does nothing.
    delete channel_;
    channel_ = nullptr;
    dataStream_.reset();
}

// A session id of "abc" gives "abc/1/2/video", 13 characters.
std::string AVStreamHandler::preambleText() const
{
    return streamId_ + (kind_ == kVideo ? "/1/2/video" : "/1/2/audio");
}

bool AVStreamHandler::connectWithChannel(NetworkedChannel* channel)
{
    UP_LOG(platform_, LOG_ROUTINE, "AVStreamHandler", "%s Connecting....", name());
    // Stored before the length check, so that the destructor also frees a channel that is refused.
    channel_ = channel;
    // Either suffix takes 10 of the 255 characters, which leaves 245 for the session id.
    if (preambleText().size() > kMaxPreambleText) {
        UP_LOG(platform_, LOG_ERROR, "AVStreamHandler", "%s: session id of %zu characters does not fit the preamble",
               name(), streamId_.size());
        return false;
    }
    dataStream_->setChannel(channel, false);
    return true;
}

void AVStreamHandler::setKeys(const std::string& encryptionKey, const std::string& authenticationKey)
{
    dataStream_->setKeys(encryptionKey, authenticationKey);
}

// Writes a zero byte, a length byte and the text. For "abc" on video that is 0, 13 and 13
// characters, 15 bytes in all. The cast to one byte loses nothing because connectWithChannel has
// already limited the length.
void AVStreamHandler::handshake()
{
    UP_LOG(platform_, LOG_ROUTINE, "AVStreamHandler", "as id %s ", streamId_.c_str());
    const std::string text = preambleText();
    std::string bytes;
    bytes.reserve(text.size() + 2);
    bytes.push_back('\0');
    bytes.push_back(static_cast<char>(text.size()));
    bytes += text;
    if (channel_)
        channel_->write(bytes.data(), static_cast<int>(bytes.size()));
}

void AVStreamHandler::connectedEvent()
{
    UP_LOG(platform_, LOG_ROUTINE, "AVStreamHandler", "%s", name());
    // The exchange lets one event through per connection, so a repeated one cannot send a second
    // preamble into the stream.
    if (connected_.exchange(true))
        return;
    handshake();
    if (delegate_)
        delegate_->onAVStreamConnectionStateChanged(kind_, true);
}

void AVStreamHandler::disconnectedEvent(std::string)
{
    UP_LOG(platform_, LOG_ROUTINE, "AVStreamHandler", "%s", name());
    // The delegate hears of a disconnect only if it was connected before, and once for each
    // connection.
    if (!connected_.exchange(false))
        return;
    // A later connection has to start its own encryption before anything may be sent.
    encrypted_ = false;
    dataStream_->releaseChannel();
    if (delegate_)
        delegate_->onAVStreamConnectionStateChanged(kind_, false);
}

void AVStreamHandler::encryptionActive()
{
    UP_LOG(platform_, LOG_INFO, "AVStreamHandler", "%s encrypted", name());
    // Set before the delegate is told, so that a readiness check made inside the callback already
    // sees it.
    encrypted_ = true;
    if (delegate_)
        delegate_->onAVStreamReadyToSend(kind_);
}

// The record's contents are not used: the arrival of the message itself is worth one frame.
void AVStreamHandler::frameFeedbackEvent(const Message51Record&)
{
    ++sendCredit_;
    if (delegate_)
        delegate_->onAVStreamReadyToSend(kind_);
}

// Three separate reads, not one snapshot, so the answer can be outdated by the time the caller
// acts on it. trySendFrame checks the same conditions again.
bool AVStreamHandler::isReadyToSend() const
{
    return connected_.load() && encrypted_.load() && sendCredit_.load() != 0;
}

EncryptionCounters AVStreamHandler::counters() const
{
    return dataStream_->encryptionCounters();
}

AVStreamHandler::SendResult AVStreamHandler::trySendFrame(const FrameRecord& frame)
{
    // Beyond what one message carries the frame can never go, whatever the
    // connection's state: the caller hears so at once.
    if (frame.size > unifiedprotocoldataplane::DataPacketStream::kMaxFrameDataLength) {
        UP_LOG(platform_, LOG_ERROR, "AVStreamHandler", "%s frame of %u bytes not sent", name(), frame.size);
        return SendResult::TooLarge;
    }
    if (!connected_.load()) {
        UP_LOG(platform_, LOG_ROUTINE, "AVStreamHandler", "%s Not Connected", name());
        return SendResult::NotConnected;
    }
    // A frame never goes without credit: one sent at 0 would wrap the count
    // and end flow control for good.
    if (!encrypted_.load() || sendCredit_.load() == 0) {
        UP_LOG(platform_, LOG_ROUTINE, "AVStreamHandler", "%s not ready to send", name());
        return SendResult::NotReady;
    }
    videoHeader_.version = 1;
    videoHeader_.kind = frame.frameType;
    videoHeader_.width = frame.width;
    videoHeader_.height = frame.height;
    // Keeps the low 32 bits: a timestamp of 4294967301 goes out as 5.
    videoHeader_.timestamp = static_cast<uint32_t>(frame.timestamp);
    // The number is provisional until the write succeeds. The first frame carries 1, and a failed
    // frame leaves its number to the next one.
    videoHeader_.frameNumber = frameSequence_ + 1;
    videoHeader_.payloadSize = frame.size;
    if (!dataStream_->sendFrame(videoHeader_, frame.data, frame.size)) {
        UP_LOG(platform_, LOG_ERROR, "AVStreamHandler", "%s frame of %u bytes not sent", name(), frame.size);
        return SendResult::Failed;
    }
    // Reached only after a successful write. From a credit of 2, two frames go out and a third
    // gets NotReady until feedback arrives.
    ++frameSequence_;
    --sendCredit_;
    return SendResult::Sent;
}

AVStreamHandler::SendResult AVStreamHandler::trySendSample(const SampleRecord& sample)
{
    if (sample.size > unifiedprotocoldataplane::DataPacketStream::kMaxMessage100DataLength) {
        UP_LOG(platform_, LOG_ERROR, "AVStreamHandler", "%s block of %u bytes not sent", name(), sample.size);
        return SendResult::TooLarge;
    }
    if (!connected_.load() || !encrypted_.load()) {
        UP_LOG(platform_, LOG_ERROR, "AVStreamHandler", "%s not connected", name());
        return connected_.load() ? SendResult::NotReady : SendResult::NotConnected;
    }
    // The one-time warning goes to the session's log, never to standard
    // output: the library shares the process with its host.
    if ((sample.sampleRate != 22050 || sample.channels != 1 || sample.bitsPerSample != 16) &&
        !sampleWarning.exchange(true) && platform_) {
        platform_->log(LOG_WARNING, "========= Sending Sample =========");
        platform_->log(LOG_WARNING, "            WARINING!!            ");
        platform_->log(LOG_WARNING, "sample rate   : %d != 22050", static_cast<int>(sample.sampleRate));
        platform_->log(LOG_WARNING, "# channels    : %d != 1", static_cast<int>(sample.channels));
        platform_->log(LOG_WARNING, "=========      End       =========");
    }
    audioHeader_.payloadSize = sample.size;
    audioHeader_.field4 = 0;
    audioHeader_.field5 = 0;
    audioHeader_.timestamp = sample.timestamp;
    audioHeader_.sampleRate = sample.sampleRate;
    audioHeader_.channels = sample.channels;
    // The real sample width: a fixed 16 would misdescribe 8- or 24-bit PCM.
    audioHeader_.bitsPerSample = sample.bitsPerSample;
    audioHeader_.field20 = 0;
    audioHeader_.field21 = 127;
    // Unlike a frame, a block changes neither the sequence number nor the credit.
    return dataStream_->sendMessage100(audioHeader_, sample.data, sample.size) ? SendResult::Sent : SendResult::Failed;
}

bool AVStreamHandler::sampleWarningPrinted()
{
    return sampleWarning.load();
}

} // namespace unifiedprotocol
