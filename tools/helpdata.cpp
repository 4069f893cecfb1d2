#include "helpdata.h"

#include "anmbuild.h"
#include "sprtscript.h"

namespace {

constexpr int kLabelW = 256, kLabelH = 32;

// Texels of format 1 (bytes B, G, R, A).
void put(std::vector<uint8_t>& px, int w, int x, int y, uint32_t argb) {
    size_t i = (static_cast<size_t>(y) * w + x) * 4;
    px[i + 0] = argb & 0xFF;
    px[i + 1] = (argb >> 8) & 0xFF;
    px[i + 2] = (argb >> 16) & 0xFF;
    px[i + 3] = argb >> 24;
}

// Topic k's label: a framed bar with k + 1 pips in the topic's colour.
void drawLabel(std::vector<uint8_t>& px, int w, int k) {
    const int top = k * kLabelH;
    const uint32_t colour = helpPageColour(k) | 0xFF000000u;
    for (int y = 2; y < kLabelH - 2; y++) {
        for (int x = 2; x < kLabelW - 2; x++) {
            bool edge = y < 4 || y >= kLabelH - 4 || x < 4 || x >= kLabelW - 4;
            put(px, w, x, top + y, edge ? 0xFFFFFFFFu : 0xC0202030u);
        }
    }
    for (int p = 0; p <= k; p++)
        for (int y = 10; y < 22; y++)
            for (int x = 12 + p * 20; x < 24 + p * 20; x++) put(px, w, x, top + y, colour);
}

// A topic entry: fades in at its row, label 2 lights it, label 3 dims it, label 1 fades it out.
std::vector<uint8_t> topicScript(int k) {
    return SprtScript()
        .op(0, 3, {sI(k)})
        .op(0, 48, {sF(320.0f), sF(120.0f + 32.0f * k), sF(0.0f)})
        .op(0, 51, {sI(0)})
        .op(0, 58, {sI(10), sI(0), sI(255)})
        .op(0, 63)
        .op(0, 64, {sI(2)})
        .op(0, 52, {sI(255), sI(255), sI(255)})
        .op(0, 63)
        .op(0, 64, {sI(3)})
        .op(0, 52, {sI(128), sI(128), sI(128)})
        .op(0, 63)
        .op(0, 64, {sI(1)})
        .op(0, 58, {sI(10), sI(0), sI(0)})
        .op(10, 1)
        .build();
}

}  // namespace

uint32_t helpPageColour(int topic) {
    static const uint32_t kColours[8] = {0x203060, 0x206040, 0x604020, 0x502060,
                                         0x206060, 0x606020, 0x602030, 0x404040};
    return kColours[topic & 7];
}

std::vector<uint8_t> makeHelpAnm() {
    AnmBuilder b;
    // Texture 0: the eight topic labels, stacked.
    const int w = kLabelW, h = kLabelH * 8;
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4, 0);
    for (int k = 0; k < 8; k++) drawLabel(px, w, k);
    AnmEntry& labels = b.entry(w, h, 1, "helplabels");
    labels.embedded(1, w, h, px);
    for (int k = 0; k < 8; k++) labels.sprite(0, static_cast<float>(kLabelH * k), kLabelW, kLabelH);
    for (int k = 0; k < 8; k++) labels.script(topicScript(k));
    labels.script(SprtScript().build());  // 8: not used
    // Texture 1: receives the page; image 8 is the page, script 9 shows it full screen.
    AnmEntry& page = b.entry(kHelpPageWidth, kHelpPageHeight, 1, "@");
    page.sprite(0, 0, 640, 480);
    page.script(SprtScript()
                    .op(0, 3, {sI(8)})
                    .op(0, 48, {sF(320.0f), sF(240.0f), sF(0.0f)})
                    .op(0, 51, {sI(0)})
                    .op(0, 58, {sI(8), sI(0), sI(255)})
                    .op(0, 63)
                    .op(0, 64, {sI(1)})
                    .op(0, 58, {sI(8), sI(0), sI(0)})
                    .op(8, 1)
                    .build());
    return b.build();
}

std::vector<uint8_t> makeHelpPage(int topic) {
    std::vector<uint32_t> argb(static_cast<size_t>(kHelpPageWidth) * kHelpPageHeight, 0);
    const uint32_t bg = 0xFF000000u | helpPageColour(topic);
    auto at = [&](int x, int y) -> uint32_t& { return argb[static_cast<size_t>(y) * kHelpPageWidth + x]; };
    for (int y = 0; y < 480; y++) {
        for (int x = 0; x < 640; x++) {
            bool frame = x < 8 || x >= 632 || y < 8 || y >= 472;
            bool header = y >= 24 && y < 64 && x >= 24 && x < 616;
            // Body "text": short grey bars on every 24th row band, their lengths varying by line.
            int line = (y - 96) / 24, inLine = (y - 96) % 24;
            int len = 360 + ((line * 97 + topic * 53) % 220);
            bool text = y >= 96 && y < 456 && inLine < 10 && x >= 48 && x < 48 + len;
            at(x, y) = frame ? 0xFFFFFFFFu : header ? 0xFF101018u : text ? 0xFFC8C8D0u : bg;
        }
    }
    // Topic number as pips in the header.
    for (int p = 0; p <= topic; p++)
        for (int y = 34; y < 54; y++)
            for (int x = 40 + p * 32; x < 60 + p * 32; x++) at(x, y) = 0xFFFFFFFFu;
    return anmPng(kHelpPageWidth, kHelpPageHeight, argb);
}
