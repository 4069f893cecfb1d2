// Animation files: parsing on the loading thread, textures made on the main thread one entry per
// frame, the texture creators and texel operations, and the screen captures.
#include "core/sprtanim.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "core/hooks.h"
#include "core/kovfile.h"
#include "core/main.h"
#include "core/settings.h"
#include "core/sprtctrl.h"
#include "core/sprtfunc.h"
#include "platform/byteorder.h"
#include "platform/images.h"

// Turns an animation file into a group of textures, sprites and scripts in two halves. The first
// half reads and checks the file, publishes the group in m_slots and sets its m_cursor to 1; the
// second makes one entry's texture and sprite data per call and moves the cursor on until it holds
// kAnmReady or kAnmFailed. That cursor is the hand-over between the thread that waits for the
// group and the thread that owns the device, while m_groupLock keeps a release from deleting a
// group during a step. The texture creators and texel helpers work on one texture record at a time
// through a locked texture. Captures copy a rectangle of the back buffer into such a record.
static void debugPrint(const char*, ...) {}

namespace {

// Indexed by the format number stored in an entry. The order must match kBytes, and index 0 names
// no fixed format.
const mvp::TexFormat kFormats[kAnmFormatCount] = {
    mvp::TexFormat::Unknown,  mvp::TexFormat::A8R8G8B8, mvp::TexFormat::A1R5G5B5,
    mvp::TexFormat::R5G6B5,   mvp::TexFormat::R8G8B8,   mvp::TexFormat::A4R4G4B4,
    mvp::TexFormat::A8R3G3B2, mvp::TexFormat::A8,       mvp::TexFormat::R3G3B2};
// Bytes per texel for the same indices. Index 0 counts as 4 because its pixels are handled as
// 32-bit ones. The bounds checks on embedded pixels rest on these sizes.
const int kBytes[kAnmFormatCount] = {4, 4, 2, 2, 3, 2, 2, 1, 1};

// Entry header fields.
struct EntryHdr {
    // readEntryImage and createEntryTexture accept 7 and nothing else.
    uint32_t version;
    uint16_t sprites, scripts, width, height, format;
    // Counted from the start of the entry, as embOff is, not from the start of the file.
    uint32_t nameOff;
    // Top left corner of the part to take from an image whose size differs from the entry's.
    int16_t cropX, cropY;
    uint32_t embOff;
    uint8_t embedded;
    // Distance from this entry to the next one; 0 ends the chain.
    uint32_t next;
};

// Picks the fields out at fixed byte offsets, so the entry needs no alignment. It checks no
// bounds: the caller must know that the header lies inside the file.
EntryHdr readHdr(const uint8_t* e) {
    EntryHdr h;
    h.version = readLe32(e);
    h.sprites = readLe16(e + 4);
    h.scripts = readLe16(e + 6);
    h.width = readLe16(e + 10);
    h.height = readLe16(e + 12);
    h.format = readLe16(e + 14);
    h.nameOff = readLe32(e + 16);
    h.cropX = readLeI16(e + 20);
    h.cropY = readLeI16(e + 22);
    h.embOff = readLe32(e + 28);
    h.embedded = e[32];
    h.next = readLe32(e + 36);
    return h;
}

const char* kDamaged = "Can't read animation %s. Data is either lost or corrupted.\r\n";

bool reducedColour() { return g_gameHooks.m_settings && g_gameHooks.m_settings->use16BitTextures(); }

}  // namespace

// Prefers the sprite controller's device and falls back to the main one, so textures can be made
// before the controller has a device. The result may be null.
mvp::GfxDevice* anmDevice() {
    return g_sprtCtrl && g_sprtCtrl->m_device ? g_sprtCtrl->m_device : g_main.m_device;
}

mvp::TexFormat anmTexFormat(int index) {
    return index >= 0 && index < kAnmFormatCount ? kFormats[index] : mvp::TexFormat::Unknown;
}
int anmFormatBytes(int index) { return index >= 0 && index < kAnmFormatCount ? kBytes[index] : 4; }

// Reads the same two bytes as the format field of readHdr. The entry index is not checked.
int anmEntryFormat(const SprtGroupInf* g, int entry) {
    const uint8_t* e = g->m_file + g->m_entryOffsets[entry];
    return e[14] | (e[15] << 8);
}

// With the 16-bit setting on, the 4-byte formats 0 and 1 become A4R4G4B4 (5) and the 3-byte format
// 4 becomes R5G6B5 (3). The remaining formats already take 2 bytes or fewer.
int remapTextureFormat(int index) {
    if (!reducedColour()) return index;
    if (index == 0 || index == 1) return 5;
    if (index == 4) return 3;
    return index;
}

// ------------------------------------------------------------------ texel fields

namespace {

// Bit fields of the formats with alpha, for the edge fill.
struct Fields {
    // Each channel is given by the position of its lowest bit and its width in bits.
    int bytes, aShift, aBits, rShift, rBits, gShift, gBits, bShift, bBits;
};

// False for formats that lack either alpha or colour, A8 included, since the edge fill needs both.
// Unknown is read as 32-bit ARGB.
bool fieldsOf(mvp::TexFormat f, Fields* out) {
    switch (f) {
        case mvp::TexFormat::Unknown:
        case mvp::TexFormat::A8R8G8B8: *out = {4, 24, 8, 16, 8, 8, 8, 0, 8}; return true;
        case mvp::TexFormat::A1R5G5B5: *out = {2, 15, 1, 10, 5, 5, 5, 0, 5}; return true;
        case mvp::TexFormat::A4R4G4B4: *out = {2, 12, 4, 8, 4, 4, 4, 0, 4}; return true;
        case mvp::TexFormat::A8R3G3B2: *out = {2, 8, 8, 5, 3, 2, 3, 0, 2}; return true;
        default: return false;
    }
}

// Builds the value byte by byte, lowest first, so the result does not depend on the host's byte
// order or on alignment.
uint32_t rdWord(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; i++) v |= static_cast<uint32_t>(p[i]) << (8 * i);
    return v;
}
void wrWord(uint8_t* p, int n, uint32_t v) {
    for (int i = 0; i < n; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
// Example: red of A1R5G5B5 has shift 10 and 5 bits, so 0x7C00 gives 31. The width must stay below
// 32 for the shift to be defined.
uint32_t field(uint32_t v, int shift, int bits) { return (v >> shift) & ((1u << bits) - 1); }

// Copies a decoded image into a locked texture from (sx, sy) of the image to (dx, dy) of the
// texture, at most w x h, clipped to both; texels it does not reach are left alone.
void blitImage(const mvp::Image& img, int sx, int sy, uint8_t* dst, int pitch, mvp::TexFormat f, int texW,
               int texH, int dx, int dy, int w, int h) {
    // A start left of the image moves the destination by the same amount, so pixels keep their
    // place: sx = -3, w = 10 becomes sx = 0, w = 7, with dx 3 further right.
    if (sx < 0) {
        dx -= sx;
        w += sx;
        sx = 0;
    }
    if (sy < 0) {
        dy -= sy;
        h += sy;
        sy = 0;
    }
    // The width ends at whichever comes first: the request, the image's right edge or the
    // texture's.
    w = std::min({w, img.m_width - sx, texW - dx});
    h = std::min({h, img.m_height - sy, texH - dy});
    // A destination that still starts outside the texture on the left or top is refused, not
    // clipped.
    if (w <= 0 || h <= 0 || dx < 0 || dy < 0) return;
    int bpp = mvp::texFormatBytes(f);
    mvp::convertPixels(img.m_argb.data() + static_cast<size_t>(sy) * img.m_width + sx, img.m_width, w, h, f,
                       dst + static_cast<size_t>(dy) * pitch + static_cast<size_t>(dx) * bpp, pitch);
}

// The common gate of the texel operations: it fails without a record, a device or a texture, so
// callers can go on to lock without testing these again.
bool texInfo(const SprtGroupTexInf* rec, mvp::TextureDesc* d) {
    mvp::GfxDevice* dev = anmDevice();
    return rec && dev && rec->m_texture && dev->textureDesc(rec->m_texture, d);
}

}  // namespace

// Gives each texel of alpha 0 the average colour of those of its four direct neighbours that are
// not transparent, or black if there are none. It can work in place in one pass: a filled texel
// keeps alpha 0, so it never counts as a source for the next one and colour spreads by one texel
// at most. It locks the texture itself, so the caller must have unlocked it.
void fillTransparentEdges(SprtGroupTexInf* rec) {
    mvp::TextureDesc d;
    if (!texInfo(rec, &d)) return;
    Fields fl;
    if (!fieldsOf(d.m_format, &fl)) return;
    mvp::GfxDevice* dev = anmDevice();
    int pitch = 0;
    uint8_t* p = dev->lockTexture(rec->m_texture, &pitch);
    if (!p) return;
    auto texel = [&](int x, int y) {
        return p + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * fl.bytes;
    };
    auto clear = [&](int x, int y) { return field(rdWord(texel(x, y), fl.bytes), fl.aShift, fl.aBits) == 0; };
    for (int y = 0; y < d.m_height; y++)
        for (int x = 0; x < d.m_width; x++) {
            if (!clear(x, y)) continue;
            uint32_t r = 0, g = 0, b = 0, k = 0;
            const int nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
            for (int i = 0; i < 4; i++) {
                // The range tests must come before clear(), which reads the texel's memory.
                if (nx[i] < 0 || ny[i] < 0 || nx[i] >= d.m_width || ny[i] >= d.m_height ||
                    clear(nx[i], ny[i]))
                    continue;
                uint32_t v = rdWord(texel(nx[i], ny[i]), fl.bytes);
                r += field(v, fl.rShift, fl.rBits);
                g += field(v, fl.gShift, fl.gBits);
                b += field(v, fl.bShift, fl.bBits);
                k++;
            }
            // With no neighbour the division would be by zero, and with one the sum is already the
            // average. Two reds of 31 and 10 give 41 / 2 = 20.
            if (k >= 2) {
                r /= k;
                g /= k;
                b /= k;
            }
            // Alpha stays 0: the colour only matters to filtering at the edge.
            wrWord(texel(x, y), fl.bytes, (r << fl.rShift) | (g << fl.gShift) | (b << fl.bShift));
        }
    dev->unlockTexture(rec->m_texture);
}

// Zero bytes mean transparent black where the format has alpha and black where it has only colour.
// Whole rows are cleared by pitch, padding included.
void clearTexture(SprtGroupTexInf* rec) {
    mvp::TextureDesc d;
    if (!texInfo(rec, &d)) return;
    int pitch = 0;
    uint8_t* p = anmDevice()->lockTexture(rec->m_texture, &pitch);
    if (!p) return;
    std::memset(p, 0, static_cast<size_t>(pitch) * d.m_height);
    anmDevice()->unlockTexture(rec->m_texture);
}

// Writes black with full alpha. Formats outside the switch are left unchanged, and the function
// returns before it locks anything.
void clearTextureOpaque(SprtGroupTexInf* rec) {
    mvp::TextureDesc d;
    if (!texInfo(rec, &d)) return;
    uint32_t word;
    int n;
    switch (d.m_format) {
        case mvp::TexFormat::R8G8B8:
            word = 0;
            n = 3;
            break;
        case mvp::TexFormat::R5G6B5:
            word = 0;
            n = 2;
            break;
        case mvp::TexFormat::A8R8G8B8:
        case mvp::TexFormat::X8R8G8B8:
            // Only the alpha bits are set, here bits 24 to 31; for A4R4G4B4 below they are bits 12
            // to 15.
            word = 0xFF000000u;
            n = 4;
            break;
        case mvp::TexFormat::A4R4G4B4:
            word = 0xF000u;
            n = 2;
            break;
        default: return;
    }
    int pitch = 0;
    uint8_t* p = anmDevice()->lockTexture(rec->m_texture, &pitch);
    if (!p) return;
    for (int y = 0; y < d.m_height; y++)
        for (int x = 0; x < d.m_width; x++)
            wrWord(p + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * n, n, word);
    anmDevice()->unlockTexture(rec->m_texture);
}

// ------------------------------------------------------------------ creators

namespace {

// Returns 0, the id that stands for no texture in a record, when there is no device.
mvp::TextureId makeTexture(int index, int w, int h) {
    mvp::GfxDevice* dev = anmDevice();
    if (!dev) return 0;
    mvp::TextureDesc d;
    d.m_width = w;
    d.m_height = h;
    d.m_format = anmTexFormat(index);
    return dev->createTexture(d);
}

// Zeroing the id makes a second call harmless. The flags and the stored image stay in the record,
// so the texture can be made again.
void dropTexture(SprtGroupTexInf* rec) {
    if (rec->m_texture && anmDevice()) anmDevice()->releaseTexture(rec->m_texture);
    rec->m_texture = 0;
}

}  // namespace

// The block at emb holds its format at byte 6, width at 8, height at 10 and tightly packed texels
// from byte 16. The texture gets the entry's size and the block fills its top left part. Returns
// the texture's size in bytes without row padding, or -1.
int createTextureFromPixels(int formatIndex, const uint8_t* emb, uint32_t embBytes, SprtGroupTexInf* rec,
                            int width, int height) {
    // A flag left from an earlier use would let remakeRenderTargets replace this texture with a
    // render target.
    rec->m_flags &= ~kTexRenderTarget;
    // Only the destination format is reduced; the source texels are still read in the format the
    // block names.
    int index = remapTextureFormat(formatIndex);
    // The header must be there before its fields are read, and the subtraction of 16 further down
    // must not wrap.
    if (embBytes < 16) return -1;
    int srcIndex = readLeI16(emb + 6), iw = readLeI16(emb + 8), ih = readLeI16(emb + 10);
    if (srcIndex < 0 || srcIndex >= kAnmFormatCount || iw <= 0 || ih <= 0 || iw > width || ih > height)
        return -1;
    int sbpp = kBytes[srcIndex];
    // The product is taken in 64 bits: 32767 x 32767 x 4 does not fit a signed 32-bit integer.
    if (static_cast<uint64_t>(iw) * ih * sbpp > embBytes - 16) return -1;
    // Comes after the checks, so a bad block leaves the record's old texture in place.
    dropTexture(rec);
    rec->m_texture = makeTexture(index, width, height);
    if (!rec->m_texture) return -1;
    int pitch = 0;
    uint8_t* p = anmDevice()->lockTexture(rec->m_texture, &pitch);
    mvp::TexFormat src = anmTexFormat(srcIndex), dst = anmTexFormat(index);
    // Texels cannot be written as Unknown, so format 0 is written as 32-bit ARGB, in line with its
    // 4 bytes in kBytes.
    if (dst == mvp::TexFormat::Unknown) dst = mvp::TexFormat::A8R8G8B8;
    int dbpp = mvp::texFormatBytes(dst);
    for (int y = 0; y < ih; y++)
        for (int x = 0; x < iw; x++) {
            // Each texel goes through a 32-bit colour, which lets source and destination formats
            // differ. With iw = 8 and 2 bytes per texel, texel (3, 2) lies at 16 + (2 * 8 + 3) * 2
            // = 54.
            uint32_t c = mvp::readTexel(src, emb + 16 + (static_cast<size_t>(y) * iw + x) * sbpp);
            mvp::writeTexel(dst, c, p + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * dbpp);
        }
    anmDevice()->unlockTexture(rec->m_texture);
    // The table is indexed without a range check here; readEntryImage has already refused entries
    // with a larger format number.
    rec->m_bytesPerPixel = kBytes[index];
    return rec->m_bytesPerPixel * width * height;
}

// Decodes the file bytes that readEntryImage left in the record. They stay there afterwards, owned
// by the record. Decoding comes before the old texture is dropped, so an unreadable image changes
// no texture.
int createTextureFromImage(int formatIndex, SprtGroupTexInf* rec, int width, int height, int x, int y) {
    rec->m_flags &= ~kTexRenderTarget;
    int index = remapTextureFormat(formatIndex);
    mvp::Image img;
    if (!rec->m_image || mvp::decodeImage(rec->m_image, static_cast<size_t>(rec->m_imageSize), &img) != 0)
        return -1;
    dropTexture(rec);
    // An image of exactly the declared size is taken whole; any other is cut at (x, y), and what it
    // does not reach stays transparent black.
    bool whole = img.m_width == width && img.m_height == height;
    rec->m_texture = makeTexture(index, width, height);
    if (!rec->m_texture) return -1;
    mvp::TextureDesc d;
    // The pixels are written in the format the device reports, since index 0 asks for Unknown and
    // names none.
    anmDevice()->textureDesc(rec->m_texture, &d);
    int pitch = 0;
    uint8_t* p = anmDevice()->lockTexture(rec->m_texture, &pitch);
    // Example: a 512 x 512 image for a 256 x 256 entry with (x, y) = (256, 0) yields the image's
    // top right quarter. For an exact match (x, y) is ignored.
    if (whole) blitImage(img, 0, 0, p, pitch, d.m_format, width, height, 0, 0, width, height);
    else blitImage(img, x, y, p, pitch, d.m_format, width, height, 0, 0, width, height);
    anmDevice()->unlockTexture(rec->m_texture);
    // Must follow the unlock, because the edge fill takes its own lock.
    fillTransparentEdges(rec);
    rec->m_bytesPerPixel = kBytes[index];
    return rec->m_bytesPerPixel * width * height;
}

// Makes a texture with no content from a file, for entries whose name starts with '@'. The format
// is used as given, without the 16-bit reduction.
int createEmptyTexture(int formatIndex, SprtGroupTexInf* rec, int width, int height) {
    rec->m_flags &= ~kTexRenderTarget;
    dropTexture(rec);
    rec->m_texture = makeTexture(formatIndex, width, height);
    if (!rec->m_texture) return -1;
    rec->m_bytesPerPixel = anmFormatBytes(formatIndex);
    return rec->m_bytesPerPixel * width * height;
}

// The size comes from the device and not from the entry, so a remake after a change of screen size
// follows the new size. Returns 0 on success, not a byte count as the other creators do.
int createRenderTargetTexture(SprtGroupTexInf* rec) {
    // Set before anything can fail, so a record whose target could not be made is still found by a
    // later remakeRenderTargets.
    rec->m_flags |= kTexRenderTarget;
    mvp::GfxDevice* dev = anmDevice();
    if (!dev) return -1;
    dropTexture(rec);
    mvp::TextureDesc d;
    d.m_width = dev->desc().m_width;
    d.m_height = dev->desc().m_height;
    d.m_renderTarget = true;
    rec->m_texture = dev->createTexture(d);
    if (!rec->m_texture) return -1;
    // The format was left to the descriptor's default, so the description is read back to learn
    // the texel size.
    dev->textureDesc(rec->m_texture, &d);
    rec->m_bytesPerPixel = d.m_format == mvp::TexFormat::X8R8G8B8 ? 4 : 2;
    return 0;
}

// Replaces the texels of an existing texture from row top downwards; it never makes a texture. The
// image is decoded before the lock, so a bad image leaves the old texels untouched.
static int loadImageInto(SprtGroupTexInf* rec, const uint8_t* image, int size, int top) {
    mvp::TextureDesc d;
    if (!texInfo(rec, &d)) return -1;
    mvp::Image img;
    if (!image || size <= 0 || mvp::decodeImage(image, static_cast<size_t>(size), &img) != 0) return -1;
    int pitch = 0;
    uint8_t* p = anmDevice()->lockTexture(rec->m_texture, &pitch);
    if (!p) return -1;
    // The whole destination rectangle is replaced: beyond the image it becomes transparent black.
    if (top < d.m_height)
        std::memset(p + static_cast<size_t>(top) * pitch, 0, static_cast<size_t>(pitch) * (d.m_height - top));
    // With a height of 256 and top = 32, at most 224 rows are copied. If top is at or below the
    // bottom edge, the height is not positive and nothing is copied.
    blitImage(img, 0, 0, p, pitch, d.m_format, d.m_width, d.m_height, 0, top, d.m_width, d.m_height - top);
    anmDevice()->unlockTexture(rec->m_texture);
    fillTransparentEdges(rec);
    return 0;
}

int loadTextureImage(SprtGroupTexInf* rec, int formatIndex, const uint8_t* image, int size) {
    // The reduced format only decides the texel size noted below; the pixels are written in the
    // format the texture already has.
    int index = remapTextureFormat(formatIndex);
    rec->m_flags &= ~kTexRenderTarget;
    rec->m_imageSize = size;
    if (loadImageInto(rec, image, size, 0) != 0) return -1;
    rec->m_bytesPerPixel = anmFormatBytes(index);
    return 0;
}

// Rows 0 to 31 are neither cleared nor overwritten by the image, though the edge fill that follows
// still recolours transparent texels among them.
int loadTextureImageOffset(SprtGroupTexInf* rec, const uint8_t* image, int size) {
    rec->m_flags &= ~kTexRenderTarget;
    rec->m_imageSize = size;
    if (loadImageInto(rec, image, size, 32) != 0) return -1;
    rec->m_bytesPerPixel = 2;
    return 0;
}

// ------------------------------------------------------------------ the group

SprtGroupInf::SprtGroupInf()
    : m_slot(0), m_name{}, m_file(nullptr), m_fileSize(0), m_entryCount(0), m_scriptCount(0),
      m_spriteCount(0), m_sprites(nullptr), m_scripts(nullptr), m_scriptBytes(nullptr), m_textures(nullptr),
      m_entryOffsets(nullptr), m_cursor(0), m_releaseRequest(0), m_textureBytes(0), m_sprtCount(0),
      m_sideTable(nullptr) {}

// Also runs on a group given up halfway through preloadAnimFile: its pointers start as null and
// the entry count is set before the texture records exist.
SprtGroupInf::~SprtGroupInf() {
    // Must come first, while the textures and sprite data that sprites may still use are there.
    if (g_sprtCtrl) g_sprtCtrl->deleteSprtOfAnim(this);
    if (m_textures) {
        for (int i = 0; i < m_entryCount; i++) {
            dropTexture(&m_textures[i]);
            std::free(m_textures[i].m_image);
        }
    }
    // The arrays come from new[], whereas the file and the images come from loadFile and go back
    // through free. The scripts point into m_file, so only their table is deleted.
    delete[] m_textures;
    delete[] m_sprites;
    delete[] m_scripts;
    delete[] m_scriptBytes;
    delete[] m_entryOffsets;
    std::free(m_sideTable);
    std::free(m_file);
}

// Checks one entry and, if its texture comes from an image file, reads that file without decoding
// it. createEntryTexture relies on these checks for the name and format. The offset must come from
// the chain walk, which makes sure that the 64 header bytes are inside the file.
int SprtGroupInf::readEntryImage(int i, uint32_t offset) {
    const uint8_t* e = m_file + offset;
    EntryHdr h = readHdr(e);
    if (h.version != 7) {
        g_log.printError("Animation version is incorrect.\r\n");
        return -1;
    }
    uint64_t avail = m_fileSize - offset;
    // The name must end inside the file.
    if (h.nameOff >= avail || !std::memchr(e + h.nameOff, 0, avail - h.nameOff) ||
        h.format >= kAnmFormatCount) {
        g_log.printError(kDamaged, m_name);
        return -1;
    }
    const char* name = reinterpret_cast<const char*>(e + h.nameOff);
    if (h.embedded == 1) {
        // The first test keeps the subtraction in the second from wrapping; 16 bytes is the header
        // of the pixel block.
        if (h.embOff > avail || avail - h.embOff < 16) {
            g_log.printError(kDamaged, m_name);
            return -1;
        }
        const uint8_t* emb = e + h.embOff;
        int f = readLeI16(emb + 6), w = readLeI16(emb + 8), hh = readLeI16(emb + 10);
        if (f < 0 || f >= kAnmFormatCount || w <= 0 || hh <= 0 || w > h.width || hh > h.height ||
            static_cast<uint64_t>(w) * hh * kBytes[f] > avail - h.embOff - 16) {
            g_log.printError(kDamaged, m_name);
            return -1;
        }
    } else if (name[0] != '@') {
        int size = 0;
        uint8_t* img = loadFile(name, &size, 0);
        if (!img) {
            g_log.printError("Can't read texture %s. Data is either lost or corrupted.\r\n", name);
            return -1;
        }
        // The record now owns the bytes, and the group's destructor frees them.
        m_textures[i].m_image = img;
        m_textures[i].m_imageSize = size;
    }
    // Only an "@R" entry may declare a zero size, because its texture takes the screen's size.
    if (name[0] != '@' || std::strncmp(name, "@R", 2) != 0) {
        if (h.width == 0 || h.height == 0) {
            g_log.printError(kDamaged, m_name);
            return -1;
        }
    }
    return 0;
}

// Fills sprite n of the group from sprite k of the entry, scaling its rectangle from the declared
// size to the real texture size. Example: declared width 256, real width 128, x = 64, w = 32: the
// scale is 0.5, left 32, right 48, and u runs from 0.25 to 0.375.
void SprtGroupInf::initSprtData(int n, int entry, int k, float texW, float texH) {
    const uint8_t* e = m_file + m_entryOffsets[entry];
    EntryHdr h = readHdr(e);
    // The table of sprite offsets follows the 64-byte header; the offsets count from the start of
    // the entry.
    const uint8_t* r = e + readLe32(e + 64 + 4 * k);
    float x = readLeF32(r + 4), y = readLeF32(r + 8), w = readLeF32(r + 12), hh = readLeF32(r + 16);
    SprtDataInf& d = m_sprites[n];
    d.m_slot = m_slot;
    d.m_entry = entry;
    // Points at the record and not at the texture id, so a sprite sees the new texture when a
    // render target is remade.
    d.m_tex = &m_textures[entry];
    d.m_scaleX = texW / static_cast<float>(h.width);
    d.m_scaleY = texH / static_cast<float>(h.height);
    d.m_left = x * d.m_scaleX;
    d.m_top = y * d.m_scaleY;
    d.m_right = (x + w) * d.m_scaleX;
    d.m_bottom = (y + hh) * d.m_scaleY;
    d.m_texWidth = texW;
    d.m_texHeight = texH;
    d.m_uvLeft = d.m_left / texW;
    d.m_uvTop = d.m_top / texH;
    d.m_uvRight = d.m_right / texW;
    d.m_uvBottom = d.m_bottom / texH;
    // Dividing by the scale brings the size back to the file's units: 16 texels at scale 0.5 give
    // 32 again.
    d.m_height = (d.m_bottom - d.m_top) / d.m_scaleY;
    d.m_width = (d.m_right - d.m_left) / d.m_scaleX;
}

// ------------------------------------------------------------------ loading

SprtGroupInf* SprtCtrlInf::preloadAnimFile(const char* name, int slot) {
    if (slot < 0 || slot >= kAnmSlotCount) {
        g_log.printError("Texture storage is insufficient");
        return nullptr;
    }
    int size = 0;
    uint8_t* file = loadFile(name, &size, 0);
    // The slot is filled only with a whole, checked group, so no one ever sees a half-built one.
    releaseAnim(slot);
    // The slot's old group is gone by now, so a file that cannot be read leaves the slot empty.
    if (!file) return nullptr;
    auto* g = new SprtGroupInf();
    g->m_slot = slot;
    // From here on the group owns the file, and deleting the group on an error path frees it.
    g->m_file = file;
    g->m_fileSize = static_cast<uint32_t>(size);
    std::snprintf(g->m_name, sizeof g->m_name, "%s", name);
    debugPrint("load %s\n", name);

    // Walk the chain: each entry's header inside the file, each next offset moving forward.
    std::vector<uint32_t> offsets;
    // In 64 bits, adding a 32-bit distance cannot wrap around and slip past the end tests. As each
    // distance is non-zero, the walk must end.
    uint64_t at = 0;
    int sprites = 0, scripts = 0;
    bool bad = false;
    for (;;) {
        if (at + 64 > g->m_fileSize) {
            bad = true;
            break;
        }
        EntryHdr h = readHdr(file + at);
        // Header, then 4 bytes per sprite and 8 per script: 10 sprites and 3 scripts need 64 + 40
        // + 24 = 128 bytes.
        uint64_t tables = 64 + 4ull * h.sprites + 8ull * h.scripts;
        if (at + tables > g->m_fileSize) {
            bad = true;
            break;
        }
        offsets.push_back(static_cast<uint32_t>(at));
        sprites += h.sprites;
        scripts += h.scripts;
        if (h.next == 0) break;
        at += h.next;
    }
    if (bad) {
        g_log.printError(kDamaged, name);
        delete g;
        return nullptr;
    }
    // Must be set before the texture records are made, as the destructor loops over them by this
    // count.
    g->m_entryCount = static_cast<int32_t>(offsets.size());
    g->m_spriteCount = sprites;
    g->m_scriptCount = scripts;
    g->m_entryOffsets = new uint32_t[offsets.size()];
    std::copy(offsets.begin(), offsets.end(), g->m_entryOffsets);
    // Value-initialised, so the destructor can run over entries that have not been read yet.
    g->m_textures = new SprtGroupTexInf[offsets.size()]();
    g->m_sprites = new SprtDataInf[sprites > 0 ? sprites : 1]();
    g->m_scripts = new uint8_t*[scripts > 0 ? scripts : 1]();
    g->m_scriptBytes = new uint32_t[scripts > 0 ? scripts : 1]();

    int sBase = 0;
    for (int i = 0; i < g->m_entryCount; i++) {
        uint32_t off = offsets[i];
        if (g->readEntryImage(i, off) != 0) {
            delete g;
            return nullptr;
        }
        const uint8_t* e = file + off;
        EntryHdr h = readHdr(e);
        // A script may use the bytes up to the next entry (or the end of the file).
        uint64_t end = i + 1 < g->m_entryCount ? offsets[i + 1] : g->m_fileSize;
        if (end <= off) end = g->m_fileSize;
        uint64_t avail = end - off;
        for (int k = 0; k < h.sprites; k++) {
            // A sprite record needs 20 bytes and may lie anywhere up to the end of the file. The
            // test subtracts instead of adding, so a huge offset cannot wrap.
            uint32_t r = readLe32(e + 64 + 4 * k);
            if (r > g->m_fileSize - off || g->m_fileSize - off - r < 20) bad = true;
        }
        for (int j = 0; j < h.scripts && !bad; j++) {
            // The script table follows the sprite offsets, with the offset in the second half of
            // each 8-byte row. For 10 sprites, script 2 is read at 64 + 40 + 16 + 4 = 124.
            uint32_t s = readLe32(e + 64 + 4 * h.sprites + 8 * j + 4);
            uint32_t len = 0;
            const char* why = "";
            if (s >= avail || sprtCheckScript(e + s, static_cast<uint32_t>(avail - s), &len, &why) != 0) {
                debugPrint("script %d: %s\n", sBase + j, why);
                bad = true;
                break;
            }
            // Points into the file buffer, which therefore must live as long as the group.
            g->m_scripts[sBase + j] = file + off + s;
            g->m_scriptBytes[sBase + j] = len;
        }
        if (bad) {
            g_log.printError(kDamaged, name);
            delete g;
            return nullptr;
        }
        // Scripts are numbered through the whole group: if entry 0 has 3, the first script of
        // entry 1 is number 3.
        sBase += h.scripts;
    }
    // The release store makes the finished tables visible to threads that load the slot with
    // acquire. The cursor is still 0, so postloadAnimStep passes the group over until the caller
    // sets it to 1.
    m_slots[slot].store(g, std::memory_order_release);
    return g;
}

// Reads the file under m_loadLock, then waits outside it, so other slots can be loaded in the
// meantime. The wait ends when another thread's postloadAnimStep calls have made the textures; the
// thread that makes those calls must use loadAnim instead.
SprtGroupInf* SprtCtrlInf::preloadAnim(int slot, const char* name) {
    // An occupied slot is returned as it stands once its textures are made; a second loader of a
    // slot whose textures are still pending waits like the first, and a failed group is none.
    SprtGroupInf* g = nullptr;
    {
        std::lock_guard<std::mutex> hold(m_loadLock);
        g = slot >= 0 && slot < kAnmSlotCount ? m_slots[slot].load(std::memory_order_acquire) : nullptr;
        if (!g) {
            g = preloadAnimFile(name, slot);
            if (!g) return nullptr;
            // Hands the group to postloadAnimStep. A positive cursor is the index of the next
            // entry plus 1.
            g->m_cursor.store(1, std::memory_order_release);
        }
    }
    for (;;) {
        int32_t c = g->m_cursor.load(std::memory_order_acquire);
        if (c == kAnmReady) return g;
        // The failed group stays in its slot, so further calls also return null until the slot is
        // released.
        if (c == kAnmFailed) return nullptr;
        // On quit the texture steps may no longer come, and the wait would not end.
        if (g_sprtCtrlHooks.quitRequested && g_sprtCtrlHooks.quitRequested()) return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Picks the creator in the same order as readEntryImage: embedded pixels first, then the name's
// prefix, then the image file. The sprite data comes last because it needs the finished texture's
// size.
int SprtCtrlInf::createEntryTexture(SprtGroupInf* g, int i, int spriteBase, int scriptBase) {
    (void)scriptBase;  // the script table was filled and checked when the file was read
    const uint8_t* e = g->m_file + g->m_entryOffsets[i];
    EntryHdr h = readHdr(e);
    if (h.version != 7) {
        g_log.printError("Animation version is incorrect.\r\n");
        return -1;
    }
    SprtGroupTexInf* rec = &g->m_textures[i];
    const char* name = reinterpret_cast<const char*>(e + h.nameOff);
    int bytes = 0;
    if (h.embedded == 1) {
        bytes = createTextureFromPixels(
            h.format, e + h.embOff, g->m_fileSize - g->m_entryOffsets[i] - h.embOff, rec, h.width, h.height);
        if (bytes < 0) {
            g_log.printError("Can't draw texture. Data is either lost or corrupted.\r\n");
            return -1;
        }
    } else if (std::strncmp(name, "@R", 2) == 0) {
        if (createRenderTargetTexture(rec) != 0) {
            g_log.printError("Can't draw texture %s. Data is either lost or corrupted.\r\n", name);
            return -1;
        }
    } else if (name[0] == '@') {
        bytes = createEmptyTexture(h.format, rec, h.width, h.height);
        if (bytes < 0) {
            g_log.printError("Can't draw texture %s. Data is either lost or corrupted.\r\n", name);
            return -1;
        }
    } else {
        bytes = createTextureFromImage(h.format, rec, h.width, h.height, h.cropX, h.cropY);
        if (bytes < 0) {
            g_log.printError("Can't draw texture %s. Data is either lost or corrupted.\r\n", name);
            return -1;
        }
    }
    // A render target adds nothing, since bytes is still 0 for it.
    g->m_textureBytes += bytes;
    mvp::TextureDesc d;
    // The real size can differ from the declared one: an "@R" entry declared as 640 x 480 on a
    // 1280 x 960 screen gets a sprite scale of 2.
    anmDevice()->textureDesc(rec->m_texture, &d);
    for (int k = 0; k < h.sprites; k++)
        g->initSprtData(spriteBase + k, i, k, static_cast<float>(d.m_width), static_cast<float>(d.m_height));
    return 0;
}

// Makes the texture of the one entry the cursor points at. The cursor is the only progress kept,
// so the sprite and script bases are summed anew: with 4, 6 and 2 sprites, cursor 3 means entry 2
// and a sprite base of 10.
SprtGroupInf* SprtCtrlInf::postloadAnim(SprtGroupInf* g) {
    int32_t c = g->m_cursor.load(std::memory_order_acquire);
    // Nothing is pending: the group is finished, failed or not yet handed over.
    if (c <= 0) return c == kAnmFailed ? nullptr : g;
    int entry = c - 1;
    int sBase = 0, kBase = 0;
    for (int i = 0; i < entry && i < g->m_entryCount; i++) {
        EntryHdr h = readHdr(g->m_file + g->m_entryOffsets[i]);
        sBase += h.sprites;
        kBase += h.scripts;
    }
    if (entry >= g->m_entryCount || createEntryTexture(g, entry, sBase, kBase) != 0) {
        // One bad entry fails the whole group and ends the wait in preloadAnim. Textures already
        // made stay until the group is deleted.
        g->m_cursor.store(kAnmFailed, std::memory_order_release);
        return nullptr;
    }
    // Three entries take the cursor through 1, 2 and 3 to kAnmReady. The store comes after the
    // texture and sprites are complete, so a waiting loader never gets an unfinished group.
    g->m_cursor.store(entry + 1 >= g->m_entryCount ? kAnmReady : c + 1, std::memory_order_release);
    return g;
}

// Serves the first pending slot and returns, which limits a call to one texture; a lower slot is
// finished before a higher one gets its turn. Returns -1 in the step that fails, and 0 otherwise,
// also when nothing is pending.
int SprtCtrlInf::postloadAnimStep() {
    std::lock_guard<std::mutex> hold(m_groupLock);
    for (int s = 0; s < kAnmSlotCount; s++) {
        SprtGroupInf* g = m_slots[s].load(std::memory_order_acquire);
        if (!g || g->m_cursor.load(std::memory_order_acquire) <= 0) continue;
        return postloadAnim(g) ? 0 : -1;
    }
    return 0;
}

// Counts only groups whose textures are pending. A file still being read or checked does not
// count, nor does a failed group.
int SprtCtrlInf::isAnimLoadIdle() const {
    for (int s = 0; s < kAnmSlotCount; s++) {
        SprtGroupInf* g = m_slots[s].load(std::memory_order_acquire);
        if (g && g->m_cursor.load(std::memory_order_acquire) > 0) return 0;
    }
    return 1;
}

// Does both halves on the calling thread, always in slot 23, whose former group is deleted. The
// caller must be on the thread that may use the device.
SprtGroupInf* SprtCtrlInf::loadAnim(const char* name) {
    SprtGroupInf* g = preloadAnimFile(name, 23);
    if (!g) return nullptr;
    g->m_cursor.store(1, std::memory_order_release);
    while (g->m_cursor.load(std::memory_order_acquire) > 0)
        if (!postloadAnim(g)) return nullptr;
    return g;
}

void SprtCtrlInf::releaseAnim(int slot) {
    if (slot < 0 || slot >= kAnmSlotCount) return;
    // Waits for a texture step in progress, which may be using this very group. The mutex is not
    // recursive, so nothing the group's destructor calls may take it again.
    std::lock_guard<std::mutex> hold(m_groupLock);
    // The slot is emptied before the delete, so a later lookup finds null and not a dying group.
    SprtGroupInf* g = m_slots[slot].exchange(nullptr, std::memory_order_acq_rel);
    delete g;
}

// Finds targets by their flag and not by their texture. dropTexture leaves the flag set, which is
// how remakeRenderTargets finds the records that releaseRenderTargets emptied.
template <class F> static void forRenderTargets(std::atomic<SprtGroupInf*>* slots, F f) {
    for (int s = 0; s < kAnmSlotCount; s++) {
        SprtGroupInf* g = slots[s].load(std::memory_order_acquire);
        if (!g || !g->m_textures) continue;
        for (int i = 0; i < g->m_entryCount; i++)
            if (g->m_textures[i].m_flags & kTexRenderTarget) f(&g->m_textures[i]);
    }
}

void SprtCtrlInf::releaseRenderTargets() { forRenderTargets(m_slots, dropTexture); }
void SprtCtrlInf::remakeRenderTargets() { forRenderTargets(m_slots, createRenderTargetTexture); }

// ------------------------------------------------------------------ captures

SprtCaptureInf* SprtCtrlInf::freeCapture() {
    // A negative slot marks a free request; runPendingCaptures sets it again once a request is
    // handled.
    for (SprtCaptureInf& c : m_captures)
        if (c.m_slot < 0) return &c;
    return nullptr;
}

// The frame read back once per present step, shared by the captures of that step.
namespace {
// m_read records that a read was tried and m_ok that it worked, so a failed read is not repeated
// for each capture.
struct FrameCopy {
    std::vector<uint32_t> m_px;
    int m_w = 0, m_h = 0;
    bool m_read = false, m_ok = false;
};
}  // namespace

// The texture record a capture request writes into, or none.
static SprtGroupTexInf* captureTarget(std::atomic<SprtGroupInf*>* slots, const SprtCaptureInf* req,
                                      mvp::TextureDesc* d) {
    // A queued request can outlive its group, so the slot and texture are looked up again when the
    // capture runs.
    if (req->m_slot < 0 || req->m_slot >= kAnmSlotCount) return nullptr;
    SprtGroupInf* g = slots[req->m_slot].load(std::memory_order_acquire);
    if (!g || !g->m_textures || req->m_texture < 0 || req->m_texture >= g->m_entryCount) return nullptr;
    SprtGroupTexInf* rec = &g->m_textures[req->m_texture];
    // Render targets are refused as destinations.
    if (!texInfo(rec, d) || d->m_renderTarget) return nullptr;
    return rec;
}

static int captureInto(mvp::GfxDevice* dev, const SprtCaptureInf* req, SprtGroupTexInf* rec,
                       const mvp::TextureDesc& d, const FrameCopy& frame) {
    // Besides empty rectangles, this keeps the divisions by the destination size below from
    // dividing by zero.
    if (req->m_dstW <= 0 || req->m_dstH <= 0 || req->m_srcW <= 0 || req->m_srcH <= 0) return -1;
    int pitch = 0;
    uint8_t* p = dev->lockTexture(rec->m_texture, &pitch);
    if (!p) return -1;
    int bpp = mvp::texFormatBytes(d.m_format);
    int bw = frame.m_w, bh = frame.m_h;
    // Point sampling of the source rectangle; texels whose source or destination lies outside the
    // frame or the texture are skipped. The frame has no alpha: captured texels are opaque.
    for (int y = 0; y < req->m_dstH; y++) {
        int ty = req->m_dstY + y;
        // Scales by truncating division, with the product in 64 bits: a source height of 480 and a
        // destination height of 240 map row 100 to row 200.
        int sy = req->m_srcY + static_cast<int>(static_cast<int64_t>(y) * req->m_srcH / req->m_dstH);
        if (ty < 0 || ty >= d.m_height || sy < 0 || sy >= bh) continue;
        for (int x = 0; x < req->m_dstW; x++) {
            int tx = req->m_dstX + x;
            int sx = req->m_srcX + static_cast<int>(static_cast<int64_t>(x) * req->m_srcW / req->m_dstW);
            if (tx < 0 || tx >= d.m_width || sx < 0 || sx >= bw) continue;
            mvp::writeTexel(d.m_format, frame.m_px[static_cast<size_t>(sy) * bw + sx] | 0xFF000000u,
                            p + static_cast<size_t>(ty) * pitch + static_cast<size_t>(tx) * bpp);
        }
    }
    dev->unlockTexture(rec->m_texture);
    return 0;
}

// Reads the back buffer on the first call and afterwards returns the remembered outcome, whether
// it worked or not.
static bool readFrame(mvp::GfxDevice* dev, FrameCopy* f) {
    if (f->m_read) return f->m_ok;
    f->m_read = true;
    f->m_w = dev->desc().m_width;
    f->m_h = dev->desc().m_height;
    f->m_px.resize(static_cast<size_t>(f->m_w) * f->m_h);
    f->m_ok = dev->readBackBuffer(reinterpret_cast<uint8_t*>(f->m_px.data()), f->m_w * 4) == 0;
    return f->m_ok;
}

// Captures at once, with a frame copy of its own. Returns -1 if the target is missing or the frame
// cannot be read.
int SprtCtrlInf::captureScreen(SprtCaptureInf* req) {
    mvp::TextureDesc d;
    SprtGroupTexInf* rec = captureTarget(m_slots, req, &d);
    if (!rec) return -1;
    // Drawing still held in the batch has to reach the back buffer before it is read.
    flushBatch();
    FrameCopy frame;
    if (!readFrame(m_device, &frame)) return -1;
    return captureInto(m_device, req, rec, d, frame);
}

void SprtCtrlInf::runPendingCaptures() {
    FrameCopy frame;  // read at the first request that needs it, then shared
    for (SprtCaptureInf& c : m_captures) {
        if (c.m_slot < 0) continue;
        mvp::TextureDesc d;
        if (SprtGroupTexInf* rec = captureTarget(m_slots, &c, &d)) {
            flushBatch();
            if (readFrame(m_device, &frame)) captureInto(m_device, &c, rec, d, frame);
        }
        // The request is freed whether or not the capture worked; a missing target or failed read
        // is not tried again.
        c.m_slot = -1;
    }
}
