#include "core/sprtfunc.h"

#include "core/kovlib.h"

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
static_assert(sizeof(kOpParams) / sizeof(kOpParams[0]) == 114);

// Bytes each opcode needs: the header and its parameters.
struct OpSizes {
    uint16_t m[kSprtOpMax + 2];
    constexpr OpSizes() : m() {
        for (int k = 0; k < kSprtOpMax + 2; ++k) {
            int n = 0;
            while (kOpParams[k][n]) ++n;
            m[k] = (uint16_t)(kSprtInsnHeader + 4 * n);
        }
    }
};
constexpr OpSizes kOpSizes;

// The smallest size of an instruction of this opcode; the header alone for opcodes outside the set.
uint16_t minSize(int op) {
    return (op < kSprtOpMin || op > kSprtOpMax) ? kSprtInsnHeader : kOpSizes.m[op + 1];
}

// Instructions are read in place from the file's buffer, which keeps no alignment.
template <class T> T rd(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
int16_t rd16(const uint8_t* p) { return rd<int16_t>(p); }
uint16_t rdU16(const uint8_t* p) { return rd<uint16_t>(p); }
int32_t rd32(const uint8_t* p) { return rd<int32_t>(p); }
float rdF(const uint8_t* p) { return rd<float>(p); }

// The variable id a float parameter names, or 0 when it names none.
int32_t floatId(float v) {
    if (v >= (float)kSprtVarFirst && v < (float)(kSprtVarLast + 1)) return (int32_t)v;
    return 0;
}

bool isJump(int op) { return op == 4 || op == 5 || (op >= 28 && op <= 39); }
int jumpParam(int op) { return op == 4 ? 0 : op == 5 ? 1 : 2; }

constexpr int kMinPairs = 2;
constexpr int kMinSegments = 3;

void logLine(const char* what, int script) { g_log.printError("sprite script %d: %s\r\n", script, what); }

// Plain two's-complement arithmetic: scripts may overflow, the program may not.
int32_t wrapAdd(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }
int32_t wrapSub(int32_t a, int32_t b) { return (int32_t)((uint32_t)a - (uint32_t)b); }
int32_t wrapMul(int32_t a, int32_t b) { return (int32_t)((uint32_t)a * (uint32_t)b); }
int32_t safeDiv(int32_t a, int32_t b) { return (a == INT32_MIN && b == -1) ? INT32_MIN : a / b; }
int32_t safeMod(int32_t a, int32_t b) { return (b == -1) ? 0 : a % b; }

}  // namespace

const char* sprtOpParams(int op) {
    if (op < kSprtOpMin || op > kSprtOpMax) return nullptr;
    return kOpParams[op + 1];
}

// ---------------------------------------------------------------- load-time check

int sprtCheckScript(const uint8_t* script, uint32_t bytes, uint32_t* outLen, const char** why) {
    const char* dummy;
    if (!why) why = &dummy;
    if (outLen) *outLen = 0;
    if (!script) {
        *why = "no script";
        return -1;
    }
    std::vector<uint32_t> starts;
    uint32_t pos = 0;
    uint32_t len = 0;
    for (;;) {
        if (bytes < kSprtInsnHeader || pos > bytes - kSprtInsnHeader) {
            *why = "no end instruction";
            return -1;
        }
        const uint8_t* p = script + pos;
        int op = rd16(p);
        uint32_t size = rdU16(p + 2);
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
            len = pos;
            break;
        }
    }
    for (uint32_t at : starts) {
        const uint8_t* p = script + at;
        int op = rd16(p);
        const char* kinds = sprtOpParams(op);
        if (!kinds) continue;
        uint16_t mask = rdU16(p + 6);
        for (int i = 0; kinds[i]; ++i) {
            if (!(mask & (1u << i))) continue;
            const uint8_t* q = p + kSprtInsnHeader + 4 * i;
            char k = kinds[i];
            bool bad = false;
            if (k == 'i' || k == 'v') {
                int32_t id = rd32(q);
                bad = id < kSprtVarFirst || id > kSprtVarLast;
            } else if (k == 'f') {
                bad = floatId(rdF(q)) == 0;
            }
            if (bad) {
                *why = "unknown variable";
                return -1;
            }
        }
        if (isJump(op)) {
            int32_t off = rd32(p + kSprtInsnHeader + 4 * jumpParam(op));
            bool found = false;
            if (off >= 0) {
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
        if ((op == 84 || op == 101) && !(mask & 1)) {
            int32_t pairs = rd32(p + kSprtInsnHeader);
            if (pairs < kMinPairs || pairs > kSprtMaxPairs) {
                *why = "ring or arc with a bad pair count";
                return -1;
            }
        }
        if ((op == 104 || op == 105) && !(mask & 2)) {
            int32_t segs = rd32(p + kSprtInsnHeader + 4);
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
    if (m_var) return *m_var;
    return rd32(m_raw);
}
void SprtIntRef::put(int32_t v) const {
    if (m_var) *m_var = v;
    else std::memcpy(m_raw, &v, 4);
}
float SprtFloatRef::get() const {
    if (m_var) return *m_var;
    return rdF(m_raw);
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

SprtIntRef SprtInf::intVarPtr(uint8_t* param) {
    int32_t v = rd32(param);
    int32_t* var = nullptr;
    if (v >= 10000 && v <= 10003) var = &m_i[v - 10000];
    else if (v == 10008) var = &m_i4;
    else if (v == 10009) var = &m_i5;
    return {var, param};
}

SprtFloatRef SprtInf::floatVarPtr(uint8_t* param) {
    int32_t id = floatId(rdF(param));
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

// Forces the global game speed to 1.0 for one run and puts it back on every return.
struct SpeedGuard {
    float m_saved;
    explicit SpeedGuard(bool full) : m_saved(g_gameSpeed) {
        if (full) g_gameSpeed = 1.0f;
    }
    ~SpeedGuard() { g_gameSpeed = m_saved; }
};

// One decoded instruction; parameters are read in order 0, 1, 2, ... by the handlers (replays
// depend on the order of random draws).
struct Insn {
    SprtInf* s;
    uint8_t* p;
    uint16_t mask;
    uint8_t* raw(int i) const { return p + kSprtInsnHeader + 4 * i; }
    int32_t lit(int i) const { return rd32(raw(i)); }
    int32_t i(int n) const { return (mask & (1u << n)) ? s->getIntVar(lit(n)) : lit(n); }
    float f(int n) const {
        float v = rdF(raw(n));
        return (mask & (1u << n)) ? s->getFloatVar(v) : v;
    }
    // Consecutive float operands, read x first.
    Vec2 v2(int n) const {
        Vec2 v;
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
    uint8_t b(int n) const { return (uint8_t)(lit(n) & 0xFF); }
    uint8_t bv(int n) const { return (uint8_t)(i(n) & 0xFF); }
    SprtIntRef d(int n) const { return s->intVarPtr(raw(n)); }
    SprtFloatRef e(int n) const { return s->floatVarPtr(raw(n)); }
};

void setBit(uint32_t& flags, uint32_t bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }

enum Flow { kNext, kJumped, kWait, kEnd };

// Runs nested in this thread: a child's first frame runs inside its parent's run, so a script that
// creates a child running the same script at once would nest without end.
// Counted for the outermost run and all runs nested in it: a first frame that creates two
// children running the same script would otherwise double the sprites at every level.
thread_local int t_runDepth = 0;
thread_local int t_childrenMade = 0;
struct RunDepth {
    RunDepth() {
        if (t_runDepth++ == 0) t_childrenMade = 0;
    }
    ~RunDepth() { --t_runDepth; }
};
// Why a child op may not create its sprite, or null.
const char* childRefused() {
    if (t_runDepth >= kSprtMaxNesting) return "creates children too deeply";
    if (++t_childrenMade > kSprtMaxChildrenPerRun) return "creates too many children at once";
    return nullptr;
}

}  // namespace

void SprtInf::showImage(int n) {
    m_flags |= kSprtVisible;
    if (m_onSelectImage) n = m_onSelectImage(this, n);
    if (n < 0) {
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
    for (uint8_t* p = m_scriptStart;;) {
        if (m_scriptEnd - p < kSprtInsnHeader || rdU16(p + 2) < kSprtInsnHeader ||
            rdU16(p + 2) > m_scriptEnd - p) {
            logLine("bad instruction while looking for a label", m_scriptNo);
            m_ip = nullptr;
            return -1;
        }
        int op = rd16(p);
        if (op == -1) break;
        if (op == 64 && rdU16(p + 2) >= 12) {
            int32_t k = rd32(p + kSprtInsnHeader);
            if (k == n) {
                label = p;
                break;
            }
            if (k == -1) fallback = p;
        }
        p += rdU16(p + 2);
    }
    m_flags &= ~kSprtWaiting;
    m_pendingInt = 0;
    if (!label) label = fallback;
    if (!label) {
        m_timer.add(-1.0f);
        return 0;
    }
    m_savedTimer.set(m_timer.m_cur);
    m_savedIp = m_ip;
    m_timer.set(rd16(label + 4));
    m_flags |= kSprtVisible;
    m_ip = label + rdU16(label + 2);
    return 1;
}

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

// The instruction loop of one frame. 1 = the script ended (by itself or because it is corrupt).
int SprtInf::execute() {
    const int script = m_scriptNo;
    auto stop = [&](const char* why) {
        logLine(why, script);
        m_ip = nullptr;
        return 1;
    };
    auto jump = [&](int32_t off, int32_t time) {
        if (off < 0 || off > (m_scriptEnd - m_scriptStart) - kSprtInsnHeader) return kEnd;
        m_ip = m_scriptStart + off;
        m_timer.set(time);
        return kJumped;
    };
    for (int budget = kSprtRunBudget;; --budget) {
        uint8_t* p = m_ip;
        if (m_scriptEnd - p < kSprtInsnHeader) return stop("runs past its end");
        const int op = rd16(p);
        const uint16_t size = rdU16(p + 2);
        if (rd16(p + 4) > m_timer.m_cur) return 0;
        if (budget <= 0) return stop("loops without waiting");
        if (size < minSize(op) || size > m_scriptEnd - p) return stop("bad instruction size");
        Insn in{this, p, rdU16(p + 6)};
        Flow flow = kNext;
        switch (op) {
            case -1:
            case 1:
                m_flags &= ~kSprtVisible;
                m_ip = nullptr;
                return 1;
            case 2: m_ip = nullptr; return 1;
            case 3: showImage(in.i(0)); break;
            case 4: flow = jump(in.lit(0), in.lit(1)); break;
            case 5: {
                SprtIntRef c = in.d(0);
                int32_t v = wrapSub(c.get(), 1);
                c.put(v);
                if (v > 0) flow = jump(in.lit(1), in.lit(2));
                break;
            }
            case 6: {
                SprtIntRef d = in.d(0);
                d.put(in.i(1));
                break;
            }
            case 7: {
                SprtFloatRef d = in.e(0);
                d.put(in.f(1));
                break;
            }
            case 8: {
                SprtIntRef d = in.d(0);
                int32_t v = in.i(1);
                d.put(wrapAdd(d.get(), v));
                break;
            }
            case 9: {
                SprtFloatRef d = in.e(0);
                float v = in.f(1);
                d.put(d.get() + v);
                break;
            }
            case 10: {
                SprtIntRef d = in.d(0);
                int32_t v = in.i(1);
                d.put(wrapSub(d.get(), v));
                break;
            }
            case 11: {
                SprtFloatRef d = in.e(0);
                float v = in.f(1);
                d.put(d.get() - v);
                break;
            }
            case 12: {
                SprtIntRef d = in.d(0);
                int32_t v = in.i(1);
                d.put(wrapMul(d.get(), v));
                break;
            }
            case 13: {
                SprtFloatRef d = in.e(0);
                float v = in.f(1);
                d.put(d.get() * v);
                break;
            }
            case 14:
            case 16: {
                SprtIntRef d = in.d(0);
                int32_t v = in.i(1);
                if (v == 0) return stop("integer division by zero");
                d.put(op == 14 ? safeDiv(d.get(), v) : safeMod(d.get(), v));
                break;
            }
            case 15: {
                SprtFloatRef d = in.e(0);
                float v = in.f(1);
                d.put(d.get() / v);
                break;
            }
            case 17: {
                SprtFloatRef d = in.e(0);
                float v = in.f(1);
                d.put(fmodF(d.get(), v));
                break;
            }
            case 18:
            case 20:
            case 22:
            case 24:
            case 26: {
                SprtIntRef d = in.d(0);
                int32_t a = in.i(1);
                int32_t b = in.i(2);
                int32_t r;
                if (op == 18) r = wrapAdd(a, b);
                else if (op == 20) r = wrapSub(a, b);
                else if (op == 22) r = wrapMul(a, b);
                else if (b == 0) return stop("integer division by zero");
                else r = op == 24 ? safeDiv(a, b) : safeMod(a, b);
                d.put(r);
                break;
            }
            case 19:
            case 21:
            case 23:
            case 25:
            case 27: {
                SprtFloatRef d = in.e(0);
                float a = in.f(1);
                float b = in.f(2);
                float r = op == 19   ? a + b
                          : op == 21 ? a - b
                          : op == 23 ? a * b
                          : op == 25 ? a / b
                                     : fmodF(a, b);
                d.put(r);
                break;
            }
            case 28:
            case 30:
            case 32:
            case 34:
            case 36:
            case 38: {
                int32_t a = in.i(0);
                int32_t b = in.i(1);
                bool go = op == 28   ? a == b
                          : op == 30 ? a != b
                          : op == 32 ? a < b
                          : op == 34 ? a <= b
                          : op == 36 ? a > b
                                     : a >= b;
                if (go) flow = jump(in.lit(2), in.lit(3));
                break;
            }
            case 29:
            case 31:
            case 33:
            case 35:
            case 37:
            case 39: {
                float a = in.f(0);
                float b = in.f(1);
                bool go = op == 29   ? a == b
                          : op == 31 ? !(a == b)
                          : op == 33 ? a < b
                          : op == 35 ? a <= b
                          : op == 37 ? a > b
                                     : a >= b;
                if (go) flow = jump(in.lit(2), in.lit(3));
                break;
            }
            case 40: {
                SprtIntRef d = in.d(0);
                uint32_t n = (uint32_t)in.i(1);
                d.put(n ? (int32_t)(rand().rand32() % n) : 0);
                break;
            }
            case 41: {
                SprtFloatRef d = in.e(0);
                float x = in.f(1);
                d.put(rand().randFloatRange(x));
                break;
            }
            case 42: {
                SprtFloatRef d = in.e(0);
                d.put(sinF(in.f(1)));
                break;
            }
            case 43: {
                SprtFloatRef d = in.e(0);
                d.put(cosF(in.f(1)));
                break;
            }
            case 44: {
                SprtFloatRef d = in.e(0);
                d.put(tanF(in.f(1)));
                break;
            }
            case 45: {
                SprtFloatRef d = in.e(0);
                d.put(acosF(in.f(1)));
                break;
            }
            case 46: {
                SprtFloatRef d = in.e(0);
                d.put(atanF(in.f(1)));
                break;
            }
            case 47: {
                SprtFloatRef d = in.e(0);
                d.put(normalizeAngle(d.get()));
                break;
            }
            case 48: ((m_flags & kSprtPosTarget) ? m_offset2 : m_scriptPos) = in.v3(0); break;
            case 49:
                m_rot = in.v3(0);
                m_flags |= kSprtRotChanged;
                break;
            case 50:
                m_scale = in.v2(0);
                m_flags |= kSprtScaleChanged;
                break;
            case 51: m_color = sprtWithAlpha(m_color, in.bv(0)); break;
            case 52: {
                uint8_t r = in.bv(0);
                uint8_t g = in.bv(1);
                uint8_t b = in.bv(2);
                m_color = sprtWithBgr(m_color, Int3{b, g, r});
                break;
            }
            case 53:
                m_angVel = in.v3(0);
                m_flags |= kSprtRotChanged;
                break;
            case 54: m_scaleGrowth = in.v2(0); break;
            case 55: {
                uint8_t a = in.b(0);
                int frames = in.i(1);
                startAlphaInterp(frames, 0, (int)(m_color >> 24), a);
                break;
            }
            case 56: {
                int frames = in.i(0);
                int mode = in.lit(1);
                Vec3 to = in.v3(2);
                startPosInterp((m_flags & kSprtPosTarget) ? m_offset2 : m_scriptPos, to, frames, mode);
                break;
            }
            case 57:
            case 78: {
                int frames = in.i(0);
                int mode = in.b(1);
                int32_t r = in.bv(2);
                int32_t g = in.bv(3);
                int32_t b = in.bv(4);
                if (op == 57) startColorInterp(Int3{b, g, r}, sprtColorBgr(m_color), frames, mode);
                else startColor2Interp(Int3{b, g, r}, sprtColorBgr(m_color2), frames, mode);
                break;
            }
            case 58:
            case 79: {
                int frames = in.i(0);
                int mode = in.b(1);
                int a = in.bv(2);
                if (op == 58) startAlphaInterp(frames, mode, (int)(m_color >> 24), a);
                else startAlpha2Interp(frames, mode, (int)(m_color2 >> 24), a);
                break;
            }
            case 59: {
                int frames = in.i(0);
                int mode = in.lit(1);
                Vec3 to = in.v3(2);
                m_rotInterp.start(m_rot, to, Vec3{}, Vec3{}, frames, mode);
                m_flags |= kSprtRotChanged;
                break;
            }
            case 60:
            case 107: {
                int frames = in.i(0);
                int mode = in.b(1);
                Vec2 to = in.v2(2);
                if (op == 60) {
                    startScaleInterp(to, m_scale, frames, mode);
                    m_flags |= kSprtScaleChanged;
                } else {
                    startUvScaleInterp(to, m_uvScale, frames, mode);
                    m_flags |= kSprtUvScaleSet;
                }
                break;
            }
            case 61:
                m_flags ^= kSprtMirrorX;
                m_scale.x = -m_scale.x;
                m_flags |= kSprtScaleChanged;
                break;
            case 62:
                m_flags ^= kSprtMirrorY;
                m_scale.y = -m_scale.y;
                m_flags |= kSprtScaleChanged;
                break;
            case 69: m_flags &= ~kSprtVisible; [[fallthrough]];
            case 63:
                if (m_pendingInt) {
                    int r = takeInterrupt();
                    if (r < 0) return 1;
                    flow = r ? kJumped : kWait;
                } else {
                    m_flags |= kSprtWaiting;
                    m_timer.add(-1.0f);
                    flow = kWait;
                }
                break;
            case 64: break;
            case 65: {
                int h = rd16(in.raw(0)) & 3;
                int v = rd16(in.raw(0) + 2) & 3;
                m_flags = (m_flags & ~(15u << kSprtAnchorXShift)) | ((uint32_t)h << kSprtAnchorXShift) |
                          ((uint32_t)v << kSprtAnchorYShift);
                break;
            }
            case 66:
                m_flags = (m_flags & ~kSprtBlendMask) | ((uint32_t)(in.lit(0) & 7) << kSprtBlendShift);
                break;
            case 67:
                setRenderType(in.lit(0) & 31);
                if (renderType() == kRenderFan) initWobbleFan();
                break;
            case 68: m_layer = in.b(0); break;
            case 70: m_uSpeed = in.f(0); break;
            case 71: m_vSpeed = in.f(0); break;
            case 72: setBit(m_flags, kSprtVisible, in.lit(0) & 1); break;
            case 73: setBit(m_flags, kSprtNoDepthWrite, in.lit(0) & 1); break;
            case 74: setBit(m_flags, kSprtFollowCamera, in.lit(0) & 1); break;
            case 75: m_timer.add(-(float)in.i(0)); break;  // as a subtract of n frames, for any n
            case 76: {
                uint8_t r = in.bv(0);
                uint8_t g = in.bv(1);
                uint8_t b = in.bv(2);
                m_color2 = sprtWithBgr(m_color2, Int3{b, g, r});
                break;
            }
            case 77: m_color2 = sprtWithAlpha(m_color2, in.bv(0)); break;
            case 80:
                m_flags = (m_flags & ~kSprtColorModeMask) | ((uint32_t)(in.b(0) & 3) << kSprtColorModeShift);
                break;
            case 81:
                // Without a place to return to (nothing was interrupted since the start) it does nothing.
                if (m_savedIp) {
                    m_timer.set(m_savedTimer.m_cur);
                    m_ip = m_savedIp;
                    flow = kJumped;
                }
                break;
            case 82: setBit(m_flags, kSprtOrient, in.b(0) & 1); break;
            case 83:
                m_scriptPos = m_entityPos;
                m_entityPos = Vec3{};
                break;
            case 84:
            case 101: {
                int32_t pairs = in.i(0);
                if (pairs < kMinPairs || pairs > kSprtMaxPairs)
                    return stop("ring or arc with a bad pair count");
                setRenderType(op == 84 ? kRenderRing : kRenderArc);
                freeVtx();
                m_vtx = std::calloc((size_t)pairs * 2, sizeof(sprtVERTEXC));
                if (m_vtx) m_vtxPairs = pairs;
                break;
            }
            case 85: setBit(m_flags, kSprtFlag31, in.b(0) & 1); break;
            case 86: setBit(m_flags2, kSprt2FullSpeed, in.bv(0) & 1); break;
            case 87: setBit(m_flags2, kSprt2AuxRand, in.b(0) & 1); break;
            case 88:
            case 90:
            case 91:
            case 92: {
                if (const char* why = childRefused()) return stop(why);
                int n = in.i(0);
                int flags = op == 88 ? 0 : op == 90 ? 4 : op == 91 ? 2 : 6;
                if (g_sprtEnv.createChild) g_sprtEnv.createChild(this, n, flags);
                break;
            }
            case 89: setBit(m_flags2, kSprt2Point, in.lit(0) & 1); break;
            case 93:
            case 94: {
                int frames = in.i(0);
                int mode = in.lit(1);
                float to = in.f(2);
                if (op == 93) m_uSpeedInterp.start(m_uSpeed, to, 0.0f, 0.0f, frames, mode);
                else m_vSpeedInterp.start(m_vSpeed, to, 0.0f, 0.0f, frames, mode);
                break;
            }
            case 95: {
                if (const char* why = childRefused()) return stop(why);
                int n = in.i(0);
                if (g_sprtEnv.createFrom) g_sprtEnv.createFrom(this, n);
                break;
            }
            case 96:
            case 97: {
                if (const char* why = childRefused()) return stop(why);
                int n = in.i(0);
                SprtInf* made = nullptr;
                if (op == 96 && g_sprtEnv.createChild) made = g_sprtEnv.createChild(this, n, 0);
                if (op == 97 && g_sprtEnv.createFrom) made = g_sprtEnv.createFrom(this, n);
                Vec2 off = in.v2(1);
                if (made) {
                    made->m_offset2.x = off.x;
                    made->m_offset2.y = off.y;
                }
                break;
            }
            case 98:
                if (g_sprtEnv.screenCorners) {
                    Vec3 c[4];
                    if (g_sprtEnv.screenCorners(this, c) == 0)
                        for (int k = 0; k < 4; ++k) screenToUv(c[k], &m_uv[k]);
                }
                break;
            case 99: setBit(m_flags2, kSprt2ScreenUv, in.bv(0) & 1); break;
            case 100: {
                int frames = in.i(0);
                Vec3 m0 = in.v3(1);
                Vec3 p1 = in.v3(4);
                Vec3 m1 = in.v3(7);
                Vec3 from = (m_flags & kSprtPosTarget) ? m_offset2 : m_scriptPos;
                m_posInterp.start(from, p1, m0, m1, frames, kInterpHermite);
                break;
            }
            case 102: {
                int32_t base = in.i(0);
                uint32_t range = (uint32_t)in.i(1);
                uint32_t r = g_rand.rand32();  // the game generator, whatever flags2 says
                m_flags |= kSprtVisible;
                showImage(range ? (int32_t)((uint32_t)base + r % range) : base);
                break;
            }
            case 103:
            case 108:
            case 109:
            case 110: {
                Vec2 size = in.v2(0);
                setRenderType(op == 103 ? 14 : op - 90);
                m_size = size;
                break;
            }
            case 104:
            case 105: {
                float radius = in.f(0);
                int32_t segs = in.i(1);
                if (segs < kMinSegments || segs > kSprtMaxPairs)
                    return stop("circle with a bad segment count");
                setRenderType(op == 104 ? 15 : 16);
                m_size.x = radius;
                m_i[0] = segs;
                break;
            }
            case 106:
                m_uvScale = in.v2(0);
                m_flags |= kSprtUvScaleSet;
                break;
            case 111: setPauseMode(in.bv(0) & 3); break;
            case 112: setBit(m_flags2, kSprt2NoParent, in.bv(0) & 1); break;
            default: break;  // 0 and opcodes outside the set
        }
        if (flow == kEnd) return stop("jump outside the script");
        if (flow == kWait) return 0;
        if (!m_ip) return 1;  // a child creation cannot end this sprite, but a corrupt label scan can
        if (flow == kNext) m_ip = p + size;
    }
}
