// Script containers ("SCPT" files), the resource that finds their subs by name, and the runner.
//
// Script files are untrusted data. The resource checks a file's tables against its size when it is
// registered; the runner checks every instruction header, parameter, jump target, stack access and
// return record when it meets them. A script that breaks a rule stops the context that runs it,
// with one log line; nothing it can write makes the runner read or write outside the file image or
// the context's stack.
#pragma once

#include <cstdint>

#include "core/kovlib.h"
#include "core/sprtlib.h"

// ---------------------------------------------------------------------------------------------
// Container layout (little-endian; offsets from the start of the file)
constexpr uint32_t kSptHeaderSize = 36;     // magic, version, include length, sub count
constexpr uint32_t kSptIncludeOffset = 36;  // include area follows the header
constexpr uint32_t kSptSubHeaderSize = 16;  // unread header in front of each sub's instructions
constexpr uint32_t kSptCmdHeaderSize = 16;  // instruction header; parameters follow
constexpr int kSptMaxFiles = 32;
// Files are addressed by code handles of a 26-bit offset, so a file may not be larger.
constexpr uint32_t kSptMaxFileSize = 1u << 26;

// Byte-wise unsigned compare; a name that begins a longer one sorts first.
int sptCompareName(const char* a, const char* b);

class SptResourceInf {
public:
    struct SubEntryInf {
        const char* m_name;    // inside its file image
        const uint8_t* m_sub;  // the sub header inside its file image
        int m_file;            // index of the file that holds it
    };

    int m_fileCount = 0;
    int m_subCount = 0;
    const uint8_t* m_files[kSptMaxFiles] = {};
    uint32_t m_fileSizes[kSptMaxFiles] = {};
    SubEntryInf* m_subTable = nullptr;

    SptResourceInf() = default;
    SptResourceInf(const SptResourceInf&) = delete;
    SptResourceInf& operator=(const SptResourceInf&) = delete;
    virtual ~SptResourceInf();

    // Registers a loaded file image of `size` bytes. Returns its index, or -1 when it is not a
    // version-1 script file, is damaged (logged), or 32 files are registered already. The image is
    // not copied and must outlive the resource; a refused image stays the caller's to free.
    virtual int load(const void* image, uint32_t size);
    // The include area of a file just registered (only called when it is not empty). The base
    // resource ignores it.
    virtual int readIncludes(const uint8_t* area, uint32_t length);

    // Address of the named sub's first instruction, or null. `file` receives the file index.
    const uint8_t* findSub(const char* name, int* file = nullptr) const;
};

// ---------------------------------------------------------------------------------------------
// One instruction as read from its header. `m_at` is its address inside the file image.
struct SptCmdInf {
    const uint8_t* m_at = nullptr;
    int32_t m_time = 0;
    int16_t m_op = 0;
    uint16_t m_size = 0;
    uint16_t m_varMask = 0;
    uint8_t m_rank = 0;
    uint8_t m_paramCount = 0;

    const uint8_t* params() const { return m_at + kSptCmdHeaderSize; }
    // 0 for a header never loaded (a context that has not run an instruction yet).
    uint32_t paramBytes() const { return m_size > kSptCmdHeaderSize ? m_size - kSptCmdHeaderSize : 0; }
    bool isVar(int i) const { return i >= 0 && i < 16 && (m_varMask >> i & 1); }
};

// Tags of typed stack entries.
constexpr char kSptTagInt = 'i';
constexpr char kSptTagFloat = 'f';
constexpr int kSptStackSize = 4096;
constexpr int kSptInterpSlots = 8;
// Safety limits against hostile scripts: instructions one context may run in one frame, and live
// asynchronous contexts of one script object. Reaching either stops the context that does it.
constexpr int kSptFrameBudget = 100000;
constexpr int kSptMaxAsync = 1024;

class SptInf;

// One script context: clock, instruction pointer, value stack with frames, interpolated variables.
class SptBaseInf {
public:
    float m_time = 0.0f;
    const uint8_t* m_ip = nullptr;        // current instruction; null = ended
    const uint8_t* m_codeBase = nullptr;  // the file image m_ip lies in, and its size
    uint32_t m_codeSize = 0;
    int m_file = -1;  // its index in the owner's resource
    alignas(8) uint8_t m_stack[kSptStackSize];
    int m_sp = 0;
    int m_frameBase = 0;
    int m_asyncId = -1;
    SptInf* m_owner = nullptr;
    int m_userValue = 0;
    uint8_t m_rankMask = 0xff;
    InterpInf<float> m_interp[kSptInterpSlots];
    const uint8_t* m_interpCmd[kSptInterpSlots] = {};  // the instruction that started each slot
    float m_interpVar[kSptInterpSlots] = {};           // its target variable id (parameter 1)
    uint32_t m_flags = 0;
    uint32_t m_entries = 0;  // counts enterCode, so the runner sees an owner's jump
    SptCmdInf m_cmd;         // header of the instruction at m_ip (valid while running it)

    SptBaseInf();
    void stopInterps();

    int exec(float speed);
    int callSub(SptBaseInf* caller, int argIndex);

    // Parameters of the current instruction: a literal, or the variable it names. Parameter i sits
    // at byte 4i of the parameters; the "At" forms take the byte offset for parameters that
    // follow a string, with i still naming the variable-mask bit.
    int getIntParam(int i) { return intParamAt(4u * i, i); }
    float getFloatParam(int i) { return floatParamAt(4u * i, i); }
    int intParamAt(uint32_t byteOffset, int i);
    float floatParamAt(uint32_t byteOffset, int i);
    int* getIntParamPtr();
    float* getFloatParamPtr(int i);
    int resolveIntVar(int id);
    float resolveFloatVar(float id);
    int* intVarPtr(int id);
    float* floatVarPtr(float id);
    // Address of slot i's target variable, resolved in the current frame.
    float* interpTargetPtr(int slot);
    // Raw parameter word at a byte offset from the first parameter (0 outside the instruction).
    uint32_t rawParam(uint32_t byteOffset) const;
    // String parameter at a byte offset: its text (NUL inside the padded length) and the byte
    // length of the padded text, or null when it does not fit the instruction (stops the context).
    const char* stringParam(uint32_t byteOffset, uint32_t* length);
    // The same bytes without the NUL check, for scrambled text.
    const uint8_t* bytesParam(uint32_t byteOffset, uint32_t* length);

    int push(char tag, uint32_t value);
    int pushInt(int v) { return push(kSptTagInt, static_cast<uint32_t>(v)); }
    int pushFloat(float v);
    int pop(char wanted, uint32_t* value);
    int popInt(int* v);
    int popFloat(float* v);
    int enterFrame(int n);
    void leaveFrame();

    // Reads and checks the instruction header at `at` inside the current code.
    bool loadCmd(const uint8_t* at, SptCmdInf* out) const;
    // Stops this context with a log line naming the reason.
    void fault(const char* why);
    // Sets the instruction pointer to a sub found by the resource (null ends the context).
    void enterCode(const uint8_t* at, int file);
    // Code handle of an instruction of this context (0 for none) and its inverse.
    uint32_t codeHandle(const uint8_t* at, int file) const;
    int decodeHandle(uint32_t handle, const uint8_t** at, int* file) const;

    uint32_t wordAt(int off) const;
    void setWordAt(int off, uint32_t v);
    int frameSlot(int id);  // byte offset of frame variable id, or -1 (stops the context)
    int stepInterps();
};

struct LinkInf {
    SptBaseInf* m_ctx = nullptr;
    LinkInf* m_next = nullptr;
    LinkInf* m_prev = nullptr;
};

// A script-running object. Owners derive from it: execOp receives every instruction number the
// base set does not handle, the variable operations every variable id below -1 (and stores through
// id -1). The instruction being run is m_current->m_cmd.
class SptInf {
public:
    SptBaseInf* m_current;
    SptBaseInf m_main;
    SptResourceInf* m_resource = nullptr;
    LinkInf m_asyncHead;
    int m_asyncCount = 0;
    bool m_running = false;  // inside run: contexts are ended, never freed, until the walk ends

    SptInf();
    SptInf(const SptInf&) = delete;
    SptInf& operator=(const SptInf&) = delete;
    virtual ~SptInf();

    // Owner callbacks. execOp returns -1 to hold the context on the instruction until next frame;
    // when it moves the instruction pointer itself, the runner does not advance it.
    virtual int execOp();
    virtual int getIntVar(int id);
    virtual int* getIntVarPtr(int id);
    virtual float getFloatVar(int id);
    virtual float* getFloatVarPtr(int id);

    void reset();
    void clearAsync();
    int setSub(SptResourceInf* resource, const char* name);
    int jumpToSub(const char* name);
    int run(float speed);

    LinkInf* startAsync(int id, int argIndex);
    LinkInf* findAsync(int id);
    void killAllAsync();

private:
    void freeAsyncList();  // deletes every listed asynchronous context

public:
    // Accessors on the current context for owners.
    const SptCmdInf& cmd() const { return m_current->m_cmd; }
    int getIntParam(int i) { return m_current->getIntParam(i); }
    float getFloatParam(int i) { return m_current->getFloatParam(i); }
    int* getIntParamPtr() { return m_current->getIntParamPtr(); }
    float* getFloatParamPtr(int i) { return m_current->getFloatParamPtr(i); }
    int resolveIntParam(int v, int i);
    float resolveFloatParam(float v, int i);
    void rewindClock(float frames) { m_current->m_time -= frames; }
    float clock() const { return m_current->m_time; }
    int stackPointer() const { return m_current->m_sp; }
    int frameLocal(int off) const;
    SptResourceInf* resource() const { return m_resource; }

private:
    void unlinkAndDelete(LinkInf* node);
};

// A plain script object running the named sub of a resource (the first run reports the end when
// the sub is missing).
SptInf* newSptInf(SptResourceInf* resource, const char* name);
