/*
 * Turns stored mission lines into readable text and puts one number into them. applyKey serves
 * both directions: keyStart makes the first key byte from level, index and character, and keyStep
 * moves it on after every byte. descrambleMissionLine works on a copy, so the block stays
 * scrambled, and its result lasts only until the next call overwrites g_plainLine.
 * formatMissionLine keeps no state between calls.
 */
#include "game/missiontext.h"

#include <cstdio>
#include <cstring>

#include "game/scene.h"

namespace {

// Weights of the key start and of its growth; chosen for this data set.
constexpr int kKeyLevelWeight = 29;
constexpr int kKeyIndexWeight = 13;
constexpr int kKeyCharacterWeight = 71;
constexpr int kKeyBase = 0x3B;
constexpr int kKeyLineStep = 5;
constexpr int kKeyByteStep = 3;

// Level 14 with index 0 and character 0 gives 14 * 29 + 59 = 465, which the cast reduces to 209.
uint8_t keyStart(int level, int index, int character) {
    return static_cast<uint8_t>(level * kKeyLevelWeight + index * kKeyIndexWeight +
                                character * kKeyCharacterWeight + kKeyBase);
}

uint8_t keyStep(int lineNo, int pos) {
    return static_cast<uint8_t>(lineNo * kKeyLineStep + pos * kKeyByteStep + 1);
}

char g_plainLine[kMissionPlainBytes];

// Adds (sign 1) or takes away (sign -1) the running key from every byte of the line.
void applyKey(uint8_t* line, int lineNo, int level, int index, int character, int sign) {
    uint8_t key = keyStart(level, index, character);
    for (int i = 0; i < kMissionLineBytes; i++) {
        // The cast wraps modulo 256 in both directions, so the round trip is exact: 250 + 10 is
        // stored as 4, and 4 - 10 comes back as 250.
        line[i] = static_cast<uint8_t>(line[i] + sign * key);
        key = static_cast<uint8_t>(key + keyStep(lineNo, i));
    }
}

}  // namespace

void scrambleMissionLine(uint8_t* line, int lineNo, int level, int index, int character) {
    applyKey(line, lineNo, level, index, character, 1);
}

void unscrambleMissionLine(uint8_t* line, int lineNo, int level, int index, int character) {
    applyKey(line, lineNo, level, index, character, -1);
}

const char* descrambleMissionLine(int lineNo, const uint8_t* block, int level, int index, int character) {
    std::memset(g_plainLine, 0, sizeof g_plainLine);
    if (!block || lineNo < 0 || lineNo >= kMissionLineCount) return g_plainLine;
    std::memcpy(g_plainLine, block + lineNo * kMissionLineBytes, kMissionLineBytes);
    unscrambleMissionLine(reinterpret_cast<uint8_t*>(g_plainLine), lineNo, level, index, character);
    g_plainLine[kMissionLineBytes] = 0;
    return g_plainLine;
}

namespace {

// The length of an integer conversion "%[flags][width](d|i)" at s (s[0] == '%'), or 0.
int integerConversionLength(const char* s) {
    int n = 1;
    while (s[n] && std::strchr("-+ 0#", s[n])) n++;
    // A width has at most three digits: in "%1234d" the loop stops at the 4, the result is 0 and
    // the text stands as written.
    int digits = 0;
    while (s[n] >= '0' && s[n] <= '9' && digits < 3) n++, digits++;
    return (s[n] == 'd' || s[n] == 'i') ? n + 1 : 0;
}

}  // namespace

int formatMissionLine(char* out, int cap, const char* line, const int32_t* value) {
    if (!out || cap <= 0) return 0;
    int len = 0;
    auto put = [&](const char* s, int n) {
        for (int i = 0; i < n && len < cap - 1; i++) out[len++] = s[i];
    };
    // Without a value the conversion counts as used up, so "%d" is copied like other text.
    bool used = value == nullptr;
    for (const char* s = line ? line : ""; *s;) {
        // Tested before the conversion, so "%%d" comes out as "%d" and leaves the value for a
        // later one.
        if (s[0] == '%' && s[1] == '%') {
            put("%", 1);
            s += 2;
            continue;
        }
        int conv = s[0] == '%' && !used ? integerConversionLength(s) : 0;
        if (conv > 0) {
            char spec[16];
            std::memcpy(spec, s, conv - 1);
            spec[conv - 1] = 'd';
            spec[conv] = 0;
            char num[64];
            int n = std::snprintf(num, sizeof num, spec, *value);
            // snprintf returns the length it wanted, not what it stored: "%200d" gives 200, of
            // which 63 characters are in num.
            put(num, n < 0 ? 0 : n < int(sizeof num) ? n : int(sizeof num) - 1);
            used = true;
            s += conv;
            continue;
        }
        put(s, 1);
        s++;
    }
    out[len] = 0;
    return len;
}
