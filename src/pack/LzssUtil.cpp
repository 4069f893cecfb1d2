#include "pack/LzssUtil.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kWindowMask = LZSS_WINDOW_SIZE - 1;
// The farthest back a copy reaches. The window would allow 8192, but staying a look-ahead short of
// it keeps every copy clear of the bytes the decoder is about to overwrite.
constexpr uint32_t kMaxDistance = LZSS_WINDOW_SIZE - LZSS_MAX_COPY;
constexpr int kHashBits = 14;
constexpr uint32_t kNone = 0xFFFFFFFFu;
// Candidates tried per position; beyond this the gain in size is small and the cost is not.
constexpr int kMaxChain = 32;

inline uint32_t hash3(const uint8_t* p) {
    uint32_t v = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    return (v * 2654435761u) >> (32 - kHashBits);
}

// Window position that the byte at input index i occupies on both sides of the stream.
inline uint32_t windowPos(uint32_t i) { return (i + 1) & kWindowMask; }

struct BitWriter {
    uint8_t* m_out;
    uint32_t m_pos = 0;
    uint32_t m_acc = 0;  // pending bits in the low m_count bits
    int m_count = 0;

    // n is at most 18, so at most 25 bits are ever pending.
    void put(uint32_t value, int n) {
        m_acc = (m_acc << n) | value;
        m_count += n;
        while (m_count >= 8) {
            m_count -= 8;
            m_out[m_pos++] = uint8_t(m_acc >> m_count);
        }
    }
};

// Per-call match finder: chains of earlier positions with the same 3-byte hash, newest first.
struct MatchFinder {
    uint32_t* m_head;                   // newest input index per hash, or kNone
    uint32_t m_prev[LZSS_WINDOW_SIZE];  // previous index with the same hash, by index mod window

    void insert(const uint8_t* src, uint32_t i) {
        uint32_t h = hash3(src + i);
        m_prev[i & kWindowMask] = m_head[h];
        m_head[h] = i;
    }

    // Longest match for position i (at most maxLen bytes); the newest source wins a tie.
    uint32_t find(const uint8_t* src, uint32_t i, uint32_t maxLen, uint32_t* from) const {
        uint32_t best = 0;
        uint32_t cand = m_head[hash3(src + i)];
        for (int chain = 0; chain < kMaxChain && cand != kNone && i - cand <= kMaxDistance; ++chain) {
            // A source at window position 0 cannot be expressed: that position is the end token.
            if (windowPos(cand) != 0 && src[cand + best] == src[i + best]) {
                uint32_t l = 0;
                while (l < maxLen && src[cand + l] == src[i + l]) ++l;
                if (l > best) {
                    best = l;
                    *from = cand;
                    if (l == maxLen) break;
                }
            }
            // Entries of the chain that are within reach were never overwritten: an index mod the
            // window is reused only 8192 positions later.
            cand = m_prev[cand & kWindowMask];
        }
        return best;
    }
};

}  // namespace

uint8_t* lzssEncode(const uint8_t* src, uint32_t len, uint32_t* packedLen) {
    if (packedLen) *packedLen = 0;
    uint8_t* out = static_cast<uint8_t*>(std::malloc(size_t(lzssEncodeBound(len))));
    if (!out) return nullptr;
    auto* finder = static_cast<MatchFinder*>(std::malloc(sizeof(MatchFinder)));
    auto* head = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) << kHashBits));
    if (!finder || !head) {
        std::free(finder);
        std::free(head);
        std::free(out);
        return nullptr;
    }
    std::memset(head, 0xFF, sizeof(uint32_t) << kHashBits);
    finder->m_head = head;

    BitWriter bw{out};
    uint32_t i = 0;
    while (i < len) {
        uint32_t left = len - i;
        uint32_t matchLen = 0, from = 0;
        if (left >= LZSS_MIN_COPY) {
            uint32_t maxLen = left < LZSS_MAX_COPY ? left : LZSS_MAX_COPY;
            matchLen = finder->find(src, i, maxLen, &from);
        }
        uint32_t step;
        if (matchLen >= LZSS_MIN_COPY) {
            bw.put((windowPos(from) << LZSS_LENGTH_BITS) | (matchLen - LZSS_MIN_COPY),
                   1 + LZSS_POSITION_BITS + LZSS_LENGTH_BITS);
            step = matchLen;
        } else {
            bw.put(0x100u | src[i], 9);
            step = 1;
        }
        for (uint32_t k = 0; k < step; ++k, ++i)
            if (len - i >= 3) finder->insert(src, i);
    }
    bw.put(0, 1 + LZSS_POSITION_BITS);  // end token; a partial last byte holds only its zeros

    std::free(head);
    std::free(finder);
    if (packedLen) *packedLen = bw.m_pos;
    return out;
}

uint8_t* lzssDecode(const uint8_t* src, uint32_t srcLen, uint8_t* dst, uint32_t unpackedLen, int* result) {
    uint8_t* out = dst;
    if (!out) {
        out = static_cast<uint8_t*>(std::calloc(unpackedLen ? unpackedLen : 1, 1));
        if (!out) {
            if (result) *result = LZSS_SHORT;
            return nullptr;
        }
    }

    // Bits are kept left-aligned in a 64-bit word; past the end of the input zeros come in.
    uint64_t acc = 0;
    int count = 0;
    uint32_t in = 0;
    auto refill = [&] {
        while (count <= 56) {
            uint64_t b = in < srcLen ? src[in] : 0;
            ++in;
            acc |= b << (56 - count);
            count += 8;
        }
    };
    auto take = [&](int n) {
        uint32_t v = uint32_t(acc >> (64 - n));
        acc <<= n;
        count -= n;
        return v;
    };

    // The window is the output itself: the byte at window position p was written at the output
    // index whose position is p, at most 8192 bytes back. Positions never written read as 0.
    uint32_t o = 0;
    int status = LZSS_SHORT;
    for (;;) {
        // Past the input only zeros come in, and they read as the end token.
        if (count < 1 + LZSS_POSITION_BITS + LZSS_LENGTH_BITS) refill();
        if (take(1)) {
            uint8_t b = uint8_t(take(8));
            if (o == unpackedLen) {
                status = LZSS_OVERRUN;
                break;
            }
            out[o++] = b;
            continue;
        }
        uint32_t pos = take(LZSS_POSITION_BITS);
        if (pos == 0) {
            if (o == unpackedLen) status = LZSS_OK;
            break;
        }
        uint32_t n = take(LZSS_LENGTH_BITS) + LZSS_MIN_COPY;
        uint32_t dist = (windowPos(o) - pos) & kWindowMask;
        if (dist == 0) dist = LZSS_WINDOW_SIZE;
        if (n > unpackedLen - o) {
            n = unpackedLen - o;
            status = LZSS_OVERRUN;
        }
        if (o >= dist) {
            const uint8_t* s = out + o - dist;
            uint8_t* d = out + o;
            if (dist >= n) {
                std::memcpy(d, s, n);
            } else {
                for (uint32_t k = 0; k < n; ++k) d[k] = s[k];
            }
        } else {
            for (uint32_t k = 0; k < n; ++k) out[o + k] = (o + k >= dist) ? out[o + k - dist] : 0;
        }
        o += n;
        if (status == LZSS_OVERRUN) break;
    }
    if (result) *result = status;
    return out;
}
