#pragma once
// An abstract byte stream that reports to one ChannelEventListener.
#include <string>

namespace unifiedprotocol {

class ChannelEventListener {
public:
    // Bytes are waiting to be read.
    virtual void readyReadEvent() = 0;
    virtual void connectedEvent() = 0;
    virtual void disconnectedEvent(std::string reason) = 0;

protected:
    ~ChannelEventListener() = default;
};

class Channel {
public:
    virtual ~Channel() = default;

    // Starts connecting; the outcome arrives as connectedEvent or
    // disconnectedEvent.
    virtual void connect() = 0;
    // Closes the stream; the channel reports the loss through disconnectedEvent.
    virtual void close() = 0;
    virtual bool isClient() = 0;
    // Writes all bytes; returns the length written, negative on failure.
    virtual int write(const void* data, int length) = 0;
    // Bytes that can be read now without waiting.
    virtual int bytesAvailable() = 0;
    // Reads exactly length bytes; returns length, or a negative number on failure.
    virtual int read(void* buffer, int length) = 0;

    void setEventListener(ChannelEventListener* listener) { listener_ = listener; }
    ChannelEventListener* getEventListener() const { return listener_; }

protected:
    ChannelEventListener* listener_ = nullptr;
};

} // namespace unifiedprotocol
