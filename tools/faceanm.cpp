/*
 * Paints one character's portrait pieces as flat rectangles into a pixel buffer, names regions of
 * it as sprites and adds the scripts that show them, returning the packed animation bytes. Scripts
 * refer to sprites, and root scripts to their part scripts, by number alone, so the order in which
 * sprites and scripts are added must match those numbers.
 */
#include "faceanm.h"

#include "anmbuild.h"
#include "sprtscript.h"

namespace {

// The regions don't overlap: body x 0-64, head 64-112, a 3 x 3 grid of marks 112-184, and the
// panel from 192.
constexpr int kTexW = 256, kTexH = 128;
constexpr int kBodyW = 64, kBodyH = 80, kHeadW = 48, kHeadH = 48, kMarkW = 24, kMarkH = 12;
constexpr int kPanelX = 192, kPanelY = 64, kPanelW = 64, kPanelH = 64;
constexpr float kHeadY = -56.0f, kMarkY = -48.0f;

// Pixels are stored blue, green, red, alpha and start transparent. fill clips at the right and
// bottom only, so x and y must not be negative.
struct Canvas {
    std::vector<uint8_t> px = std::vector<uint8_t>(static_cast<size_t>(kTexW) * kTexH * 4, 0);
    void fill(int x, int y, int w, int h, uint32_t argb) {
        for (int j = y; j < y + h && j < kTexH; j++)
            for (int i = x; i < x + w && i < kTexW; i++) {
                const size_t k = (static_cast<size_t>(j) * kTexW + i) * 4;
                px[k] = argb & 0xFF;
                px[k + 1] = (argb >> 8) & 0xFF;
                px[k + 2] = (argb >> 16) & 0xFF;
                px[k + 3] = argb >> 24;
            }
    }
};

// A part: shows its image at its place beside the root, bright on 2, dim on 3 and 8, gone on 1.
std::vector<uint8_t> part(int image, float y) {
    SprtScript s;
    s.op(0, 3, {sI(image)})
        .op(0, 48, {sF(0), sF(y), sF(0)})
        .op(0, 51, {sI(0)})
        .op(0, 58, {sI(10), sI(0), sI(255)});
    s.op(0, 63);
    // The closing 63 of each handler holds the script there; without it, 2 would run on through
    // the dimmer tints and into the ending.
    s.op(0, 64, {sI(2)}).op(0, 52, {sI(255), sI(255), sI(255)}).op(0, 63);
    s.op(0, 64, {sI(3)}).op(0, 52, {sI(128), sI(128), sI(128)}).op(0, 63);
    s.op(0, 64, {sI(8)}).op(0, 52, {sI(96), sI(96), sI(96)}).op(0, 63);
    // The end at time 10 matches the fade's length; an earlier one would cut the fade short.
    s.op(0, 64, {sI(1)}).op(0, 58, {sI(10), sI(0), sI(0)}).op(10, 1);
    return s.build();
}

// A root: no image of its own, at (x, y), with its three parts as children.
std::vector<uint8_t> root(float x, const int parts[3]) {
    SprtScript s;
    s.op(0, 48, {sF(x), sF(kFaceY), sF(0)});
    for (int k = 0; k < 3; k++) s.op(0, 88, {sI(parts[k])});
    s.op(0, 63);
    // These change nothing on the root itself; the parts do the tinting.
    for (int n : {2, 3, 8}) s.op(0, 64, {sI(n)}).op(0, 63);
    s.op(0, 64, {sI(1)}).op(10, 1);
    return s.build();
}

}  // namespace

std::vector<uint8_t> makeFaceAnm(int character) {
    const uint32_t body = character == 0 ? 0xFFC04848u : 0xFF4868C0u;
    const uint32_t head = character == 0 ? 0xFFF0D0B0u : 0xFFE0C8A8u;
    Canvas cv;
    cv.fill(0, 0, kBodyW, kBodyH, body);
    cv.fill(kBodyW, 0, kHeadW, kHeadH, head);
    // Nine expressions: a mouth that widens and rises.
    for (int e = 0; e < kFaceAnmExpressions; e++)
        cv.fill(kBodyW + kHeadW + (e % 3) * kMarkW + 2, (e / 3) * kMarkH + 4, 4 + 2 * e, 2 + e / 3,
                0xFF301818u);
    cv.fill(kPanelX, kPanelY, kPanelW, kPanelH, 0xC0202838u);
    AnmBuilder b;
    AnmEntry& en = b.entry(kTexW, kTexH, 1, character == 0 ? "face0" : "face1");
    en.embedded(1, kTexW, kTexH, cv.px);
    // All nine body images share one rectangle, which keeps heads starting at 9 and expressions at
    // 18.
    for (int e = 0; e < kFaceAnmExpressions; e++) en.sprite(0, 0, kBodyW, kBodyH);
    for (int e = 0; e < kFaceAnmExpressions; e++) en.sprite(kBodyW, 0, kHeadW, kHeadH);
    // Expression 8 has its cell at (160, 24); its 20 x 4 mark at (162, 28) stays inside the 24 x
    // 12 cell.
    for (int e = 0; e < kFaceAnmExpressions; e++)
        en.sprite(static_cast<float>(kBodyW + kHeadW + (e % 3) * kMarkW),
                  static_cast<float>((e / 3) * kMarkH), kMarkW, kMarkH);
    en.sprite(kPanelX, kPanelY, kPanelW, kPanelH);
    // Order is body, head, expression, as in the switch below.
    static const int kPartsA[3] = {0, 6, 7}, kPartsB[3] = {1, 2, 3};
    const float partY[3] = {0.0f, kHeadY, kMarkY};
    // Each pass must add exactly one script, or later numbers shift.
    for (int s = 0; s < kFaceAnmScriptCount; s++) {
        switch (s) {
            case 0:
            case 1: en.script(part(0, partY[0])); break;
            case 6:
            case 2: en.script(part(kFaceAnmExpressions, partY[1])); break;
            case 7:
            case 3: en.script(part(2 * kFaceAnmExpressions, partY[2])); break;
            case 4: en.script(root(kFaceRightX, kPartsB)); break;
            case 5: en.script(root(kFaceLeftX, kPartsA)); break;
            case 8:
                // The 64 x 64 image, scaled 4 by 2, covers 256 x 128 pixels.
                en.script(SprtScript()
                              .op(0, 111, {sI(0)})
                              .op(0, 3, {sI(kFaceAnmImageCount - 1)})
                              .op(0, 48, {sF(320), sF(240), sF(0)})
                              .op(0, 50, {sF(4), sF(2)})
                              .op(0, 63)
                              .op(0, 64, {sI(1)})
                              .op(0, 58, {sI(12), sI(0), sI(0)})
                              .op(12, 1)
                              .build());
                break;
        }
    }
    return b.build();
}
