#include "selectanm.h"

#include "sprtscript.h"

namespace {

constexpr int kFadeIn = 12;
constexpr int kFadeOut = 10;
constexpr float kCellX = 88.0f, kCellY = 96.0f, kCellStep = 30.0f;
constexpr float kSlide = 220.0f;

// Appends the end label: fade out, then the sprite ends.
SprtScript& endOn1(SprtScript& s) {
    return s.op(0, 64, {sI(1)}).op(0, 58, {sI(kFadeOut), sI(0), sI(0)}).op(kFadeOut, 1);
}

// A plain sprite: image at (x, y), fading in, waiting, ending on 1. Extra labels may go between.
SprtScript plain(int image, float x, float y, int alpha = 255) {
    SprtScript s;
    s.op(0, 3, {sI(image)})
        .op(0, 48, {sF(x), sF(y), sF(0.0f)})
        .op(0, 51, {sI(0)})
        .op(0, 58, {sI(kFadeIn), sI(0), sI(alpha)})
        .label("wait")
        .op(0, 63);
    return s;
}

// A picture that 5 fades out and 4 fades in; with onOff, 2 and 3 show and hide it too (the photo
// while it loads), else they leave it as it is.
std::vector<uint8_t> picture(int image, float x, float y, float scale, bool onOff) {
    SprtScript s;
    s.op(0, 3, {sI(image)})
        .op(0, 48, {sF(x), sF(y), sF(0.0f)})
        .op(0, 50, {sF(scale), sF(scale)})
        .op(0, 51, {sI(0)})
        .label("wait")
        .op(0, 63)
        .op(0, 64, {sI(4)})
        .op(0, 58, {sI(kFadeIn), sI(0), sI(255)})
        .op(0, 4, {sAt("wait"), sI(0)})
        .op(0, 64, {sI(5)})
        .op(0, 58, {sI(kFadeOut), sI(0), sI(0)})
        .op(0, 4, {sAt("wait"), sI(0)});
    if (onOff)
        s.op(0, 64, {sI(2)})
            .op(0, 58, {sI(kFadeIn), sI(0), sI(255)})
            .op(0, 4, {sAt("wait"), sI(0)})
            .op(0, 64, {sI(3)})
            .op(0, 51, {sI(0)})
            .op(0, 4, {sAt("wait"), sI(0)});
    else
        s.op(0, 64, {sI(2)}).op(0, 4, {sAt("wait"), sI(0)}).op(0, 64, {sI(3)}).op(0, 4, {sAt("wait"), sI(0)});
    s.op(0, 64, {sI(9)}).op(0, 4, {sAt("wait"), sI(0)}).op(0, 64, {sI(10)}).op(0, 4, {sAt("wait"), sI(0)});
    return endOn1(s).build();
}

// A child that lights on 2 and dims on 3.
std::vector<uint8_t> lit(int image, float x, float y) {
    SprtScript s = plain(image, x, y, 160);
    s.op(0, 64, {sI(2)})
        .op(0, 58, {sI(6), sI(0), sI(255)})
        .op(0, 4, {sAt("wait"), sI(0)})
        .op(0, 64, {sI(3)})
        .op(0, 58, {sI(6), sI(0), sI(160)})
        .op(0, 4, {sAt("wait"), sI(0)});
    return endOn1(s).build();
}

std::vector<uint8_t> still(int image, float x, float y, int alpha = 255) {
    SprtScript s = plain(image, x, y, alpha);
    return endOn1(s).build();
}

// The scene cells: the children at time 0, sliding in on 9 and 10 and out (and away) on 7 and 8.
std::vector<uint8_t> cells() {
    SprtScript s;
    for (int i = 0; i < 10; i++)
        for (int k = 0; k < 4; k++) s.op(0, 88, {sI(48 + 4 * i + k)});
    s.label("wait").op(0, 63);
    const struct {
        int n;
        float from, to;
        bool away;
    } moves[] = {{9, -kSlide, 0, false}, {10, kSlide, 0, false}, {7, 0, kSlide, true}, {8, 0, -kSlide, true}};
    for (auto& m : moves) {
        s.op(0, 64, {sI(m.n)}).op(0, 48, {sF(m.from), sF(0.0f), sF(0.0f)});
        s.op(0, 56, {sI(kFadeIn), sI(1), sF(m.to), sF(0.0f), sF(0.0f)});
        if (m.away) s.op(kFadeIn, 1);
        else s.op(0, 4, {sAt("wait"), sI(0)});
    }
    return endOn1(s).build();
}

// Panel 101 of the records: its children are the cursor, the records' alpha, the lock and the
// threshold anchor.
std::vector<uint8_t> infoPanel(const SelectAnmImages& img) {
    SprtScript t;
    t.op(0, 3, {sI(img.m_light)})
        .op(0, 48, {sF(480.0f), sF(300.0f), sF(0.0f)})
        .op(0, 51, {sI(0)})
        .op(0, 88, {sI(90)})
        .op(0, 88, {sI(98)})
        .op(0, 88, {sI(99)})
        .op(0, 88, {sI(100)})
        .op(0, 58, {sI(kFadeIn), sI(0), sI(200)})
        .label("wait")
        .op(0, 63)
        .op(0, 64, {sI(2)})
        .op(0, 4, {sAt("wait"), sI(0)})
        .op(0, 64, {sI(3)})
        .op(0, 4, {sAt("wait"), sI(0)});
    return endOn1(t).build();
}

// The scene cursor beside the cells: 7 + k moves it to row k.
std::vector<uint8_t> cursor(int image) {
    SprtScript s = plain(image, kCellX - 60.0f, kCellY, 255);
    for (int k = 0; k < 10; k++)
        s.op(0, 64, {sI(7 + k)})
            .op(0, 56, {sI(6), sI(1), sF(kCellX - 60.0f), sF(kCellY + kCellStep * k), sF(0.0f)})
            .op(0, 4, {sAt("wait"), sI(0)});
    return endOn1(s).build();
}

constexpr int kLightW = 256, kLightH = 160;  // the mission text and records plate
constexpr int kPanelW = 200, kPanelH = 340;  // behind the level name and the cells
constexpr int kMarkSize = 16;

}  // namespace

void selectArtRect(int k, float r[4]) {
    const float rects[kSelectArtImages][4] = {
        {0, 0, kLightW, kLightH}, {0, kLightH, kPanelW, kPanelH}, {kPanelW, kLightH, kMarkSize, kMarkSize}};
    for (int i = 0; i < 4; i++) r[i] = rects[k][i];
}

void selectTextRect(int k, float r[4]) {
    r[0] = 0;
    r[1] = 20.0f * k;
    r[2] = 320;
    r[3] = 20;
}

std::vector<uint32_t> selectArt() {
    std::vector<uint32_t> p(static_cast<size_t>(kSelectArtW) * kSelectArtH, 0);
    auto fill = [&](int x0, int y0, int w, int h, uint32_t edge, uint32_t inside) {
        for (int y = y0; y < y0 + h; y++)
            for (int x = x0; x < x0 + w; x++) {
                const bool border = x < x0 + 2 || y < y0 + 2 || x >= x0 + w - 2 || y >= y0 + h - 2;
                p[static_cast<size_t>(y) * kSelectArtW + x] = border ? edge : inside;
            }
    };
    fill(0, 0, kLightW, kLightH, 0xFFA0A8C0u, 0xF0F4F0E6u);
    fill(0, kLightH, kPanelW, kPanelH, 0xFF6070A0u, 0xC0182030u);
    for (int y = 0; y < kMarkSize; y++)
        for (int x = 0; x < kMarkSize; x++) {
            const float dx = x - 7.5f, dy = y - 7.5f;
            if (dx * dx + dy * dy <= 56.0f)
                p[static_cast<size_t>(kLightH + y) * kSelectArtW + kPanelW + x] = 0xFFFFFFFFu;
        }
    return p;
}

std::vector<uint8_t> selectAnmScript(int script, const SelectAnmImages& img) {
    if (script >= 48 && script <= 87) {
        const int i = (script - 48) / 4, k = (script - 48) % 4;
        const float y = kCellY + kCellStep * i;
        // 48 + 4i the cell face, 49 + 4i the grade mark; 50 and 51 + 4i the cell's trim.
        if (k == 0) return lit(img.m_mark, kCellX, y);
        if (k == 1) return lit(img.m_mark, kCellX + 70.0f, y);
        return lit(img.m_mark, kCellX + (k == 2 ? -40.0f : 40.0f), y);
    }
    switch (script) {
        case 41: return picture(img.m_photo, 500.0f, 130.0f, 0.4f, true);
        case 42: return picture(img.m_mission, 500.0f, 130.0f, 0.75f, false);
        case 43: return picture(img.m_picture, 300.0f, 404.0f, 0.5f, false);
        case 45: return still(img.m_mark, 88.0f, 60.0f);
        case 46: return still(img.m_mark, 30.0f, 60.0f);
        case 47: return still(img.m_mark, 150.0f, 60.0f);
        case 90: return cursor(img.m_mark);
        case 98: return still(img.m_mark, -1000.0f, -1000.0f);  // its alpha is the records' alpha
        case 99: return still(img.m_mark, 596.0f, 232.0f);
        case 100: return still(img.m_mark, 540.0f, 220.0f, 0);
        case 101: return infoPanel(img);
        case 102: {
            SprtScript s;
            s.op(0, 3, {sI(img.m_mark)})
                .op(0, 48, {sF(88.0f), sF(60.0f), sF(0.0f)})
                .op(0, 88, {sI(45)})
                .op(0, 88, {sI(46)})
                .op(0, 88, {sI(47)})
                .label("wait")
                .op(0, 63);
            return endOn1(s).build();
        }
        case 103: return cells();
        case 106: return still(img.m_text[6], 460.0f, 236.0f);
        case 121:
        case 122:
        case 123:
        case 124:
        case 125:
        case 126: {
            const int k = script - 121;
            return still(img.m_text[k], 520.0f, 240.0f + 16.0f * k);
        }
        case 132: return still(img.m_panel, 120.0f, 226.0f, 220);
        case 140:
        case 144: return still(img.m_light, 300.0f, 404.0f, script == 144 ? 255 : 180);
        default: return {};
    }
}
