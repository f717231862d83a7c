#include "base/util/buffer.h"

#include <new>

namespace base::util {

Buffer::Buffer(std::int64_t bufLen, bool littleEndian) : littleEndian_(littleEndian) {
    if (bufLen < 1) {
        throw std::runtime_error("Invalid buffer length: bufLen=" + std::to_string(bufLen));
    }
    capacity_ = bufLen > MAX_BUFFER_LENGTH ? MAX_BUFFER_LENGTH : bufLen;
    // calloc: large buffers get zero pages lazily instead of being written through up front.
    storage_.reset(static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(capacity_), 1)));
    if (!storage_) {
        throw std::bad_alloc();
    }
}

void Buffer::position(std::int64_t newPos) {
    if (newPos < 0 || newPos > capacity_) {
        throw std::invalid_argument("");
    }
    position_ = newPos;
}

void Buffer::ensureRoom(std::int64_t n) const {
    if (capacity_ - position_ < n) {
        throw BufferOverflowException();
    }
}

void Buffer::writeUnsigned(std::uint64_t v, int width) {
    ensureRoom(width);
    std::uint8_t* p = storage_.get() + position_;
    for (int i = 0; i < width; ++i) {
        auto byte = static_cast<std::uint8_t>(v >> (8 * i));
        p[littleEndian_ ? i : width - 1 - i] = byte;
    }
    position_ += width;
}

void Buffer::put(std::span<const std::uint8_t> b) {
    const auto n = static_cast<std::int64_t>(b.size());
    ensureRoom(n);
    std::uint8_t* p = storage_.get() + position_;
    for (std::size_t i = 0; i < b.size(); ++i) {
        p[littleEndian_ ? i : b.size() - 1 - i] = b[i];
    }
    position_ += n;
}

void Buffer::putUInt8(std::uint8_t byte) {
    writeUnsigned(byte, 1);
}

void Buffer::putUInt16(std::uint16_t v) {
    writeUnsigned(v, 2);
}

void Buffer::putUInt32(std::uint32_t v) {
    writeUnsigned(v, 4);
}

void Buffer::putUInt64(std::uint64_t v) {
    writeUnsigned(v, 8);
}

Buffer& Buffer::mark() {
    mark_ = position_;
    return *this;
}

Buffer& Buffer::reset() {
    if (mark_ < 0) {
        throw BufferOverflowException("The marker of buffer is invalid.");
    }
    position_ = mark_;
    return *this;
}

Buffer& Buffer::clean() {
    position_ = 0;
    mark_ = -1;
    return *this;
}

}  // namespace base::util
