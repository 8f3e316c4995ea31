/*
 * Cuts the byte stream of a Channel into packets and writes each outgoing packet as one buffer.
 * Data, connect and timer events lead to readyReadEvent, which reads a header, collects the body
 * over as many calls as it takes and hands the finished packet to listener_. The lengths, the body
 * buffer and the count received so far live in members between calls, so a call resumes where the
 * last one stopped. After a framing or read failure abandoned_ blocks reading until connect or
 * connectedEvent clears it.
 */
#include "unifiedprotocol/engine/default_packet_channel.h"

#include "unifiedprotocol/engine/byte_order.h"
#include "unifiedprotocol/engine/platform.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

namespace unifiedprotocol {

DefaultPacketChannel::DefaultPacketChannel(Platform* platform, Channel* channel)
    : PacketChannel(platform), channel_(channel)
{
    if (channel_)
        channel_->setEventListener(this);
}

DefaultPacketChannel::~DefaultPacketChannel()
{
    if (rereadTimerId_ > 0 && platform_)
        platform_->unregisterTimer(rereadTimerId_);
    if (channel_) {
        // Detached before deletion, so a channel that reports an event while it is being destroyed
        // cannot call into this object.
        channel_->setEventListener(nullptr);
        delete channel_;
    }
}

void DefaultPacketChannel::connect()
{
    abandoned_ = false;
    channel_->connect();
}

void DefaultPacketChannel::close() { channel_->close(); }

bool DefaultPacketChannel::isClient() { return channel_->isClient(); }

int64_t DefaultPacketChannel::sendPacket(const Packet& packet)
{
    // Summed in 64 bits because two uint32_t lengths can exceed 32 bits. A text of 5 and a binary
    // part of 3 bytes give 16 + 5 + 3 = 24, with the binary part at offset 21.
    const uint64_t total = uint64_t(kHeaderSize) + packet.textLength + packet.binaryLength;
    if (total > static_cast<uint64_t>(INT_MAX))
        return -1;
    // The vector starts zeroed, so the reserved bytes 10 to 15 go out as zero without being
    // written.
    std::vector<uint8_t> buffer(static_cast<size_t>(total));
    writeUInt16BE(buffer.data(), kVersion);
    writeUInt32BE(buffer.data() + kTextLengthOffset, packet.textLength);
    writeUInt32BE(buffer.data() + kBinaryLengthOffset, packet.binaryLength);
    if (packet.textLength != 0)
        std::memcpy(buffer.data() + kHeaderSize, packet.text, packet.textLength);
    if (packet.binaryLength != 0)
        std::memcpy(buffer.data() + kHeaderSize + packet.textLength, packet.binary, packet.binaryLength);
    return channel_->write(buffer.data(), static_cast<int>(total));
}

void DefaultPacketChannel::abandonStream(const char* why)
{
    if (platform_)
        platform_->log(LOG_WARNING, "[DefaultPacketChannel::readyReadEvent] %s; closing the channel", why);
    // State is reset before close, so a read event raised from inside close finds abandoned_ set
    // and returns at once.
    abandoned_ = true;
    readingBody_ = false;
    body_.reset();
    bodyLength_ = bodyReceived_ = 0;
    textLength_ = binaryLength_ = 0;
    channel_->close();
}

void DefaultPacketChannel::readyReadEvent()
{
    if (abandoned_)
        return;
    int64_t available = channel_->bytesAvailable();
    if (available <= 0)
        return;

    if (!readingBody_) {
        // A partial header stays in the channel and is counted again on the next call.
        if (available < kHeaderSize)
            return;
        uint8_t header[kHeaderSize];
        if (channel_->read(header, kHeaderSize) != kHeaderSize) {
            abandonStream("Could not read a packet header");
            return;
        }
        available -= kHeaderSize;
        // Version and reserved bytes are not looked at.
        textLength_ = readUInt32BE(header + kTextLengthOffset);
        binaryLength_ = readUInt32BE(header + kBinaryLengthOffset);
        body_.reset();
        bodyLength_ = uint64_t(textLength_) + binaryLength_;

        // readingBody_ is still false here, so the next call begins at a header again.
        if (bodyLength_ == 0) {
            if (platform_)
                platform_->log(LOG_INFO, "KEEPALIVE MESSAGE RECEIVED");
            if (listener_)
                listener_->packetReceived(Packet{});
            return;
        }
        // Checked before allocating, since the two lengths can claim nearly 8 GiB; 2097152 bytes
        // still pass, one more does not.
        if (bodyLength_ > kMaxBodySize) {
            abandonStream("Packet body above the size limit");
            return;
        }
        body_.reset(new (std::nothrow) uint8_t[bodyLength_]);
        if (!body_) {
            if (platform_)
                platform_->log(LOG_INFO,
                               "[DefaultPacketChannel::readyReadEvent] Could not allocate memory for incoming packet");
            abandonStream("Packet body not allocated");
            return;
        }
        readingBody_ = true;
        bodyReceived_ = 0;
    }

    // Capped at what the body still lacks, so bytes of the next packet stay in the channel. For a
    // body of 8 with 20 bytes waiting, the header takes 16 and n is 4; if the next call finds 10,
    // n is again 4 and 6 are left over. n is 0 when only the header has arrived.
    const int64_t n = std::min<int64_t>(available, static_cast<int64_t>(bodyLength_ - bodyReceived_));
    if (n > 0) {
        if (channel_->read(body_.get() + bodyReceived_, static_cast<int>(n)) != n) {
            abandonStream("Could not read a packet body");
            return;
        }
        bodyReceived_ += static_cast<uint64_t>(n);
        available -= n;
    }
    if (bodyReceived_ != bodyLength_)
        return;

    readingBody_ = false;
    // At most one timer is pending, and it is registered before delivery so that no member is
    // touched once the listener has run.
    if (available > 0 && rereadTimerId_ <= 0 && platform_) {
        const int32_t id = platform_->registerTimer(this, 1, nullptr, true);
        rereadTimerId_ = id > 0 ? id : 0;
    }
    // The listener may close the channel or read again while it handles the
    // packet, so the body leaves the member state before delivery.
    std::unique_ptr<uint8_t[]> body = std::move(body_);
    // The pointers lead into the local body, which is freed on return, so a listener must copy
    // what it wants to keep.
    Packet packet;
    packet.textLength = textLength_;
    packet.binaryLength = binaryLength_;
    packet.text = textLength_ ? reinterpret_cast<const char*>(body.get()) : nullptr;
    packet.binary = binaryLength_ ? body.get() + textLength_ : nullptr;
    textLength_ = binaryLength_ = 0;
    bodyLength_ = bodyReceived_ = 0;
    if (listener_)
        listener_->packetReceived(packet);
}

void DefaultPacketChannel::connectedEvent()
{
    abandoned_ = false;
    if (listener_)
        listener_->connectedEvent();
    // Picks up bytes that arrived before this event; the listener has heard of the connection by
    // then.
    readyReadEvent();
}

void DefaultPacketChannel::disconnectedEvent(std::string reason)
{
    if (listener_)
        listener_->disconnectedEvent(reason);
}

void DefaultPacketChannel::timerEvent(int32_t timerId, void* context)
{
    if (context != nullptr)
        return;
    // The one-shot timer is spent; clearing its id first lets readyReadEvent register the next
    // one.
    if (timerId == rereadTimerId_)
        rereadTimerId_ = 0;
    readyReadEvent();
}

std::size_t DefaultPacketChannel::leadingFramesSize(const std::string& bytes, int frames)
{
    auto length = [&bytes](std::size_t at) {
        auto b = [&](std::size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + k])); };
        return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
    };
    // end never passes bytes.size(), so the unsigned subtractions below cannot wrap. A 24-byte
    // frame and a keep-alive give 24 + 16 = 40 for two frames; with 39 bytes the second header is
    // short and the result is 0.
    std::size_t end = 0;
    for (int frame = 0; frame < frames; ++frame) {
        if (bytes.size() - end < kHeaderSize)
            return 0;
        const uint64_t body = uint64_t(length(end + kTextLengthOffset)) + length(end + kBinaryLengthOffset);
        if (bytes.size() - end - kHeaderSize < body)
            return 0;
        end += kHeaderSize + static_cast<std::size_t>(body);
    }
    return end;
}

} // namespace unifiedprotocol
