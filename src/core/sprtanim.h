// Animation files (".anm") and the textures made from them. A file is a chain of entries, each one
// texture with its sprite images and scripts; all offsets count from the start of their entry and
// all integers are little-endian:
//   entry header (64 bytes): u32 version (7), u16 images, u16 scripts, u16 -, u16 width, u16 height,
//   u16 format index, u32 name offset, i16 crop x, i16 crop y, u32 -, u32 embedded-image offset,
//   u8 embedded flag, 3 bytes -, u32 next-entry offset (0: last), 24 bytes -; then one u32 offset per
//   image and one {u32 number, u32 offset} per script.
//   image record: u32 number, f32 x, y, width, height (texels of the declared size).
//   embedded image: 6 bytes -, i16 format, i16 width, i16 height, 4 bytes -, pixel rows.
// Names: "@R..." a render target, any other "@..." an empty texture, else an image in the archive.
// Images and scripts are numbered by their running position across the whole file.
#pragma once
#include <atomic>
#include <cstdint>

#include "core/sprtlib.h"
#include "platform/gfx.h"

// Format index of the files -> device format and bytes per texel.
constexpr int kAnmFormatCount = 9;
mvp::TexFormat anmTexFormat(int index);
int anmFormatBytes(int index);

enum : uint32_t { kTexRenderTarget = 0x1 };

struct SprtGroupTexInf {
    mvp::TextureId m_texture;  // 0: none
    uint8_t* m_image;          // image file read for the entry (std::free), or none
    int32_t m_imageSize;
    int32_t m_bytesPerPixel;
    uint32_t m_flags;  // kTexRenderTarget
};

// Postload cursor values besides "entry n - 1 is next".
enum : int32_t { kAnmReady = 0, kAnmFailed = -1 };

struct SprtGroupInf {
    int32_t m_slot;
    char m_name[260];
    uint8_t* m_file;  // the whole file (std::free)
    uint32_t m_fileSize;
    int32_t m_entryCount;
    int32_t m_scriptCount;
    int32_t m_spriteCount;
    SprtDataInf* m_sprites;
    uint8_t** m_scripts;      // first instruction of each script, inside m_file
    uint32_t* m_scriptBytes;  // checked length of each script
    SprtGroupTexInf* m_textures;
    uint32_t* m_entryOffsets;  // start of each entry in m_file
    // 0 all textures made; n the texture of entry n - 1 is next; -1 a texture failed. Written by
    // the main thread, read by the loading thread that waits.
    std::atomic<int32_t> m_cursor;
    int32_t m_releaseRequest;
    int64_t m_textureBytes;
    int32_t m_sprtCount;
    uint8_t* m_sideTable;

    SprtGroupInf();
    ~SprtGroupInf();
    SprtGroupInf(const SprtGroupInf&) = delete;
    SprtGroupInf& operator=(const SprtGroupInf&) = delete;

    // Checks entry `i` (at `offset`) and, for an entry without embedded pixels and an ordinary
    // name, reads its image from the archive. 0, or -1 after a log line.
    int readEntryImage(int i, uint32_t offset);
    // Fills image record `n` from entry `entry`'s record `k` and the texture's created size.
    void initSprtData(int n, int entry, int k, float texW, float texH);
    bool ready() const { return m_file != nullptr && m_cursor.load(std::memory_order_acquire) == kAnmReady; }
};

// The reduced-colour form of a format index (settings option 0x1): 32-bit formats become
// A4R4G4B4 (5), R8G8B8 becomes R5G6B5 (3); others stay.
int remapTextureFormat(int index);
// Transparent texels of the texture's top level take the mean colour of their opaque neighbours.
void fillTransparentEdges(SprtGroupTexInf* rec);
// The format index entry `entry` of a loaded file declares (its header was checked when the file
// was read).
int anmEntryFormat(const SprtGroupInf* g, int entry);
// Reloads an existing texture from an image file in memory (whole surface) / into the rectangle
// below a 32-texel top band. 0, or -1 when the image does not decode.
int loadTextureImage(SprtGroupTexInf* rec, int formatIndex, const uint8_t* image, int size);
int loadTextureImageOffset(SprtGroupTexInf* rec, const uint8_t* image, int size);
void clearTexture(SprtGroupTexInf* rec);
void clearTextureOpaque(SprtGroupTexInf* rec);

// The creators; each returns the texture's bytes, or -1.
int createTextureFromPixels(int formatIndex, const uint8_t* embedded, uint32_t embeddedBytes,
                            SprtGroupTexInf* rec, int width, int height);
int createTextureFromImage(int formatIndex, SprtGroupTexInf* rec, int width, int height, int x, int y);
int createEmptyTexture(int formatIndex, SprtGroupTexInf* rec, int width, int height);
int createRenderTargetTexture(SprtGroupTexInf* rec);

// The device the texture code uses (the sprite manager's).
mvp::GfxDevice* anmDevice();
