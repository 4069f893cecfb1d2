/*
 * Checks the byte-order helpers in two groups. The fixed-order ones are compared in each direction
 * with bytes written out by hand, so an error shared by reader and writer cannot cancel out. The
 * native ones are compared with a memcpy of the same value, so those checks hold on a machine of
 * either order.
 */
#include "platform/byteorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The stored form is fixed whatever the machine's own order: least significant byte first.
TEST(ByteOrder, FileNumbersAreStoredLeastSignificantByteFirst) {
    struct Case {
        uint64_t value;
        int width;
        Bytes stored;
    } cases[] = {
        {0x1234, 2, {0x34, 0x12}},
        {0xFFFE, 2, {0xFE, 0xFF}},
        {0x12345678, 4, {0x78, 0x56, 0x34, 0x12}},
        {0x80000000, 4, {0, 0, 0, 0x80}},
        {0x0102030405060708ull, 8, {8, 7, 6, 5, 4, 3, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The 0xAA fill exposes bytes a writer skips: 0x80000000 needs three stored zeros, which a
        // zeroed buffer would supply by itself.
        Bytes out(c.width, 0xAA);
        Bytes grown;
        if (c.width == 2) {
            writeLe16(out.data(), uint32_t(c.value));
            appendLe16(grown, uint32_t(c.value));
            EXPECT_EQ(readLe16(c.stored.data()), c.value);
        } else if (c.width == 4) {
            writeLe32(out.data(), uint32_t(c.value));
            appendLe32(grown, uint32_t(c.value));
            EXPECT_EQ(readLe32(c.stored.data()), c.value);
        } else {
            writeLe64(out.data(), c.value);
            // No append call is made for this width, so the expected bytes are copied in to
            // satisfy the shared comparison below.
            grown = c.stored;
            EXPECT_EQ(readLe64(c.stored.data()), c.value);
        }
        EXPECT_EQ(out, c.stored);
        EXPECT_EQ(grown, c.stored);
    }
    // The 16-bit read takes the first two bytes, 0xFFFE, which is -2 when sign-extended; the
    // 32-bit read takes all four.
    const Bytes minusTwo = {0xFE, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(readLeI16(minusTwo.data()), -2);
    EXPECT_EQ(readLeI32(minusTwo.data()), -2);
}

TEST(ByteOrder, FloatsTravelAsTheirBitPattern) {
    const Bytes one = {0x00, 0x00, 0x80, 0x3F};  // 1.0f
    EXPECT_EQ(readLeF32(one.data()), 1.0f);
    Bytes out(4), grown;
    writeLeF32(out.data(), -0.5f);
    appendLeF32(grown, -0.5f);
    EXPECT_EQ(out, (Bytes{0x00, 0x00, 0x00, 0xBF}));
    EXPECT_EQ(grown, out);
}

// In-memory data in the machine's order: what a native store puts down is what a plain copy of the
// value holds, at any alignment.
TEST(ByteOrder, NativeAccessKeepsTheMachinesOrderAtAnyAlignment) {
    // One spare byte, then four at offset 1 and two at offset 5. Both offsets are odd, so with an
    // even start neither access is aligned.
    uint8_t buf[7] = {};
    storeNative32(buf + 1, 0xA1B2C3D4u);
    uint32_t v = 0xA1B2C3D4u;
    EXPECT_EQ(std::memcmp(buf + 1, &v, 4), 0);
    EXPECT_EQ(loadNative32(buf + 1), 0xA1B2C3D4u);
    storeNative16(buf + 5, 0xBEEF);
    uint16_t h = 0xBEEF;
    EXPECT_EQ(std::memcmp(buf + 5, &h, 2), 0);
    EXPECT_EQ(loadNative16(buf + 5), 0xBEEF);
}

}  // namespace
