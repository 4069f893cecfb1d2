/*
 * Paints enemy, boss and cut-in pictures into memory and packs each with its sprites and scripts
 * as animation file bytes. Each maker follows the same path: draw on a square Canvas, hand its
 * pixels to an AnmEntry of the same size, name the sprite rectangles with image(), then add the
 * scripts. Scripts refer to sprites by number, so the order of the image() calls must match the
 * numbers given to bodyScript and to the inline scripts. The group number only shifts the colours.
 */
#include "enemyanm.h"

#include <cmath>

#include "anmbuild.h"
#include "sprtscript.h"

namespace {

// A cell of the texture in texels, with (x, y) at its upper left corner.
struct Rect {
    int x, y, w, h;
};

// A square texture in format 1 (bytes B, G, R, A) with soft-edged shapes; later shapes are
// blended over earlier ones by their coverage.
class Canvas {
public:
    // The canvas starts as zero bytes, fully transparent, so texels no shape touches stay
    // invisible.
    explicit Canvas(int size) : m_size(size), m_px(static_cast<size_t>(size) * size * 4, 0) {}
    int m_size;
    std::vector<uint8_t> m_px;

    // Lays one texel of colour over what is there. Points outside the canvas are dropped, so
    // shapes may run over its border, but nothing clips them to their own cell. Coverage above 1
    // counts as 1, which lets callers pass a plain distance to the edge.
    void blend(int x, int y, uint32_t argb, float cover) {
        if (x < 0 || y < 0 || x >= m_size || y >= m_size || cover <= 0.0f) return;
        const float a = cover > 1.0f ? 1.0f : cover;
        const float sa = static_cast<float>(argb >> 24) / 255.0f * a;
        uint8_t* p = &m_px[(static_cast<size_t>(y) * m_size + x) * 4];
        // The stored colour is not multiplied by its alpha, so the weighted sum is divided by the
        // resulting alpha oa. Half-covering white over opaque black gives oa = 1 and 127 in each
        // colour; over an empty texel it gives full white with alpha 128.
        const float da = p[3] / 255.0f, oa = sa + da * (1.0f - sa);
        for (int c = 0; c < 3; c++) {
            const float s = static_cast<float>((argb >> (8 * c)) & 0xFF), d = p[c];
            // The test on oa avoids dividing zero by zero when a fully transparent colour meets an
            // empty texel.
            p[c] = static_cast<uint8_t>(oa > 0.0f ? (s * sa + d * da * (1.0f - sa)) / oa : 0.0f);
        }
        p[3] = static_cast<uint8_t>(oa * 255.0f + 0.5f);
    }
    // An ellipse of radii (rx, ry) about (cx, cy), a one-texel soft edge; `shade` darkens it
    // towards the lower right so it reads as round.
    void ellipse(float cx, float cy, float rx, float ry, uint32_t argb, float shade = 0.0f) {
        for (int y = static_cast<int>(cy - ry - 1); y <= static_cast<int>(cy + ry + 1); y++)
            for (int x = static_cast<int>(cx - rx - 1); x <= static_cast<int>(cx + rx + 1); x++) {
                const float dx = (static_cast<float>(x) + 0.5f - cx) / rx,
                            dy = (static_cast<float>(y) + 0.5f - cy) / ry;
                const float d = std::sqrt(dx * dx + dy * dy);
                // Converts the relative distance into texels from the edge, using the smaller
                // radius. On a circle of radius 10, a texel centre 9.5 from the middle has d =
                // 0.95 and half coverage; from 9 inwards it is full.
                const float cover = (1.0f - d) * (rx < ry ? rx : ry);
                if (cover <= 0.0f) continue;
                // dx + dy is negative towards the upper left, where darker() returns the colour
                // unchanged, so only the lower right half is shaded.
                blend(x, y, darker(argb, shade * (dx + dy) * 0.5f), cover);
            }
    }
    // A ring between radii r0 and r1.
    void ring(float cx, float cy, float r0, float r1, uint32_t argb) {
        for (int y = static_cast<int>(cy - r1 - 1); y <= static_cast<int>(cy + r1 + 1); y++)
            for (int x = static_cast<int>(cx - r1 - 1); x <= static_cast<int>(cx + r1 + 1); x++) {
                const float dx = static_cast<float>(x) + 0.5f - cx, dy = static_cast<float>(y) + 0.5f - cy;
                const float d = std::sqrt(dx * dx + dy * dy);
                // Coverage is the distance to the nearer border: for radii 27 and 30 it is 0.5 at
                // 27.5 and full at 28.5. Outside the ring it is negative and blend drops it.
                blend(x, y, argb, std::fmin(d - r0, r1 - d));
            }
    }
    // A filled triangle (no soft edge).
    void triangle(float ax, float ay, float bx, float by, float qx, float qy, uint32_t argb) {
        const int x0 = static_cast<int>(std::fmin(ax, std::fmin(bx, qx))),
                  x1 = static_cast<int>(std::fmax(ax, std::fmax(bx, qx))) + 1;
        const int y0 = static_cast<int>(std::fmin(ay, std::fmin(by, qy))),
                  y1 = static_cast<int>(std::fmax(ay, std::fmax(by, qy))) + 1;
        auto side = [](float px, float py, float ux, float uy, float vx, float vy) {
            // The sign tells on which side of the line from u to v the point p lies.
            return (vx - ux) * (py - uy) - (vy - uy) * (px - ux);
        };
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++) {
                const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
                const float s0 = side(px, py, ax, ay, bx, by), s1 = side(px, py, bx, by, qx, qy),
                            s2 = side(px, py, qx, qy, ax, ay);
                // Accepts all signs alike in either direction, so the corners may be given
                // clockwise or counterclockwise.
                if ((s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0))
                    blend(x, y, argb, 1.0f);
            }
    }
    // Scales the colours by 1 - 0.6t and keeps the alpha: t = 0.5 turns 200 into 140. t must stay
    // below about 1.67, where the factor would turn negative; the largest used here is 0.9.
    static uint32_t darker(uint32_t argb, float t) {
        if (t <= 0.0f) return argb;
        uint32_t out = argb & 0xFF000000u;
        for (int c = 0; c < 24; c += 8)
            out |= static_cast<uint32_t>(static_cast<float>((argb >> c) & 0xFF) * (1.0f - 0.6f * t)) << c;
        return out;
    }
};

constexpr uint32_t kWhite = 0xFFFFFFFFu, kInk = 0xFF181020u;
// Body colours, turned by the group so neighbouring groups differ.
constexpr uint32_t kHues[6] = {0xFFE04050u, 0xFF4070F0u, 0xFF40C060u, 0xFFE0C030u, 0xFFB050E0u, 0xFF30C0D0u};
// Wraps around the six colours: group 4 with k = 3 takes entry 1. The group must not be negative.
uint32_t hue(int group, int k) { return kHues[(group + k) % 6]; }
// Replaces the alpha rather than scaling it.
uint32_t alpha(uint32_t argb, uint8_t a) { return (argb & 0xFFFFFFu) | static_cast<uint32_t>(a) << 24; }

// A small enemy: a round body with a pale core, two wings and an eye, in a size x size cell.
void drawSmall(Canvas& cv, const Rect& r, uint32_t body) {
    const float cx = static_cast<float>(r.x) + r.w * 0.5f, cy = static_cast<float>(r.y) + r.h * 0.5f;
    // The figure is laid out for a 32-texel cell and scaled by u, so the large enemy uses the same
    // drawing. The wings reach 9 + 7 = 16 units sideways, exactly half the cell.
    const float u = static_cast<float>(r.w) / 32.0f;
    cv.ellipse(cx - 9 * u, cy - 2 * u, 7 * u, 10 * u, alpha(body, 0x90));
    cv.ellipse(cx + 9 * u, cy - 2 * u, 7 * u, 10 * u, alpha(body, 0x90));
    // The dark disc is one unit wider than the body drawn over it, which leaves an outline. It
    // also covers the inner parts of the wings, so the wings must come first.
    cv.ellipse(cx, cy, 10 * u, 10 * u, kInk);
    cv.ellipse(cx, cy, 9 * u, 9 * u, body, 0.8f);
    cv.ellipse(cx - 2 * u, cy - 2 * u, 4 * u, 4 * u, alpha(kWhite, 0xC0));
    cv.ellipse(cx, cy + 1 * u, 2 * u, 3 * u, kInk);
}

// Unlike drawSmall, this uses fixed texel sizes. The outer discs reach 20 + 9 = 29 from the
// centre, so the cell must be at least 58 wide to hold them.
void drawBoss(Canvas& cv, const Rect& r, uint32_t body, uint32_t trim) {
    const float cx = static_cast<float>(r.x) + r.w * 0.5f, cy = static_cast<float>(r.y) + r.h * 0.5f;
    for (int k = 0; k < 8; k++) {
        // The step is a quarter of pi, spreading the eight discs evenly round the circle.
        const float a = static_cast<float>(k) * 0.785398f;
        cv.ellipse(cx + std::cos(a) * 20.0f, cy + std::sin(a) * 20.0f, 9.0f, 9.0f, alpha(trim, 0xD0), 0.5f);
    }
    cv.ellipse(cx, cy, 21.0f, 21.0f, kInk);
    cv.ellipse(cx, cy, 19.0f, 19.0f, body, 0.9f);
    cv.ellipse(cx, cy, 8.0f, 8.0f, trim, 0.6f);
    cv.ellipse(cx - 2.0f, cy - 3.0f, 3.0f, 3.0f, kWhite);
}

// The portrait: a panel fading at its edges behind a head-and-shoulders figure.
void drawPortrait(Canvas& cv, const Rect& r, uint32_t dress, uint32_t hair) {
    for (int y = 0; y < r.h; y++)
        for (int x = 0; x < r.w; x++) {
            // The panel fades over 24 texels: coverage is 0 on the border, one half at 12 texels
            // in, and full from 24. The smaller of both directions counts, so corners fade as
            // well.
            const float fx = std::fmin(x, r.w - 1 - x) / 24.0f, fy = std::fmin(y, r.h - 1 - y) / 24.0f;
            cv.blend(r.x + x, r.y + y, alpha(Canvas::darker(dress, 0.9f), 0x90), std::fmin(fx, fy));
        }
    const float cx = static_cast<float>(r.x) + r.w * 0.5f, top = static_cast<float>(r.y);
    cv.triangle(cx, top + 110, cx - 70, top + 224, cx + 70, top + 224, dress);
    cv.ellipse(cx, top + 150, 40.0f, 26.0f, dress, 0.5f);
    cv.triangle(cx, top + 150, cx - 14, top + 124, cx + 14, top + 124, kWhite);
    // The head is built back to front: hair, side locks, face, then a flat fringe over the
    // forehead. Changing the order would hide the face under the hair.
    cv.ellipse(cx, top + 78, 44.0f, 48.0f, hair, 0.7f);
    cv.ellipse(cx - 36, top + 120, 12.0f, 34.0f, hair, 0.7f);
    cv.ellipse(cx + 36, top + 120, 12.0f, 34.0f, hair, 0.7f);
    cv.ellipse(cx, top + 90, 32.0f, 34.0f, 0xFFF4DCC8u, 0.3f);
    cv.ellipse(cx, top + 60, 38.0f, 16.0f, hair, 0.5f);
    for (float ex : {-13.0f, 13.0f}) {
        cv.ellipse(cx + ex, top + 92, 6.0f, 8.0f, kInk);
        cv.ellipse(cx + ex, top + 93, 4.0f, 6.0f, dress);
        cv.ellipse(cx + ex - 2, top + 89, 2.0f, 2.0f, kWhite);
    }
    cv.ellipse(cx, top + 110, 5.0f, 2.0f, 0xFFC06060u);
}

// Adds a cell as the entry's next sprite.
void image(AnmEntry& e, const Rect& r) {
    e.sprite(static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.w),
             static_cast<float>(r.h));
}

// Shows `img`, then breathes (a slight squash and stretch) for as long as the sprite lives; the
// turning variants lean by `lean` radians.
std::vector<uint8_t> bodyScript(int img, float lean) {
    SprtScript s;
    s.op(0, 3, {sI(img)});
    if (lean != 0.0f) s.op(0, 67, {sI(1)}).op(0, 49, {sF(0.0f), sF(0.0f), sF(lean)});
    // One cycle lasts 40 ticks: stretch from 0 to 20, return from 20 to 40, then a jump to the
    // label with the time set back to 0. The lean above is set outside the loop.
    s.label("breathe")
        .op(0, 60, {sI(20), sI(0), sF(1.08f), sF(0.94f)})
        .op(20, 60, {sI(20), sI(0), sF(1.0f), sF(1.0f)})
        .op(40, 4, {sAt("breathe"), sI(0)});
    return s.build();
}

}  // namespace

std::vector<uint8_t> makeEnemyAnm(int group) {
    constexpr int kTex = 128;
    Canvas cv(kTex);
    Rect small[kEnmAnmKinds];
    for (int k = 0; k < kEnmAnmKinds; k++) {
        // The small cells stand side by side in the top row, and the large one lies directly
        // below, so no two cells overlap.
        small[k] = {k * kEnmAnmSmallSize, 0, kEnmAnmSmallSize, kEnmAnmSmallSize};
        drawSmall(cv, small[k], hue(group, k));
    }
    const Rect large{0, kEnmAnmSmallSize, kEnmAnmLargeSize, kEnmAnmLargeSize};
    drawSmall(cv, large, hue(group, kEnmAnmKinds));
    AnmBuilder b;
    AnmEntry& e = b.entry(kTex, kTex, 1, "enemy");
    e.embedded(1, kTex, kTex, cv.m_px);
    // Sprite k shows kind k, and the large enemy follows as sprite kEnmAnmKinds, the number its
    // script uses.
    for (const Rect& r : small) image(e, r);
    image(e, large);
    // Each kind gets these variants in this order, so kind k with variant v is script k *
    // kEnmAnmScriptsPerKind + v. The large enemy has a single upright script after all of them.
    static const float kLeans[kEnmAnmScriptsPerKind] = {0.0f, -0.25f, 0.25f, -0.1f, 0.1f};
    for (int k = 0; k < kEnmAnmKinds; k++)
        for (float lean : kLeans) e.script(bodyScript(k, lean));
    e.script(bodyScript(kEnmAnmKinds, 0.0f));
    return b.build();
}

std::vector<uint8_t> makeBossAnm(int group) {
    constexpr int kTex = 128;
    Canvas cv(kTex);
    const Rect body{0, 0, kBossAnmBodySize, kBossAnmBodySize};
    drawBoss(cv, body, hue(group, 0), hue(group, 3));
    const Rect ringRect{kBossAnmBodySize, 0, kBossAnmBodySize, kBossAnmBodySize};
    // The centre is written as 32, half of a 64-texel cell, and does not follow kBossAnmBodySize.
    // The two must change together.
    cv.ring(ringRect.x + 32.0f, 32.0f, 27.0f, 30.0f, alpha(hue(group, 3), 0xA0));
    for (int k = 0; k < 6; k++) {
        const float a = static_cast<float>(k) * 1.0472f;
        // The six beads sit 60 degrees apart at 28.5, the middle of the ring. With radius 3 they
        // reach 31.5 and stay inside the cell.
        cv.ellipse(ringRect.x + 32.0f + std::cos(a) * 28.5f, 32.0f + std::sin(a) * 28.5f, 3.0f, 3.0f, kWhite);
    }
    AnmBuilder b;
    AnmEntry& e = b.entry(kTex, kTex, 1, "boss");
    e.embedded(1, kTex, kTex, cv.m_px);
    image(e, body);
    image(e, ringRect);
    e.script(bodyScript(0, 0.0f));
    // Script 1 shows sprite 1, the ring, apart from the body's script 0, so the ring can turn
    // while the body only breathes.
    e.script(SprtScript()
                 .op(0, 3, {sI(1)})
                 .op(0, 67, {sI(1)})
                 .op(0, 53, {sF(0.0f), sF(0.0f), sF(0.03f)})
                 .op(0, 63)
                 .build());
    return b.build();
}

std::vector<uint8_t> makeCutInAnm(int group) {
    constexpr int kTex = 256;
    Canvas cv(kTex);
    const Rect r{0, 0, kCutInWidth, kCutInHeight};
    // The hair takes a hue three steps on from the dress and darkened to 70 percent, so the two
    // stay distinct in each group.
    drawPortrait(cv, r, hue(group, 1), Canvas::darker(hue(group, 4), 0.5f));
    AnmBuilder b;
    AnmEntry& e = b.entry(kTex, kTex, 1, "cutin");
    e.embedded(1, kTex, kTex, cv.m_px);
    image(e, r);
    // Slides in from the right while fading in, stays two seconds, then fades out; the card
    // deletes the sprite when it ends.
    constexpr float kFromX = static_cast<float>(kCutInRestX) + 96.0f;
    // Slide and fade-in both start at 0 and take 30 ticks, covering 96 units to the resting place.
    // The fade-out starts at 150, which leaves 120 ticks at rest, and ends at 190. Full strength
    // is alpha 0xE0, so the portrait stays slightly see-through.
    e.script(SprtScript()
                 .op(0, 3, {sI(0)})
                 .op(0, 48, {sF(kFromX), sF(kCutInRestY), sF(0.0f)})
                 .op(0, 51, {sI(0)})
                 .op(0, 56, {sI(30), sI(0), sF(kCutInRestX), sF(kCutInRestY), sF(0.0f)})
                 .op(0, 58, {sI(30), sI(0), sI(0xE0)})
                 .op(150, 58, {sI(40), sI(0), sI(0)})
                 .op(150, 63)
                 .build());
    return b.build();
}
