// Script containers ("SCPT" files), the resource that finds their subs by name, and the runner.
//
// Script files are untrusted data. The resource checks a file's tables against its size when it is
// registered; the runner checks every instruction header, parameter, jump target, stack access and
// return record when it meets them. A script that breaks a rule stops the context that runs it,
// with one log line; nothing it can write makes the runner read or write outside the file image or
// the context's stack.
#pragma once

#include <cstdint>


// ---------------------------------------------------------------------------------------------
// Container layout (little-endian; offsets from the start of the file)
constexpr uint32_t kSptHeaderSize = 36;      // magic, version, include length, sub count
constexpr uint32_t kSptIncludeOffset = 36;   // include area follows the header
constexpr uint32_t kSptSubHeaderSize = 16;   // unread header in front of each sub's instructions
constexpr uint32_t kSptCmdHeaderSize = 16;   // instruction header; parameters follow
constexpr int kSptMaxFiles = 32;
// Files are addressed by code handles of a 26-bit offset, so a file may not be larger.
constexpr uint32_t kSptMaxFileSize = 1u << 26;

// Byte-wise unsigned compare; a name that begins a longer one sorts first.
int sptCompareName(const char* a, const char* b);

class SptResourceInf {
public:
    struct SubEntryInf {
        const char* m_name;      // inside its file image
        const uint8_t* m_sub;    // the sub header inside its file image
        int m_file;              // index of the file that holds it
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

