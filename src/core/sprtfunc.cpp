/*
 * Interprets sprite animation scripts: little-endian instructions, each with an opcode, a size, a
 * time and a variable mask, followed by four-byte parameters. sprtCheckScript validates the raw
 * bytes without running them. runScript advances a sprite by one frame: it takes a pending
 * interrupt if there is one, lets execute dispatch the instructions that are due through kSprtOps,
 * and ends with frameTail. Handlers read operands through Insn, which turns masked parameters into
 * sprite variables, and return a Flow telling the loop how to go on. Nested runs on one thread
 * share the depth and child counters.
 */
#include "core/sprtfunc.h"

#include "core/kovlib.h"
#include "platform/byteorder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr const char* kOpParams[kSprtOpMax + 2] = {
    "",                                                    // -1 delete and end
    "",                                                    // 0 nothing
    "",                                                    // 1 delete and end
    "",                                                    // 2 stop
    "i",                                                   // 3 image
    "II",                                                  // 4 jump
    "dII",                                                 // 5 count down and jump
    "di",         "ef",                                    // 6, 7 set
    "di",         "ef",                                    // 8, 9 add
    "di",         "ef",                                    // 10, 11 subtract
    "di",         "ef",                                    // 12, 13 multiply
    "di",         "ef",                                    // 14, 15 divide
    "di",         "ef",                                    // 16, 17 remainder
    "dii",        "eff",                                   // 18, 19 a + b
    "dii",        "eff",                                   // 20, 21 a - b
    "dii",        "eff",                                   // 22, 23 a * b
    "dii",        "eff",                                   // 24, 25 a / b
    "dii",        "eff",                                   // 26, 27 a % b
    "iiII",       "ffII", "iiII", "ffII", "iiII", "ffII",  // 28-33 compare and jump
    "iiII",       "ffII", "iiII", "ffII", "iiII", "ffII",  // 34-39
    "di",                                                  // 40 random int
    "ef",                                                  // 41 random float
    "ef",         "ef",   "ef",   "ef",   "ef",            // 42-46 sin cos tan acos atan
    "e",                                                   // 47 normalise angle
    "fff",                                                 // 48 position
    "fff",                                                 // 49 rotation
    "ff",                                                  // 50 scale
    "v",                                                   // 51 alpha
    "vvv",                                                 // 52 colour
    "fff",                                                 // 53 angular velocity
    "ff",                                                  // 54 scale growth
    "bi",                                                  // 55 fade
    "iIfff",                                               // 56 position interpolation
    "ibvvv",                                               // 57 colour interpolation
    "ibv",                                                 // 58 alpha interpolation
    "iIfff",                                               // 59 rotation interpolation
    "ibff",                                                // 60 scale interpolation
    "",           "",     "",                              // 61, 62 mirror; 63 wait
    "I",                                                   // 64 label
    "h",                                                   // 65 anchors
    "I",          "I",                                     // 66 blend mode, 67 render type
    "b",                                                   // 68 layer
    "",                                                    // 69 hide and wait
    "f",          "f",                                     // 70, 71 scroll speeds
    "I",          "I",    "I",                             // 72 visible, 73 depth write, 74 follow camera
    "i",                                                   // 75 timer back
    "vvv",        "v",                                     // 76, 77 colour 2
    "ibvvv",      "ibv",                                   // 78, 79 colour 2 interpolations
    "b",                                                   // 80 colour mode
    "",                                                    // 81 return from interrupt
    "b",                                                   // 82 orient to owner
    "",                                                    // 83 take the entity position
    "i",                                                   // 84 ring
    "b",                                                   // 85 flag 31
    "v",          "b",                                     // 86 full speed, 87 auxiliary random
    "i",                                                   // 88 child, world list
    "I",                                                   // 89 point filtering
    "i",          "i",    "i",   // 90 child UI list, 91 child world head, 92 child UI head
    "iIf",        "iIf",         // 93, 94 scroll speed interpolations
    "i",                         // 95 sprite from this one
    "iff",        "iff",         // 96, 97 as 88 and 95 with a second offset
    "",                          // 98 screen UVs once
    "v",                         // 99 screen UVs every frame
    "ifffffffff",                // 100 Hermite position interpolation
    "i",                         // 101 arc
    "ii",                        // 102 random image
    "ff",                        // 103 rectangle
    "fi",         "fi",          // 104 filled circle, 105 circle outline
    "ff",                        // 106 UV scale
    "ibff",                      // 107 UV scale interpolation
    "ff",         "ff",   "ff",  // 108-110 shapes
    "v",                         // 111 pause mode
    "v",                         // 112 ignore parent
};
// Opcodes -1 to 112 make 114 entries, so raising kSprtOpMax without revisiting this table stops
// the build.
static_assert(sizeof(kOpParams) / sizeof(kOpParams[0]) == 114);

// Bytes each opcode needs: the header and its parameters.
struct OpSizes {
    // Indexed by opcode + 1 like kOpParams. Opcode 5 has "dII", three letters, so it needs the
    // header plus 12 bytes; opcode 100 has ten letters and needs the header plus 40.
    uint16_t m[kSprtOpMax + 2];
    constexpr OpSizes() : m() {
        for (int k = 0; k < kSprtOpMax + 2; ++k) {
            int n = 0;
            while (kOpParams[k][n]) ++n;
            m[k] = (uint16_t)(kSprtInsnHeader + 4 * n);
        }
    }
};
// Evaluated at compile time, so an opcode left without a string, which would be a null pointer in
// kOpParams, fails to compile instead of crashing at start-up.
constexpr OpSizes kOpSizes;

// The smallest size of an instruction of this opcode; the header alone for opcodes outside the set.
uint16_t minSize(int op) {
    // Must test the range before indexing, since op comes straight from script bytes and may be
    // any 16-bit value.
    return (op < kSprtOpMin || op > kSprtOpMax) ? kSprtInsnHeader : kOpSizes.m[op + 1];
}

// The variable id a float parameter names, or 0 when it names none.
int32_t floatId(float v) {
    // The range test comes before the cast because converting an out-of-range float to int is
    // undefined. A NaN fails both comparisons and gives 0. The fraction is dropped, so 10004.5
    // names variable 10004.
    if (v >= (float)kSprtVarFirst && v < (float)(kSprtVarLast + 1)) return (int32_t)v;
    return 0;
}

// Must list the same opcodes whose handlers call jumpTo, because sprtCheckScript verifies targets
// only for these.
bool isJump(int op) { return op == 4 || op == 5 || (op >= 28 && op <= 39); }
// Index of the byte offset parameter; the clock value to set at the target is the parameter after
// it. Opcode 5 has its counter at 0, so the offset is at 1; the compare opcodes have two operands
// first, so it is at 2.
int jumpParam(int op) { return op == 4 ? 0 : op == 5 ? 1 : 2; }

// These lower limits are shared by sprtCheckScript, which tests literal counts, and by the
// handlers, which test the value again at run time because a masked count is unknown until then.
constexpr int kMinPairs = 2;
constexpr int kMinSegments = 3;

void logLine(const char* what, int script) { g_log.printError("sprite script %d: %s\r\n", script, what); }

// Plain two's-complement arithmetic: scripts may overflow, the program may not.
int32_t wrapAdd(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }
// The subtraction is done unsigned because signed overflow is undefined in C++; INT32_MIN - 1
// becomes INT32_MAX here.
int32_t wrapSub(int32_t a, int32_t b) { return (int32_t)((uint32_t)a - (uint32_t)b); }
int32_t wrapMul(int32_t a, int32_t b) { return (int32_t)((uint32_t)a * (uint32_t)b); }
// INT32_MIN / -1 does not fit in 32 bits and can trap, so it gives the wrapped result INT32_MIN. A
// zero divisor has to be ruled out by the caller, as opIntUpdate and opIntCompute do when kDivides
// is set.
int32_t safeDiv(int32_t a, int32_t b) { return (a == INT32_MIN && b == -1) ? INT32_MIN : a / b; }
// A remainder by -1 is 0 for every dividend, and answering directly avoids the INT32_MIN % -1
// overflow.
int32_t safeMod(int32_t a, int32_t b) { return (b == -1) ? 0 : a % b; }

}  // namespace

const char* sprtOpParams(int op) {
    // Null tells the caller that the opcode is outside the set, which differs from the empty
    // string of an opcode without parameters.
    if (op < kSprtOpMin || op > kSprtOpMax) return nullptr;
    return kOpParams[op + 1];
}

// ---------------------------------------------------------------- load-time check

int sprtCheckScript(const uint8_t* script, uint32_t bytes, uint32_t* outLen, const char** why) {
    // Lets the code below write *why without testing for null each time. The text is set only on
    // failure.
    const char* dummy;
    if (!why) why = &dummy;
    // Cleared first, so a caller that ignores the return value sees length 0 for a rejected
    // script.
    if (outLen) *outLen = 0;
    if (!script) {
        *why = "no script";
        return -1;
    }
    // Offsets of the instructions in ascending order, which the binary search for jump targets
    // depends on.
    std::vector<uint32_t> starts;
    uint32_t pos = 0;
    uint32_t len = 0;
    for (;;) {
        // Written as a subtraction from bytes, after making sure that cannot go below zero,
        // because pos plus the header could wrap in unsigned arithmetic.
        if (bytes < kSprtInsnHeader || pos > bytes - kSprtInsnHeader) {
            *why = "no end instruction";
            return -1;
        }
        const uint8_t* p = script + pos;
        int op = readLeI16(p);
        uint32_t size = readLe16(p + 2);
        // A size below the header, zero included, would keep the walk from advancing properly, and
        // a size not divisible by four would leave the next instruction unaligned. The last test
        // keeps pos from going past bytes.
        if (size < kSprtInsnHeader || size % 4 != 0 || size > bytes - pos) {
            *why = "bad instruction size";
            return -1;
        }
        if (size < minSize(op)) {
            *why = "instruction too short for its parameters";
            return -1;
        }
        starts.push_back(pos);
        pos += size;
        if (op == -1) {
            // The length includes the end instruction itself. Bytes after the first -1 are not
            // examined, and a jump to them is refused because they never enter starts.
            len = pos;
            break;
        }
    }
    for (uint32_t at : starts) {
        const uint8_t* p = script + at;
        int op = readLeI16(p);
        const char* kinds = sprtOpParams(op);
        // Opcodes outside the set are accepted, since execute skips over them by their size.
        if (!kinds) continue;
        uint16_t mask = readLe16(p + 6);
        // A masked parameter naming no known variable is no fault: it reads as the number itself.
        if (isJump(op)) {
            // The target is read as a literal whatever the mask says, just as the jump handlers
            // read it with lit.
            int32_t off = readLeI32(p + kSprtInsnHeader + 4 * jumpParam(op));
            bool found = false;
            if (off >= 0) {
                // Finds the first start not below off and then requires equality. With starts 0,
                // 16, 28, an offset of 16 ends at lo = 1 and is found; 20 ends at lo = 2, where 28
                // differs, so a jump into the middle of an instruction is refused.
                size_t lo = 0, hi = starts.size();
                while (lo < hi) {
                    size_t mid = (lo + hi) / 2;
                    if (starts[mid] < (uint32_t)off) lo = mid + 1;
                    else hi = mid;
                }
                found = lo < starts.size() && starts[lo] == (uint32_t)off;
            }
            if (!found) {
                *why = "jump outside the script";
                return -1;
            }
        }
        // Bit 0 of the mask marks parameter 0 as a variable; its value is not known yet, so only a
        // literal count can be judged here.
        if ((op == 84 || op == 101) && !(mask & 1)) {
            int32_t pairs = readLeI32(p + kSprtInsnHeader);
            if (pairs < kMinPairs || pairs > kSprtMaxPairs) {
                *why = "ring or arc with a bad pair count";
                return -1;
            }
        }
        // The segment count is parameter 1, hence mask bit 1, which has the value 2.
        if ((op == 104 || op == 105) && !(mask & 2)) {
            int32_t segs = readLeI32(p + kSprtInsnHeader + 4);
            if (segs < kMinSegments || segs > kSprtMaxPairs) {
                *why = "circle with a bad segment count";
                return -1;
            }
        }
    }
    if (outLen) *outLen = len;
    return 0;
}

// ---------------------------------------------------------------- operands

int32_t SprtIntRef::get() const {
    // m_var is set when the parameter names a writable variable; otherwise the reference stands
    // for the four parameter bytes themselves.
    if (m_var) return *m_var;
    return readLeI32(m_raw);
}
void SprtIntRef::put(int32_t v) const {
    // Without a variable the result is written into the script's own bytes, so the next run of the
    // same instruction reads the changed number. The script memory therefore has to be writable.
    if (m_var) *m_var = v;
    else std::memcpy(m_raw, &v, 4);
}
float SprtFloatRef::get() const {
    if (m_var) return *m_var;
    return readLeF32(m_raw);
}
void SprtFloatRef::put(float v) const {
    if (m_var) *m_var = v;
    else std::memcpy(m_raw, &v, 4);
}

static void stageCamera(Vec3* pos, Vec3* dir) {
    Vec3 move;
    *pos = *dir = Vec3{};
    if (g_sprtEnv.stageCamera) g_sprtEnv.stageCamera(pos, dir, &move);
}

// Reads a masked int parameter. Float variables 10004 to 10007 are converted to int, and a number
// that names nothing comes back unchanged, so a masked 500 is still 500. Reading the random
// variable draws from the generator, so reading it twice gives two draws.
int32_t SprtInf::getIntVar(int32_t v) {
    switch (v) {
        case 10000:
        case 10001:
        case 10002:
        case 10003: return m_i[v - 10000];
        case 10004:
        case 10005:
        case 10006:
        case 10007: return sprtTruncInt(m_f[v - 10004]);
        case 10008: return m_i4;
        case 10009: return m_i5;
        case kSprtVarRand32: return (int32_t)rand().rand32();
        default: return v;  // the random floats, positions and camera read as the number itself
    }
}

// Reads a masked float parameter, where the id itself is stored as a float. It covers more than
// getIntVar does: random floats, the script position, the rotation and the camera. When floatId
// finds no id, the switch falls to the default and the original value survives with its fraction.
float SprtInf::getFloatVar(float value) {
    int32_t id = floatId(value);
    Vec3 pos, dir;
    switch (id) {
        case 10000:
        case 10001:
        case 10002:
        case 10003: return (float)m_i[id - 10000];
        case 10004:
        case 10005:
        case 10006:
        case 10007: return m_f[id - 10004];
        case 10008: return (float)m_i4;
        case 10009: return (float)m_i5;
        case kSprtVarRandAngle: return rand().randFloatSignedRange(kPi);
        case kSprtVarRand01: return (float)rand().randFloat();
        case kSprtVarRandSigned: return (float)rand().randFloatSigned();
        case 10013: return m_scriptPos.x;
        case 10014: return m_scriptPos.y;
        case 10015: return m_scriptPos.z;
        case 10016:
        case 10017:
        case 10018: stageCamera(&pos, &dir); return id == 10016 ? pos.x : id == 10017 ? pos.y : pos.z;
        case 10019:
        case 10020:
        case 10021: stageCamera(&pos, &dir); return id == 10019 ? dir.x : id == 10020 ? dir.y : dir.z;
        case kSprtVarRand32: return (float)rand().rand32();
        case 10023: return m_rot.x;
        case 10024: return m_rot.y;
        case 10025: return m_rot.z;
        default: return value;
    }
}

// Resolves an int destination. The mask plays no part: the number alone decides. Only ids backed
// by an int field can be targets, so a float variable or the random id yields a reference to the
// parameter bytes.
SprtIntRef SprtInf::intVarPtr(uint8_t* param) {
    int32_t v = readLeI32(param);
    int32_t* var = nullptr;
    if (v >= 10000 && v <= 10003) var = &m_i[v - 10000];
    else if (v == 10008) var = &m_i4;
    else if (v == 10009) var = &m_i5;
    return {var, param};
}

// Counterpart of intVarPtr for float destinations: the four float variables, the script position
// and the rotation. The camera and random ids can be read but not written, so they too fall back
// to the parameter bytes.
SprtFloatRef SprtInf::floatVarPtr(uint8_t* param) {
    int32_t id = floatId(readLeF32(param));
    float* var = nullptr;
    if (id >= 10004 && id <= 10007) var = &m_f[id - 10004];
    else if (id == 10013) var = &m_scriptPos.x;
    else if (id == 10014) var = &m_scriptPos.y;
    else if (id == 10015) var = &m_scriptPos.z;
    else if (id == 10023) var = &m_rot.x;
    else if (id == 10024) var = &m_rot.y;
    else if (id == 10025) var = &m_rot.z;
    return {var, param};
}

// ---------------------------------------------------------------- run

namespace {

// Forces the global game speed to 1.0 for one run and puts it back on every return. Only a slowed
// game is forced: at full speed nothing is written, so the sprites the set-up thread starts leave
// alone the speed the main thread reads meanwhile.
struct SpeedGuard {
    float m_saved = 1.0f;
    // Recorded separately so that a nested full-speed run, which finds the speed already at 1.0,
    // does nothing on return and leaves the restoring to the outer guard.
    bool m_forced = false;
    explicit SpeedGuard(bool full) {
        if (!full || g_gameSpeed == 1.0f) return;
        m_saved = g_gameSpeed;
        m_forced = true;
        g_gameSpeed = 1.0f;
    }
    ~SpeedGuard() {
        if (m_forced) g_gameSpeed = m_saved;
    }
};

// One decoded instruction; parameters are read in order 0, 1, 2, ... by the handlers (replays
// depend on the order of random draws).
struct Insn {
    SprtInf* s;
    uint8_t* p;
    uint16_t mask;
    int op;
    const char* why;  // set by a handler that stops the script
    uint8_t* raw(int i) const { return p + kSprtInsnHeader + 4 * i; }
    // The raw number, ignoring the mask.
    int32_t lit(int i) const { return readLeI32(raw(i)); }
    // Mask bit n belongs to parameter n. With a mask of 2, i(0) is the literal and i(1) goes
    // through getIntVar.
    int32_t i(int n) const { return (mask & (1u << n)) ? s->getIntVar(lit(n)) : lit(n); }
    float f(int n) const {
        float v = readLeF32(raw(n));
        return (mask & (1u << n)) ? s->getFloatVar(v) : v;
    }
    // Consecutive float operands, read x first.
    Vec2 v2(int n) const {
        Vec2 v;
        // Separate statements fix the order of the reads; as arguments of a function call they
        // could be evaluated in any order, and random operands would land in different components.
        v.x = f(n);
        v.y = f(n + 1);
        return v;
    }
    Vec3 v3(int n) const {
        Vec3 v;
        v.x = f(n);
        v.y = f(n + 1);
        v.z = f(n + 2);
        return v;
    }
    // Only the low byte counts, and the mask is ignored: 0x1FF gives 255.
    uint8_t b(int n) const { return (uint8_t)(lit(n) & 0xFF); }
    // The value is reduced to a byte, not clamped: 300 becomes 44 and -1 becomes 255.
    uint8_t bv(int n) const { return (uint8_t)(i(n) & 0xFF); }
    SprtIntRef d(int n) const { return s->intVarPtr(raw(n)); }
    SprtFloatRef e(int n) const { return s->floatVarPtr(raw(n)); }
};

void setBit(uint32_t& flags, uint32_t bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }

// What the run does after an instruction: the next one, the one jumped to, wait for the next frame,
// or end the script (by itself, for a jump outside it, or for the fault in Insn::why).
enum Flow { kNext, kJumped, kWait, kOutside, kEnded, kFault };

// Runs nested in this thread: a child's first frame runs inside its parent's run, so a script that
// creates a child running the same script at once would nest without end.
// Counted for the outermost run and all runs nested in it: a first frame that creates two
// children running the same script would otherwise double the sprites at every level.
thread_local int t_runDepth = 0;
thread_local int t_childrenMade = 0;
struct RunDepth {
    RunDepth() {
        // Only the outermost run on a thread resets the count, so the children made at all nested
        // levels draw on one allowance.
        if (t_runDepth++ == 0) t_childrenMade = 0;
    }
    ~RunDepth() { --t_runDepth; }
};
// Why a child op may not create its sprite, or null.
const char* childRefused() {
    // The depth includes the current run, so it is 1 in an outermost run, and at most
    // kSprtMaxNesting runs are active at once when children start inside their parent's run.
    if (t_runDepth >= kSprtMaxNesting) return "creates children too deeply";
    // Counted before the creation is tried, so the call counts even if the environment then
    // returns no sprite.
    if (++t_childrenMade > kSprtMaxChildrenPerRun) return "creates too many children at once";
    return nullptr;
}

}  // namespace

void SprtInf::showImage(int n) {
    // Set before the callback and the text case, so the sprite becomes visible even when no image
    // ends up being set.
    m_flags |= kSprtVisible;
    // The callback may replace the number, including with a negative one that leads to the text
    // group below.
    if (m_onSelectImage) n = m_onSelectImage(this, n);
    if (n < 0) {
        // A negative number takes a fixed image from the text slot's group instead of m_group.
        // Without that group the previous image stays.
        SprtGroupInf* text = g_sprtEnv.slotGroup ? g_sprtEnv.slotGroup(kSprtTextSlot) : nullptr;
        if (text) setImage(text, kSprtTextImage);
        return;
    }
    setImage(m_group, n);
}

// Looks for label m_pendingInt (or the -1 fallback). 1: taken, the run goes on at the label;
// 0: no label, the clock stands still this frame; -1: the script is corrupt and has ended.
int SprtInf::takeInterrupt() {
    const int n = m_pendingInt;
    uint8_t* fallback = nullptr;
    uint8_t* label = nullptr;
    // Scans from the start of the script, not from m_ip, so labels before the current place are
    // found too. The first label equal to n ends the search.
    for (uint8_t* p = m_scriptStart;;) {
        // The same checks as at load, made before each step. A size below the header is refused
        // because a zero size would keep p in place for ever.
        if (m_scriptEnd - p < kSprtInsnHeader || readLe16(p + 2) < kSprtInsnHeader ||
            readLe16(p + 2) > m_scriptEnd - p) {
            logLine("bad instruction while looking for a label", m_scriptNo);
            m_ip = nullptr;
            return -1;
        }
        int op = readLeI16(p);
        if (op == -1) break;
        // The size test makes sure the label's number lies inside the instruction before it is
        // read.
        if (op == 64 && readLe16(p + 2) >= 12) {
            int32_t k = readLeI32(p + kSprtInsnHeader);
            if (k == n) {
                label = p;
                break;
            }
            // No break here, since an exact match may still follow. With several -1 labels the
            // last one is used.
            if (k == -1) fallback = p;
        }
        p += readLe16(p + 2);
    }
    // Done whether or not a label was found, so a request the script has no label for is dropped
    // instead of being searched for again each frame.
    m_flags &= ~kSprtWaiting;
    m_pendingInt = 0;
    if (!label) label = fallback;
    if (!label) {
        m_timer.add(-1.0f);
        return 0;
    }
    // Saves the clock and the place for opReturnFromInterrupt before both are overwritten. There
    // is one slot, so an interrupt taken during another replaces the earlier return place.
    m_savedTimer.set(m_timer.m_cur);
    m_savedIp = m_ip;
    // The clock takes the label's own time, so the instructions after it are timed from there. If
    // the label has time 100, an instruction at 110 comes due ten clock units later.
    m_timer.set(readLeI16(label + 4));
    m_flags |= kSprtVisible;
    m_ip = label + readLe16(label + 2);
    return 1;
}

// Returns 1 once the script has ended, and keeps doing so because m_ip is then null. A frozen
// sprite leaves before the interrupt test, so its request stays pending. A pending interrupt also
// goes ahead of pause mode 1, so a sprite held by the pause can still react. Both guards live
// until the return, which means frameTail runs under the forced speed as well.
int SprtInf::runScript() {
    if (!m_ip) return 1;
    if (m_flags & kSprtFrozen) return 0;
    SpeedGuard speed((m_flags2 & kSprt2FullSpeed) != 0);
    RunDepth depth;
    if (m_pendingInt) {
        int r = takeInterrupt();
        if (r < 0) return 1;
        if (r == 0) return frameTail();
    } else if (pauseMode() == 1 && g_sprtEnv.gamePaused && g_sprtEnv.gamePaused()) {
        return 0;
    }
    if (execute()) return 1;
    return frameTail();
}

// ---------------------------------------------------------------- instructions

namespace {

using SprtOpFn = Flow (*)(Insn& in);

Flow fault(Insn& in, const char* why) {
    in.why = why;
    return kFault;
}

// Offsets count from the start of the script. The bound only ensures that a header fits at the
// target; execute checks the size there before using it. Setting the clock together with m_ip is
// needed because the target's time may lie far from the current one. kJumped keeps the loop from
// adding the instruction size.
Flow jumpTo(Insn& in, int32_t off, int32_t time) {
    SprtInf& s = *in.s;
    if (off < 0 || off > (s.m_scriptEnd - s.m_scriptStart) - kSprtInsnHeader) return kOutside;
    s.m_ip = s.m_scriptStart + off;
    s.m_timer.set(time);
    return kJumped;
}

int32_t intDiv(int32_t a, int32_t b) { return safeDiv(a, b); }
int32_t intMod(int32_t a, int32_t b) { return safeMod(a, b); }
float floatAdd(float a, float b) { return a + b; }
float floatSub(float a, float b) { return a - b; }
float floatMul(float a, float b) { return a * b; }
// Unlike the integer form, a zero divisor does not stop the script; IEEE arithmetic gives an
// infinity or a NaN.
float floatDiv(float a, float b) { return a / b; }

using IntFn = int32_t (*)(int32_t, int32_t);
using FloatFn = float (*)(float, float);

Flow opNop(Insn&) { return kNext; }

// Serves both opcode -1 and opcode 1. Clearing m_ip is what makes later calls of runScript return
// 1 at once.
Flow opHideAndEnd(Insn& in) {
    in.s->m_flags &= ~kSprtVisible;
    in.s->m_ip = nullptr;
    return kEnded;
}

// Ends the script but leaves the visible flag as it was.
Flow opEnd(Insn& in) {
    in.s->m_ip = nullptr;
    return kEnded;
}

Flow opShowImage(Insn& in) {
    in.s->showImage(in.i(0));
    return kNext;
}

Flow opJump(Insn& in) { return jumpTo(in, in.lit(0), in.lit(1)); }

// Counts down first and tests afterwards: a counter of 3 jumps at 2 and at 1 and falls through at
// 0, so a body placed before this instruction runs three times. The counter may be the parameter
// itself, in which case the count is kept in the script bytes and is 0 after the loop.
Flow opLoop(Insn& in) {
    SprtIntRef c = in.d(0);
    int32_t v = wrapSub(c.get(), 1);
    c.put(v);
    return v > 0 ? jumpTo(in, in.lit(1), in.lit(2)) : kNext;
}

Flow opSetInt(Insn& in) {
    SprtIntRef d = in.d(0);
    d.put(in.i(1));
    return kNext;
}

Flow opSetFloat(Insn& in) {
    SprtFloatRef d = in.e(0);
    d.put(in.f(1));
    return kNext;
}

// d = d op v; a zero divisor ends the script when the operation divides.
template <IntFn F, bool kDivides = false> Flow opIntUpdate(Insn& in) {
    SprtIntRef d = in.d(0);
    int32_t v = in.i(1);
    // Tested before the write, so the destination keeps its value when the script stops.
    if (kDivides && v == 0) return fault(in, "integer division by zero");
    d.put(F(d.get(), v));
    return kNext;
}

template <FloatFn F> Flow opFloatUpdate(Insn& in) {
    SprtFloatRef d = in.e(0);
    float v = in.f(1);
    d.put(F(d.get(), v));
    return kNext;
}

// d = a op b.
template <IntFn F, bool kDivides = false> Flow opIntCompute(Insn& in) {
    SprtIntRef d = in.d(0);
    int32_t a = in.i(1);
    int32_t b = in.i(2);
    // Both operands are read before this test and before the write, so the destination may be the
    // same variable as either of them.
    if (kDivides && b == 0) return fault(in, "integer division by zero");
    d.put(F(a, b));
    return kNext;
}

template <FloatFn F> Flow opFloatCompute(Insn& in) {
    SprtFloatRef d = in.e(0);
    float a = in.f(1);
    float b = in.f(2);
    d.put(F(a, b));
    return kNext;
}

bool intEq(int32_t a, int32_t b) { return a == b; }
bool intNe(int32_t a, int32_t b) { return a != b; }
bool intLt(int32_t a, int32_t b) { return a < b; }
bool intLe(int32_t a, int32_t b) { return a <= b; }
bool intGt(int32_t a, int32_t b) { return a > b; }
bool intGe(int32_t a, int32_t b) { return a >= b; }
bool floatEq(float a, float b) { return a == b; }
// A NaN on either side counts as unequal, while the other float comparisons are all false for it.
bool floatNe(float a, float b) { return !(a == b); }
bool floatLt(float a, float b) { return a < b; }
bool floatLe(float a, float b) { return a <= b; }
bool floatGt(float a, float b) { return a > b; }
bool floatGe(float a, float b) { return a >= b; }

template <bool (*F)(int32_t, int32_t)> Flow opJumpIfInt(Insn& in) {
    int32_t a = in.i(0);
    int32_t b = in.i(1);
    return F(a, b) ? jumpTo(in, in.lit(2), in.lit(3)) : kNext;
}

template <bool (*F)(float, float)> Flow opJumpIfFloat(Insn& in) {
    float a = in.f(0);
    float b = in.f(1);
    return F(a, b) ? jumpTo(in, in.lit(2), in.lit(3)) : kNext;
}

Flow opRandInt(Insn& in) {
    SprtIntRef d = in.d(0);
    // Treated as unsigned, so a negative limit acts as a very large one. A limit of 0 stores 0
    // without drawing, which leaves the generator's sequence untouched.
    uint32_t n = (uint32_t)in.i(1);
    d.put(n ? (int32_t)(in.s->rand().rand32() % n) : 0);
    return kNext;
}

Flow opRandFloat(Insn& in) {
    SprtFloatRef d = in.e(0);
    float x = in.f(1);
    d.put(in.s->rand().randFloatRange(x));
    return kNext;
}

template <float (*F)(float)> Flow opFloatFunc(Insn& in) {
    SprtFloatRef d = in.e(0);
    d.put(F(in.f(1)));
    return kNext;
}

// Works in place: the one parameter is both source and destination.
Flow opNormalizeAngle(Insn& in) {
    SprtFloatRef d = in.e(0);
    d.put(normalizeAngle(d.get()));
    return kNext;
}

// The flag sends position instructions to the second offset instead of the script position.
// opSetPos, opMoveTo and opHermiteMove all go through here, so setting and interpolating agree on
// the starting value.
Vec3& posTarget(SprtInf& s) { return (s.m_flags & kSprtPosTarget) ? s.m_offset2 : s.m_scriptPos; }

Flow opSetPos(Insn& in) {
    posTarget(*in.s) = in.v3(0);
    return kNext;
}

Flow opSetRotation(Insn& in) {
    in.s->m_rot = in.v3(0);
    in.s->m_flags |= kSprtRotChanged;
    return kNext;
}

Flow opSetScale(Insn& in) {
    in.s->m_scale = in.v2(0);
    in.s->m_flags |= kSprtScaleChanged;
    return kNext;
}

Flow opSetAlpha(Insn& in) {
    in.s->m_color = sprtWithAlpha(in.s->m_color, in.bv(0));
    return kNext;
}

Flow opSetColor(Insn& in) {
    // Parameters come as red, green, blue while Int3 takes blue first. Reading them into locals
    // keeps the draw order; reads inside the braces would run blue to red.
    uint8_t r = in.bv(0);
    uint8_t g = in.bv(1);
    uint8_t b = in.bv(2);
    in.s->m_color = sprtWithBgr(in.s->m_color, Int3{b, g, r});
    return kNext;
}

Flow opSetAngularVelocity(Insn& in) {
    in.s->m_angVel = in.v3(0);
    in.s->m_flags |= kSprtRotChanged;
    return kNext;
}

Flow opSetScaleGrowth(Insn& in) {
    in.s->m_scaleGrowth = in.v2(0);
    return kNext;
}

// The target comes before the frame count here, the reverse of opFadeAlpha, and the mode is fixed
// at 0. The fade starts from the current alpha, the top byte of m_color: 0x80FFFFFF gives 128.
Flow opFadeAlphaLinear(Insn& in) {
    uint8_t a = in.b(0);
    int frames = in.i(1);
    in.s->startAlphaInterp(frames, 0, (int)(in.s->m_color >> 24), a);
    return kNext;
}

Flow opMoveTo(Insn& in) {
    int frames = in.i(0);
    int mode = in.lit(1);
    Vec3 to = in.v3(2);
    in.s->startPosInterp(posTarget(*in.s), to, frames, mode);
    return kNext;
}

// Colour interpolation of the first (false) or second (true) colour.
template <bool kSecond> Flow opFadeColor(Insn& in) {
    int frames = in.i(0);
    int mode = in.b(1);
    int32_t r = in.bv(2);
    int32_t g = in.bv(3);
    int32_t b = in.bv(4);
    SprtInf& s = *in.s;
    // The colour calls take the goal first and the current colour second, while the alpha calls in
    // opFadeAlpha take the current value first. Swapping them would run the fade backwards.
    if (kSecond) s.startColor2Interp(Int3{b, g, r}, sprtColorBgr(s.m_color2), frames, mode);
    else s.startColorInterp(Int3{b, g, r}, sprtColorBgr(s.m_color), frames, mode);
    return kNext;
}

template <bool kSecond> Flow opFadeAlpha(Insn& in) {
    int frames = in.i(0);
    int mode = in.b(1);
    int a = in.bv(2);
    SprtInf& s = *in.s;
    if (kSecond) s.startAlpha2Interp(frames, mode, (int)(s.m_color2 >> 24), a);
    else s.startAlphaInterp(frames, mode, (int)(s.m_color >> 24), a);
    return kNext;
}

Flow opTurnTo(Insn& in) {
    int frames = in.i(0);
    int mode = in.lit(1);
    Vec3 to = in.v3(2);
    // Interpolates from the present rotation. The two zero vectors fill the places where
    // opHermiteMove passes its tangents.
    in.s->m_rotInterp.start(in.s->m_rot, to, Vec3{}, Vec3{}, frames, mode);
    in.s->m_flags |= kSprtRotChanged;
    return kNext;
}

Flow opScaleTo(Insn& in) {
    int frames = in.i(0);
    int mode = in.b(1);
    Vec2 to = in.v2(2);
    in.s->startScaleInterp(to, in.s->m_scale, frames, mode);
    in.s->m_flags |= kSprtScaleChanged;
    return kNext;
}

Flow opUvScaleTo(Insn& in) {
    int frames = in.i(0);
    int mode = in.b(1);
    Vec2 to = in.v2(2);
    in.s->startUvScaleInterp(to, in.s->m_uvScale, frames, mode);
    in.s->m_flags |= kSprtUvScaleSet;
    return kNext;
}

Flow opMirrorX(Insn& in) {
    // The flag and the sign of the scale change together, so a second mirror undoes the first: a
    // scale of 2 becomes -2 and then 2 again.
    in.s->m_flags ^= kSprtMirrorX;
    in.s->m_scale.x = -in.s->m_scale.x;
    in.s->m_flags |= kSprtScaleChanged;
    return kNext;
}

Flow opMirrorY(Insn& in) {
    in.s->m_flags ^= kSprtMirrorY;
    in.s->m_scale.y = -in.s->m_scale.y;
    in.s->m_flags |= kSprtScaleChanged;
    return kNext;
}

// Stops here until an interrupt arrives; one already pending is taken at once.
Flow opWaitInterrupt(Insn& in) {
    SprtInf& s = *in.s;
    // A request can arrive during this same frame, after runScript made its own test, so it is
    // looked for again here.
    if (s.m_pendingInt) {
        int r = s.takeInterrupt();
        if (r < 0) return kEnded;
        return r ? kJumped : kWait;
    }
    s.m_flags |= kSprtWaiting;
    s.m_timer.add(-1.0f);
    // m_ip stays on this instruction, so the wait is run again when its time is due. It is also
    // the place saved when an interrupt is taken, so returning from that interrupt resumes the
    // wait.
    return kWait;
}

Flow opHideAndWaitInterrupt(Insn& in) {
    // Hidden before the test for a request, because takeInterrupt makes the sprite visible again
    // when it finds a label; the other order would hide it after the jump.
    in.s->m_flags &= ~kSprtVisible;
    return opWaitInterrupt(in);
}

Flow opSetAnchor(Insn& in) {
    // One parameter holds two 16-bit numbers, horizontal in the low half and vertical in the high
    // half. Two bits of each are kept.
    int h = readLeI16(in.raw(0)) & 3;
    int v = readLeI16(in.raw(0) + 2) & 3;
    SprtInf& s = *in.s;
    // The mask 15 clears both two-bit fields in one go, which relies on the vertical field lying
    // directly above the horizontal one.
    s.m_flags = (s.m_flags & ~(15u << kSprtAnchorXShift)) | ((uint32_t)h << kSprtAnchorXShift) |
                ((uint32_t)v << kSprtAnchorYShift);
    return kNext;
}

Flow opSetBlend(Insn& in) {
    in.s->m_flags = (in.s->m_flags & ~kSprtBlendMask) | ((uint32_t)(in.lit(0) & 7) << kSprtBlendShift);
    return kNext;
}

Flow opSetRenderType(Insn& in) {
    in.s->setRenderType(in.lit(0) & 31);
    // The fan needs its own set-up, done after the type is stored and repeated each time the
    // instruction runs.
    if (in.s->renderType() == kRenderFan) in.s->initWobbleFan();
    return kNext;
}

Flow opSetLayer(Insn& in) {
    in.s->m_layer = in.b(0);
    return kNext;
}

Flow opSetUSpeed(Insn& in) {
    in.s->m_uSpeed = in.f(0);
    return kNext;
}

Flow opSetVSpeed(Insn& in) {
    in.s->m_vSpeed = in.f(0);
    return kNext;
}

// A flag of m_flags (false) or m_flags2 (true) from bit 0 of parameter 0, literal or variable.
template <uint32_t kBit, bool kFlags2 = false, bool kVariable = false> Flow opSetFlag(Insn& in) {
    const int32_t v = kVariable ? in.bv(0) : in.lit(0);
    // Only bit 0 decides: 3 sets the flag and 2 clears it.
    setBit(kFlags2 ? in.s->m_flags2 : in.s->m_flags, kBit, v & 1);
    return kNext;
}

// Moves the clock but not m_ip, so what follows comes due later. At time 30 with n = 10 the clock
// falls to 20, and a next instruction at time 30 waits for ten more units.
Flow opRewindClock(Insn& in) {
    in.s->m_timer.add(-(float)in.i(0));  // as a subtract of n frames, for any n
    return kNext;
}

Flow opSetColor2(Insn& in) {
    uint8_t r = in.bv(0);
    uint8_t g = in.bv(1);
    uint8_t b = in.bv(2);
    in.s->m_color2 = sprtWithBgr(in.s->m_color2, Int3{b, g, r});
    return kNext;
}

Flow opSetAlpha2(Insn& in) {
    in.s->m_color2 = sprtWithAlpha(in.s->m_color2, in.bv(0));
    return kNext;
}

Flow opSetColorMode(Insn& in) {
    in.s->m_flags = (in.s->m_flags & ~kSprtColorModeMask) | ((uint32_t)(in.b(0) & 3) << kSprtColorModeShift);
    return kNext;
}

// Without a place to return to (nothing was interrupted since the start) it does nothing.
Flow opReturnFromInterrupt(Insn& in) {
    SprtInf& s = *in.s;
    if (!s.m_savedIp) return kNext;
    // Restores the clock along with the place; with the handler's clock the interrupted
    // instructions would come due at the wrong time.
    s.m_timer.set(s.m_savedTimer.m_cur);
    s.m_ip = s.m_savedIp;
    return kJumped;
}

Flow opTakeEntityPos(Insn& in) {
    // Copied before it is cleared, so the position moves from one field to the other and is not
    // counted in both.
    in.s->m_scriptPos = in.s->m_entityPos;
    in.s->m_entityPos = Vec3{};
    return kNext;
}

template <int kRender> Flow opMakeStrip(Insn& in) {
    int32_t pairs = in.i(0);
    // Repeats the limit of the load check, because a count from a variable reaches this point
    // unchecked, and it sizes the allocation below.
    if (pairs < kMinPairs || pairs > kSprtMaxPairs) return fault(in, "ring or arc with a bad pair count");
    SprtInf& s = *in.s;
    s.setRenderType(kRender);
    // Releases the buffer of an earlier strip first, so the instruction may run more than once.
    s.freeVtx();
    // Two vertices per pair, zeroed: 10 pairs give 20 vertices. The pair count is stored only when
    // the allocation succeeded.
    s.m_vtx = std::calloc((size_t)pairs * 2, sizeof(sprtVERTEXC));
    if (s.m_vtx) s.m_vtxPairs = pairs;
    return kNext;
}

template <int kFlags> Flow opCreateChild(Insn& in) {
    // Refused before the parameter is read, so a refusal draws no random number; as a fault it
    // ends the script that asked.
    if (const char* why = childRefused()) return fault(in, why);
    int n = in.i(0);
    // The table at the end uses kFlags 0 for the world list, 4 for the UI list and 2 for the head
    // of the world list; 6 combines the last two.
    if (g_sprtEnv.createChild) g_sprtEnv.createChild(in.s, n, kFlags);
    return kNext;
}

template <uint32_t kBit> Flow opSetFlag2(Insn& in) { return opSetFlag<kBit, true>(in); }

Flow opScrollUTo(Insn& in) {
    int frames = in.i(0);
    int mode = in.lit(1);
    float to = in.f(2);
    in.s->m_uSpeedInterp.start(in.s->m_uSpeed, to, 0.0f, 0.0f, frames, mode);
    return kNext;
}

Flow opScrollVTo(Insn& in) {
    int frames = in.i(0);
    int mode = in.lit(1);
    float to = in.f(2);
    in.s->m_vSpeedInterp.start(in.s->m_vSpeed, to, 0.0f, 0.0f, frames, mode);
    return kNext;
}

Flow opCreateFrom(Insn& in) {
    if (const char* why = childRefused()) return fault(in, why);
    int n = in.i(0);
    if (g_sprtEnv.createFrom) g_sprtEnv.createFrom(in.s, n);
    return kNext;
}

// A child (false) or a sprite made from this one (true), placed at an offset.
template <bool kFrom> Flow opCreateAt(Insn& in) {
    if (const char* why = childRefused()) return fault(in, why);
    int n = in.i(0);
    SprtInf* made = nullptr;
    if (!kFrom && g_sprtEnv.createChild) made = g_sprtEnv.createChild(in.s, n, 0);
    if (kFrom && g_sprtEnv.createFrom) made = g_sprtEnv.createFrom(in.s, n);
    // Read after the creation, so random draws made by the new sprite's first frame come before
    // those of the offset. It is read even if nothing was made, which keeps the number of draws
    // for these parameters the same.
    Vec2 off = in.v2(1);
    if (made) {
        // Only x and y are replaced; z keeps what the creation gave it.
        made->m_offset2.x = off.x;
        made->m_offset2.y = off.y;
    }
    return kNext;
}

Flow opUvFromScreen(Insn& in) {
    if (g_sprtEnv.screenCorners) {
        Vec3 c[4];
        // A result other than 0 leaves the present texture coordinates as they are.
        if (g_sprtEnv.screenCorners(in.s, c) == 0)
            for (int k = 0; k < 4; ++k) screenToUv(c[k], &in.s->m_uv[k]);
    }
    return kNext;
}

Flow opHermiteMove(Insn& in) {
    int frames = in.i(0);
    // The script gives the start tangent before the goal, while start takes both end points first
    // and then both tangents. The locals keep the reading order and allow the rearrangement.
    Vec3 m0 = in.v3(1);
    Vec3 p1 = in.v3(4);
    Vec3 m1 = in.v3(7);
    in.s->m_posInterp.start(posTarget(*in.s), p1, m0, m1, frames, kInterpHermite);
    return kNext;
}

Flow opShowRandomImage(Insn& in) {
    int32_t base = in.i(0);
    uint32_t range = (uint32_t)in.i(1);
    uint32_t r = g_rand.rand32();  // the game generator, whatever flags2 says
    in.s->m_flags |= kSprtVisible;
    // Picks one of range images from base on: base 20, range 4 and a draw of 10 give 10 % 4 = 2,
    // so image 22. A range of 0 shows base itself, though the draw has already been made. The
    // unsigned sum avoids signed overflow.
    in.s->showImage(range ? (int32_t)((uint32_t)base + r % range) : base);
    return kNext;
}

template <int kRender> Flow opMakeShape(Insn& in) {
    Vec2 size = in.v2(0);
    // Set only after both sizes have been read; the shape opcodes differ just in the render type
    // given as template argument.
    in.s->setRenderType(kRender);
    in.s->m_size = size;
    return kNext;
}

template <int kRender> Flow opMakeCircle(Insn& in) {
    float radius = in.f(0);
    int32_t segs = in.i(1);
    if (segs < kMinSegments || segs > kSprtMaxPairs) return fault(in, "circle with a bad segment count");
    in.s->setRenderType(kRender);
    in.s->m_size.x = radius;
    // The segment count lives in script variable 10000, not in a field of its own, so a script
    // that uses this variable for something else afterwards changes the circle.
    in.s->m_i[0] = segs;
    return kNext;
}

Flow opSetUvScale(Insn& in) {
    in.s->m_uvScale = in.v2(0);
    in.s->m_flags |= kSprtUvScaleSet;
    return kNext;
}

Flow opSetPauseMode(Insn& in) {
    in.s->setPauseMode(in.bv(0) & 3);
    return kNext;
}

// Indexed by opcode + 1 (opcode -1 ends the script).
const SprtOpFn kSprtOps[] = {
    /* -1 */ opHideAndEnd,
    /* 0 */ opNop,
    opHideAndEnd,
    opEnd,
    opShowImage,
    opJump,
    opLoop,
    opSetInt,
    opSetFloat,
    /* 8 */ opIntUpdate<wrapAdd>,
    opFloatUpdate<floatAdd>,
    opIntUpdate<wrapSub>,
    opFloatUpdate<floatSub>,
    opIntUpdate<wrapMul>,
    opFloatUpdate<floatMul>,
    opIntUpdate<intDiv, true>,
    opFloatUpdate<floatDiv>,
    /* 16 */ opIntUpdate<intMod, true>,
    opFloatUpdate<fmodF>,
    opIntCompute<wrapAdd>,
    opFloatCompute<floatAdd>,
    opIntCompute<wrapSub>,
    opFloatCompute<floatSub>,
    opIntCompute<wrapMul>,
    opFloatCompute<floatMul>,
    /* 24 */ opIntCompute<intDiv, true>,
    opFloatCompute<floatDiv>,
    opIntCompute<intMod, true>,
    opFloatCompute<fmodF>,
    opJumpIfInt<intEq>,
    opJumpIfFloat<floatEq>,
    opJumpIfInt<intNe>,
    opJumpIfFloat<floatNe>,
    /* 32 */ opJumpIfInt<intLt>,
    opJumpIfFloat<floatLt>,
    opJumpIfInt<intLe>,
    opJumpIfFloat<floatLe>,
    opJumpIfInt<intGt>,
    opJumpIfFloat<floatGt>,
    opJumpIfInt<intGe>,
    opJumpIfFloat<floatGe>,
    /* 40 */ opRandInt,
    opRandFloat,
    opFloatFunc<sinF>,
    opFloatFunc<cosF>,
    opFloatFunc<tanF>,
    opFloatFunc<acosF>,
    opFloatFunc<atanF>,
    opNormalizeAngle,
    /* 48 */ opSetPos,
    opSetRotation,
    opSetScale,
    opSetAlpha,
    opSetColor,
    opSetAngularVelocity,
    opSetScaleGrowth,
    opFadeAlphaLinear,
    /* 56 */ opMoveTo,
    opFadeColor<false>,
    opFadeAlpha<false>,
    opTurnTo,
    opScaleTo,
    opMirrorX,
    opMirrorY,
    opWaitInterrupt,
    /* 64 */ opNop,  // interrupt label
    opSetAnchor,
    opSetBlend,
    opSetRenderType,
    opSetLayer,
    opHideAndWaitInterrupt,
    opSetUSpeed,
    opSetVSpeed,
    /* 72 */ opSetFlag<kSprtVisible>,
    opSetFlag<kSprtNoDepthWrite>,
    opSetFlag<kSprtFollowCamera>,
    opRewindClock,
    opSetColor2,
    opSetAlpha2,
    opFadeColor<true>,
    opFadeAlpha<true>,
    /* 80 */ opSetColorMode,
    opReturnFromInterrupt,
    opSetFlag<kSprtOrient>,
    opTakeEntityPos,
    opMakeStrip<kRenderRing>,
    opSetFlag<kSprtFlag31>,
    opSetFlag<kSprt2FullSpeed, true, true>,
    opSetFlag2<kSprt2AuxRand>,
    /* 88 */ opCreateChild<0>,
    opSetFlag2<kSprt2Point>,
    opCreateChild<4>,
    opCreateChild<2>,
    opCreateChild<6>,
    opScrollUTo,
    opScrollVTo,
    opCreateFrom,
    /* 96 */ opCreateAt<false>,
    opCreateAt<true>,
    opUvFromScreen,
    opSetFlag<kSprt2ScreenUv, true, true>,
    opHermiteMove,
    opMakeStrip<kRenderArc>,
    opShowRandomImage,
    opMakeShape<14>,
    /* 104 */ opMakeCircle<15>,
    opMakeCircle<16>,
    opSetUvScale,
    opUvScaleTo,
    opMakeShape<18>,
    opMakeShape<19>,
    opMakeShape<20>,
    opSetPauseMode,
    /* 112 */ opSetFlag<kSprt2NoParent, true, true>,
};
// The array has no stated length, so a missing or extra handler is caught here. Order is not
// checked: two swapped entries would compile and run the wrong handler.
static_assert(sizeof(kSprtOps) / sizeof(kSprtOps[0]) == kSprtOpMax - kSprtOpMin + 1);

}  // namespace

// The instruction loop of one frame. 1 = the script ended (by itself or because it is corrupt).
int SprtInf::execute() {
    const int script = m_scriptNo;
    // Shared exit for a corrupt script: logs the reason and clears m_ip, so the sprite's script is
    // not tried again on the next frame.
    auto stop = [&](const char* why) {
        logLine(why, script);
        m_ip = nullptr;
        return 1;
    };
    // The budget counts the instructions run in this one frame. It stops a script whose jumps keep
    // setting the clock back to a time already due, which would otherwise hang the game.
    for (int budget = kSprtRunBudget;; --budget) {
        uint8_t* p = m_ip;
        // Compares the bytes left instead of forming a pointer past the end, and must come first
        // because the next lines read the header.
        if (m_scriptEnd - p < kSprtInsnHeader) return stop("runs past its end");
        const int op = readLeI16(p);
        const uint16_t size = readLe16(p + 2);
        // The normal end of a frame: with the clock at 9, an instruction at time 10 stays at m_ip
        // for a later frame. Standing before the budget test, it lets a script that used its whole
        // budget still finish if it has reached a wait.
        if (readLeI16(p + 4) > m_timer.m_cur) return 0;
        if (budget <= 0) return stop("loops without waiting");
        // Repeated at run time because jumpTo checks only that a header fits at the target. After
        // this the handlers can read their declared parameters without further bounds checks.
        if (size < minSize(op) || size > m_scriptEnd - p) return stop("bad instruction size");
        Insn in{this, p, readLe16(p + 6), op, nullptr};
        // Opcodes outside the set do nothing.
        const Flow flow = (op >= kSprtOpMin && op <= kSprtOpMax) ? kSprtOps[op - kSprtOpMin](in) : kNext;
        switch (flow) {
            case kEnded: return 1;
            case kFault: return stop(in.why);
            case kOutside: return stop("jump outside the script");
            // Leaves m_ip on the waiting instruction and counts as a running script, so runScript
            // still goes on to frameTail.
            case kWait: return 0;
            default: break;
        }
        if (!m_ip) return 1;  // a child creation cannot end this sprite, but a corrupt label scan can
        // Only kNext steps forward; after kJumped the handler has already set m_ip, and adding the
        // size would skip into the target.
        if (flow == kNext) m_ip = p + size;
    }
}
