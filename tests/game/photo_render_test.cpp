// A photo on the OpenGL device: the screen capture of a known scene lands in the photo's texture
// as the rectangle around the frame, with its light border and, for a turned frame, a clear
// outside; the photo's sprite then shows that image where it was taken.
#include <gtest/gtest.h>

#include <cmath>

#include "asciianm.h"
#include "core/kovtask.h"
#include "core/support/anmfiles.h"
#include "core/support/anmload.h"
#include "core/support/sprtrender.h"
#include "game/ascii.h"
#include "game/photo.h"
#include "photoanm.h"
#include "platform/fonts.h"
#include "platform/support/gldevice.h"
#include "platform/system.h"

namespace {

// The scene: four coloured quadrants meeting at the screen point (320, 240).
constexpr uint32_t kColours[4] = {0xFFC02010u, 0xFF10C020u, 0xFF2010C0u, 0xFFC0C010u};
uint32_t sceneAt(int x, int y) { return kColours[(y >= 240 ? 2 : 0) + (x >= 320 ? 1 : 0)]; }

class PhotoRender : public mvtest::SprtRenderSuite {
protected:
    void SetUp() override {
        if (!startFrame()) GTEST_SKIP() << "no OpenGL device: " << fx()->m_why;
        startSprites();
        MemFiles::files()["photo.anm"] = makePhotoAnm();
        SprtGroupInf* g = ctrl->preloadAnimFile("photo.anm", kPhotoAnmSlot);
        ASSERT_NE(g, nullptr) << g_log.m_text;
        ASSERT_TRUE(mvtest::finishAnimNow(ctrl, g)) << g_log.m_text;
        ASSERT_NE(PhotoInf::create(0), nullptr) << g_log.m_text;
        g_photo->setupSceneHud();
        ctrl->resetBatch();
    }
    void TearDown() override {
        if (!ctrl) return;
        delete g_photo;
        endSprites();
    }
    void drawScene() {
        for (int q = 0; q < 4; q++) {
            mvp::Viewport v;
            v.m_x = q % 2 ? 320 : 0;
            v.m_y = q / 2 ? 240 : 0;
            v.m_width = 320;
            v.m_height = 240;
            dev->setViewport(v);
            dev->clear(mvp::kClearColor, kColours[q], 1.0f);
        }
        dev->setViewport(mvp::Viewport());
    }
    // Takes a photo, serves its capture as the present step does and makes its image.
    void shoot(const Vec3& centre, int w, int h, float angle) {
        drawScene();
        PhotoScoreInf b{};
        ASSERT_EQ(g_photo->takePhoto(centre, 0, w, h, angle, 100, b, 1), 0);
        g_photo->calc();
        ctrl->runPendingCaptures();
        g_photo->calc();
    }
    // The photo texture's pixel as 0xAARRGGBB.
    uint32_t texel(int x, int y) {
        SprtGroupTexInf* t = &ctrl->m_slots[kPhotoAnmSlot].load()->m_textures[0];
        int pitch = 0;
        uint8_t* p = dev->lockTexture(t->m_texture, &pitch);
        uint32_t v = p ? mvp::readTexel(mvp::TexFormat::A8R8G8B8, p + y * pitch + x * 4) : 0;
        dev->unlockTexture(t->m_texture);
        return v;
    }
};

TEST_F(PhotoRender, AnUprightPhotoCapturesTheRectangleAroundTheFrameWithItsBorder) {
    shoot({0, 224, 0}, 100, 80, 0.0f);  // screen (320, 240); the image is 108 x 88 from (266, 196)
    ASSERT_EQ(g_photo->m_shape.m_width, 108);
    ASSERT_EQ(g_photo->m_shape.m_height, 88);
    // Inside the band each texel is the scene at its screen place, opaque.
    const struct {
        int x, y;
    } inside[] = {{3, 3}, {50, 40}, {60, 40}, {50, 50}, {60, 50}, {104, 84}, {53, 43}, {54, 44}};
    for (const auto& c : inside) {
        const uint32_t t = texel(c.x, c.y);
        EXPECT_TRUE(mvtest::nearColour(t, sceneAt(266 + c.x, 196 + c.y), 2))
            << c.x << "," << c.y << ": " << std::hex << t;
        EXPECT_EQ(t >> 24, 0xFFu) << c.x << "," << c.y;
    }
    // The three outer rows and columns are the light band.
    for (int k = 0; k < 3; k++)
        for (uint32_t t : {texel(20, k), texel(20, 87 - k), texel(k, 70), texel(107 - k, 70)})
            EXPECT_EQ(t, 0xFEFEFEFEu) << k;
    // The sprite shows the photo where it was taken.
    dev->clear(mvp::kClearColor, 0xFF000000u, 1.0f);
    ctrl->calcWorldList();
    ctrl->drawLayer(24);
    ctrl->flushBatch();
    std::vector<uint32_t> px = read();
    for (const auto& c : inside)
        EXPECT_TRUE(mvtest::nearColour(at(px, 266 + c.x, 196 + c.y), sceneAt(266 + c.x, 196 + c.y), 8))
            << c.x << "," << c.y << ": " << std::hex << at(px, 266 + c.x, 196 + c.y);
    EXPECT_EQ(at(px, 250, 240) & 0xFFFFFFu, 0u) << "nothing beside the photo";
    EXPECT_TRUE(mvtest::nearColour(at(px, 267, 240), 0xFFFEFEFEu, 8)) << std::hex << at(px, 267, 240);
}

TEST_F(PhotoRender, ATurnedPhotoCutByThePlayFieldIsClearOutsideItsFrame) {
    // Screen (180, 240), turned 0.5 rad: the box reaches past the field's left edge at 128.
    shoot({-140, 224, 0}, 100, 80, 0.5f);
    const PhotoClipInf& c = g_photo->m_clip;
    EXPECT_EQ(c.m_clipped[0], 1);
    EXPECT_EQ(c.m_x, 128);
    const int w = g_photo->m_shape.m_width, h = g_photo->m_shape.m_height;
    ASSERT_GT(w, 0);
    // The frame's centre in the image.
    const float cx = 180.0f - c.m_x, cy = 240.0f - c.m_y;
    int checked = 0;
    for (int y = 0; y < h; y += 3)
        for (int x = 0; x < w; x += 3) {
            const float px = x + 0.5f, py = y + 0.5f;
            const uint32_t t = texel(x, y);
            if (!hitPointRotRect(cx, cy, 110, 90, 0.5f, px, py)) {
                EXPECT_EQ(t >> 24, 0u) << x << "," << y;
                checked++;
            } else if (hitPointRotRect(cx, cy, 96, 76, 0.5f, px, py) && x > 14) {
                // Inside, away from the faded left edge: the scene as captured.
                EXPECT_TRUE(mvtest::nearColour(t, sceneAt(c.m_x + x, c.m_y + y), 2)) << x << "," << y;
                EXPECT_EQ(t >> 24, 0xFFu) << x << "," << y;
                checked++;
            }
        }
    EXPECT_GT(checked, 200);
    // The left edge fades in from the first column on.
    const int row = static_cast<int>(cy);
    EXPECT_LT(texel(1, row) >> 24, texel(10, row) >> 24);
}

TEST_F(PhotoRender, TheDarkeningCoversThePlayFieldOutsideTheTurnedFrameOnly) {
    const Vec3 frame = {-40, 200, 0};  // screen (280, 216)
    const float w = 120, h = 90, angle = 0.5f;
    // At rest it draws nothing.
    drawScene();
    g_photo->drawDarkeningAt(frame, w, h, angle);
    ctrl->flushBatch();
    std::vector<uint32_t> px = read();
    for (int y = 0; y < 480; y += 7)
        for (int x = 0; x < 640; x += 7)
            ASSERT_EQ(at(px, x, y) | 0xFF000000u, sceneAt(x, y)) << x << "," << y;
    // Aiming: faded in.
    g_photo->interruptFrameSprts();
    for (int pass = 0; pass < 16; pass++) g_photo->calc();
    drawScene();
    g_photo->drawDarkeningAt(frame, w, h, angle);
    ctrl->flushBatch();
    px = read();
    int inside = 0, darkened = 0, outsideField = 0;
    for (int y = 0; y < 480; y += 3)
        for (int x = 0; x < 640; x += 3) {
            const uint32_t p = at(px, x, y), want = sceneAt(x, y);
            const float fx = x + 0.5f, fy = y + 0.5f;
            if (x < 128 || x >= 512 || y < 16 || y >= 464) {
                EXPECT_TRUE(mvtest::nearColour(p, want, 2)) << x << "," << y;
                outsideField++;
            } else if (hitPointRotRect(280, 216, w - 2, h - 2, angle, fx, fy)) {
                EXPECT_TRUE(mvtest::nearColour(p, want, 2)) << "clear inside the frame " << x << "," << y;
                inside++;
            } else if (!hitPointRotRect(280, 216, w + 2, h + 2, angle, fx, fy)) {
                // Both layers over the scene: well under half of each channel, not black.
                for (int sh : {0, 8, 16}) {
                    const uint32_t got = (p >> sh) & 0xFF, was = (want >> sh) & 0xFF;
                    if (was < 0x40) continue;
                    EXPECT_LT(got, was / 2) << x << "," << y;
                    EXPECT_GT(got, 0u) << x << "," << y;
                }
                darkened++;
            }
        }
    EXPECT_GT(inside, 900);
    EXPECT_GT(darkened, 10000);
    EXPECT_GT(outsideField, 5000);
}

TEST_F(PhotoRender, TheSideColumnsShowEachBossPhotosScoreWithTheBestInItsColour) {
    const std::string font = privateFont();
    MemFiles::files()["ascii.anm"] = makeAsciiAnm(font.c_str());
    mvp::removePrivateFonts();
    ASSERT_NE(mvtest::loadAnimNow(ctrl, "ascii.anm", kAsciiAnmSlot), nullptr) << g_log.m_text;
    ASSERT_NE(createAsciiInf(), nullptr) << g_log.m_text;
    const int scores[6] = {120, 4500, 300, 77, 5, 9000};  // the sixth is the best
    for (int i = 0; i < 6; i++) g_photo->m_records[i].m_score = scores[i];
    dev->clear(mvp::kClearColor, 0xFF000000u, 1.0f);
    g_photo->drawScoresOf(6);
    ctrl->flushBatch();
    const std::vector<uint32_t> px = read();
    deleteAsciiInf();
    // Lit pixels in a box, and how many of them lean away from red (the best photo's colour).
    auto ink = [&](int x0, int x1, int y0, int y1, int* cyan) {
        int n = 0;
        *cyan = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) {
                const uint32_t p = at(px, x, y);
                const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF;
                if (g < 0x60) continue;
                n++;
                *cyan += g - r > 0x30;
            }
        return n;
    };
    for (int i = 0; i < 6; i++) {
        SCOPED_TRACE(i);
        const int right = i < 5 ? 112 : 624, y = 448 - 80 * (i % 5);
        int cyan = 0;
        EXPECT_GT(ink(right - 48, right, y - 2, y + 16, &cyan), 8) << "the score ends at its column's x";
        if (i == 5) EXPECT_GT(cyan, 8);
        else EXPECT_EQ(cyan, 0);
        int none = 0;
        EXPECT_EQ(ink(right + 1, right + 16, y - 2, y + 16, &none), 0) << "nothing past its end";
    }
    // Nothing in the play field, and no score for a seventh photo.
    int none = 0;
    EXPECT_EQ(ink(128, 512, 0, 480, &none), 0);
    EXPECT_EQ(ink(560, 640, 360, 400, &none), 0);
}

}  // namespace
