// Spell-card names are kept scrambled in enemy scripts: each byte is XORed with a running key that
// grows by a step after every byte, while the step itself grows by a fixed amount.
#pragma once
#include <cstdint>

struct CardNameKeyInf {
    uint8_t m_key;
    uint8_t m_step;
    uint8_t m_growth;
};
constexpr CardNameKeyInf kCardNameKey = {0x5A, 0x1D, 0x0B};
// Room for a descrambled name, its terminator included (the spell card's name record); longer
// names are cut.
constexpr int kCardNameSize = 72;

// Inline, so the script tools write names with the very routine the game reads them with.

// XORs n bytes in place with the running key; the same pass scrambles and descrambles.
inline void cardNameScramble(uint8_t* bytes, uint32_t n) {
    uint8_t key = kCardNameKey.m_key, step = kCardNameKey.m_step;
    for (uint32_t i = 0; i < n; i++) {
        bytes[i] ^= key;
        key = static_cast<uint8_t>(key + step);
        step = static_cast<uint8_t>(step + kCardNameKey.m_growth);
    }
}

// Descrambles at most n bytes of `src` into `out` (room for `size` bytes), stopping at the first
// byte that decodes to 0; always terminated when there is room. The name's length.
inline int cardNameDescramble(const uint8_t* src, uint32_t n, char* out, int size) {
    if (!out || size < 1) return 0;
    uint8_t key = kCardNameKey.m_key, step = kCardNameKey.m_step;
    int len = 0;
    for (uint32_t i = 0; src && i < n && len < size - 1; i++) {
        const uint8_t c = src[i] ^ key;
        if (c == 0) break;
        out[len++] = static_cast<char>(c);
        key = static_cast<uint8_t>(key + step);
        step = static_cast<uint8_t>(step + kCardNameKey.m_growth);
    }
    out[len] = '\0';
    return len;
}
