/*
 * Checks message files and plays one script from them frame by frame. checkMessageFile has to pass
 * first, because messageScript and MsgInf read offsets and arguments on the strength of it. Each
 * call of run executes the records whose time has come, and execute turns a record into sprite,
 * sound or flag changes. The record position, the timers, the line state and the flags carry over
 * between frames. Texts pass through one shared buffer on their way to the text sprites.
 */
#include "game/message.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/kovfile.h"
#include "core/kovinput.h"
#include "core/sound.h"
#include "core/sprttext.h"
#include "game/bullet.h"
#include "game/enemy.h"
#include "game/front.h"
#include "game/game.h"
#include "game/laser.h"
#include "game/mother.h"
#include "game/pause.h"
#include "game/player.h"
#include "game/scene.h"
#include "platform/byteorder.h"

namespace {

constexpr int kScriptFaceA = 5, kScriptFaceB = 4, kScriptBox = 72, kScriptTextFirst = 0,
              kScriptMusicTitle = 14, kScriptBanner = 8;
// Child numbers inside each portrait; the position in the array picks the bank of images that the
// part shows.
constexpr int kFacePartsA[3] = {0, 6, 7}, kFacePartsB[3] = {1, 2, 3};
constexpr int kFaceImagePitch = 9;  // the three parts show 0, 9 and 18 + expression
constexpr int kMsgTextSize = 16;
constexpr int kAltFontType = 2;
constexpr int kMusicTrack = 5;
constexpr float kDefaultFadeSeconds = 2.0f;
constexpr int kTutorialPrompt = -1;
constexpr uint32_t kStyleColours[3] = {0xF8F08Fu, 0x8088FFu, 0xD8D8D8u};
constexpr int kLine1 = 0, kLine2 = 1, kAlt1 = 2;

// Values are put together byte by byte, low byte first, so a record may start at an odd offset.
// The bytes 2C 01 give 0x012C, which is 300.
uint16_t rd16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t rd32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
// With fewer than four bytes only the first one counts, as 0 to 255; no bytes give 0.
int32_t argInt(const uint8_t* a, size_t n) {
    return n >= 4 ? static_cast<int32_t>(rd32(a)) : n >= 1 ? a[0] : 0;
}
float argFloat(const uint8_t* a, size_t n) {
    if (n < 4) return 0.0f;
    const uint32_t u = rd32(a);
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

// Bytes each opcode's argument needs at least (texts: their terminator).
size_t minArgBytes(uint8_t op) {
    // These sizes mirror what execute reads: a[0] for the skip switch, four bytes for argInt and
    // argFloat. An opcode that starts reading an argument needs its size here too, or a short
    // record would pass the check.
    switch (op) {
        case kMsgOpSkip:
        case kMsgOpLine1:
        case kMsgOpLine2:
        case kMsgOpNextLine: return 1;
        case kMsgOpWait:
        case kMsgOpFaceAExpr:
        case kMsgOpFaceBExpr:
        case kMsgOpTextOffset:
        case kMsgOpFadeMusicFor: return 4;
        default: return 0;
    }
}

bool isText(uint8_t op) { return op == kMsgOpLine1 || op == kMsgOpLine2 || op == kMsgOpNextLine; }

int fail(const char* why, int script, size_t at) {
    g_log.print("message file: %s (script %d, byte %zu)\r\n", why, script, at);
    return -1;
}

void create(SprtID* id, SprtGroupInf* g, int script) {
    // Zeroed first, so that a missing group or sprite control leaves an empty id and not the
    // previous sprite's.
    id->m_id = 0;
    const Vec3 origin{};
    if (g && g_sprtCtrl) g_sprtCtrl->createSprt(&id->m_id, &origin, g, script, kFrontLayer, 0);
}

bool sceneIs(int id) { return g_gameState.m_sceneId == id; }

}  // namespace

int descrambleMessageText(const uint8_t* src, size_t n, char* out, size_t cap) {
    if (!out || cap == 0) return -1;
    uint8_t key = kMsgKeyStart, step = kMsgKeyStep;
    size_t len = 0;
    for (size_t i = 0; i < n; i++) {
        // A stored byte equal to the key would decode to 0, so it is the terminator. The key runs
        // 0x77, 0x7E, 0x95, so the bytes 3F 17 95 give "Hi" and the length 2.
        if (src[i] == key) {
            out[len < cap ? len : cap - 1] = 0;
            return static_cast<int>(len < cap ? len : cap - 1);
        }
        // The key moves on even when the character no longer fits. A long text is therefore cut at
        // cap - 1 characters, and its terminator is still recognised.
        if (len + 1 < cap) out[len++] = static_cast<char>(src[i] ^ key);
        key = static_cast<uint8_t>(key + step);
        step = static_cast<uint8_t>(step + kMsgKeyGrowth);
    }
    out[len] = 0;
    return -1;
}

int checkMessageFile(const uint8_t* data, size_t size) {
    if (!data || size < 4) return fail("too short for its script count", -1, 0);
    const uint32_t count = rd32(data);
    // Dividing the room avoids an overflow from multiplying a huge count. A file of 20 bytes has
    // room for (20 - 4) / 8 = 2 table entries.
    if (count > (size - 4) / 8) return fail("script table runs past the end", -1, 4);
    const size_t tableEnd = 4 + static_cast<size_t>(count) * 8;
    char text[kMsgTextBytes];
    for (uint32_t i = 0; i < count; i++) {
        // Table entries are 8 bytes apart, and only the first four, the offset, are read.
        size_t at = rd32(data + 4 + 8 * i);
        if (at < tableEnd || at >= size)
            return fail("script offset outside the file", static_cast<int>(i), at);
        for (;;) {
            // Offset and argument size are both bounded before they are used, so at never passes
            // size and this subtraction can't wrap.
            if (size - at < kMsgRecordHeader)
                return fail("record runs past the end", static_cast<int>(i), at);
            const uint8_t op = data[at + 2];
            const size_t argSize = data[at + 3];
            if (op > kMsgOpMax) return fail("unknown opcode", static_cast<int>(i), at);
            if (argSize > size - at - kMsgRecordHeader)
                return fail("arguments run past the end", static_cast<int>(i), at);
            if (argSize < minArgBytes(op)) return fail("arguments too short", static_cast<int>(i), at);
            const uint8_t* arg = data + at + kMsgRecordHeader;
            // Only the result matters here: the decoded text is dropped, and one that is too long
            // for the buffer still passes.
            if (isText(op) && descrambleMessageText(arg, argSize, text, sizeof text) < 0)
                return fail("text without its end", static_cast<int>(i), at);
            // The end record is the only good way out of the loop; a script that reaches the file
            // end without one fails on the header test above.
            if (op == kMsgOpEnd) break;
            at += kMsgRecordHeader + argSize;
        }
    }
    return 0;
}

const uint8_t* messageScript(const uint8_t* data, size_t size, int n) {
    // The sign is tested before the cast, which would turn a negative n into a huge index. The
    // count itself is taken as already checked against the file size.
    if (!data || size < 4 || n < 0 || static_cast<uint32_t>(n) >= rd32(data)) return nullptr;
    const size_t at = rd32(data + 4 + 8 * static_cast<size_t>(n));
    return at < size ? data + at : nullptr;
}

const char* MsgInf::descramble(const uint8_t* src, size_t n) {
    // The next call overwrites this buffer, so a text has to be used up before another is decoded.
    static char s_text[kMsgTextBytes];
    if (descrambleMessageText(src, n, s_text, sizeof s_text) < 0) s_text[0] = 0;
    return s_text;
}

// The script bytes are not copied, so the file's memory has to outlive this object.
MsgInf::MsgInf(int number, const uint8_t* script, size_t size)
    : m_number(number), m_script(script), m_size(size) {
    m_runTimer.set(0);
    m_scriptTimer.set(0);
    m_waitTimer.set(0);
    SprtGroupInf* front = animInSlot(kFrontAnmSlot);
    for (int i = 0; i < 4; i++) {
        create(&m_text[i], front, kScriptTextFirst + i);
        if (SprtInf* s = m_text[i].getSprt()) s->m_textSize[0] = kMsgTextSize;
    }
    for (int i = 0; i < 3; i++) {
        m_textPos[i] = Vec3{8.0f, 0.0f, 0.0f};
        m_textColour[i] = kStyleColours[i];
    }
    if (g_bullet) g_bullet->cancelAll();
    if (g_laser) g_laser->cancelAllMode(0);
    if (g_enemyCtrl) g_enemyCtrl->killAll();
}

// A portrait sent off by a leave opcode is no longer reached from here, because that opcode zeroed
// its id.
MsgInf::~MsgInf() {
    m_faceA.deleteSprt();
    m_faceB.deleteSprt();
    m_box.deleteSprt();
    for (SprtID& t : m_text) t.deleteSprt();
    m_banner.deleteSprt();
}

int MsgInf::run() {
    // A signal set during one call survives until the next call begins, which gives other code one
    // frame to see it.
    if (m_signal > 0) m_signal--;
    const InputInf& in = g_input[0];
    const bool ctrl = (m_flags & kMsgSkippable) && (in.m_gameCur & kBtnCtrl);
    // The file was checked whole at load, so every record read here lies inside it.
    if (ctrl && m_pos + kMsgRecordHeader <= m_size) m_scriptTimer.set(rd16(m_script + m_pos));
    // All records due by now run in the same frame. While Ctrl skips, the clock jumps once per
    // call: with records at 60, 60 and 90, one frame runs both at 60 and the next frame the one at
    // 90.
    while (m_pos + kMsgRecordHeader <= m_size && rd16(m_script + m_pos) <= m_scriptTimer.m_cur) {
        const uint8_t* r = m_script + m_pos;
        const size_t argSize = r[3];
        if (m_pos + kMsgRecordHeader + argSize > m_size) return -1;
        const int e = execute(r[2], r + kMsgRecordHeader, argSize);
        if (e < 0) return -1;
        // A wait leaves both the position and the script clock alone, so the same record runs
        // again next frame and later records are not brought closer by the waiting.
        if (e > 0) return 0;
        m_pos += kMsgRecordHeader + argSize;
    }
    if (m_pos + kMsgRecordHeader > m_size) return -1;
    m_scriptTimer.tick();
    return 0;
}

// Besides moving all four text sprites to the style's place, this undoes a text offset and
// restarts the line pair, so an offset record has to follow the speaker record.
void MsgInf::speaker(int style) {
    m_style = style;
    for (int i = 0; i < 4; i++) {
        if (SprtInf* s = m_text[i].getSprt()) {
            s->m_entityPos = m_textPos[style];
            s->m_offset2.y = 0.0f;
        }
    }
    if (style == 2) m_flags |= kMsgNarrationStyle;
    else m_flags &= ~kMsgNarrationStyle;
    m_line = 0;
    m_boxCleared = 0;
}

void MsgInf::writeLine(int line, const char* text) {
    // "|n,m,text": the alternative sprite of the line, at x n with spacing m; the line stays.
    if (text[0] == '|') {
        char* end = nullptr;
        errno = 0;
        // "|12,2,abc" gives x 12, spacing 2 and the body "abc". A number that is missing or not
        // followed by a comma counts as 0, and without the second comma the body is empty.
        long x = std::strtol(text + 1, &end, 10);
        if (end == text + 1 || *end != ',') x = 0;
        const char* rest = end && *end == ',' ? end + 1 : text + 1;
        long spacing = std::strtol(rest, &end, 10);
        if (end == rest || *end != ',') spacing = 0;
        const char* body = end && *end == ',' ? end + 1 : "";
        if (SprtInf* s = m_text[kAlt1 + line].getSprt())
            sprtTextOut(s, kAltFontType, static_cast<int>(spacing), m_textColour[m_style], 0,
                        static_cast<int>(x), "%s", body);
        m_text[kAlt1 + line].interrupt(2);
        return;
    }
    // The text goes through "%s" so that a percent sign in a script is shown and not taken as a
    // format.
    if (SprtInf* s = m_text[line].getSprt()) sprtTextOut(s, 0, 0, m_textColour[m_style], 0, 0, "%s", text);
    m_text[line].interrupt(2);
    if (line == kLine1) m_line = 1;
}

void MsgInf::nextLine(const char* text) {
    // A marked text goes to the alternative sprite of the line that is due and does not move
    // m_line on.
    if (text[0] == '|') {
        writeLine(m_line, text);
        return;
    }
    if (m_line == 0) {
        if (!m_boxCleared) {
            for (SprtID& t : m_text) {
                if (SprtInf* s = t.getSprt()) sprtTextOut(s, 0, 0, m_textColour[m_style], 0, 0, "%s", " ");
                t.interrupt(3);
            }
            m_boxCleared = 1;
        }
        writeLine(kLine1, text);
        m_line = 1;
    } else {
        writeLine(kLine2, text);
        m_line = 0;
        m_boxCleared = 0;
    }
}

void MsgInf::setExpression(SprtID& face, const int parts[3], int32_t expression) {
    SprtInf* root = face.getSprt();
    if (!root) return;
    for (int k = 0; k < 3; k++) {
        const int32_t child = face.findChild(parts[k]);
        SprtInf* s = g_sprtCtrl ? g_sprtCtrl->getSprt(child) : nullptr;
        // An expression beyond the face file's images leaves the part as it is.
        if (s && expression >= 0 && expression < kFaceImagePitch)
            s->setImage(root->m_group, k * kFaceImagePitch + expression);
    }
}

int MsgInf::execute(uint8_t op, const uint8_t* a, size_t n) {
    // Portrait A comes from the chosen character's face slot and portrait B from the other one:
    // character 1 puts A in the second slot and B in the first.
    const int chosen = g_gameState.m_character == 1 ? 1 : 0;
    switch (op) {
        case kMsgOpEnd:
            if (sceneIs(kMessageScene1) && g_pause) g_pause->openPrompt(kTutorialPrompt);
            return -1;
        case kMsgOpFaceA: create(&m_faceA, animInSlot(kFaceAnmSlot0 + chosen), kScriptFaceA); break;
        case kMsgOpFaceB: create(&m_faceB, animInSlot(kFaceAnmSlot0 + 1 - chosen), kScriptFaceB); break;
        case kMsgOpBox: create(&m_box, animInSlot(kFrontAnmSlot), kScriptBox); break;
        case kMsgOpFaceALeave:
            // The interrupt goes out through the id, so it has to come before the id is cleared.
            // Afterwards no later record reaches this portrait, unlike with the plain out opcodes,
            // which keep the id.
            m_faceA.interrupt(1);
            m_faceA.m_id = 0;
            break;
        case kMsgOpFaceBLeave:
            m_faceB.interrupt(1);
            m_faceB.m_id = 0;
            m_banner.interrupt(1);
            break;
        case kMsgOpCloseBox:
            m_box.interrupt(1);
            for (SprtID& t : m_text) t.interrupt(1);
            break;
        case kMsgOpSpeakerA:
            m_faceB.interrupt(3);
            m_faceA.interrupt(2);
            m_box.interrupt(2);
            speaker(0);
            break;
        case kMsgOpSpeakerB:
            m_faceA.interrupt(3);
            m_faceB.interrupt(2);
            m_box.interrupt(3);
            speaker(1);
            break;
        case kMsgOpNarration:
            m_faceA.interrupt(8);
            m_faceB.interrupt(8);
            m_box.interrupt(8);
            speaker(2);
            break;
        // The argument's low bit lands directly on kMsgSkippable, which is bit 0; its other bits
        // are ignored.
        case kMsgOpSkip: m_flags = (m_flags & ~kMsgSkippable) | (a[0] & 1u); break;
        case kMsgOpWait: {
            // A value below 1 means the wait has not begun, so the argument is loaded once and
            // later frames only count down. An argument below 1 ends the wait in the same frame.
            if (m_waitTimer.m_cur < 1) m_waitTimer.set(argInt(a, n));
            m_waitTimer.add(-1.0f);
            const InputInf& in = g_input[0];
            // The shot button or the end of the time closes the wait with a sound; skipping with
            // Ctrl closes it silently.
            if ((in.m_gamePressed & kBtnShot) || m_waitTimer.m_cur < 1) {
                g_sound.playSe(0);
            } else if (!((m_flags & kMsgSkippable) && (in.m_gameCur & kBtnCtrl))) {
                return 1;
            }
            // Cleared so that the next wait record loads its own time, also after an early end.
            // The line state restarts too, so the next text opens a new pair.
            m_waitTimer.set(0);
            m_line = 0;
            m_boxCleared = 0;
            break;
        }
        case kMsgOpSignal: m_signal = 1; break;
        case kMsgOpFaceAExpr: setExpression(m_faceA, kFacePartsA, argInt(a, n)); break;
        case kMsgOpFaceBExpr: setExpression(m_faceB, kFacePartsB, argInt(a, n)); break;
        case kMsgOpLine1: writeLine(kLine1, descramble(a, n)); break;
        case kMsgOpLine2: writeLine(kLine2, descramble(a, n)); break;
        case kMsgOpNextLine: nextLine(descramble(a, n)); break;
        case kMsgOpCloseText:
            for (SprtID& t : m_text) t.interrupt(1);
            break;
        case kMsgOpMusic: {
            playBgm(0, kMusicTrack);
            const int index = g_currentScene ? g_currentScene->m_musicTitleIndex : 0;
            // The id is local: later records and the destructor have no hold on the title sprite.
            SprtID title;
            create(&title, animInSlot(kFrontAnmSlot), kScriptMusicTitle + index);
            break;
        }
        case kMsgOpBanner: create(&m_banner, animInSlot(kFrontAnmSlot), kScriptBanner); break;
        case kMsgOpFadeMusic: fadeOutBgm(kDefaultFadeSeconds); break;
        case kMsgOpFaceAOut: m_faceA.interrupt(1); break;
        case kMsgOpFaceBOut: m_faceB.interrupt(1); break;
        case kMsgOpTextOffset: {
            // Shifts all four text sprites and lasts until the next speaker or narration record.
            const float y = argFloat(a, n);
            for (SprtID& t : m_text)
                if (SprtInf* s = t.getSprt()) s->m_offset2.y = y;
            break;
        }
        case kMsgOpNarrationFlag: m_flags |= kMsgNarrationStyle; break;
        case kMsgOpFadeMusicFor: fadeOutBgm(argFloat(a, n)); break;
        // Of the opcodes the file check lets through, only kMsgOpNothing ends up here.
        default: break;
    }
    return 0;
}
