/*
 * Exercises a fixed-size byte buffer with a write position, a selectable byte order and one mark.
 * Each write places its bytes at the position and moves it forward, or throws and leaves both
 * bytes and position as they were. The mark saves a position for reset to return to, until clean
 * drops it. Because a failed write has no effect, several tests keep using the same buffer after
 * an expected exception.
 */
#include "base/util/buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using base::util::Buffer;
using base::util::BufferOverflowException;
using Bytes = std::vector<std::uint8_t>;

// Copies the first n bytes for comparison. n must not exceed the capacity, or the end iterator
// would point past the array.
Bytes head(const Buffer& b, std::size_t n) {
    return Bytes(b.array().begin(), b.array().begin() + n);
}

TEST(BufferTest, NewBufferIsZeroFilled) {
    Buffer b(10);
    EXPECT_EQ(b.capacity(), 10);
    EXPECT_EQ(b.position(), 0);
    EXPECT_EQ(Bytes(b.array().begin(), b.array().end()), Bytes(10, 0));
}

TEST(BufferTest, ByteOrderOfWrites) {
    // One write with the bytes it should leave in each order. The lambdas capture nothing, which
    // lets them convert to a plain function pointer.
    struct Case {
        const char* name;
        void (*write)(Buffer&);
        Bytes little;
        Bytes big;
    };
    const Case cases[] = {
        {"u8", [](Buffer& b) { b.putUInt8(0xAB); }, {0xAB}, {0xAB}},
        {"u16", [](Buffer& b) { b.putUInt16(0x1234); }, {0x34, 0x12}, {0x12, 0x34}},
        {"u32", [](Buffer& b) { b.putUInt32(0x01020304); }, {4, 3, 2, 1}, {1, 2, 3, 4}},
        {"u64",
         [](Buffer& b) { b.putUInt64(0x0102030405060708ULL); },
         {8, 7, 6, 5, 4, 3, 2, 1},
         {1, 2, 3, 4, 5, 6, 7, 8}},
        {"bytes",
         [](Buffer& b) {
             // Byte arrays follow the byte order too: in big-endian mode the whole array lands
             // reversed.
             b.put(Bytes{1, 2, 3});
         },
         {1, 2, 3},
         {3, 2, 1}},
    };
    for (const auto& c : cases) {
        for (bool little : {true, false}) {
            Buffer b(16, little);
            // Starting at 1 shows that writes honour the position. A u32, for example, fills bytes
            // 1 to 4 and leaves the position at 5.
            b.position(1);
            c.write(b);
            const Bytes& expected = little ? c.little : c.big;
            EXPECT_EQ(b.position(), static_cast<std::int64_t>(1 + expected.size())) << c.name;
            // The leading 0 stands for byte 0, which the write must not touch.
            Bytes want{0};
            want.insert(want.end(), expected.begin(), expected.end());
            EXPECT_EQ(head(b, want.size()), want) << c.name << (little ? " little" : " big");
        }
    }
}

TEST(BufferTest, WriteThatDoesNotFitChangesNothing) {
    Buffer b(3);
    b.putUInt16(0xFFFF);
    try {
        // Two of three bytes are used, so a 16-bit value lacks one byte of room.
        b.putUInt16(0x1111);
        FAIL() << "overflow expected";
    } catch (const BufferOverflowException& e) {
        EXPECT_STREQ(e.what(), "The data to be input to buffer is out of range.");
        EXPECT_STREQ(e.name(), "BufferOverflowException");
    }
    EXPECT_EQ(b.position(), 2);
    EXPECT_THROW(b.putUInt32(1), BufferOverflowException);
    EXPECT_THROW(b.putUInt64(1), BufferOverflowException);
    EXPECT_THROW(b.put(Bytes{1, 2}), BufferOverflowException);
    // The third byte is still 0, so none of the four rejected writes stored even the part that
    // would have fitted.
    EXPECT_EQ(head(b, 3), (Bytes{0xFF, 0xFF, 0}));
    b.put(Bytes{});
    b.putUInt8(9);
    EXPECT_EQ(head(b, 3), (Bytes{0xFF, 0xFF, 9}));
    EXPECT_EQ(b.position(), 3);
    b.put(Bytes{});  // an empty write always fits
    EXPECT_THROW(b.putUInt8(1), BufferOverflowException);

    // A 64-bit write is checked as a whole, so no half of it lands.
    Buffer six(6);
    // Six bytes would hold the first 32-bit half but not all eight bytes.
    EXPECT_THROW(six.putUInt64(0x0102030405060708ULL), BufferOverflowException);
    EXPECT_EQ(head(six, 6), Bytes(6, 0));
    EXPECT_EQ(six.position(), 0);
}

TEST(BufferTest, MarkResetAndClean) {
    Buffer b(8);
    b.putUInt16(0x0102);
    EXPECT_EQ(&b.mark(), &b);
    b.putUInt16(0x0304);
    // The mark was set after two bytes, so reset goes from 4 back to 2.
    EXPECT_EQ(b.reset().position(), 2);
    EXPECT_EQ(b.reset().position(), 2) << "the mark stays";
    b.clean();
    EXPECT_EQ(b.position(), 0);
    // The low byte comes first in each pair, which also shows that a buffer is little-endian
    // unless told otherwise.
    EXPECT_EQ(head(b, 4), (Bytes{2, 1, 4, 3})) << "clean leaves the bytes";
    try {
        // clean has discarded the mark, so there is nowhere to return to.
        b.reset();
        FAIL() << "reset without a mark";
    } catch (const BufferOverflowException& e) {
        EXPECT_STREQ(e.what(), "The marker of buffer is invalid.");
    }
}

TEST(BufferTest, PositionBounds) {
    Buffer b(4);
    // A position equal to the capacity is valid and means full; only values beyond it, or below
    // zero, are refused.
    b.position(4);
    EXPECT_EQ(b.position(), 4);
    EXPECT_THROW(b.putUInt8(1), BufferOverflowException);
    EXPECT_THROW(b.position(5), std::invalid_argument);
    EXPECT_THROW(b.position(-1), std::invalid_argument);
    // The refused positions left the old one in place.
    EXPECT_EQ(b.position(), 4);
    b.position(0);
    EXPECT_EQ(b.position(), 0);
}

TEST(BufferTest, CapacityLimits) {
    for (std::int64_t bad : {std::int64_t{0}, std::int64_t{-5}}) {
        try {
            Buffer b(bad);
            FAIL() << bad;
        } catch (const BufferOverflowException&) {
            // Handlers are tried in order, so the overflow type has to be listed ahead of the more
            // general std::runtime_error.
            FAIL() << "not an overflow";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "Invalid buffer length: bufLen=" + std::to_string(bad));
        }
    }
    // Capped at 4 GiB; the pages stay untouched, so this costs no real memory.
    std::unique_ptr<Buffer> made;
    try {
        // One byte over the limit is cut down to the limit instead of being refused like 0 or -5.
        made = std::make_unique<Buffer>(Buffer::MAX_BUFFER_LENGTH + 1);
    } catch (const std::bad_alloc&) {
        GTEST_SKIP() << "no 4 GiB of address space here";
    }
    Buffer& huge = *made;
    EXPECT_EQ(huge.capacity(), std::int64_t{4294967296});
    EXPECT_EQ(huge.array().size(), std::size_t{4294967296});
    huge.position(huge.capacity() - 2);
    huge.putUInt16(0xBEEF);
    // Little-endian 0xBEEF puts 0xEF in the second to last byte and 0xBE in the last, so offsets
    // near 2^32 are not truncated.
    EXPECT_EQ(huge.array()[huge.array().size() - 1], 0xBE);
}

}  // namespace
