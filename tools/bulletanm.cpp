#include "bulletanm.h"

#include <algorithm>

#include "anmbuild.h"
#include "sprtscript.h"

namespace {

constexpr int kTexW = 512, kTexH = 512;
constexpr int kI0 = 10000;
constexpr int kItemImage = 492, kCollectImage = 493;  // a film chip and the ring of its collection

// Bullet colours 0-15: grey, red, red, magenta, magenta, blue, blue, cyan, cyan, green, green,
// green, yellow, yellow, orange, white (the photo bonus groups colours this way).
constexpr uint32_t kPalette[16] = {
    0xFFA0A0A0u, 0xFFFF3030u, 0xFFD02020u, 0xFFFF40FFu, 0xFFC020C0u, 0xFF4060FFu, 0xFF2040C0u, 0xFF40FFFFu,
    0xFF20C0C0u, 0xFF40FF40u, 0xFF20C020u, 0xFF80FF20u, 0xFFFFFF40u, 0xFFD0D020u, 0xFFFF9020u, 0xFFFFFFFFu};

struct Rect {
    int x, y, w, h;
};

// Where image n lies in the texture.
Rect imageRect(int n) {
    auto cell = [](int i, int size, int y0) {
        int perRow = kTexW / size;
        return Rect{(i % perRow) * size, y0 + (i / perRow) * size, size, size};
    };
    if (n < 320) return cell(n, 16, 0);                             // y 0-159
    if (n < 368) return cell(n - 320, 32, 160);                     // types 18-23
    if (n >= 430 && n < 438) return cell(48 + (n - 430), 32, 160);  // type 26
    if (n >= 368 && n < 372) return cell(n - 368, 64, 288);         // type 27
    if (n >= 438 && n < 442) return cell(4 + (n - 438), 64, 288);   // type 28
    if (n >= 476 && n < 492) return cell(n - 476, 16, 352);         // type 29
    if (n == kItemImage || n == kCollectImage) return cell(n - kItemImage, 16, 368);
    if (n >= 496) return Rect{0, 384 + 8 * (n - 496), kTexW, 8};  // curved-laser bands
    return cell(16 + (n % 16), 16, 352);                          // unused numbers
}

int colourOf(int n) {
    if (n >= 320 && n < 368) return (n - 320) % 8;
    if (n >= 496) return n - 496;
    return n % 16;
}

void put(std::vector<uint8_t>& px, int x, int y, uint32_t argb) {
    size_t i = (static_cast<size_t>(y) * kTexW + x) * 4;
    px[i + 0] = argb & 0xFF;
    px[i + 1] = (argb >> 8) & 0xFF;
    px[i + 2] = (argb >> 16) & 0xFF;
    px[i + 3] = argb >> 24;
}

uint32_t mix(uint32_t a, uint32_t b, int t) {  // t of 255 towards b
    uint32_t out = 0;
    for (int s = 0; s < 32; s += 8) {
        int ca = (a >> s) & 0xFF, cb = (b >> s) & 0xFF;
        out |= static_cast<uint32_t>(ca + (cb - ca) * t / 255) << s;
    }
    return out;
}

// A round bullet: white core, coloured body, a clear texel around it.
void drawOrb(std::vector<uint8_t>& px, const Rect& r, uint32_t colour) {
    const int cx2 = r.w, cy2 = r.h;  // centre times two
    const int rad = r.w / 2 - 1;
    for (int y = 0; y < r.h; y++) {
        for (int x = 0; x < r.w; x++) {
            int dx = 2 * x + 1 - cx2, dy = 2 * y + 1 - cy2;
            int d2 = dx * dx + dy * dy, R2 = 4 * rad * rad;
            if (d2 > R2) continue;
            int t = 255 * d2 / (R2 ? R2 : 1);
            put(px, r.x + x, r.y + y, mix(0xFFFFFFFFu, colour, t < 96 ? 0 : (t - 96) * 255 / 159));
        }
    }
}

void drawBand(std::vector<uint8_t>& px, const Rect& r, uint32_t colour) {
    for (int y = 0; y < r.h; y++) {
        int edge = y < r.h / 2 ? y : r.h - 1 - y;
        uint32_t c = mix(colour, 0xFFFFFFFFu, edge * 255 / (r.h / 2));
        for (int x = 0; x < r.w; x++) put(px, r.x + x, r.y + y, c);
    }
}

// A laser body: across its width a clear texel at each side, the colour at the edges turning
// white towards the core; the same in every row, so stretching keeps the band.
void drawLaserBody(std::vector<uint8_t>& px, const Rect& r, uint32_t colour) {
    const int half = r.w / 2;
    for (int x = 1; x < r.w - 1; x++) {
        const int fromEdge = x < half ? x - 1 : r.w - 2 - x;
        const uint32_t c = mix(colour, 0xFFFFFFFFu, std::min(255, fromEdge * 255 / (half - 2)));
        for (int y = 0; y < r.h; y++) put(px, r.x + x, r.y + y, c);
    }
}

// The item: a pale frame of film with a dark window and sprocket holes along both sides.
void drawFilmChip(std::vector<uint8_t>& px, const Rect& r) {
    constexpr uint32_t kRim = 0xFF303030u, kBody = 0xFFF0E8C0u, kWindow = 0xFF60A0FFu;
    for (int y = 1; y < r.h - 1; y++) {
        for (int x = 2; x < r.w - 2; x++) {
            const bool rim = y == 1 || y == r.h - 2 || x == 2 || x == r.w - 3;
            const bool hole = (x == 4 || x == r.w - 5) && y % 3 == 0 && y > 1 && y < r.h - 2;
            const bool window = x >= 6 && x <= r.w - 7 && y >= 4 && y <= r.h - 5;
            put(px, r.x + x, r.y + y, rim || hole ? kRim : window ? kWindow : kBody);
        }
    }
}

// The collection: a thin bright ring, fading towards its inside.
void drawRing(std::vector<uint8_t>& px, const Rect& r) {
    for (int y = 0; y < r.h; y++) {
        for (int x = 0; x < r.w; x++) {
            const int dx = 2 * x + 1 - r.w, dy = 2 * y + 1 - r.h;
            const int d2 = dx * dx + dy * dy, outer = (r.w - 2) * (r.w - 2), inner = (r.w - 6) * (r.w - 6);
            if (d2 > outer || d2 < inner) continue;
            const int a = 255 * (d2 - inner) / (outer - inner);
            put(px, r.x + x, r.y + y, (static_cast<uint32_t>(a) << 24) | 0x00C0FFFFu);
        }
    }
}

bool isBulletScript(int n) {
    return (n >= 35 && n <= 52) || (n >= 70 && n <= 76) || n == 100 || n == 101 || n == 203 || n == 205 ||
           n == 257 || n == 258 || n == 275;
}

// A bullet: image 0 shown rotated along its flight; interrupt 2 shows image 0 again; 7 and 8 play
// the appearance (image 2, or image 0 for the types whose image 2 is not a glow) and then set
// I0; interrupt 1 fades out and ends.
std::vector<uint8_t> bulletScript(int n) {
    // Types without remapping (24, 25, 30) name real images.
    const bool direct = n == 100 || n == 101 || n == 258;
    const int body = direct ? 320 + (n % 8) : 0;
    const bool glow = !direct && !(n >= 70 && n <= 76) && n != 203 && n != 205;
    const int appear = glow ? 2 : body;
    return SprtScript()
        .op(0, 3, {sI(body)})
        .op(0, 67, {sI(1)})
        .op(0, 82, {sI(1)})
        .op(0, 63)
        .op(0, 64, {sI(2)})
        .op(0, 3, {sI(body)})
        .op(0, 63)
        .op(0, 64, {sI(7)})
        .op(0, 64, {sI(8)})
        .op(0, 3, {sI(appear)})
        .op(0, 50, {sF(2.5f), sF(2.5f)})
        .op(0, 60, {sI(8), sI(0), sF(1.0f), sF(1.0f)})
        .op(8, 6, {sI(kI0), sI(1)})
        .op(8, 3, {sI(body)})
        .op(8, 63)
        .op(0, 64, {sI(1)})
        .op(0, 58, {sI(10), sI(0), sI(0)})
        .op(10, 1)
        .build();
}

// Shows an image and waits; interrupt 1 fades it out and ends it.
std::vector<uint8_t> persistScript(int image, bool additive) {
    SprtScript s;
    s.op(0, 3, {sI(image)});
    if (additive) s.op(0, 66, {sI(1)});
    return s.op(0, 63).op(0, 64, {sI(1)}).op(0, 58, {sI(8), sI(0), sI(0)}).op(8, 1).build();
}

// A short additive flash that grows, fades and ends by itself.
std::vector<uint8_t> flashScript(int image) {
    return SprtScript()
        .op(0, 3, {sI(image)})
        .op(0, 66, {sI(1)})
        .op(0, 60, {sI(16), sI(0), sF(2.0f), sF(2.0f)})
        .op(0, 58, {sI(16), sI(0), sI(0)})
        .op(16, 1)
        .build();
}

std::vector<uint8_t> scriptOf(int n) {
    if (n == 0) return SprtScript().op(0, 66, {sI(1)}).op(0, 63).build();  // host: no image, never ends
    if (isBulletScript(n)) return bulletScript(n);
    if (n >= 54 && n <= 69) return persistScript(288 + (n - 54), true);  // laser origin glows
    if (n == 78) return persistScript(288, true);                        // focus marker
    if (n == 79) return persistScript(kItemImage, false);
    if (n == 80) return flashScript(kCollectImage);
    if (n == 139 || n == 140) return persistScript(300 + (n - 139), true);
    if (n == 141)
        return SprtScript()
            .op(0, 3, {sI(302)})
            .op(0, 66, {sI(1)})
            .op(0, 88, {sI(139)})
            .op(0, 88, {sI(140)})
            .op(0, 63)
            .build();
    if (n >= 259 && n <= 290 && (n % 2 == 0 || n < 277))
        return persistScript(496 + (n % 16), true);  // curved bodies
    // Cancel effects (4-34 even, 277-387 odd) and every other number.
    return flashScript(288 + (n % 16));
}

std::vector<uint8_t> drawTexture() {
    std::vector<uint8_t> px(static_cast<size_t>(kTexW) * kTexH * 4, 0);
    for (int n = 0; n < kBulletAnmImages; n++) {
        Rect r = imageRect(n);
        uint32_t c = kPalette[colourOf(n) & 15];
        if (n >= 496) drawBand(px, r, c);
        else if (n >= kBulletAnmLaserImage && n < kBulletAnmLaserImage + 16) drawLaserBody(px, r, c);
        else if (n == kItemImage) drawFilmChip(px, r);
        else if (n == kCollectImage) drawRing(px, r);
        else drawOrb(px, r, c);
    }
    return px;
}

}  // namespace

std::vector<uint32_t> bulletAnmImage(int n, int* width, int* height) {
    const std::vector<uint8_t> px = drawTexture();
    const Rect r = imageRect(n);
    *width = r.w;
    *height = r.h;
    std::vector<uint32_t> out;
    for (int y = 0; y < r.h; y++)
        for (int x = 0; x < r.w; x++) {
            const size_t i = (static_cast<size_t>(r.y + y) * kTexW + r.x + x) * 4;
            out.push_back(static_cast<uint32_t>(px[i]) | (static_cast<uint32_t>(px[i + 1]) << 8) |
                          (static_cast<uint32_t>(px[i + 2]) << 16) |
                          (static_cast<uint32_t>(px[i + 3]) << 24));
        }
    return out;
}

std::vector<uint8_t> makeBulletAnm() {
    const std::vector<uint8_t> px = drawTexture();
    AnmBuilder b;
    AnmEntry& e = b.entry(kTexW, kTexH, 1, "bullet");
    e.embedded(1, kTexW, kTexH, px);
    for (int n = 0; n < kBulletAnmImages; n++) {
        Rect r = imageRect(n);
        e.sprite(static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.w),
                 static_cast<float>(r.h));
    }
    for (int n = 0; n < kBulletAnmScripts; n++) e.script(scriptOf(n));
    return b.build();
}
