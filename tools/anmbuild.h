// Builds animation files (".anm") for tests and data: a chain of entries, each one texture with its
// sprite images and scripts. Within an entry the layout is: 64-byte header, image offsets, script
// table, image records, texture name, embedded image, scripts; every piece 4-byte aligned, every
// offset counted from the start of its entry.
//
//   AnmBuilder b;
//   b.entry(64, 32, 1, "@").sprite(0, 0, 16, 16).script(SprtScript().op(0, 3, {sI(0)}).build());
//   std::vector<uint8_t> file = b.build();
//
// Corruption knobs state a broken file as plainly as a sound one.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class AnmEntry {
public:
    // Header fields.
    AnmEntry& crop(int16_t x, int16_t y);
    // Pixels embedded in the file: rows of width x bytes per texel in the format's layout.
    AnmEntry& embedded(int format, int width, int height, const std::vector<uint8_t>& pixels);
    AnmEntry& sprite(float x, float y, float w, float h);
    AnmEntry& script(const std::vector<uint8_t>& bytes);

    // Corruption knobs.
    AnmEntry& version(uint32_t v);
    AnmEntry& next(int64_t offset);         // the next-entry field, whatever the layout
    AnmEntry& nameOffset(uint32_t offset);  // the name field
    AnmEntry& spriteOffset(int k, uint32_t offset);
    AnmEntry& scriptOffset(int k, uint32_t offset);
    AnmEntry& embeddedOffset(uint32_t offset);
    AnmEntry& embeddedHeader(int16_t format, int16_t width, int16_t height);  // after embedded()
    AnmEntry& unterminatedName();  // the name runs to the end of the file
    AnmEntry& format(int f);

    uint16_t m_width = 0, m_height = 0;
    int m_format = 1;
    std::string m_name;

private:
    friend class AnmBuilder;
    struct Rect {
        float x, y, w, h;
    };
    int16_t m_cropX = 0, m_cropY = 0;
    bool m_hasEmbedded = false;
    int m_embFormat = 1, m_embWidth = 0, m_embHeight = 0;
    std::vector<uint8_t> m_embPixels;
    bool m_embHeaderSet = false;
    int16_t m_embHdr[3] = {};
    std::vector<Rect> m_sprites;
    std::vector<std::vector<uint8_t>> m_scripts;
    uint32_t m_version = 7;
    bool m_nextSet = false;
    int64_t m_next = 0;
    bool m_nameOffsetSet = false;
    uint32_t m_nameOffset = 0;
    std::vector<std::pair<int, uint32_t>> m_spriteOffsets, m_scriptOffsets;
    bool m_embOffsetSet = false;
    uint32_t m_embOffset = 0;
    bool m_unterminated = false;
};

class AnmBuilder {
public:
    // An entry of a texture `width` x `height` in format index `format`, named `name`: an image
    // file name, "@" for an empty texture or "@R..." for a render target.
    AnmEntry& entry(int width, int height, int format, const std::string& name);
    std::vector<uint8_t> build() const;
    // Offset of entry k in the last build.
    size_t entryOffset(size_t k) const { return k < m_offsets.size() ? m_offsets[k] : 0; }

private:
    std::vector<AnmEntry> m_entries;
    mutable std::vector<size_t> m_offsets;
};

// Pixels (0xAARRGGBB) as the texels of an embedded format-1 image (bytes B, G, R, A).
std::vector<uint8_t> anmTexels(const std::vector<uint32_t>& argb);
// A PNG file of `width` x `height` pixels (0xAARRGGBB, row 0 at the top), for named images.
std::vector<uint8_t> anmPng(int width, int height, const std::vector<uint32_t>& argb);
