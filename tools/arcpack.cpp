/*
 * Builds an archive in memory as a scrambled header, the sealed members in the order given, and a
 * sealed directory at the end. arcPackBuild checks names and data first, then seals each member
 * and notes its offset, seals those records as the directory and fills in the header last, since
 * it needs the directory's sizes. Sealing means compressing where that applies, then scrambling.
 * Failures come back as -1 with a reason, or as an empty vector from the sealing steps.
 */
#include "arcpack.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/kovlib.h"
#include "pack/LzssUtil.h"
#include "pack/arckeys.h"
#include "platform/byteorder.h"
#include "platform/files.h"

namespace {

// An empty result means lzssEncode gave no stream. Its buffer must be released with std::free, so
// the bytes are copied into a vector first.
std::vector<uint8_t> packed(const std::vector<uint8_t>& data) {
    uint32_t n = 0;
    uint8_t* p = lzssEncode(data.data(), uint32_t(data.size()), &n);
    if (!p) return {};
    std::vector<uint8_t> out(p, p + n);
    std::free(p);
    return out;
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return s;
}

int fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return -1;
}

}  // namespace

const char* arcPackNameProblem(const std::string& name) {
    if (name.empty()) return "empty name";
    if (name.size() > 255) return "name longer than 255 bytes";
    // Read as unsigned, so bytes from 0x80 up pass; as negative chars they would fall below 0x20
    // and be refused.
    for (unsigned char c : name) {
        if (c == '/' || c == '\\') return "name holds a folder separator";
        if (c < 0x20 || c == 0x7F) return "name holds a control character";
    }
    return nullptr;
}

std::vector<uint8_t> arcPlainDirectory(const std::vector<ArcDirRecord>& records) {
    std::vector<uint8_t> out;
    for (const auto& r : records) {
        out.insert(out.end(), r.name.begin(), r.name.end());
        if (!r.rawName) {
            // Rounds up with room for one NUL: a 9-byte name fills 12 bytes, and an 8-byte name
            // also takes 12, because 8 would leave it unterminated.
            size_t padded = (r.name.size() + 1 + 3) & ~size_t(3);
            out.resize(out.size() + (padded - r.name.size()), 0);
        }
        appendLe32(out, r.offset);
        appendLe32(out, r.size);
        appendLe32(out, r.third);
    }
    return out;
}

std::vector<uint8_t> arcHeaderBytes(uint32_t dirUnpacked, uint32_t dirPacked, uint32_t count,
                                    const char* magic) {
    std::vector<uint8_t> h(ARC_HEADER_SIZE);
    std::memcpy(h.data(), magic ? magic : ARC_MAGIC, 4);
    writeLe32(&h[4], dirUnpacked + ARC_HEADER_ADD_UNPACKED);
    writeLe32(&h[8], dirPacked + ARC_HEADER_ADD_PACKED);
    writeLe32(&h[12], count + ARC_HEADER_ADD_COUNT);
    encodeData(ARC_HEADER_KEY.key, h.data(), int(h.size()), ARC_HEADER_KEY.step, ARC_HEADER_KEY.blockSize,
               ARC_HEADER_KEY.limit);
    return h;
}

std::vector<uint8_t> arcSealDirectory(const std::vector<uint8_t>& plain) {
    std::vector<uint8_t> d = packed(plain);
    if (d.empty() || !encodeData(ARC_DIRECTORY_KEY.key, d.data(), int(d.size()), ARC_DIRECTORY_KEY.step,
                                 ARC_DIRECTORY_KEY.blockSize, int(d.size())))
        return {};
    return d;
}

std::vector<uint8_t> arcSealMember(const std::string& storedName, const std::vector<uint8_t>& data,
                                   bool* wasPacked) {
    std::vector<uint8_t> p = packed(data);
    // The reader takes a member whose packed size equals its size as stored raw, so a packed
    // stream must be strictly smaller to be used.
    bool use = !p.empty() && p.size() < data.size();
    // Failed or unhelpful compression is no error: 100 bytes that pack to 100 or more are stored
    // raw.
    std::vector<uint8_t> out = use ? std::move(p) : data;
    if (wasPacked) *wasPacked = use;
    // The key is looked up by name, so renaming a member means sealing it again.
    const ArcScrambleKey& key = arcMemberKey(storedName.c_str());
    if (!encodeData(key.key, out.data(), int(out.size()), key.step, key.blockSize, key.limit)) return {};
    return out;
}

int arcPackBuild(const std::vector<ArcPackMember>& members, std::vector<uint8_t>* out, std::string* error) {
    std::vector<std::string> seen;
    for (const auto& m : members) {
        if (const char* why = arcPackNameProblem(m.name)) return fail(error, "\"" + m.name + "\": " + why);
        if (m.data.empty()) return fail(error, "\"" + m.name + "\": empty member");
        seen.push_back(lower(m.name));
    }
    // Sorting a copy puts equal names side by side: Title.anm and TITLE.ANM both become title.anm,
    // which is also how the message shows them.
    std::vector<std::string> sorted = seen;
    std::sort(sorted.begin(), sorted.end());
    auto dup = std::adjacent_find(sorted.begin(), sorted.end());
    if (dup != sorted.end()) return fail(error, "\"" + *dup + "\": two members share this name");

    // Reserving the header's room now keeps file.size() equal to the next member's offset
    // throughout the loop.
    std::vector<uint8_t> file(ARC_HEADER_SIZE, 0);
    std::vector<ArcDirRecord> records;
    for (const auto& m : members) {
        std::vector<uint8_t> stored = arcSealMember(m.name, m.data);
        if (stored.empty()) return fail(error, "\"" + m.name + "\": cannot be packed");
        if (file.size() + stored.size() > 0x7FFFFFFFu || m.data.size() > 0x7FFFFFFFu)
            return fail(error, "archive would be too large at \"" + m.name + "\"");
        // Records the unpacked size; the stored size shows only as the gap to the next member or
        // to the directory.
        records.push_back({m.name, uint32_t(file.size()), uint32_t(m.data.size()), 0, false});
        file.insert(file.end(), stored.begin(), stored.end());
    }
    std::vector<uint8_t> plain = arcPlainDirectory(records);
    std::vector<uint8_t> dir = arcSealDirectory(plain);
    if (dir.empty()) return fail(error, "no memory for the directory");
    file.insert(file.end(), dir.begin(), dir.end());
    std::vector<uint8_t> head =
        arcHeaderBytes(uint32_t(plain.size()), uint32_t(dir.size()), uint32_t(members.size()));
    std::copy(head.begin(), head.end(), file.begin());
    *out = std::move(file);
    return 0;
}

int arcPackWriteFile(const std::string& path, const std::vector<ArcPackMember>& members, std::string* error) {
    std::vector<uint8_t> bytes;
    if (arcPackBuild(members, &bytes, error) != 0) return -1;
    std::string temp = path + ".tmp";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return fail(error, "cannot create " + temp);
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose runs even after a short write, and its result counts because buffered bytes may fail
    // only when they are flushed.
    ok = std::fclose(f) == 0 && ok;
    // Until the rename succeeds only the temporary file has been touched, so a failed write leaves
    // an earlier archive at path as it was.
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return fail(error, "cannot write " + path);
    }
    return 0;
}

int arcPackReadFile(const std::string& path, ArcPackMember* out, std::string* error) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return fail(error, "cannot open " + path);
    std::vector<uint8_t> data;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) data.insert(data.end(), chunk, chunk + n);
    // fread returns 0 at the end and on an error alike, so the error flag is read before fclose
    // ends the stream.
    bool bad = std::ferror(f);
    std::fclose(f);
    if (bad) return fail(error, "cannot read " + path);
    size_t slash = path.find_last_of('/');
    // An empty file is accepted here; arcPackBuild refuses it later.
    out->name = slash == std::string::npos ? path : path.substr(slash + 1);
    out->data = std::move(data);
    return 0;
}

int arcPackReadFolder(const std::string& folder, std::vector<ArcPackMember>* out, std::string* error) {
    std::vector<std::string> names;
    if (mvp::listFolder(folder, &names) != 0) return fail(error, "cannot open folder " + folder);
    out->clear();
    for (const auto& n : names) {
        ArcPackMember m;
        if (arcPackReadFile(folder + "/" + n, &m, error) != 0) return -1;
        out->push_back(std::move(m));
    }
    return 0;
}
