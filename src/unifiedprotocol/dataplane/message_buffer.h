#pragma once
// A byte buffer of a packet stream that grows with the messages it has to
// hold, up to the largest one the data plane allows. It starts small and
// never shrinks: a connection that carries audio or alive messages only
// keeps a few kilobytes, a video connection grows to its largest frame once
// and then reuses it, so steady traffic allocates nothing.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace unifiedprotocoldataplane {

class MessageBuffer {
public:
    static constexpr size_t kInitialCapacity = 4096;

    explicit MessageBuffer(size_t limit) : limit_(limit) {}

    // Room for size bytes (at most the limit), keeping the first keep bytes.
    // Grows at least twofold, so a connection reallocates a handful of times
    // in its life.
    uint8_t* reserve(size_t size, size_t keep = 0);
    uint8_t* data() { return bytes_.get(); }
    size_t capacity() const { return capacity_; }

private:
    size_t limit_;
    size_t capacity_ = 0;
    std::unique_ptr<uint8_t[]> bytes_;
};

} // namespace unifiedprotocoldataplane
