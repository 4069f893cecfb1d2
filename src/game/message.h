// Message scripts: the dialogue of a scene, read from a checked message file. A file holds a count
// of scripts and their offsets; a script is a run of timed records {u16 time, u8 opcode, u8
// argument bytes, arguments}, ended by opcode 0. Texts are stored under a running XOR key.
// MsgInf plays one script: portraits, the text box and its two lines, waits for the player, music
// changes and a signal the enemy scripts wait for.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/kovlib.h"
#include "core/kovtimer.h"
#include "core/sprtctrl.h"

// The text key: starts at kMsgKeyStart; after each byte it grows by a step that starts at
// kMsgKeyStep and itself grows by kMsgKeyGrowth (all modulo 256). The writer in tools/ uses the same.
constexpr uint8_t kMsgKeyStart = 0x77, kMsgKeyStep = 0x07, kMsgKeyGrowth = 0x10;
constexpr int kMsgTextBytes = 132;  // a sprite text and its terminator
constexpr int kMsgRecordHeader = 4;
constexpr int kMsgOpMax = 27;

enum : uint8_t {
    kMsgOpEnd = 0,
    kMsgOpFaceA = 1,
    kMsgOpFaceB = 2,
    kMsgOpBox = 3,
    kMsgOpFaceALeave = 4,
    kMsgOpFaceBLeave = 5,
    kMsgOpCloseBox = 6,
    kMsgOpSpeakerA = 7,
    kMsgOpSpeakerB = 8,
    kMsgOpNarration = 9,
    kMsgOpSkip = 10,
    kMsgOpWait = 11,
    kMsgOpSignal = 12,
    kMsgOpFaceAExpr = 13,
    kMsgOpFaceBExpr = 14,
    kMsgOpLine1 = 15,
    kMsgOpLine2 = 16,
    kMsgOpNextLine = 17,
    kMsgOpCloseText = 18,
    kMsgOpMusic = 19,
    kMsgOpBanner = 20,
    kMsgOpNothing = 21,
    kMsgOpFadeMusic = 22,
    kMsgOpFaceAOut = 23,
    kMsgOpFaceBOut = 24,
    kMsgOpTextOffset = 25,
    kMsgOpNarrationFlag = 26,
    kMsgOpFadeMusicFor = 27,
};

// MsgInf flags.
enum : uint32_t { kMsgSkippable = 0x1, kMsgNarrationStyle = 0x2 };

// The whole file checked: the script table inside the file, every script's records inside it and
// ended by opcode 0, known opcodes with the argument bytes they read, and every text ending inside
// its argument. 0, or -1 with a log line naming the fault.
int checkMessageFile(const uint8_t* data, size_t size);
// Script n of a checked file, or null when n is not one of its scripts.
const uint8_t* messageScript(const uint8_t* data, size_t size, int n);
// Undoes the text key on at most n stored bytes into out (cap bytes, always terminated); the
// text's length, or -1 when no terminator lies within the n bytes.
int descrambleMessageText(const uint8_t* src, size_t n, char* out, size_t cap);

class MsgInf {
public:
    int32_t m_number = 0;
    const uint8_t* m_script = nullptr;  // the script start
    size_t m_size = 0;                  // bytes from the script start to the file end
    size_t m_pos = 0;                   // the current record
    TimerInf m_runTimer, m_scriptTimer, m_waitTimer;
    SprtID m_faceA, m_faceB, m_box;
    SprtID m_text[4];  // line 1, line 2, the alternative sprite of each
    SprtID m_banner;   // opcode 20's
    Vec3 m_textPos[3];
    uint32_t m_textColour[3];
    int32_t m_style = 0;       // 0 speaker A, 1 speaker B, 2 narration
    int32_t m_line = 0;        // 0: the next line is line 1
    int32_t m_boxCleared = 0;  // the lines were blanked for the next pair
    uint32_t m_flags = 0;
    int32_t m_signal = 0;

    // Starts script `number` at `script` (size bytes to the end of its checked file).
    MsgInf(int number, const uint8_t* script, size_t size);
    ~MsgInf();
    MsgInf(const MsgInf&) = delete;
    MsgInf& operator=(const MsgInf&) = delete;

    // One frame: -1 once the script ended, else 0.
    int run();
    // Into one static buffer; the empty text when the stored bytes hold no terminator.
    static const char* descramble(const uint8_t* src, size_t n);

private:
    // 0 go on, 1 stop for this frame (a wait), -1 the end.
    int execute(uint8_t op, const uint8_t* arg, size_t argSize);
    void speaker(int style);
    void writeLine(int line, const char* text);
    void nextLine(const char* text);
    void setExpression(SprtID& face, const int parts[3], int32_t expression);
};
