// Texture formats, the texture table and its CPU copies, shared by both device backends.
#include <algorithm>
#include <cstring>

#include "platform/byteorder.h"

#include "platform/gfx.h"

namespace mvp {

namespace {

// Widens an n-bit channel to 8 bits by repeating its bits.
uint32_t widen(uint32_t v, int bits) {
    // A zero-bit channel has to leave here: the loop below steps by `bits` and would never end
    // with a step of 0.
    if (bits == 0) return 0;
    uint32_t r = v << (8 - bits);
    // Each pass copies the filled top bits downward until 8 are covered. The 3-bit value 5 (101)
    // starts as 10100000, becomes 10110100, then 10110110 = 182; a full channel gives 255 and an
    // empty one 0.
    for (int have = bits; have < 8; have += bits) r |= r >> bits;
    return r & 0xFF;
}

uint32_t pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }

}  // namespace

// Unknown counts as A8R8G8B8 here and in the texel functions below; Count or a stray value gives 0
// bytes.
int texFormatBytes(TexFormat f) {
    switch (f) {
        case TexFormat::Unknown:
        case TexFormat::A8R8G8B8:
        case TexFormat::X8R8G8B8: return 4;
        case TexFormat::R8G8B8: return 3;
        case TexFormat::A1R5G5B5:
        case TexFormat::R5G6B5:
        case TexFormat::A4R4G4B4:
        case TexFormat::A8R3G3B2: return 2;
        case TexFormat::A8:
        case TexFormat::R3G3B2: return 1;
        case TexFormat::Count: break;
    }
    return 0;
}

bool texFormatHasAlpha(TexFormat f) {
    switch (f) {
        case TexFormat::Unknown:
        case TexFormat::A8R8G8B8:
        case TexFormat::A1R5G5B5:
        case TexFormat::A4R4G4B4:
        case TexFormat::A8R3G3B2:
        case TexFormat::A8: return true;
        default: return false;
    }
}

// Turns one texel into 0xAARRGGBB; `p` must have texFormatBytes(f) readable bytes. Colour formats
// without alpha read as opaque, and A8 reads as black with the stored alpha.
uint32_t readTexel(TexFormat f, const uint8_t* p) {
    switch (f) {
        case TexFormat::Unknown:
        case TexFormat::A8R8G8B8: return pack(p[3], p[2], p[1], p[0]);
        case TexFormat::X8R8G8B8: return pack(0xFF, p[2], p[1], p[0]);
        case TexFormat::R8G8B8: return pack(0xFF, p[2], p[1], p[0]);
        case TexFormat::A1R5G5B5: {
            uint32_t v = readLe16(p);
            return pack((v & 0x8000) ? 0xFF : 0, widen((v >> 10) & 31, 5), widen((v >> 5) & 31, 5),
                        widen(v & 31, 5));
        }
        case TexFormat::R5G6B5: {
            uint32_t v = readLe16(p);
            return pack(0xFF, widen(v >> 11, 5), widen((v >> 5) & 63, 6), widen(v & 31, 5));
        }
        case TexFormat::A4R4G4B4: {
            uint32_t v = readLe16(p);
            return pack(widen(v >> 12, 4), widen((v >> 8) & 15, 4), widen((v >> 4) & 15, 4),
                        widen(v & 15, 4));
        }
        case TexFormat::A8R3G3B2: {
            uint32_t v = readLe16(p);
            return pack(v >> 8, widen((v >> 5) & 7, 3), widen((v >> 2) & 7, 3), widen(v & 3, 2));
        }
        case TexFormat::A8: return pack(p[0], 0, 0, 0);
        case TexFormat::R3G3B2: {
            uint32_t v = p[0];
            return pack(0xFF, widen(v >> 5, 3), widen((v >> 2) & 7, 3), widen(v & 3, 2));
        }
        case TexFormat::Count: break;
    }
    return 0;
}

// Inverse of readTexel: drops the low bits of each channel without rounding. widen() leaves the
// original bits on top, so a texel read and written back in the same format keeps its channels,
// e.g. 5-bit 22 widens to 181 and 181 >> 3 is 22 again.
void writeTexel(TexFormat f, uint32_t argb, uint8_t* p) {
    uint32_t a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    switch (f) {
        case TexFormat::Unknown:
        case TexFormat::A8R8G8B8:
        case TexFormat::X8R8G8B8:
            p[0] = static_cast<uint8_t>(b);
            p[1] = static_cast<uint8_t>(g);
            p[2] = static_cast<uint8_t>(r);
            p[3] = static_cast<uint8_t>(f == TexFormat::X8R8G8B8 ? 0xFF : a);
            return;
        case TexFormat::R8G8B8:
            p[0] = static_cast<uint8_t>(b);
            p[1] = static_cast<uint8_t>(g);
            p[2] = static_cast<uint8_t>(r);
            return;
        case TexFormat::A1R5G5B5:
            writeLe16(p, ((a >> 7) << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
            return;
        case TexFormat::R5G6B5: writeLe16(p, ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)); return;
        case TexFormat::A4R4G4B4:
            writeLe16(p, ((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4));
            return;
        case TexFormat::A8R3G3B2:
            writeLe16(p, (a << 8) | ((r >> 5) << 5) | ((g >> 5) << 2) | (b >> 6));
            return;
        case TexFormat::A8: p[0] = static_cast<uint8_t>(a); return;
        case TexFormat::R3G3B2:
            p[0] = static_cast<uint8_t>(((r >> 5) << 5) | ((g >> 5) << 2) | (b >> 6));
            return;
        case TexFormat::Count: return;
    }
}

int vertexStride(VertexFormat f) {
    switch (f) {
        case VertexFormat::ScreenTex: return 28;
        case VertexFormat::ScreenColor: return 20;
        case VertexFormat::WorldTex: return 20;
        case VertexFormat::WorldColorTex: return 24;
    }
    return 0;
}

// Handles: low 16 bits the slot index + 1, high 16 bits the slot's generation.
const GfxDevice::TextureSlot* GfxDevice::findTexture(TextureId tex) const {
    uint32_t index = (tex & 0xFFFF);
    // Handle 0 stands for no texture. A handle kept past its texture's release fails below on
    // m_used, or on the generation once the slot holds a new texture.
    if (index == 0 || index > m_textureSlots.size()) return nullptr;
    const TextureSlot& s = m_textureSlots[index - 1];
    if (!s.m_used || (s.m_generation & 0xFFFF) != (tex >> 16)) return nullptr;
    return &s;
}

GfxDevice::TextureSlot* GfxDevice::findTexture(TextureId tex) {
    return const_cast<TextureSlot*>(static_cast<const GfxDevice*>(this)->findTexture(tex));
}

TextureId GfxDevice::createTexture(const TextureDesc& desc) {
    TextureDesc d = desc;
    // A render target ignores the requested format and follows the device's m_16bit setting.
    if (d.m_renderTarget) d.m_format = m_desc.m_16bit ? TexFormat::R5G6B5 : TexFormat::X8R8G8B8;
    if (d.m_format == TexFormat::Unknown) d.m_format = TexFormat::A8R8G8B8;
    if (d.m_width <= 0 || d.m_height <= 0 || d.m_width > maxTextureSize() || d.m_height > maxTextureSize() ||
        d.m_format >= TexFormat::Count)
        return 0;
    size_t index = 0;
    while (index < m_textureSlots.size() && m_textureSlots[index].m_used) index++;
    // The largest usable index is 0xFFFE, whose index + 1 just fits the handle's low 16 bits;
    // 0xFFFF would carry into the generation.
    if (index >= 0xFFFF) return 0;
    if (index == m_textureSlots.size()) m_textureSlots.emplace_back();
    TextureSlot& s = m_textureSlots[index];
    // Changes on every use of the slot, so handles to its former texture stop matching. After
    // 0xFFFF it goes to 1, not 0.
    s.m_generation = (s.m_generation + 1) & 0xFFFF;
    if (s.m_generation == 0) s.m_generation = 1;
    s.m_desc = d;
    s.m_native = 0;
    // Only ordinary textures keep a CPU copy, zeroed here; render targets have none, so
    // lockTexture has nothing to hand out for them.
    if (!d.m_renderTarget)
        s.m_pixels.assign(static_cast<size_t>(d.m_width) * d.m_height * texFormatBytes(d.m_format), 0);
    else s.m_pixels.clear();
    if (!nativeCreate(s)) {
        s.m_pixels.clear();
        s.m_pixels.shrink_to_fit();
        return 0;
    }
    // Set last, so a failed nativeCreate leaves a reused slot free for the next call.
    s.m_used = true;
    // Slot index 2 at generation 3 gives 0x00030003.
    return (s.m_generation << 16) | static_cast<uint32_t>(index + 1);
}

void GfxDevice::releaseTexture(TextureId tex) {
    TextureSlot* s = findTexture(tex);
    if (!s) return;
    // Unbind first, while the handle still resolves and the native object exists; afterwards the
    // device would be left holding a dead texture or target.
    if (m_texture == tex) setTexture(0);
    if (m_target == tex) setRenderTarget(0);
    nativeRelease(*s);
    s->m_used = false;
    s->m_native = 0;
    s->m_pixels.clear();
    s->m_pixels.shrink_to_fit();
}

bool GfxDevice::textureDesc(TextureId tex, TextureDesc* out) const {
    const TextureSlot* s = findTexture(tex);
    if (!s) return false;
    if (out) *out = s->m_desc;
    return true;
}

// Hands out the CPU copy itself, with rows packed without padding: 10 texels of R8G8B8 give a
// pitch of 30. Writes are sent to the backend by unlockTexture or unlockTextureRect, and the
// pointer is good only until the texture is released.
uint8_t* GfxDevice::lockTexture(TextureId tex, int* pitch) {
    TextureSlot* s = findTexture(tex);
    if (!s || s->m_desc.m_renderTarget) return nullptr;
    if (pitch) *pitch = s->m_desc.m_width * texFormatBytes(s->m_desc.m_format);
    return s->m_pixels.data();
}

void GfxDevice::unlockTexture(TextureId tex) {
    TextureSlot* s = findTexture(tex);
    if (!s || s->m_desc.m_renderTarget) return;
    nativeUpload(*s);
}

void GfxDevice::unlockTextureRect(TextureId tex, int x, int y, int w, int h) {
    TextureSlot* s = findTexture(tex);
    if (!s || s->m_desc.m_renderTarget) return;
    // Clips the rectangle to the texture, in 64 bits so that x + w can't overflow. With x = -4 and
    // w = 10 it covers columns 0 to 5.
    int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
    int64_t x1 = std::min<int64_t>(int64_t(x) + std::max(w, 0), s->m_desc.m_width);
    int64_t y1 = std::min<int64_t>(int64_t(y) + std::max(h, 0), s->m_desc.m_height);
    // A rectangle wholly outside, or with a negative size, shrinks to zero width or height;
    // nativeUploadRect is still called with it.
    if (x1 < x0) x1 = x0;
    if (y1 < y0) y1 = y0;
    nativeUploadRect(*s, static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
                     static_cast<int>(y1 - y0));
}

int GfxDevice::textureCount() const {
    int n = 0;
    for (const TextureSlot& s : m_textureSlots) n += s.m_used ? 1 : 0;
    return n;
}

}  // namespace mvp
