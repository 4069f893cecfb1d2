/*
 * Turns demos between three forms: a DemoKeysInf in memory, its line-based text, and the bytes of
 * a replay file. demoKeysText folds equal neighbouring frames into runs and parseDemoKeys unfolds
 * them again, checking each value against the game's own limits on the way. demoReplay then wraps
 * the held buttons with default settings and a constant rate. The text helpers at the top are
 * shared by that reader and writer, so the letter table fixes the button spelling for both
 * directions.
 */
#include "demowriter.h"

#include <cstdio>

#include "core/kovinput.h"
#include "game/config.h"
#include "game/player.h"
#include "game/replaykeys.h"
#include "game/scene.h"
#include "replaywriter.h"

namespace {

// Demo k takes entry k, so a given demo starts from the same random state on each run.
constexpr uint16_t kRandomStates[kSampleDemoCount] = {0x2f1d, 0x7a44, 0x0c93, 0x55e0};
constexpr uint8_t kRate = 60;
constexpr int kCharacters = 2;
constexpr long kMaxRandState = 0xFFFF;
constexpr size_t kMaxDigits = 9;  // keeps any number well inside a long

// The letter of each recorded button, lowest bit first.
constexpr char kButtonLetters[8] = {'Z', 'X', 'S', 'U', 'D', 'L', 'R', 'C'};
constexpr char kNoButton = '-';

// Splits at spaces and tabs, and blanks at either end or in a row give no empty words: " 14  ZSL "
// yields "14" and "ZSL".
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> w;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
        const size_t from = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') i++;
        if (i > from) w.push_back(line.substr(from, i - from));
    }
    return w;
}

// A whole word as a number in [lo, hi]; "0x" starts a hexadecimal one.
bool number(const std::string& s, long lo, long hi, long* out) {
    // The size test leaves a bare "0x" decimal, where the 'x' is then refused. A sign is refused
    // too, since only digits pass.
    const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    const std::string digits = hex ? s.substr(2) : s;
    if (digits.empty() || digits.size() > kMaxDigits) return false;
    long v = 0;
    for (char c : digits) {
        int k;
        if (c >= '0' && c <= '9') k = c - '0';
        else if (hex && c >= 'a' && c <= 'f') k = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') k = c - 'A' + 10;
        else return false;
        v = v * (hex ? 16 : 10) + k;
    }
    // *out is written only after the range check, so a refused number leaves the caller's variable
    // unchanged.
    if (v < lo || v > hi) return false;
    *out = v;
    return true;
}

// Each letter sets the bit of its place in kButtonLetters: "ZSL" gives bits 0, 2 and 5, which is
// 0x25. The order of the letters in the text does not matter.
bool buttons(const std::string& s, uint8_t* out) {
    if (s.size() == 1 && s[0] == kNoButton) {
        *out = 0;
        return true;
    }
    uint8_t b = 0;
    for (char c : s) {
        int bit = -1;
        for (int i = 0; i < 8; i++)
            if (kButtonLetters[i] == c) bit = i;
        // A letter outside the table or one given twice fails the whole word.
        if (bit < 0 || (b & (1u << bit))) return false;
        b = static_cast<uint8_t>(b | (1u << bit));
    }
    *out = b;
    return !s.empty();
}

// The inverse of buttons(): letters come out lowest bit first, so 0x25 is written as "ZSL" and 0
// as "-". A run line thus has two words even when nothing is held.
std::string buttonText(uint8_t b) {
    if (b == 0) return std::string(1, kNoButton);
    std::string s;
    for (int i = 0; i < 8; i++)
        if (b & (1u << i)) s += kButtonLetters[i];
    return s;
}

}  // namespace

DemoKeysInf sampleDemoStart(int n) {
    DemoKeysInf d;
    // The second modulo brings negative numbers into range too: n = -1 gives -1 + 4 = 3, and n = 5
    // gives 1.
    const int k = ((n % kSampleDemoCount) + kSampleDemoCount) % kSampleDemoCount;
    d.m_character = k % kCharacters;
    d.m_level = 0;
    d.m_index = k;
    d.m_randState = kRandomStates[k];
    return d;
}

std::string demoKeysText(const DemoKeysInf& d, const std::string& comment) {
    std::string t;
    size_t at = 0;
    while (at < comment.size()) {
        // The comment may span several lines and each gets its own "# ", so parseDemoKeys skips
        // them all. A newline at its end adds no empty line.
        size_t end = comment.find('\n', at);
        if (end == std::string::npos) end = comment.size();
        t += "# " + comment.substr(at, end - at) + "\n";
        at = end + 1;
    }
    char head[96];
    std::snprintf(head, sizeof head, "demo character %d level %d index %d random 0x%04x\nframes %zu\n",
                  d.m_character, d.m_level, d.m_index, d.m_randState, d.m_held.size());
    t += head;
    // Writes one line per run: held bytes 5, 5, 0 become "2 ZS" and "1 -". j moves at least one
    // past i, so the loop ends.
    for (size_t i = 0; i < d.m_held.size();) {
        size_t j = i;
        while (j < d.m_held.size() && d.m_held[j] == d.m_held[i]) j++;
        t += std::to_string(j - i) + " " + buttonText(d.m_held[i]) + "\n";
        i = j;
    }
    return t;
}

// Reads in three stages: the "demo" line, the "frames" line, then runs until the text ends. Blank
// and comment lines may stand between them. The demo is built in a local and moved to *out at the
// very end, so a failed read leaves *out alone and sets only *error.
int parseDemoKeys(const std::string& text, DemoKeysInf* out, std::string* error) {
    DemoKeysInf d;
    bool started = false;
    long frames = -1;
    int lineNo = 0;
    auto fail = [&](const std::string& why) {
        *error = "line " + std::to_string(lineNo) + ": " + why;
        return -1;
    };
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        lineNo++;
        // Drops the carriage return of a CRLF line, which would otherwise stick to the last word
        // and make it invalid.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find('\0') != std::string::npos) return fail("a zero byte: not a text file");
        const std::vector<std::string> w = words(line);
        if (w.empty() || w[0][0] == '#') continue;
        if (!started) {
            long c, l, i, r;
            if (w.size() != 9 || w[0] != "demo" || w[1] != "character" || w[3] != "level" ||
                w[5] != "index" || w[7] != "random")
                return fail("expected \"demo character C level L index I random R\"");
            if (!number(w[2], 0, kCharacters - 1, &c)) return fail("the character is 0 or 1");
            if (!number(w[4], 0, kLevelCount - 1, &l))
                return fail("the level is 0 to " + std::to_string(kLevelCount - 1));
            // The scene limit depends on the level, so the level must have passed its check before
            // it indexes this table.
            if (!number(w[6], 0, g_levelSceneCount[l] - 1, &i))
                return fail("level " + std::to_string(l) + " has scenes 0 to " +
                            std::to_string(g_levelSceneCount[l] - 1));
            if (!number(w[8], 0, kMaxRandState, &r)) return fail("the random state is 0 to 0xffff");
            d.m_character = static_cast<int>(c);
            d.m_level = static_cast<int>(l);
            d.m_index = static_cast<int>(i);
            d.m_randState = static_cast<uint16_t>(r);
            started = true;
            continue;
        }
        if (frames < 0) {
            if (w.size() != 2 || w[0] != "frames") return fail("expected \"frames N\"");
            if (!number(w[1], 1, kDemoKeysMaxFrames, &frames))
                return fail("the frame count is 1 to " + std::to_string(kDemoKeysMaxFrames));
            d.m_held.reserve(static_cast<size_t>(frames));
            continue;
        }
        long count;
        uint8_t b;
        if (w.size() != 2) return fail("expected \"COUNT BUTTONS\"");
        if (!number(w[0], 1, frames, &count)) return fail("the run's frame count is 1 to the frames");
        if (!buttons(w[1], &b)) return fail("buttons are letters of ZXSUDLRC, each once, or \"-\"");
        // Checked before the insert, so m_held never grows past the announced count: with 10
        // frames announced and 8 read, a run of 3 is refused.
        if (static_cast<long>(d.m_held.size()) + count > frames) return fail("more frames than announced");
        d.m_held.insert(d.m_held.end(), static_cast<size_t>(count), b);
    }
    // Too few frames can only be known once the text is used up, as can a missing header line, so
    // these messages give no line number.
    std::string missing;
    if (!started) missing = "no \"demo\" line";
    else if (frames < 0) missing = "no \"frames\" line";
    else if (static_cast<long>(d.m_held.size()) != frames)
        missing =
            "the runs hold " + std::to_string(d.m_held.size()) + " frames, not " + std::to_string(frames);
    if (!missing.empty()) {
        *error = "at the end: " + missing;
        return -1;
    }
    *out = std::move(d);
    return 0;
}

std::vector<uint8_t> demoReplay(const DemoKeysInf& d) {
    ReplaySpec s;
    s.name = "DEMO    ";
    s.character = d.m_character;
    s.level = d.m_level;
    s.index = d.m_index;
    s.randState = d.m_randState;
    s.playerX = kPlayerStartX;
    s.playerY = kPlayerStartY;
    ConfigInf cfg;
    // The buffer gets its full size first because toBytes is handed only a bare pointer into it.
    s.settings.resize(REPLAY_SETTINGS_SIZE);
    cfg.toBytes(s.settings.data());
    s.input = replayFrames(d.m_held);
    // Adds one rate per period begun, a partial last one included. A demo without frames gets
    // none.
    for (size_t f = 0; f < d.m_held.size(); f += REPLAY_RATE_PERIOD) s.rates.push_back(kRate);
    return buildReplayBytes(replayPayload(s));
}
