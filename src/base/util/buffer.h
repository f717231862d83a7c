#pragma once
// A byte array of fixed capacity with a write position, an optional mark and a byte order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

namespace base::util {

// A write that does not fit, or a reset without a mark.
class BufferOverflowException : public std::runtime_error {
  public:
    BufferOverflowException() : std::runtime_error("The data to be input to buffer is out of range.") {}
    explicit BufferOverflowException(const std::string& message) : std::runtime_error(message) {}

    const char* name() const noexcept { return "BufferOverflowException"; }
};

class Buffer {
  public:
    // 4 GiB, the largest capacity a buffer is given.
    static constexpr std::int64_t MAX_BUFFER_LENGTH = std::int64_t{4096} * 1024 * 1024;

    // Capacity bufLen, capped at MAX_BUFFER_LENGTH; bufLen below 1 throws std::runtime_error.
    // The bytes start zero-filled.
    explicit Buffer(std::int64_t bufLen, bool littleEndian = true);

    std::int64_t capacity() const { return capacity_; }
    std::int64_t position() const { return position_; }
    // Throws std::invalid_argument when newPos is below 0 or above the capacity.
    void position(std::int64_t newPos);

    // Little-endian copies the bytes as they are; big-endian writes them in reverse order.
    // Every write throws BufferOverflowException, changing nothing, when it does not fit.
    void put(std::span<const std::uint8_t> b);
    void putUInt8(std::uint8_t byte);
    void putUInt16(std::uint16_t v);
    void putUInt32(std::uint32_t v);
    void putUInt64(std::uint64_t v);

    Buffer& mark();
    // Back to the mark; throws BufferOverflowException when there is none. The mark stays.
    Buffer& reset();
    // Position 0 and no mark; the bytes stay.
    Buffer& clean();

    // The whole storage, all capacity() bytes, whatever the position.
    std::span<std::uint8_t> array() { return {storage_.get(), static_cast<std::size_t>(capacity_)}; }
    std::span<const std::uint8_t> array() const { return {storage_.get(), static_cast<std::size_t>(capacity_)}; }

  private:
    struct FreeDeleter {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };

    void ensureRoom(std::int64_t n) const;
    void writeUnsigned(std::uint64_t v, int width);

    std::unique_ptr<std::uint8_t[], FreeDeleter> storage_;
    std::int64_t capacity_;
    std::int64_t position_ = 0;
    std::int64_t mark_ = -1;
    bool littleEndian_;
};

}  // namespace base::util
