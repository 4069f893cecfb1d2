// The packed data archive: a scrambled 16-byte header, the members back to back, and at the end
// the directory, LZSS-packed and scrambled. See arckeys.h for the constants.
//
// Everything read from an archive is checked before use: a damaged header, directory or member is
// refused with a log line and a failed result, never read past a buffer.
#pragma once
#include <cstdint>

#include "pack/File.h"

class ARCFILE_ENTRY {
public:
    char* m_name = nullptr;  // malloc copy; the sentinel after the last entry has none
    uint32_t m_offset = 0;   // file offset of the packed bytes
    uint32_t m_size = 0;     // unpacked size
    uint32_t m_third = 0;    // stored, not used
};

class ARCFILE_INFO {
public:
    ARCFILE_ENTRY* m_entries = nullptr;  // m_count entries and a sentinel at the directory start
    int32_t m_count = 0;
    char* m_name = nullptr;  // the name the archive was opened with
    Vrn::IFile* m_file = nullptr;

    ARCFILE_INFO() = default;
    ~ARCFILE_INFO();
    ARCFILE_INFO(const ARCFILE_INFO&) = delete;
    ARCFILE_INFO& operator=(const ARCFILE_INFO&) = delete;
};

// Opens the disk archive `name` (a bare name is looked up beside the program). Closes the record
// first; on failure it stays closed.
bool openArcFile(const char* name, ARCFILE_INFO* record);
// The same for an archive held as a built-in resource (see ResFile.h).
bool openArcResource(const char* name, ARCFILE_INFO* record);
// Frees what the record owns and zeroes it; harmless on a closed record. Opening, closing, sizes
// and member reads hold the file lock (LOCK_FILES), so a record may be closed while another
// thread reads from it: that read then fails. findArcEntry takes no lock; its entry is valid
// only while the caller holds the lock itself.
void closeArcFile(ARCFILE_INFO* record);

// First entry whose name equals `name` without regard to letter case, or nullptr.
ARCFILE_ENTRY* findArcEntry(ARCFILE_INFO* record, const char* name);
// Unpacked size of member `name`, 0 when absent.
uint32_t arcMemberSize(ARCFILE_INFO* record, const char* name);
// The unpacked bytes of member `name`: in `buffer` (which must hold arcMemberSize bytes) when
// given, else in a new malloc block owned by the caller. nullptr when the member is missing,
// damaged or cannot be read; the record stays open either way.
uint8_t* readArcMember(const char* name, ARCFILE_INFO* record, uint8_t* buffer);

// The steps of opening, over an opened file: reads and checks header and directory.
bool readArcDirectory(const char* name, ARCFILE_INFO* record);
// Entries of a decoded directory of `size` bytes: count of them and the sentinel, or nullptr when
// the directory is damaged (a name runs past its end, offsets leave [16, directory start] or go
// back, a size cannot come from its packed bytes). Frees nothing it did not allocate.
ARCFILE_ENTRY* parseArcDirectory(const uint8_t* data, uint32_t size, int32_t count, uint32_t dirStart);

// The game's data archive. openDataArchive opens it (DATA_ARCHIVE_NAME beside the program by
// default) and, on success, makes the whole-file loader read members from it; closing it hands
// the loader back to the disk. Both hold the file lock, so a loadFile running on another thread
// finishes before the archive changes, and one that starts later reads from the disk.
extern ARCFILE_INFO g_dataArc;
bool openDataArchive(const char* name = nullptr);
void closeDataArchive();
