// Writes data archives the program reads (see src/pack/_ArcMngr.h for the format).
//
// Typical fixture in a test:
//     std::vector<ArcPackMember> members = {{"title.anm", bytes}, {"help.txt", text}};
//     std::string err;
//     ASSERT_EQ(arcPackWriteFile(dir + "/mv580e.dat", members, &err), 0) << err;
//
// The lower-level pieces (header, plain directory, sealing) let tests build damaged archives.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ArcPackMember {
    std::string name;           // stored as given: no folders, unique without regard to case
    std::vector<uint8_t> data;  // at least one byte
};

// Checks a member name: not empty, at most 255 bytes, no '/', '\\', NUL or control characters.
// Returns nullptr when the name is good, else a short reason.
const char* arcPackNameProblem(const std::string& name);

// The archive's bytes for members in the given order. 0 on success; -1 with *error (optional)
// telling which member or name was refused (empty member, bad name, names equal up to case,
// an archive that would pass 4 GB).
int arcPackBuild(const std::vector<ArcPackMember>& members, std::vector<uint8_t>* out,
                 std::string* error = nullptr);
// arcPackBuild, then the bytes to path (through a temporary file renamed into place).
int arcPackWriteFile(const std::string& path, const std::vector<ArcPackMember>& members,
                     std::string* error = nullptr);
// Members from every regular file of a folder (not its sub-folders), ordered by name.
int arcPackReadFolder(const std::string& folder, std::vector<ArcPackMember>* out,
                      std::string* error = nullptr);
// A member from one file; its name is the file's base name.
int arcPackReadFile(const std::string& path, ArcPackMember* out, std::string* error = nullptr);

// --- Pieces of the format, for tests that build damaged archives by hand ---

// One record of the plain directory: name bytes exactly as stored (no NUL is added here; the
// padding rule adds NULs to fill a multiple of 4, at least one, unless `rawName` is set, in
// which case the bytes go in as they are).
struct ArcDirRecord {
    std::string name;
    uint32_t offset = 0;
    uint32_t size = 0;
    uint32_t third = 0;
    bool rawName = false;
};
std::vector<uint8_t> arcPlainDirectory(const std::vector<ArcDirRecord>& records);
// The 16 scrambled header bytes; `magic` replaces "MVA1" when given.
std::vector<uint8_t> arcHeaderBytes(uint32_t dirUnpacked, uint32_t dirPacked, uint32_t count,
                                    const char* magic = nullptr);
// A plain directory packed and scrambled as it is stored at the end of the file.
std::vector<uint8_t> arcSealDirectory(const std::vector<uint8_t>& plain);
// A member's stored bytes: packed when that makes it strictly smaller, then scrambled with the
// row of `storedName`. *packed (optional) tells whether it was packed.
std::vector<uint8_t> arcSealMember(const std::string& storedName, const std::vector<uint8_t>& data,
                                   bool* packed = nullptr);
