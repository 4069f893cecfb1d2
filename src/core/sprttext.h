// Texts drawn into textures: one 1024 × 64 off-screen surface on which the rasteriser draws a text at
// twice its shown size, the alpha and edge passes that make the picture usable as a texture, and
// the filtering copy into the texture rectangle of a sprite image. Main thread only.
#pragma once
#include <cstdarg>
#include <cstdint>

#include "platform/fonts.h"
#include "platform/gfx.h"

// Pixel format codes of the surface (the values the device uses for its texture formats).
enum : int32_t {
    kTextFmtNone = -1,
    kTextFmtA8R8G8B8 = 21,
    kTextFmtX8R8G8B8 = 22,
    kTextFmtR5G6B5 = 23,
    kTextFmtX1R5G5B5 = 24,
    kTextFmtA1R5G5B5 = 25,
    kTextFmtA4R4G4B4 = 26,
};

// One row of the fixed format table.
struct TextFormatInf {
    int32_t format;
    int32_t bitsPerPixel;
    uint32_t alphaMask, redMask, greenMask, blueMask;
    int32_t bitFields;  // 1: compression by bit fields, 0: plain RGB
};

class TextSurfaceInf {
public:
    int32_t m_format;  // kTextFmtNone: no surface
    int32_t m_width;   // 1024
    int32_t m_height;  // 64 rows (the bitmap holds one more)
    int32_t m_size;    // pitch × 64
    int32_t m_pitch;
    mvp::TextBitmap* m_bitmap;
    uint8_t* m_pixels;  // top row first

    TextSurfaceInf();
    ~TextSurfaceInf();
    bool hasTextSurface() const { return m_bitmap != nullptr; }
};

extern TextSurfaceInf g_textSurface;

enum { kTextSurfaceWidth = 1024, kTextSurfaceHeight = 64, kTextFontCount = 4 };

const TextFormatInf* findTextFormat(int32_t format);
bool createTextSurface(int32_t format);
bool releaseTextSurface();
void clearTextSurface();
// The surface (A4R4G4B4, else A8R8G8B8), the private font file "MVSpatial.ttf" and the fonts.
void initFonts();
void releaseFonts();
// The font of a font type: 0, 1, 2, anything else 3. Null when it could not be made.
const mvp::Font* textFont(int fontType);

// Alpha of every pixel of the first `rows` rows complemented (A8R8G8B8, A4R4G4B4, A1R5G5B5).
bool invertTextAlpha(int rows);
// Transparent pixels of the first `rows` rows take the mean colour of their opaque neighbours.
void smoothTextEdges(int rows);

// The truncated image rectangle a text is loaded into, in texels of the texture.
struct TextRectInf {
    int32_t left, top, right, bottom;
};

// Draws `text` (0-terminated) over a four-fold shadow, or plainly, and loads the picture into
// `rect` of `texture`. Colours are 0x00BBGGRR. Sizes above 29 are drawn as 29.
void drawTextOutlined(int fontType, const char* text, int x, const TextRectInf& rect, int size,
                      uint32_t mainColour, uint32_t shadowColour, void* texture, int spacing);
void drawTextPlain(int fontType, const TextRectInf& rect, int x, int size, uint32_t colour, const char* text,
                   void* texture, int spacing);
// The sprite-level entry: size 0 (or below) means 17, 1 to 8 draw nothing; `imageRect` is the
// image record's rectangle (left, top, right, bottom), each float truncated towards zero.
void drawTextIntoImage(int size, int fontType, void* texture, const float imageRect[4], int x,
                       uint32_t mainColour, uint32_t shadowColour, const char* text, bool plain, int spacing);

// Start positions of right-aligned and centred texts on an image `imageWidth` declared texels
// wide, for `len` bytes at a text size byte (0 read as 17).
int textRightX(float imageWidth, int len, int size);
int textCentreX(float imageWidth, int len, int size);
// printf into `buf` of `cap` bytes, cut at cap - 1; the length written.
int formatSpriteText(char* buf, int cap, const char* fmt, va_list args);

// The sprite-level text calls: format with printf rules (texts from data go in as an argument of
// "%s", never as the format), draw into the sprite's current image with its text size byte and
// its plain-text flag, then mark the sprite visible. Nothing without a sprite. The right-aligned
// and centred forms place the text by textRightX / textCentreX on the image's declared width.
// (The sprite manager's textOut, textOutRight and textOutCentre.)
struct SprtInf;
void sprtTextOut(SprtInf* sprite, int fontType, int spacing, uint32_t mainColour, uint32_t shadowColour,
                 int x, const char* fmt, ...) __attribute__((format(printf, 7, 8)));
void sprtTextOutRight(SprtInf* sprite, uint32_t mainColour, uint32_t shadowColour, int fontType, int spacing,
                      const char* fmt, ...) __attribute__((format(printf, 6, 7)));
void sprtTextOutCentre(SprtInf* sprite, uint32_t mainColour, uint32_t shadowColour, int fontType, int spacing,
                       const char* fmt, ...) __attribute__((format(printf, 6, 7)));

// Area-weighted scaling of `sw` × `sh` pixels (0xAARRGGBB, `srcStride` pixels per row) to
// `dw` × `dh`, each channel filtered on its own.
void resampleTextPixels(const uint32_t* src, int sw, int sh, int srcStride, uint32_t* dst, int dw, int dh);

// The upload of a finished text picture into a texture: `argb` holds (right - left) × (bottom -
// top) pixels 0xAARRGGBB, row by row, for `rect` of `texture`. The texture code installs it and
// converts to the texture's format; without one, texts leave textures unchanged.
typedef void (*TextUploadFunc)(void* texture, const TextRectInf& rect, const uint32_t* argb);
void setTextUpload(TextUploadFunc upload);
// What an upload does with a device texture: writes the picture into the texture's CPU copy in the
// texture's own format, clipped to the texture, and lets the device show it. 0, or -1 for a
// texture without a CPU copy (stale handle, render target).
int uploadTextToTexture(mvp::GfxDevice* device, mvp::TextureId texture, const TextRectInf& rect,
                        const uint32_t* argb);
// The rasteriser's text output, replaceable so that tests can record what is drawn where.
typedef int (*TextDrawFunc)(mvp::TextBitmap* bmp, const mvp::Font* font, int x, int y, const char* text,
                            int len, uint32_t colour);
void setTextDraw(TextDrawFunc draw);  // null restores mvp::drawText
