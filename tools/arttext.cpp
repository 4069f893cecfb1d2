/*
 * Draws words by having the platform rasterise them into a scratch bitmap, then carrying the
 * result over to the caller's pixels. writeArtText copies the picture in, draws on it and copies
 * the colours back; drawArtText instead measures the text, takes its coverage as a mask and blends
 * a tint through that. Without a loaded font no text is drawn and widths are 0.
 */
#include "arttext.h"

#include <algorithm>
#include <cstring>

#include "platform/fonts.h"

namespace {
// 0xAARRGGBB, as the tools' images hold their pixels.
const mvp::PixelLayout kArgbLayout{32, 0xFF000000u, 0x00FF0000u, 0x0000FF00u, 0x000000FFu};
}  // namespace

ArtFont::ArtFont(const char* path, int height, int weight) {
    // The face is created only once the file has been registered; if either step fails m_font
    // stays null, which the text functions test for.
    if (path && mvp::addPrivateFont(path) == 0)
        m_font = mvp::createFont("MVSpatial", height, weight, mvp::kCharsetAnsi);
}

ArtFont::~ArtFont() {
    if (m_font) mvp::releaseFont(m_font);
}

void writeArtText(std::vector<uint32_t>& argb, int stride, int x, int y, int w, int h, const ArtFont& f,
                  const char* text, uint32_t rgb) {
    if (!f.m_font || !text[0]) return;
    mvp::TextBitmap* bmp = mvp::createTextBitmap(w, h, kArgbLayout);
    if (!bmp) return;
    auto px = [&](int i, int j) { return reinterpret_cast<uint32_t*>(bmp->pixels + j * bmp->pitch) + i; };
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++) *px(i, j) = argb[static_cast<size_t>(y + j) * stride + x + i];
    // 0x00BBGGRR for the rasteriser.
    uint32_t bgr = ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
    mvp::drawText(bmp, f.m_font, 0, 0, text, static_cast<int>(std::strlen(text)), bgr);
    for (int j = 0; j < h; j++) {
        for (int i = 0; i < w; i++) {
            uint32_t& d = argb[static_cast<size_t>(y + j) * stride + x + i];
            // Alpha comes from the image, so text over a fully transparent pixel stays invisible;
            // blendCoverage raises the alpha instead.
            d = (d & 0xFF000000u) | (*px(i, j) & 0x00FFFFFFu);
        }
    }
    mvp::releaseTextBitmap(bmp);
}

int artTextWidth(const ArtFont& font, const char* text) {
    if (!font.m_font || !text[0]) return 0;
    mvp::TextBitmap* bmp = mvp::createTextBitmap(2048, 4, kArgbLayout);
    if (!bmp) return 0;
    const int advance =
        mvp::drawText(bmp, font.m_font, 0, 0, text, static_cast<int>(std::strlen(text)), 0x00FFFFFFu);
    mvp::releaseTextBitmap(bmp);
    return std::max(advance, 0);
}

std::vector<uint8_t> artTextCoverage(const ArtFont& font, const char* text, int w, int h, int x) {
    // Sized before the early returns, so callers get a full mask of zeros that blendCoverage can
    // index even when nothing was drawn.
    std::vector<uint8_t> mask(static_cast<size_t>(w) * h, 0);
    if (!font.m_font || !text[0] || w < 1 || h < 1) return mask;
    mvp::TextBitmap* bmp = mvp::createTextBitmap(w, h, kArgbLayout);
    if (!bmp) return mask;
    // White on black: the red channel is the coverage.
    mvp::drawText(bmp, font.m_font, x, 0, text, static_cast<int>(std::strlen(text)), 0x00FFFFFFu);
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++) {
            uint32_t p;
            std::memcpy(&p, bmp->pixels + static_cast<size_t>(j) * bmp->pitch + 4 * i, 4);
            mask[static_cast<size_t>(j) * w + i] = static_cast<uint8_t>((p >> 16) & 0xFF);
        }
    mvp::releaseTextBitmap(bmp);
    return mask;
}

// No clipping is done: the rectangle must lie inside the image.
void blendCoverage(std::vector<uint32_t>& argb, int stride, int x, int y, int w, int h,
                   const std::vector<uint8_t>& mask, uint32_t rgb) {
    for (int j = 0; j < h; j++) {
        for (int i = 0; i < w; i++) {
            const uint32_t a = mask[static_cast<size_t>(j) * w + i];
            if (!a) continue;
            uint32_t& d = argb[static_cast<size_t>(y + j) * stride + x + i];
            uint32_t out = 0;
            for (int c = 0; c < 24; c += 8) {
                const uint32_t s = (rgb >> c) & 0xFF, o = (d >> c) & 0xFF;
                // The weights add up to 255, so a channel can't spill into the next: tint 200 over
                // 100 at coverage 51 gives (10200 + 20400) / 255 = 120.
                out |= ((s * a + o * (255 - a)) / 255) << c;
            }
            const uint32_t alpha = std::max(d >> 24, a);
            d = (alpha << 24) | out;
        }
    }
}

void drawArtText(std::vector<uint32_t>& argb, int stride, int x, int y, int w, int h, const ArtFont& font,
                 const char* text, uint32_t rgb, bool edge) {
    if (!font.m_font) return;
    // A 60-pixel text in a width of 100 starts at 20; text wider than the rectangle starts at 0
    // and loses its right end.
    const int left = std::max(0, (w - artTextWidth(font, text)) / 2);
    std::vector<uint8_t> mask = artTextCoverage(font, text, w, h, left);
    if (edge) {
        // The mask grown by a pixel, in near-black, under the text.
        std::vector<uint8_t> grown(mask.size(), 0);
        // Each cell takes the highest coverage of its 3 x 3 neighbourhood. The second buffer
        // matters: in place, grown cells would feed later ones and the edge would spread.
        for (int j = 0; j < h; j++)
            for (int i = 0; i < w; i++) {
                uint8_t m = 0;
                for (int dj = -1; dj <= 1; dj++)
                    for (int di = -1; di <= 1; di++) {
                        const int u = i + di, v = j + dj;
                        if (u >= 0 && u < w && v >= 0 && v < h)
                            m = std::max(m, mask[static_cast<size_t>(v) * w + u]);
                    }
                grown[static_cast<size_t>(j) * w + i] = m;
            }
        blendCoverage(argb, stride, x, y, w, h, grown, 0x101018);
    }
    blendCoverage(argb, stride, x, y, w, h, mask, rgb);
}
