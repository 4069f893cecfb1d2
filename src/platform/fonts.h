// Text rasteriser of the platform layer: top-down pixel bitmaps, fonts chosen by face name and cell
// height, font files private to the process, and text output with a transparent background.
// Main thread only (the rasteriser keeps no locks).
#pragma once
#include <cstdint>

namespace mvp {

// Pixel layout of a bitmap: 16 or 32 bits per pixel and the channel masks. Bits outside the three
// colour masks are the alpha bits; the text output clears them in every pixel it writes.
struct PixelLayout {
    int bitsPerPixel;
    uint32_t alphaMask, redMask, greenMask, blueMask;
};

// A pixel store the text output draws into; rows run downwards from `pixels`.
struct TextBitmap {
    uint8_t* pixels;
    int width;
    int rows;
    int pitch;  // bytes per row
    PixelLayout layout;
};

// A zero-filled bitmap; pitch = (bits per pixel × width / 8 + 3) rounded down to a multiple of 4.
// Null for sizes below 1 or a layout other than 16 or 32 bits per pixel.
TextBitmap* createTextBitmap(int width, int rows, const PixelLayout& layout);
void releaseTextBitmap(TextBitmap* bmp);

// How a font turns the bytes of a text into characters.
enum : int {
    kCharsetAnsi = 0,        // Windows-1252
    kCharsetShiftJis = 128,  // code page 932 (one- and two-byte characters)
};

// Decodes `len` bytes of `text` in a charset into at most `cap` code points. Byte sequences that
// are invalid in the charset, and control characters (below 0x20, the zero byte included), yield
// nothing. Returns the number of code points written; any other charset decodes as Windows-1252.
int decodeFontText(int charset, const char* text, int len, uint32_t* out, int cap);

// Adds a font file for this process. A relative path is looked up beside the program first, then
// in the current directory. The file's family name and its file name without extension both
// become face names of it. 0, or -1 when the file is not a font FreeType can read.
int addPrivateFont(const char* path);
// Forgets every private font (fonts already made keep working).
void removePrivateFonts();

struct Font;

// A font by face name, cell height in pixels (ascent + descent of the face, as a positive font
// height of the Windows rasteriser) and weight (400 normal; 600 and above are drawn emboldened).
// A face name that no private font has falls back to the first private font, and with none to a
// free system face. Null when no face can be opened or the height is below 1.
Font* createFont(const char* face, int cellHeight, int weight, int charset);
void releaseFont(Font* font);
// The face name the font was opened under (the family name of the file actually used).
const char* fontFamily(const Font* font);

// Draws `len` bytes of `text` with the top-left corner of the first character cell at (x, y).
// `colour` is 0x00BBGGRR. Every pixel that a glyph covers becomes the colour blended over the
// pixel's own colour by the coverage, with its alpha bits cleared; every other pixel stays as it
// was (transparent background). Clipped to the bitmap. Returns the pen advance in pixels (up to
// where the text left the bitmap's right edge), or -1 for a missing bitmap or font.
int drawText(TextBitmap* bmp, const Font* font, int x, int y, const char* text, int len, uint32_t colour);

}  // namespace mvp
