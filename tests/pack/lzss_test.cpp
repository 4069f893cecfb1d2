#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "pack/LzssUtil.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes encode(const Bytes& in) {
    uint32_t n = 12345;
    uint8_t* p = lzssEncode(in.data(), uint32_t(in.size()), &n);
    EXPECT_NE(p, nullptr);
    Bytes out(p, p + n);
    std::free(p);
    return out;
}

// Decodes into an exactly sized heap block, so that any write past it trips the sanitizer.
Bytes decode(const Bytes& packed, uint32_t unpacked, int* result) {
    uint8_t* buf = static_cast<uint8_t*>(std::malloc(unpacked ? unpacked : 1));
    std::memset(buf, 0xEE, unpacked);
    uint8_t* r = lzssDecode(packed.data(), uint32_t(packed.size()), buf, unpacked, result);
    EXPECT_EQ(r, buf);
    Bytes out(buf, buf + unpacked);
    std::free(buf);
    return out;
}

// Writes tokens by hand, most significant bit first, to state streams the encoder never makes.
struct TokenWriter {
    Bytes m_out;
    int m_bits = 0;
    void put(uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) {
            if (m_bits % 8 == 0) m_out.push_back(0);
            if ((v >> i) & 1) m_out.back() |= uint8_t(0x80 >> (m_bits % 8));
            ++m_bits;
        }
    }
    TokenWriter& lit(uint8_t b) {
        put(0x100 | b, 9);
        return *this;
    }
    TokenWriter& copy(uint32_t pos, uint32_t len) {
        put(0, 1);
        put(pos, 13);
        put(len - 3, 4);
        return *this;
    }
    TokenWriter& end() {
        put(0, 14);
        return *this;
    }
};

Bytes fromHex(const char* hex) {
    Bytes out;
    for (const char* p = hex; *p;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        out.push_back(uint8_t(std::strtoul(std::string(p, 2).c_str(), nullptr, 16)));
        p += 2;
    }
    return out;
}

Bytes str(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes randomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = uint8_t(rng());
    return b;
}

// Text-like data: words from a small vocabulary, so matches of every length and distance occur.
Bytes wordSoup(size_t n, uint32_t seed) {
    static const char* words[] = {"enemy ",    "bullet ", "laser ",    "photo ", "camera ", "frame ",
                                  "score\r\n", "0x1F ",   "wait 30\n", "{",      "}",       "  "};
    std::mt19937 rng(seed);
    Bytes b;
    while (b.size() < n) {
        const char* w = words[rng() % 12];
        b.insert(b.end(), w, w + std::strlen(w));
    }
    b.resize(n);
    return b;
}

}  // namespace

// The stream is the file format shared with every reader: these vectors pin it bit for bit.
TEST(Lzss, EncodesFixedVectors) {
    struct Case {
        Bytes in;
        const char* packed;
    } cases[] = {
        {{}, "00"},
        {str("A"), "a0 80"},
        {str("ab"), "b0 d8 80 00"},
        {str("aaaa"), "b0 80 02 00 00"},
        {str("abcabcabcabc"), "b0 d8 ac 60 00 b0 00"},
        {Bytes(100, 'a'), "b0 80 03 e0 09 f8 04 be 01 bf 80 93 e0 2d b0 00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.in.begin(), c.in.end()));
        Bytes want = fromHex(c.packed);
        EXPECT_EQ(encode(c.in), want);
        int result = 99;
        EXPECT_EQ(decode(want, uint32_t(c.in.size()), &result), c.in);
        EXPECT_EQ(result, LZSS_OK);
    }
}

TEST(Lzss, RoundTripsVariedInputs) {
    Bytes longRun(20000, 0x5A);
    Bytes periodic;
    for (int i = 0; i < 30000; ++i) periodic.push_back(uint8_t(i % 251));
    struct Case {
        const char* name;
        Bytes in;
    } cases[] = {
        {"empty", {}},
        {"one byte", {0x00}},
        {"two bytes", {0xFF, 0xFF}},
        {"random 3000", randomBytes(3000, 1)},
        {"random past the window", randomBytes(20000, 2)},
        {"run of 20000", longRun},
        {"period 251 past the window", periodic},
        {"text 100k", wordSoup(100000, 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes packed = encode(c.in);
        EXPECT_LE(packed.size(), lzssEncodeBound(c.in.size()));
        int result = 99;
        EXPECT_EQ(decode(packed, uint32_t(c.in.size()), &result), c.in);
        EXPECT_EQ(result, LZSS_OK);
        EXPECT_EQ(encode(c.in), packed) << "encoding must not depend on earlier calls";
    }
    // Compression actually happens where the data repeats.
    EXPECT_LT(encode(wordSoup(100000, 3)).size(), 50000u);
    EXPECT_LE(encode(longRun).size(), 20000u / 8 + 4);  // 18 bits per 18 bytes
}

// A match whose source sits at window position 0 cannot be sent (that token means the end).
TEST(Lzss, NeverSendsACopyFromWindowPositionZero) {
    Bytes in = randomBytes(8191 + 40 + 200, 7);
    // Input index 8191 is window position 0; repeat the bytes there later so that it is the only
    // source of a long match.
    std::memcpy(&in[8191 + 200], &in[8191], 40);
    Bytes packed = encode(in);
    int result = 99;
    EXPECT_EQ(decode(packed, uint32_t(in.size()), &result), in);
    EXPECT_EQ(result, LZSS_OK);
}

TEST(Lzss, DecoderStaysInsideItsOutput) {
    // 'a' then a copy of 18: 19 bytes for an output of 5.
    Bytes overrun = TokenWriter().lit('a').copy(1, 18).end().m_out;
    int result = 99;
    EXPECT_EQ(decode(overrun, 5, &result), Bytes(5, 'a'));
    EXPECT_EQ(result, LZSS_OVERRUN);

    // Literals beyond the output.
    Bytes literals = TokenWriter().lit('x').lit('y').lit('z').end().m_out;
    EXPECT_EQ(decode(literals, 2, &result), str("xy"));
    EXPECT_EQ(result, LZSS_OVERRUN);

    // Into a new buffer of zero bytes.
    uint8_t* p = lzssDecode(literals.data(), uint32_t(literals.size()), nullptr, 0, &result);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(result, LZSS_OVERRUN);
    std::free(p);
}

TEST(Lzss, DecoderReportsShortAndCutStreams) {
    Bytes full = encode(wordSoup(5000, 9));
    int result = 99;

    // Claiming more output than the stream holds.
    decode(full, 5001, &result);
    EXPECT_EQ(result, LZSS_SHORT);

    // Cut in the middle: bits past the end read as zeros, which end the stream early.
    Bytes cut(full.begin(), full.begin() + full.size() / 2);
    decode(cut, 5000, &result);
    EXPECT_EQ(result, LZSS_SHORT);

    // Nothing at all.
    decode({}, 10, &result);
    EXPECT_EQ(result, LZSS_SHORT);
    decode({}, 0, &result);
    EXPECT_EQ(result, LZSS_OK);

    // A stream without its end token still decodes: the missing bits form one.
    Bytes noEnd = TokenWriter().lit('q').lit('r').m_out;
    EXPECT_EQ(decode(noEnd, 2, &result), str("qr"));
    EXPECT_EQ(result, LZSS_OK);
}

TEST(Lzss, DecoderStopsAtTheEndTokenAndReadsUnwrittenWindowAsZero) {
    int result = 99;
    // Decoding stops at the end token even with room left, and leaves the rest untouched.
    Bytes early = TokenWriter().lit('k').end().lit('z').m_out;
    Bytes out = decode(early, 3, &result);
    EXPECT_EQ(result, LZSS_SHORT);
    EXPECT_EQ(out[0], 'k');
    EXPECT_EQ(out[1], 0xEE);

    // A copy from positions not written in this call yields zeros, never bytes of an earlier call.
    decode(encode(randomBytes(9000, 4)), 9000, &result);
    Bytes stale = TokenWriter().lit('s').copy(500, 6).end().m_out;
    EXPECT_EQ(decode(stale, 7, &result), (Bytes{'s', 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(result, LZSS_OK);

    // A new buffer for a short stream is zero past what the stream produced.
    uint8_t* p = lzssDecode(early.data(), uint32_t(early.size()), nullptr, 4, &result);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Bytes(p, p + 4), (Bytes{'k', 0, 0, 0}));
    std::free(p);
}

TEST(Lzss, ThreadsCodeAtTheSameTime) {
    auto work = [](uint32_t seed, bool* ok) {
        *ok = true;
        for (int round = 0; round < 20 && *ok; ++round) {
            Bytes in = wordSoup(20000 + round * 97, seed + round);
            uint32_t n = 0;
            uint8_t* packed = lzssEncode(in.data(), uint32_t(in.size()), &n);
            int result = 99;
            uint8_t* back = lzssDecode(packed, n, nullptr, uint32_t(in.size()), &result);
            *ok = result == LZSS_OK && std::memcmp(back, in.data(), in.size()) == 0;
            std::free(packed);
            std::free(back);
        }
    };
    bool ok[4];
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back(work, uint32_t(t * 1000), &ok[t]);
    for (auto& t : threads) t.join();
    for (bool b : ok) EXPECT_TRUE(b);
}

// The decoder against a plain model of the window: 8192 bytes, cleared, written from position 1,
// a copy reading one byte at a time. Random literals and copies from any position at any
// distance (the encoder never reaches back more than 8174 bytes; damaged streams do), well past
// several window wraps.
TEST(Lzss, DecoderMatchesAByteAtATimeWindowForAnyCopy) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        TokenWriter w;
        Bytes window(LZSS_WINDOW_SIZE, 0), expect;
        uint32_t at = 1;
        auto emit = [&](uint8_t b) {
            expect.push_back(b);
            window[at] = b;
            at = (at + 1) % LZSS_WINDOW_SIZE;
        };
        while (expect.size() < 30000) {
            if (rng() % 3 == 0) {
                uint8_t b = uint8_t(rng());
                w.lit(b);
                emit(b);
                continue;
            }
            // Half the copies reach close to the write position: distances 8192 down to 8170
            // and 1 to 20, overlapping the bytes they produce.
            uint32_t pos;
            switch (rng() % 4) {
                case 0: pos = (at + rng() % 23) % LZSS_WINDOW_SIZE; break;
                case 1: pos = (at + LZSS_WINDOW_SIZE - 1 - rng() % 20) % LZSS_WINDOW_SIZE; break;
                default: pos = rng() % LZSS_WINDOW_SIZE; break;
            }
            if (pos == 0) pos = 1;
            uint32_t len = 3 + rng() % 16;
            w.copy(pos, len);
            for (uint32_t k = 0; k < len; ++k) emit(window[(pos + k) % LZSS_WINDOW_SIZE]);
        }
        w.end();
        int result = 99;
        Bytes got = decode(w.m_out, uint32_t(expect.size()), &result);
        EXPECT_EQ(result, LZSS_OK);
        ASSERT_EQ(got.size(), expect.size());
        size_t first = 0;
        while (first < got.size() && got[first] == expect[first]) ++first;
        EXPECT_EQ(first, expect.size()) << "first difference at output byte " << first;
    }
}
