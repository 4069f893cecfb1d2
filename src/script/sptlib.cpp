/*
 * Registers script images, merges their sub names into one sorted table, and runs the instructions
 * in them. SptInf::run walks a list that begins with the main context and gives each context one
 * exec, which sends the instructions due by the clock to the base table or the owner's execOp and
 * then steps the interpolators. Call arguments, frame variables and pushed values share each
 * context's one stack. A null m_ip marks a context as ended; fault and a failed enterCode set it,
 * and callers test it after work that may fault.
 */
#include "script/sptlib.h"

#include <bit>
#include <cstring>
#include <new>

#include "core/kovlib.h"
#include "platform/byteorder.h"
#include "script/sptcmd.h"

// Bytes compare as unsigned, so those from 0x80 up sort after ASCII. For "ab" against "abc" the
// loop stops at the first string's NUL and returns 0 - 'c', which is -99.
int sptCompareName(const char* a, const char* b) {
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    while (*x && *x == *y) {
        ++x;
        ++y;
    }
    return static_cast<int>(*x) - static_cast<int>(*y);
}

// ---------------------------------------------------------------------------------------------
// SptResourceInf

SptResourceInf::~SptResourceInf() {
    delete[] m_subTable;
    m_subTable = nullptr;
}

int SptResourceInf::readIncludes(const uint8_t*, uint32_t) { return 0; }

// Everything that can be refused is checked before a member changes, so a failed load leaves the
// earlier files and their subs as they were.
int SptResourceInf::load(const void* image, uint32_t size) {
    const uint8_t* file = static_cast<const uint8_t*>(image);
    if (!file || size < 6 || std::memcmp(file, "SCPT", 4) != 0 || readLe16(file + 4) != 1) return -1;
    if (m_fileCount >= kSptMaxFiles) {
        g_log.print("Too many script files; one was not loaded.\r\n");
        return -1;
    }
    if (size < kSptHeaderSize || size > kSptMaxFileSize) {
        g_log.print("Script file is damaged.\r\n");
        return -1;
    }
    const uint32_t incLen = readLe16(file + 6);
    const uint32_t n = readLe16(file + 16);
    const uint64_t offsTable = uint64_t(kSptIncludeOffset) + incLen;
    // The sum is taken in 64 bits. With an include length of 8 and 3 subs, the offsets start at 44
    // and the names at 56.
    if (offsTable + 4ull * n > size) {
        g_log.print("Script file is damaged.\r\n");
        return -1;
    }
    // Names follow the offsets; each must end inside the file, offsets must leave room for the
    // sub header, and names must be in ascending order (lookups depend on it).
    const char** names = new (std::nothrow) const char*[n + 1];
    if (!names) {
        g_log.print("Out of memory loading a script file.\r\n");
        return -1;
    }
    uint32_t pos = static_cast<uint32_t>(offsTable + 4ull * n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(file + pos, 0, size - pos));
        const uint32_t off = readLe32(file + offsTable + 4ull * i);
        if (!nul || uint64_t(off) + kSptSubHeaderSize > size) {
            g_log.print("Script file is damaged.\r\n");
            delete[] names;
            return -1;
        }
        names[i] = reinterpret_cast<const char*>(file + pos);
        if (i > 0 && sptCompareName(names[i - 1], names[i]) > 0) {
            g_log.print("Script file's sub names are out of order.\r\n");
            delete[] names;
            return -1;
        }
        pos = static_cast<uint32_t>(nul - file) + 1;
    }

    const int index = m_fileCount;
    const int prev = m_subCount;
    SubEntryInf* table = new (std::nothrow) SubEntryInf[size_t(prev) + n + 1];
    if (!table) {
        g_log.print("Out of memory loading a script file.\r\n");
        delete[] names;
        return -1;
    }
    if (prev) std::memcpy(table, m_subTable, sizeof(SubEntryInf) * prev);
    for (uint32_t j = 0; j < n; ++j) {
        const SubEntryInf e{names[j], file + readLe32(file + offsTable + 4ull * j), index};
        int filled = prev + static_cast<int>(j);
        int k = filled;
        // The first file's names were checked to be in order, so they are appended as they come;
        // later files need each name put in its place.
        if (m_subTable) {
            // Merge: in front of the first entry not below it, so a repeated name goes first.
            for (k = 0; k < filled; ++k)
                if (sptCompareName(e.m_name, table[k].m_name) <= 0) break;
            std::memmove(table + k + 1, table + k, sizeof(SubEntryInf) * (filled - k));
        }
        table[k] = e;
    }
    delete[] names;
    delete[] m_subTable;
    m_subTable = table;
    m_subCount = prev + static_cast<int>(n);
    m_files[index] = file;
    m_fileSizes[index] = size;
    ++m_fileCount;
    if (incLen) readIncludes(file + kSptIncludeOffset, incLen);
    return index;
}

// Bisects the table, which works only while load keeps it in sptCompareName order. Among equal
// names it returns whichever one the search meets first; a missing name gives null and leaves
// *file untouched.
const uint8_t* SptResourceInf::findSub(const char* name, int* file) const {
    int lo = 0, hi = m_subCount - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const int c = sptCompareName(name, m_subTable[mid].m_name);
        if (c == 0) {
            if (file) *file = m_subTable[mid].m_file;
            return m_subTable[mid].m_sub + kSptSubHeaderSize;
        }
        if (c < 0) hi = mid - 1;
        else lo = mid + 1;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Contexts

namespace {

static_assert(std::endian::native == std::endian::little, "script images are read in place");

uint32_t word(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
float asFloat(uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
uint32_t bitsOf(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Truncation toward zero with a defined result outside the int range (and for NaN).
int truncToInt(float f) {
    if (f >= -2147483648.0f && f < 2147483648.0f) return static_cast<int>(f);
    return INT32_MIN;
}
// A variable id stored as a float.
int floatId(float f) {
    // A huge positive id stays positive this way, so frameSlot refuses it; truncToInt alone would
    // make it INT32_MIN, which looks like a negative id.
    if (f >= 2147483648.0f) return INT32_MAX;
    return truncToInt(f);
}

// A code handle keeps the file index plus 1 above the 26 offset bits, so 0 is free to mean no
// code. Offset 0x40 in file 0 becomes 0x04000040.
constexpr uint32_t kHandleOffsetBits = 26;
constexpr uint32_t kHandleOffsetMask = (1u << kHandleOffsetBits) - 1;

}  // namespace

SptBaseInf::SptBaseInf() {
    std::memset(m_stack, 0, sizeof(m_stack));
    stopInterps();
}

void SptBaseInf::stopInterps() {
    for (int i = 0; i < kSptInterpSlots; ++i) {
        m_interp[i].stop();
        m_interpCmd[i] = nullptr;
    }
}

// Clearing m_ip only marks the end: control returns to the caller, which has to check m_ip before
// it goes on. The address is worked out first because it needs the old m_ip.
void SptBaseInf::fault(const char* why) {
    uint32_t at = m_ip && m_codeBase ? static_cast<uint32_t>(m_ip - m_codeBase) : 0;
    g_log.print("Script stopped: %s (instruction %d at 0x%x).\r\n", why, m_cmd.m_op, at);
    m_ip = nullptr;
}

// The pointer, file index, image base and size change together, since loadCmd and codeHandle
// measure addresses from m_codeBase. m_entries rises even when the entry fails.
void SptBaseInf::enterCode(const uint8_t* at, int file) {
    const SptResourceInf* res = m_owner ? m_owner->m_resource : nullptr;
    ++m_entries;
    if (!at || !res || file < 0 || file >= res->m_fileCount) {
        m_ip = nullptr;
        return;
    }
    m_ip = at;
    m_file = file;
    m_codeBase = res->m_files[file];
    m_codeSize = res->m_fileSizes[file];
}

// The size must cover at least the 16 header bytes, so stepping by it always moves forward.
// Nothing is written to out on failure.
bool SptBaseInf::loadCmd(const uint8_t* at, SptCmdInf* out) const {
    const uint64_t off = static_cast<uint64_t>(at - m_codeBase);
    if (off + kSptCmdHeaderSize > m_codeSize) return false;
    const uint16_t size = static_cast<uint16_t>(at[6] | at[7] << 8);
    if (size < kSptCmdHeaderSize || off + size > m_codeSize) return false;
    out->m_at = at;
    out->m_time = static_cast<int32_t>(word(at));
    out->m_op = static_cast<int16_t>(at[4] | at[5] << 8);
    out->m_size = size;
    out->m_varMask = static_cast<uint16_t>(at[8] | at[9] << 8);
    out->m_rank = at[10];
    out->m_paramCount = at[11];
    return true;
}

uint32_t SptBaseInf::codeHandle(const uint8_t* at, int file) const {
    if (!at) return 0;
    return static_cast<uint32_t>(file + 1) << kHandleOffsetBits | static_cast<uint32_t>(at - m_codeBase);
}

int SptBaseInf::decodeHandle(uint32_t handle, const uint8_t** at, int* file) const {
    const SptResourceInf* res = m_owner ? m_owner->m_resource : nullptr;
    const int f = static_cast<int>(handle >> kHandleOffsetBits) - 1;
    const uint32_t off = handle & kHandleOffsetMask;
    if (!res || f < 0 || f >= res->m_fileCount || uint64_t(off) + kSptCmdHeaderSize > res->m_fileSizes[f])
        return -1;
    *at = res->m_files[f] + off;
    *file = f;
    return 0;
}

uint32_t SptBaseInf::wordAt(int off) const { return word(m_stack + off); }
void SptBaseInf::setWordAt(int off, uint32_t v) { std::memcpy(m_stack + off, &v, 4); }

// An id is a byte offset from the frame base: with the base at 16, id 8 names bytes 24 to 27. The
// multiple-of-4 rule also keeps the pointers made by intVarPtr and floatVarPtr aligned.
int SptBaseInf::frameSlot(int id) {
    const int64_t off = int64_t(m_frameBase) + id;
    if (off < 0 || off + 4 > kSptStackSize || (off & 3)) {
        fault("variable id out of range");
        return -1;
    }
    return static_cast<int>(off);
}

// A full stack refuses the push and an empty one the pop without a word: the script goes on, and
// the instruction that asked decides what to do without the value.
int SptBaseInf::push(char tag, uint32_t value) {
    if (m_sp + 4 > kSptStackSize - 1 || (tag && m_sp + 8 > kSptStackSize)) return -1;
    if (tag) {
        setWordAt(m_sp, static_cast<uint8_t>(tag));
        m_sp += 4;
    }
    setWordAt(m_sp, value);
    m_sp += 4;
    return 0;
}

int SptBaseInf::pushFloat(float v) { return push(kSptTagFloat, bitsOf(v)); }

int SptBaseInf::pop(char wanted, uint32_t* value) {
    // A typed pop needs its tag word too; a lone word below it is left where it is.
    if (m_sp < 4 || (wanted && m_sp < 8)) return -1;
    uint32_t v = wordAt(m_sp - 4);
    m_sp -= 4;
    if (wanted) {
        const char tag = static_cast<char>(m_stack[m_sp - 4]);
        m_sp -= 4;
        // The tag says how the value was stored: 2.9 pushed as float and popped as int gives 2.
        // Other combinations leave the bits unchanged.
        if (wanted == kSptTagInt && tag == kSptTagFloat) v = static_cast<uint32_t>(truncToInt(asFloat(v)));
        else if (wanted == kSptTagFloat && tag == kSptTagInt)
            v = bitsOf(static_cast<float>(static_cast<int32_t>(v)));
    }
    *value = v;
    return 0;
}

int SptBaseInf::popInt(int* v) {
    uint32_t u;
    if (pop(kSptTagInt, &u) < 0) return -1;
    *v = static_cast<int>(u);
    return 0;
}

int SptBaseInf::popFloat(float* v) {
    uint32_t u;
    if (pop(kSptTagFloat, &u) < 0) return -1;
    *v = asFloat(u);
    return 0;
}

// Frame variables start at the old stack pointer and the saved base lies above them. With m_sp 16
// and n 8, variables 0 and 4 sit at 16 and 20, the old base at 24, and m_sp ends at 28.
int SptBaseInf::enterFrame(int n) {
    if (n < 0 || (n & 3)) {
        fault("bad frame size");
        return -1;
    }
    const int64_t top = int64_t(m_sp) + n;
    if (top >= kSptStackSize) return -1;
    const int oldSp = m_sp;
    m_sp = static_cast<int>(top);
    push(0, static_cast<uint32_t>(m_frameBase));  // the old base is kept only when it fits
    m_frameBase = oldSp;
    return 0;
}

// Undoes enterFrame: the top word becomes the frame base again and the stack pointer drops to the
// base of the frame being left, which discards its variables.
void SptBaseInf::leaveFrame() {
    const int base = m_frameBase;
    if (m_sp >= 4) {
        m_frameBase = static_cast<int>(wordAt(m_sp - 4));
        m_sp -= 4;
    }
    // The frame base comes from a stack word a script can overwrite.
    if (base < 0 || base > kSptStackSize || (base & 3)) {
        fault("bad stack frame");
        return;
    }
    m_sp = base;
}

uint32_t SptBaseInf::rawParam(uint32_t byteOffset) const {
    if (uint64_t(byteOffset) + 4 > m_cmd.paramBytes()) return 0;
    return word(m_cmd.params() + byteOffset);
}

const uint8_t* SptBaseInf::bytesParam(uint32_t byteOffset, uint32_t* length) {
    const uint32_t len = rawParam(byteOffset);
    // Added up in 64 bits, so a huge length word cannot wrap around and pass the check.
    const uint64_t end = uint64_t(byteOffset) + 4 + len;
    if (uint64_t(byteOffset) + 4 > m_cmd.paramBytes() || end > m_cmd.paramBytes()) {
        fault("bad string parameter");
        return nullptr;
    }
    *length = len;
    return m_cmd.params() + byteOffset + 4;
}

const char* SptBaseInf::stringParam(uint32_t byteOffset, uint32_t* length) {
    uint32_t len = 0;
    const uint8_t* p = bytesParam(byteOffset, &len);
    if (!p) return nullptr;
    if (!std::memchr(p, 0, len)) {
        fault("bad string parameter");
        return nullptr;
    }
    *length = len;
    return reinterpret_cast<const char*>(p);
}

// Ids from 0 up are frame variables, -1 pops the stack and lower ids go to the owner. Because -1
// removes a value, reading the same parameter twice takes two values. An empty stack gives 0.
int SptBaseInf::resolveIntVar(int id) {
    if (id >= 0) {
        const int off = frameSlot(id);
        return off < 0 ? 0 : static_cast<int>(wordAt(off));
    }
    if (id == -1) {
        int v = 0;
        popInt(&v);
        return v;
    }
    return m_owner->getIntVar(id);
}

float SptBaseInf::resolveFloatVar(float id) {
    if (id >= 0.0f) {
        const int off = frameSlot(floatId(id));
        return off < 0 ? 0.0f : asFloat(wordAt(off));
    }
    if (id == -1.0f) {
        float v = 0.0f;
        popFloat(&v);
        return v;
    }
    return m_owner->getFloatVar(floatId(id));
}

// An address cannot come from a pop, so -1 goes to the owner here, unlike in resolveIntVar.
int* SptBaseInf::intVarPtr(int id) {
    if (id >= 0) {
        const int off = frameSlot(id);
        return off < 0 ? nullptr : reinterpret_cast<int*>(m_stack + off);
    }
    return m_owner->getIntVarPtr(id);
}

float* SptBaseInf::floatVarPtr(float id) {
    if (id >= 0.0f) {
        const int off = frameSlot(floatId(id));
        return off < 0 ? nullptr : reinterpret_cast<float*>(m_stack + off);
    }
    return m_owner->getFloatVarPtr(id == -1.0f ? -1 : floatId(id));
}

int SptBaseInf::intParamAt(uint32_t byteOffset, int i) {
    const int v = static_cast<int>(rawParam(byteOffset));
    return m_cmd.isVar(i) ? resolveIntVar(v) : v;
}

float SptBaseInf::floatParamAt(uint32_t byteOffset, int i) {
    const float v = asFloat(rawParam(byteOffset));
    return m_cmd.isVar(i) ? resolveFloatVar(v) : v;
}

int* SptBaseInf::getIntParamPtr() {
    return m_cmd.isVar(0) ? intVarPtr(static_cast<int>(rawParam(0))) : nullptr;
}

float* SptBaseInf::getFloatParamPtr(int i) {
    return m_cmd.isVar(i) ? floatVarPtr(asFloat(rawParam(4u * i))) : nullptr;
}

float* SptBaseInf::interpTargetPtr(int slot) {
    return m_interpCmd[slot] ? floatVarPtr(m_interpVar[slot]) : nullptr;
}

// Runs on the context that will execute the sub; the name and arguments are read from the caller,
// which may be another context. Arguments go above the three-word return record, so an enterFrame
// at the start of the sub finds them as its first variables.
int SptBaseInf::callSub(SptBaseInf* caller, int argIndex) {
    SptBaseInf* c = caller;
    uint32_t len = 0;
    const char* name = c->stringParam(0, &len);
    if (!name) return -1;
    const bool empty = m_sp == 0;
    const int entrySp = m_sp;
    int argBase = m_sp + 12;
    // An empty stack gets a zero word first. The record then fills bytes 4 to 15 and the arguments
    // start at 16.
    if (empty) {
        push(0, 0);
        argBase = 16;
    }
    const uint8_t* params = c->m_cmd.params();
    for (int p = argIndex + 1; p < c->m_cmd.m_paramCount; ++p) {
        const int k = p - argIndex - 1;
        // Arguments are 8-byte records after the padded name and argIndex plain words: source
        // type, target type, and the value word at +4. With a padded length of 8 and argIndex 0,
        // the first two start at 12 and 20.
        const uint64_t rec = uint64_t(len) + 4 + 4u * argIndex + 8u * k;
        if (rec + 8 > c->m_cmd.paramBytes()) {
            c->fault("call arguments beyond the instruction");
            return -1;
        }
        const uint8_t src = params[rec], dst = params[rec + 1];
        const uint32_t raw = word(params + rec + 4);
        uint32_t out;
        // The value is converted before it is stored, as the stored word carries no tag: a float
        // 2.5 for an int target arrives as 2.
        if (src == 'f' || src == 'g') {
            const float v = c->m_cmd.isVar(p) ? c->resolveFloatVar(asFloat(raw)) : asFloat(raw);
            out = dst == 'f' ? bitsOf(v) : static_cast<uint32_t>(truncToInt(v));
        } else {
            const int v = c->m_cmd.isVar(p) ? c->resolveIntVar(static_cast<int>(raw)) : static_cast<int>(raw);
            out = dst == 'f' ? bitsOf(static_cast<float>(v)) : static_cast<uint32_t>(v);
        }
        if (!c->m_ip) return -1;
        const int64_t at = int64_t(argBase) + 4 * k;
        if (at + 4 > kSptStackSize) {
            fault("call arguments beyond the stack");
            return -1;
        }
        setWordAt(static_cast<int>(at), out);
    }
    // Return record: stack pointer, caller's clock, a code handle of the calling instruction; a
    // word that does not fit is skipped, and the return finds the record incomplete.
    push(0, empty ? 4u : static_cast<uint32_t>(entrySp));
    push(0, empty ? 0u : bitsOf(c->m_time));
    push(0, empty ? 0u : c->codeHandle(c->m_ip, c->m_file));
    SptInf* owner = m_owner;
    SptBaseInf* prev = owner->m_current;
    owner->m_current = this;
    int file = -1;
    const uint8_t* sub = owner->m_resource ? owner->m_resource->findSub(name, &file) : nullptr;
    // The sub starts on its own clock. The old clock must be on the stack by now, since the caller
    // may be this same context.
    m_time = 0.0f;
    enterCode(sub, file);
    owner->m_current = prev;
    if (!sub) {
        // A missing sub ends the caller as well as this context.
        c->m_ip = nullptr;
        return -1;
    }
    return 0;
}

// Targets are resolved on each step, so a frame variable is looked up in the frame that is current
// now, not the one in which the interpolation began.
int SptBaseInf::stepInterps() {
    for (int i = 0; i < kSptInterpSlots; ++i) {
        if (!m_interp[i].active()) continue;
        const float v = m_interp[i].step();
        float* target = interpTargetPtr(i);
        if (!m_ip) return -1;
        if (!target) {
            fault("interpolation target is not a variable");
            return -1;
        }
        *target = v;
    }
    return 0;
}

// Runs the instructions in order until one lies ahead of the clock, then advances the clock by
// speed. From clock 0 at speed 1, an instruction at time 2 runs in the third call. Returns -1 once
// the context has ended.
int SptBaseInf::exec(float speed) {
    if (!m_ip) return -1;
    bool hold = false;
    for (int budget = kSptFrameBudget;; --budget) {
        if (!loadCmd(m_ip, &m_cmd)) {
            m_cmd = SptCmdInf{};
            fault("bad instruction header");
            return -1;
        }
        if (static_cast<float>(m_cmd.m_time) > m_time) break;
        if (budget <= 0) {
            fault("too many instructions in one frame");
            return -1;
        }
        // The rank needs a bit in common with the context's mask: rank 4 under mask 2 is skipped,
        // and rank 0 always is.
        if (!(m_cmd.m_rank & m_rankMask)) {
            m_ip += m_cmd.m_size;
            continue;
        }
        const int op = m_cmd.m_op;
        int r;
        if (op >= 0 && op < kSptBaseOpCount && kSptBaseOps[op]) {
            r = kSptBaseOps[op](*this);
        } else {
            const uint8_t* at = m_ip;
            const uint32_t entries = m_entries;
            // On -1 the clock stands still as well, so the same instruction comes up again in the
            // next call, while the interpolators keep stepping.
            const int x = m_owner->execOp();
            if (m_ip && x == -1) {
                hold = true;
                break;
            }
            // A jump to a sub counts as moved even when it lands on this very instruction.
            r = m_ip == at && m_entries == entries ? kSptNext : kSptStay;
        }
        // A handler or the owner may have ended the context, and a null pointer must not be
        // advanced.
        if (!m_ip) return -1;
        if (r == kSptNext) m_ip += m_cmd.m_size;
    }
    if (!hold) m_time += speed;
    return stepInterps();
}

// ---------------------------------------------------------------------------------------------
// Script objects

SptInf::SptInf() : m_current(&m_main) {
    m_main.m_owner = this;
    m_asyncHead.m_ctx = &m_main;
}

SptInf::~SptInf() { freeAsyncList(); }

// Starts behind the head, whose context is the m_main member and must not be deleted.
void SptInf::freeAsyncList() {
    LinkInf* n = m_asyncHead.m_next;
    while (n) {
        LinkInf* next = n->m_next;
        delete n->m_ctx;
        delete n;
        n = next;
    }
    m_asyncHead.m_next = nullptr;
    m_asyncCount = 0;
}

int SptInf::execOp() { return 0; }
int SptInf::getIntVar(int) { return 0; }
int* SptInf::getIntVarPtr(int) { return nullptr; }
float SptInf::getFloatVar(int) { return 0.0f; }
float* SptInf::getFloatVarPtr(int) { return nullptr; }

void SptInf::reset() {
    m_main.m_flags &= ~1u;
    m_main.m_time = 0.0f;
    m_main.m_ip = nullptr;
    m_main.m_owner = this;
    m_main.m_asyncId = -1;
    m_main.m_userValue = 0;
    m_main.stopInterps();
    m_current = &m_main;
    // Contexts still listed are dropped (the owner should have cleared them).
    clearAsync();
}

void SptInf::clearAsync() {
    if (m_running) {
        killAllAsync();  // the running walk frees them
        return;
    }
    freeAsyncList();
}

int SptInf::setSub(SptResourceInf* resource, const char* name) {
    m_resource = resource;
    return jumpToSub(name);
}

// Moves the current context: the one being executed during run, otherwise m_main. It pushes no
// return record, unlike callSub, and a missing name ends the context.
int SptInf::jumpToSub(const char* name) {
    int file = -1;
    const uint8_t* sub = m_resource ? m_resource->findSub(name, &file) : nullptr;
    m_current->enterCode(sub, file);
    m_current->m_time = 0.0f;
    return sub ? 0 : -1;
}

void SptInf::unlinkAndDelete(LinkInf* node) {
    if (node->m_prev) node->m_prev->m_next = node->m_next;
    if (node->m_next) node->m_next->m_prev = node->m_prev;
    delete node->m_ctx;
    delete node;
    --m_asyncCount;
}

int SptInf::run(float speed) {
    m_running = true;
    for (LinkInf* node = &m_asyncHead; node;) {
        // Read before exec, because this node may be deleted below. A context started during the
        // walk is linked right behind the head, so it first runs in a later call.
        LinkInf* next = node->m_next;
        m_current = node->m_ctx;
        const int r = node->m_ctx->exec(speed);
        if (node == &m_asyncHead) {
            // When the main context ends, the others are not run in this call and stay listed.
            if (r == -1) {
                m_running = false;
                m_current = &m_main;
                return -1;
            }
        } else if (r == -1) {
            unlinkAndDelete(node);
        }
        node = next;
    }
    m_running = false;
    m_current = &m_main;
    return 0;
}

// The new context takes its arguments from the current one and inherits its rank mask. The node is
// returned even if the sub was not found; its m_ip is then null.
LinkInf* SptInf::startAsync(int id, int argIndex) {
    SptBaseInf* caller = m_current;
    if (m_asyncCount >= kSptMaxAsync) {
        caller->fault("too many asynchronous contexts");
        return nullptr;
    }
    SptBaseInf* ctx = new (std::nothrow) SptBaseInf;
    LinkInf* node = ctx ? new (std::nothrow) LinkInf : nullptr;
    if (!node) {
        delete ctx;
        caller->fault("out of memory");
        return nullptr;
    }
    ctx->m_time = 0.0f;
    ctx->m_asyncId = id;
    ctx->m_owner = this;
    ctx->m_rankMask = caller->m_rankMask;
    node->m_ctx = ctx;
    node->m_prev = &m_asyncHead;
    node->m_next = m_asyncHead.m_next;
    if (node->m_next) node->m_next->m_prev = node;
    m_asyncHead.m_next = node;
    ++m_asyncCount;
    ctx->callSub(caller, argIndex);
    return node;
}

// The head is searched first, so id -1, which reset gives m_main, finds the main context.
LinkInf* SptInf::findAsync(int id) {
    for (LinkInf* n = &m_asyncHead; n; n = n->m_next)
        if (n->m_ctx->m_asyncId == id) return n;
    return nullptr;
}

// Only marks the contexts as ended; their nodes stay listed until run or freeAsyncList deletes
// them.
void SptInf::killAllAsync() {
    for (LinkInf* n = m_asyncHead.m_next; n; n = n->m_next) n->m_ctx->m_ip = nullptr;
}

int SptInf::resolveIntParam(int v, int i) {
    return m_current->m_cmd.isVar(i) ? m_current->resolveIntVar(v) : v;
}

float SptInf::resolveFloatParam(float v, int i) {
    return m_current->m_cmd.isVar(i) ? m_current->resolveFloatVar(v) : v;
}

// Unlike frameSlot, this does not stop the context when the offset is out of range; it returns 0.
int SptInf::frameLocal(int off) const {
    const int64_t at = int64_t(m_current->m_frameBase) + off;
    if (at < 0 || at + 4 > kSptStackSize) return 0;
    return static_cast<int>(m_current->wordAt(static_cast<int>(at)));
}

// The caller owns the returned object; null means that memory ran out.
SptInf* newSptInf(SptResourceInf* resource, const char* name) {
    SptInf* s = new (std::nothrow) SptInf;
    if (!s) return nullptr;
    s->reset();
    s->setSub(resource, name);
    return s;
}
