/*
 * Builds animation files in memory from entries described by chained calls. AnmBuilder::entry adds
 * an entry and returns it, each setter stores one thing and returns the entry again, and nothing
 * is laid out until build. There every entry becomes a 64-byte header, the sprite and script
 * tables, the sprite records, the name, the embedded pixels and the scripts, with offsets counted
 * from the entry's own start. Values given through the offset setters replace the computed ones.
 */
#include "anmbuild.h"

#include <cstring>

#include "platform/byteorder.h"
#include "platform/images.h"

namespace {

// The put functions write into bytes that exist already; the caller grows the buffer first.
void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) { writeLe16(&b[at], v); }
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { writeLe32(&b[at], v); }
void putF(std::vector<uint8_t>& b, size_t at, float f) { writeLeF32(&b[at], f); }
void align4(std::vector<uint8_t>& b) {
    while (b.size() % 4) b.push_back(0);
}
// Bytes per pixel of a format; numbers outside 0 to 8 count as 4.
int formatBytes(int f) {
    static const int kBytes[9] = {4, 4, 2, 2, 3, 2, 2, 1, 1};
    return f >= 0 && f < 9 ? kBytes[f] : 4;
}

}  // namespace

AnmEntry& AnmEntry::crop(int16_t x, int16_t y) {
    m_cropX = x;
    m_cropY = y;
    return *this;
}
AnmEntry& AnmEntry::embedded(int format, int width, int height, const std::vector<uint8_t>& pixels) {
    m_hasEmbedded = true;
    m_embFormat = format;
    m_embWidth = width;
    m_embHeight = height;
    m_embPixels = pixels;
    // The pixels are cut or filled with zeros to the exact size: 2 x 2 in format 4 is 2 * 2 * 3 =
    // 12 bytes.
    m_embPixels.resize(static_cast<size_t>(width) * height * formatBytes(format), 0);
    return *this;
}
AnmEntry& AnmEntry::sprite(float x, float y, float w, float h) {
    m_sprites.push_back({x, y, w, h});
    return *this;
}
AnmEntry& AnmEntry::script(const std::vector<uint8_t>& bytes) {
    m_scripts.push_back(bytes);
    return *this;
}
AnmEntry& AnmEntry::version(uint32_t v) {
    m_version = v;
    return *this;
}
// Cut to 32 bits when written, so -1 is stored as 0xffffffff.
AnmEntry& AnmEntry::next(int64_t offset) {
    m_nextSet = true;
    m_next = offset;
    return *this;
}
AnmEntry& AnmEntry::nameOffset(uint32_t offset) {
    m_nameOffsetSet = true;
    m_nameOffset = offset;
    return *this;
}
// k has to be below the number of sprites, since build writes to 64 + 4 * k without a check. For
// the same k the last call wins.
AnmEntry& AnmEntry::spriteOffset(int k, uint32_t offset) {
    m_spriteOffsets.push_back({k, offset});
    return *this;
}
AnmEntry& AnmEntry::scriptOffset(int k, uint32_t offset) {
    m_scriptOffsets.push_back({k, offset});
    return *this;
}
AnmEntry& AnmEntry::embeddedOffset(uint32_t offset) {
    m_embOffsetSet = true;
    m_embOffset = offset;
    return *this;
}
// Changes what the image header says, not how many pixel bytes follow it. Without embedded() it
// has no effect.
AnmEntry& AnmEntry::embeddedHeader(int16_t format, int16_t width, int16_t height) {
    m_embHeaderSet = true;
    m_embHdr[0] = format;
    m_embHdr[1] = width;
    m_embHdr[2] = height;
    return *this;
}
AnmEntry& AnmEntry::unterminatedName() {
    m_unterminated = true;
    return *this;
}
AnmEntry& AnmEntry::format(int f) {
    m_format = f;
    return *this;
}

AnmEntry& AnmBuilder::entry(int width, int height, int format, const std::string& name) {
    m_entries.emplace_back();
    AnmEntry& e = m_entries.back();
    e.m_width = static_cast<uint16_t>(width);
    e.m_height = static_cast<uint16_t>(height);
    e.m_format = format;
    e.m_name = name;
    return e;
}

std::vector<uint8_t> AnmBuilder::build() const {
    std::vector<uint8_t> file;
    m_offsets.clear();
    for (size_t k = 0; k < m_entries.size(); k++) {
        const AnmEntry& e = m_entries[k];
        std::vector<uint8_t> b(64, 0);
        size_t S = e.m_sprites.size(), K = e.m_scripts.size();
        put32(b, 0, e.m_version);
        put16(b, 4, static_cast<uint32_t>(S));
        put16(b, 6, static_cast<uint32_t>(K));
        put16(b, 10, e.m_width);
        put16(b, 12, e.m_height);
        put16(b, 14, static_cast<uint32_t>(e.m_format));
        put16(b, 20, static_cast<uint16_t>(e.m_cropX));
        put16(b, 22, static_cast<uint16_t>(e.m_cropY));
        b[32] = e.m_hasEmbedded ? 1 : 0;
        // With 2 sprites and 1 script the tables end at 64 + 8 + 8 = 80, so the records start at
        // 80 and 100 and the name at 120.
        b.resize(64 + 4 * S + 8 * K, 0);
        for (size_t i = 0; i < S; i++) {
            align4(b);
            size_t at = b.size();
            b.resize(at + 20, 0);
            put32(b, at, static_cast<uint32_t>(i));
            putF(b, at + 4, e.m_sprites[i].x);
            putF(b, at + 8, e.m_sprites[i].y);
            putF(b, at + 12, e.m_sprites[i].w);
            putF(b, at + 16, e.m_sprites[i].h);
            put32(b, 64 + 4 * i, static_cast<uint32_t>(at));
        }
        size_t nameAt = b.size();
        b.insert(b.end(), e.m_name.begin(), e.m_name.end());
        if (!e.m_unterminated) b.push_back(0);
        put32(b, 16, static_cast<uint32_t>(e.m_nameOffsetSet ? e.m_nameOffset : nameAt));
        bool last = k + 1 == m_entries.size();
        // Padding would add zeros that end the name. The file stops at the name's last character
        // only if this entry has no embedded image and no scripts.
        if (e.m_unterminated && last) {
            // Nothing may follow the name.
        } else {
            align4(b);
        }
        if (e.m_hasEmbedded) {
            size_t at = b.size();
            b.resize(at + 16, 0);
            put16(b, at + 6, static_cast<uint16_t>(e.m_embHeaderSet ? e.m_embHdr[0] : e.m_embFormat));
            put16(b, at + 8, static_cast<uint16_t>(e.m_embHeaderSet ? e.m_embHdr[1] : e.m_embWidth));
            put16(b, at + 10, static_cast<uint16_t>(e.m_embHeaderSet ? e.m_embHdr[2] : e.m_embHeight));
            b.insert(b.end(), e.m_embPixels.begin(), e.m_embPixels.end());
            put32(b, 28, static_cast<uint32_t>(at));
            align4(b);
        }
        // Applies without an embedded image too, where the field would otherwise stay 0.
        if (e.m_embOffsetSet) put32(b, 28, e.m_embOffset);
        for (size_t j = 0; j < K; j++) {
            size_t at = b.size();
            b.insert(b.end(), e.m_scripts[j].begin(), e.m_scripts[j].end());
            align4(b);
            put32(b, 64 + 4 * S + 8 * j, static_cast<uint32_t>(j));
            put32(b, 64 + 4 * S + 8 * j + 4, static_cast<uint32_t>(at));
        }
        // The replacements come after the loops that fill the tables, which would overwrite them.
        for (auto [i, off] : e.m_spriteOffsets) put32(b, 64 + 4 * i, off);
        for (auto [j, off] : e.m_scriptOffsets) put32(b, 64 + 4 * S + 8 * j + 4, off);
        // The entry is complete here, so its size is the distance to the next one; 0 marks the
        // last.
        put32(b, 36, static_cast<uint32_t>(e.m_nextSet ? e.m_next : (last ? 0 : b.size())));
        // Taken before the bytes are appended, so it is where this entry starts in the file.
        m_offsets.push_back(file.size());
        file.insert(file.end(), b.begin(), b.end());
    }
    return file;
}

std::vector<uint8_t> anmTexels(const std::vector<uint32_t>& argb) {
    std::vector<uint8_t> px(argb.size() * 4);
    // Lowest byte first on any host: 0x80112233 becomes 33 22 11 80.
    for (size_t i = 0; i < argb.size(); i++)
        for (int c = 0; c < 4; c++) px[i * 4 + c] = static_cast<uint8_t>(argb[i] >> (8 * c));
    return px;
}

std::vector<uint8_t> anmPng(int width, int height, const std::vector<uint32_t>& argb) {
    mvp::Image img;
    img.m_width = width;
    img.m_height = height;
    img.m_argb = argb;
    std::vector<uint8_t> out;
    mvp::encodePng(img, &out);
    return out;
}
