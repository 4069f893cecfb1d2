#include "arttext.h"

#include <cstring>

#include "platform/fonts.h"

ArtFont::ArtFont(const char* path, int height, int weight) {
    if (path && mvp::addPrivateFont(path) == 0)
        m_font = mvp::createFont("MVSpatial", height, weight, mvp::kCharsetAnsi);
}

ArtFont::~ArtFont() {
    if (m_font) mvp::releaseFont(m_font);
}

void writeArtText(std::vector<uint32_t>& argb, int stride, int x, int y, int w, int h, const ArtFont& f,
                  const char* text, uint32_t rgb) {
    if (!f.m_font || !text[0]) return;
    const mvp::PixelLayout layout{32, 0xFF000000u, 0x00FF0000u, 0x0000FF00u, 0x000000FFu};
    mvp::TextBitmap* bmp = mvp::createTextBitmap(w, h, layout);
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
            d = (d & 0xFF000000u) | (*px(i, j) & 0x00FFFFFFu);
        }
    }
    mvp::releaseTextBitmap(bmp);
}
