/*
 * Runs screen effects through a function controller, one calc pass and one draw pass per frame,
 * and checks the alpha, colour and area they draw, the shake offsets they write and the frame on
 * which they leave the chains. Most tests put recording hooks in place of the device, so a drawn
 * rectangle ends up in g_rects; the last two use a null device and read back its call list. Hooks,
 * game flags, the random generator and the shake offset are globals, which the fixture sets before
 * each test. Effects advance only in the calc pass, so a draw shows the state that the calc pass
 * before it left.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/main.h"
#include "core/screen.h"
#include "core/sprtctrl.h"

namespace {

struct Rect {
    uint32_t argb;
    float x0, y0, x1, y1;
};
// Holds the rectangles of the latest frame only, as frame() empties it before its passes.
std::vector<Rect> g_rects;
// Unlike g_rects this is not reset by frame(); a test that wants a count per frame zeroes it
// first.
int g_viewports = 0;

void recordRect(uint32_t argb, float x0, float y0, float x1, float y1) {
    g_rects.push_back({argb, x0, y0, x1, y1});
}
void recordViewport() { ++g_viewports; }

// Gives each test its own controller with a single keeper task, so the effects under test are
// whatever else is on the calc chain.
class Screen : public ::testing::Test {
protected:
    FuncCtrlInf* m_ctrl = nullptr;
    std::atomic<uint32_t> m_gameFlags{0};
    float m_offset[2] = {0, 0};
    // A task that keeps the calc chain from reporting "empty".
    funcChainInf* m_keep = nullptr;

    void SetUp() override {
        m_ctrl = new FuncCtrlInf();
        g_funcCtrl = m_ctrl;
        m_keep = m_ctrl->addCalcActive([](void*) { return 1; }, nullptr, 100);
        g_screenHooks = {recordRect, recordViewport};
        g_screenNoGame = 0;
        // With no flags to read, fades, flashes and the plain shake still run but the envelope
        // shake holds. Tests that need flags point this at m_gameFlags.
        g_screenGameFlags = nullptr;
        g_screenShakeOffset = m_offset;
        // A fixed state and a zero count make the shake's picks repeatable and let tests compare
        // the count with absolute numbers.
        g_rand.m_state = 0x1234;
        g_rand.m_count = 0;
        g_rects.clear();
        g_viewports = 0;
    }
    void TearDown() override {
        delete m_ctrl;  // the shut-down pass frees effects still running
        g_funcCtrl = nullptr;
        g_screenHooks = {nullptr, nullptr};
        g_screenNoGame = 0;
        g_screenGameFlags = nullptr;
    }
    // Calc tasks other than the keeper.
    int effects() const {
        int n = 0;
        // Starts behind the root node, and tells the keeper apart by its owner pointer, so its
        // place in the chain does not matter.
        for (funcChainNode* p = m_ctrl->m_calcRoot.m_node.m_next; p; p = p->m_next)
            if (p->m_owner != m_keep) ++n;
        return n;
    }
    // One frame: the calc pass, then the draw pass; the alpha drawn this frame or -1.
    int frame() {
        g_rects.clear();
        m_ctrl->runCalc();
        m_ctrl->runDraw();
        // Returning -1 keeps "nothing drawn" apart from a rectangle drawn with alpha 0, which some
        // effects do on their first or last frame.
        return g_rects.empty() ? -1 : (int)(g_rects.back().argb >> 24);
    }
};

struct FadeCase {
    int type, duration;
    uint32_t colour;
    std::vector<std::pair<int, int>> alphaAt;  // frame, alpha drawn
    int lastDrawnFrame;                        // after it the effect is gone
    float x0, y0, x1, y1;
    bool fullViewport;
};

// A fade-out draws trunc(frame x 255 / duration): with 30 frames the step is 8.5, so frame 1 gives
// 8 and frame 15 gives 127. It reaches 255 on frame 30 and draws that once more on frame 31 before
// it goes. A fade-in counts down from 255 (frame 1: 246.5, drawn as 246) and goes on the frame
// where it would reach 0, so its last drawn frame is duration - 1.
TEST_F(Screen, FadesReachTheirColourOnTheStatedFrame) {
    const FadeCase cases[] = {
        {kScreenFadeOutField,
         30,
         0x000000,
         {{0, 0}, {1, 8}, {15, 127}, {29, 246}, {30, 255}, {31, 255}},
         31,
         32,
         16,
         416,
         464,
         false},
        {kScreenFadeOutFull,
         60,
         0x102030,
         {{0, 0}, {30, 127}, {60, 255}, {61, 255}},
         61,
         0,
         0,
         640,
         480,
         true},
        {kScreenFadeInField,
         30,
         0x000000,
         {{0, 255}, {1, 246}, {15, 127}, {29, 8}},
         29,
         32,
         16,
         416,
         464,
         false},
        {kScreenFadeInFull, 10, 0xFFFFFF, {{0, 255}, {5, 127}, {9, 25}}, 9, 0, 0, 640, 480, true},
    };
    for (const FadeCase& c : cases) {
        ASSERT_NE(ScreenInf::create(c.type, c.duration, (int32_t)c.colour, 0, 11), nullptr);
        std::vector<int> alphas;
        // The extra frames run past the removal, so the chain is empty before the next case and
        // the one-rectangle check never sees two effects.
        for (int f = 0; f < c.lastDrawnFrame + 5; ++f) {
            g_viewports = 0;
            alphas.push_back(frame());
            if (f <= c.lastDrawnFrame) {
                // Must be an ASSERT, because the next line reads g_rects[0].
                ASSERT_EQ(g_rects.size(), 1u) << "type " << c.type << " frame " << f;
                const Rect& r = g_rects[0];
                EXPECT_EQ(r.argb & 0xFFFFFF, c.colour);
                EXPECT_EQ(r.x0, c.x0);
                EXPECT_EQ(r.y0, c.y0);
                EXPECT_EQ(r.x1, c.x1);
                EXPECT_EQ(r.y1, c.y1);
                EXPECT_EQ(g_viewports, c.fullViewport ? 1 : 0);
            }
        }
        for (auto [f, a] : c.alphaAt) EXPECT_EQ(alphas[f], a) << "type " << c.type << " frame " << f;
        EXPECT_EQ(alphas[c.lastDrawnFrame + 1], -1) << "type " << c.type << " is removed";
        EXPECT_EQ(effects(), 0);
    }
}

// The start alpha is the top byte of the colour, 0xC0 = 192, and the truncated part of the fall is
// taken off it. Over 15 frames the step is 12.8: frame 1 gives 192 - 12 = 180 and frame 14 gives
// 192 - 179 = 13.
TEST_F(Screen, FlashFallsOverItsDurationAndRepeats) {
    ASSERT_NE(ScreenInf::create(kScreenFlash, 15, 1, (int32_t)0xc0ffafcf, 73), nullptr);
    std::vector<int> alphas;
    for (int f = 0; f < 18; ++f) {
        alphas.push_back(frame());
        if (!g_rects.empty()) {
            EXPECT_EQ(g_rects[0].argb & 0xFFFFFF, 0xffafcfu);
            EXPECT_EQ(g_rects[0].x0, 128);
            EXPECT_EQ(g_rects[0].x1, 512);
        }
    }
    EXPECT_EQ(alphas[0], 192);
    EXPECT_EQ(alphas[1], 180);
    EXPECT_EQ(alphas[14], 13);
    EXPECT_EQ(alphas[15], -1) << "ends after 15 frames";
    EXPECT_EQ(effects(), 0);

    // Three repeats: the fall runs three times, a zero-alpha frame between them.
    ASSERT_NE(ScreenInf::create(kScreenFlash, 4, 3, (int32_t)0x80FFFFFF, 73), nullptr);
    alphas.clear();
    for (int f = 0; f < 16; ++f) alphas.push_back(frame());
    // The step is 128 / 4 = 32. Later runs open with the 0 frame in place of the full 128, so each
    // run still takes 4 frames, and after 3 x 4 = 12 frames the effect is gone without a closing
    // 0.
    const std::vector<int> want = {128, 96, 64, 32, 0, 96, 64, 32, 0, 96, 64, 32, -1, -1, -1, -1};
    EXPECT_EQ(alphas, want);
}

// The dimming rises by 128 / 16 = 8 a frame and then waits for release() with no time limit. The
// way back falls by 16 a frame, so it takes half as long: 8 frames down to 0, which is still
// drawn, and then the effect removes itself.
TEST_F(Screen, HalfFadeDimsUntilReleasedThenReturns) {
    ScreenInf* e = ScreenInf::create(kScreenHalfField, 16, 0x000000, 0, 11);
    ASSERT_NE(e, nullptr);
    std::vector<int> alphas;
    for (int f = 0; f < 20; ++f) alphas.push_back(frame());
    EXPECT_EQ(alphas[0], 0);
    EXPECT_EQ(alphas[8], 64);
    EXPECT_EQ(alphas[16], 128);
    EXPECT_EQ(alphas[19], 128) << "holds half until released";
    ScreenInf::release(e);
    alphas.clear();
    for (int f = 0; f < 11; ++f) alphas.push_back(frame());
    const std::vector<int> back = {128, 112, 96, 80, 64, 48, 32, 16, 0, -1, -1};
    EXPECT_EQ(alphas, back);
    EXPECT_EQ(effects(), 0);
}

// The shake draws two game random numbers per frame; each axis moves by 0, +f or -f.
TEST_F(Screen, ShakeDrawsTwoGameRandomNumbersPerFrame) {
    ASSERT_NE(ScreenInf::create(kScreenShake, 20, 8, 0, 0), nullptr);
    // A copy taken before the first frame replays the same numbers, so the test can work out which
    // of the three offsets the effect picked.
    RandInf mirror = g_rand;
    int frames = 0;
    for (int f = 0; f < 25; ++f) {
        uint32_t before = g_rand.m_count;
        frame();
        EXPECT_TRUE(g_rects.empty()) << "a shake draws nothing";
        // The tick that ends the shake draws no numbers, so an empty chain with an unchanged count
        // marks the end and is not counted as a frame.
        if (effects() == 0 && g_rand.m_count == before) break;
        ++frames;
        EXPECT_EQ(g_rand.m_count - before, 4u) << "two rand32 = four steps, frame " << f;
        // The amplitude goes from 8 to 0 and is already one step down on the first frame: 7.6 for
        // f = 0, 0.4 for f = 18. The offsets are compared exactly, so a change in the order of
        // these float operations could break the match.
        const float fAmp = (0.0f - 8.0f) * (float)(f + 1) / 20.0f + 8.0f;
        const float opts[3] = {0.0f, fAmp, -fAmp};
        // The x check must stay before the y check, as each rand32() moves the mirror on by one
        // number.
        EXPECT_EQ(m_offset[0], opts[mirror.rand32() % 3]) << "frame " << f;
        EXPECT_EQ(m_offset[1], opts[mirror.rand32() % 3]) << "frame " << f;
    }
    EXPECT_EQ(frames, 19) << "the 20th tick ends the shake before it draws";
    EXPECT_EQ(effects(), 0);
    EXPECT_EQ(g_rand.m_count, 19u * 4);
}

TEST_F(Screen, ShakeEnvelopeHoldsWithoutAGameAndEndsAfterAttackAndHold) {
    ASSERT_NE(ScreenInf::create(kScreenShakeEnvelope, 10, 4, 3, 0), nullptr);
    for (int f = 0; f < 5; ++f) frame();
    EXPECT_EQ(g_rand.m_count, 0u) << "no orchestrator: holds without drawing numbers";
    g_screenGameFlags = &m_gameFlags;
    // This bit holds the envelope shake, although a fade-out runs on under it.
    m_gameFlags = 0x10;
    frame();
    EXPECT_EQ(g_rand.m_count, 0u) << "paused: holds";
    m_gameFlags = 0;
    // The held frames drew no numbers, so the mirror still starts from the seed that SetUp gave.
    RandInf mirror = g_rand;
    const float amp[] = {2.5f, 5.0f, 7.5f, 10.0f, 10.0f, 10.0f};  // attack t / 4, then hold
    for (float a : amp) {
        frame();
        const float opts[3] = {0.0f, a, -a};
        EXPECT_EQ(m_offset[0], opts[mirror.rand32() % 3]);
        EXPECT_EQ(m_offset[1], opts[mirror.rand32() % 3]);
    }
    EXPECT_EQ(effects(), 1);
    // Attack 4 + hold 3 = 7 ticks, and the held frames before did not count. The seventh tick ends
    // the effect before it draws numbers, which leaves 6 shaking frames.
    frame();
    EXPECT_EQ(effects(), 0) << "ends after attack + hold frames";
    EXPECT_EQ(g_rand.m_count, 6u * 4);
}

TEST_F(Screen, NoGameFlagRemovesAllButHalfFadesOnTheirFirstPass) {
    g_screenNoGame = 1;
    g_screenGameFlags = &m_gameFlags;
    for (int type = 0; type < kScreenTypeCount; ++type) {
        // Creation still succeeds with the flag set; it is the first calc pass that takes the
        // effect away, before it can draw a rectangle or a random number.
        ScreenInf* e = ScreenInf::create(type, 30, 8, 0, 11);
        ASSERT_NE(e, nullptr);
        frame();
        bool half = type == kScreenHalfFull || type == kScreenHalfField;
        EXPECT_EQ(effects(), half ? 1 : 0) << "type " << type;
        EXPECT_EQ(g_rand.m_count, 0u);
        EXPECT_EQ(g_rects.size(), half ? 1u : 0u);
        // A half fade stays until it is told to go, so it has to be cut by hand here or it would
        // be counted in the next round. The pointer e is dead afterwards.
        if (half) ScreenInf::onCut(e);  // the removal callback cuts both tasks and frees it
        EXPECT_EQ(effects(), 0);
        // The draw task has to go along with the calc task, or the draw chain would keep an entry
        // for a freed effect.
        EXPECT_EQ(m_ctrl->m_drawRoot.m_node.m_next, nullptr);
    }
}

TEST_F(Screen, FadeOutHoldsOnCaptureAndInitialisingBits) {
    struct {
        uint32_t flags;
        int alphaAfter;
    } cases[] = {{0x1, 0}, {0x4, 0}, {0x10, 42}, {0x0, 42}};
    g_screenGameFlags = &m_gameFlags;
    for (auto& c : cases) {
        // The flags are set before the effect exists, so a holding bit keeps it at frame 0 and
        // alpha 0 from its first pass on.
        m_gameFlags = c.flags;
        ASSERT_NE(ScreenInf::create(kScreenFadeOutField, 30, 0, 0, 11), nullptr);
        int a = -1;
        for (int f = 0; f < 6; ++f) a = frame();
        EXPECT_EQ(a, c.alphaAfter) << "flags " << c.flags;  // frame 5: trunc(5 × 8.5) = 42
        m_gameFlags = 0;
        // Once the bits are clear, 40 frames are enough for a 30-frame fade to finish even if it
        // was held at frame 0, so the next case starts with an empty chain.
        for (int f = 0; f < 40; ++f) frame();
        EXPECT_EQ(effects(), 0);
    }
}

TEST_F(Screen, RefusesUnknownTypesAndRunsWithoutHooks) {
    // A refused type must leave nothing behind, so both chains are checked as well as the null
    // result.
    for (int type : {-1, 9, 1000}) EXPECT_EQ(ScreenInf::create(type, 10, 0, 0, 11), nullptr);
    EXPECT_EQ(effects(), 0);
    EXPECT_EQ(m_ctrl->m_drawRoot.m_node.m_next, nullptr);
    g_screenHooks = {nullptr, nullptr};
    ASSERT_NE(ScreenInf::create(kScreenFadeOutFull, 3, 0, 0, 11), nullptr);
    for (int f = 0; f < 8; ++f) frame();
    EXPECT_EQ(effects(), 0);
    EXPECT_EQ(m_ctrl->m_drawRoot.m_node.m_next, nullptr) << "the draw task went with the effect";
    // Hostile parameters: no overflow, no division by zero.
    g_screenHooks = {recordRect, recordViewport};
    g_screenGameFlags = &m_gameFlags;
    // The length is a divisor in the amplitude formula, and the distance from INT32_MIN to
    // INT32_MAX does not fit in an int; these calls feed both limits to each kind of effect that
    // computes with them.
    ASSERT_NE(ScreenInf::create(kScreenShake, 0, INT32_MIN, INT32_MAX, 0), nullptr);
    ASSERT_NE(ScreenInf::create(kScreenFlash, 0, INT32_MIN, -1, 0), nullptr);
    ASSERT_NE(ScreenInf::create(kScreenFadeInFull, 0, -1, 0, 0), nullptr);
    ASSERT_NE(ScreenInf::create(kScreenShakeEnvelope, INT32_MAX, INT32_MAX, INT32_MAX, 0), nullptr);
    ASSERT_NE(ScreenInf::create(kScreenShake, 3, INT32_MAX, INT32_MIN, 0), nullptr);
    // Counts from here, so that only the numbers drawn by these five effects are compared below.
    const uint32_t draws0 = g_rand.m_count;
    for (int f = 0; f < 4; ++f) {
        frame();
        EXPECT_TRUE(g_rects.empty()) << "frame " << f << ": nothing of these has anything to draw";
        EXPECT_TRUE(std::isfinite(m_offset[0]) && std::isfinite(m_offset[1])) << "frame " << f;
    }
    // The zero-length shake, flash and fade end on their first pass, the 3-frame shake after its
    // third tick; the envelope with INT_MAX attack frames goes on shaking by a tiny amount.
    EXPECT_EQ(effects(), 1);
    EXPECT_EQ(g_rand.m_count - draws0, (2u + 4u) * 4u)
        << "two rand32 a frame: 2 frames of the shake, 4 of the envelope";
    EXPECT_LE(std::fabs(m_offset[0]), 1.0f);
    // Still-running effects are freed by the controller's shut-down (checked by the leak checker).
}

TEST_F(Screen, StartUpClearSetsTheFullViewportAndClearsTwice) {
    mvp::NullGfxDevice dev;
    // Starts from a smaller viewport, so the 640 x 480 checks pass only if the call really changes
    // it.
    mvp::Viewport small;
    small.m_x = 128, small.m_y = 16, small.m_width = 384, small.m_height = 448;
    dev.setViewport(small);
    g_main.m_device = &dev;
    // Only the viewport hook is missing: rectangles are still recorded, while the viewport change
    // has to reach the device.
    g_screenHooks = {recordRect, nullptr};
    dev.m_calls.clear();
    resetScreenViewport();
    EXPECT_EQ(dev.viewport().m_x, 0);
    EXPECT_EQ(dev.viewport().m_y, 0);
    EXPECT_EQ(dev.viewport().m_width, 640);
    EXPECT_EQ(dev.viewport().m_height, 480);
    EXPECT_EQ(dev.count(mvp::NullGfxDevice::kClear), 2);
    EXPECT_EQ(dev.count(mvp::NullGfxDevice::kPresent), 2);
    for (const auto& c : dev.m_calls)
        if (c.m_kind == mvp::NullGfxDevice::kClear) {
            EXPECT_EQ(c.m_a, (uint32_t)(mvp::kClearColor | mvp::kClearDepth));
            EXPECT_EQ(c.m_b, 0xFF000000u);
        }
    // A full-screen fade without the root's hook sets the device's viewport itself.
    dev.setViewport(small);
    ASSERT_NE(ScreenInf::create(kScreenFadeOutFull, 4, 0, 0, 49), nullptr);
    frame();
    EXPECT_EQ(dev.viewport().m_width, 640);
    EXPECT_EQ(g_rects.size(), 1u);
    // The device lives on this test's stack and TearDown does not reset the pointer, so it is
    // cleared here; the call below then also covers the case with no device.
    g_main.m_device = nullptr;
    clearScreenBlack();  // no device: nothing
}

// Without a drawing hook the effects draw on the device themselves: the sprite batch is flushed
// first, the rectangle is one vertex-coloured strip blended by its alpha whatever blend the last
// sprite left, the stage goes back to texture x diffuse and the sprite state cache is stale.
TEST_F(Screen, WithoutHooksTheRectangleIsDrawnOnTheDevice) {
    mvp::NullGfxDevice dev;
    // Needed for the m_drawStates and m_drawVertices checks: the effect sets the stage back after
    // drawing, so the device's final state no longer shows what the rectangle was drawn with.
    dev.m_keepDrawStates = true;
    g_main.m_device = &dev;
    g_screenHooks = {nullptr, nullptr};
    mvp::RenderStates left = mvp::fixedRenderStates();
    left.m_srcBlend = mvp::BlendFactor::One;
    left.m_destBlend = mvp::BlendFactor::One;
    left.m_blendOp = mvp::BlendOp::RevSubtract;
    dev.setRenderStates(left);
    SprtCtrlInf* sprites = new SprtCtrlInf(&dev);
    sprites->m_cacheBlend = 2;
    sprtVERTEXC q[4] = {};
    sprites->appendQuad(q);  // a sprite waiting in the batch
    ASSERT_NE(ScreenInf::create(kScreenFadeOutField, 30, 0x102030, 0, 11), nullptr);
    // Only calc passes run here, so the waiting quad stays in the batch and the draw pass below
    // has to flush it.
    for (int f = 0; f < 15; ++f) m_ctrl->runCalc();
    dev.m_calls.clear();
    m_ctrl->runDraw();
    std::vector<mvp::NullGfxDevice::Call> draws;
    for (const auto& c : dev.m_calls)
        if (c.m_kind == mvp::NullGfxDevice::kDraw) draws.push_back(c);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].m_a, (uint32_t)mvp::Primitive::TriangleList) << "the batch goes first";
    EXPECT_EQ(draws[1].m_a, (uint32_t)mvp::Primitive::TriangleStrip);
    EXPECT_EQ(draws[1].m_b, 4u);
    EXPECT_EQ(draws[1].m_c, (uint32_t)mvp::VertexFormat::ScreenColor);
    ASSERT_EQ(dev.m_drawStates.size(), 2u);
    // Entry 0 belongs to the flushed sprite batch, entry 1 to the rectangle.
    const mvp::RenderStates& rs = dev.m_drawStates[1];
    EXPECT_EQ(rs.m_colorOp, mvp::TexOp::SelectArg1);
    EXPECT_EQ(rs.m_alphaOp, mvp::TexOp::SelectArg1);
    EXPECT_EQ(rs.m_colorArg1, mvp::TexArg::Diffuse);
    EXPECT_EQ(rs.m_alphaArg1, mvp::TexArg::Diffuse);
    EXPECT_TRUE(rs.m_blendEnable);
    EXPECT_EQ(rs.m_srcBlend, mvp::BlendFactor::SrcAlpha);
    EXPECT_EQ(rs.m_destBlend, mvp::BlendFactor::InvSrcAlpha);
    EXPECT_EQ(rs.m_blendOp, mvp::BlendOp::Add);
    struct V {
        float x, y, z, rhw;
        uint32_t c;
    } v[4];
    // Guards the memcpy: four vertices of four floats and a colour, 4 x 20 = 80 bytes.
    ASSERT_EQ(dev.m_drawVertices[1].size(), sizeof v);
    memcpy(v, dev.m_drawVertices[1].data(), sizeof v);
    // Strip order is top left, top right, bottom left, bottom right; swapping the last two would
    // no longer give a rectangle.
    const float want[4][2] = {{32, 16}, {416, 16}, {32, 464}, {416, 464}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(v[k].x, want[k][0]) << k;
        EXPECT_EQ(v[k].y, want[k][1]) << k;
        EXPECT_EQ(v[k].rhw, 1.0f);
        EXPECT_EQ(v[k].c, (119u << 24) | 0x102030u) << "the 15th pass saw frame 14: trunc(14 x 8.5)";
    }
    EXPECT_EQ(dev.renderStates().m_colorOp, mvp::TexOp::Modulate);
    EXPECT_EQ(dev.renderStates().m_colorArg1, mvp::TexArg::Texture);
    EXPECT_EQ(dev.renderStates().m_alphaArg1, mvp::TexArg::Texture);
    EXPECT_EQ(sprites->m_cacheBlend, 7) << "the sprite drawing sets its states again";
    // A full-screen fade flushes the batch before it changes the viewport.
    sprites->appendQuad(q);
    // The first fade is only half way and still draws beside this one, so the test compares just
    // the first draw with the first viewport change, whatever follows them.
    ASSERT_NE(ScreenInf::create(kScreenFadeOutFull, 4, 0, 0, 49), nullptr);
    dev.m_calls.clear();
    m_ctrl->runCalc();
    m_ctrl->runDraw();
    int firstViewport = -1, firstDraw = -1;
    for (int i = 0; i < (int)dev.m_calls.size(); ++i) {
        if (dev.m_calls[i].m_kind == mvp::NullGfxDevice::kSetViewport && firstViewport < 0) firstViewport = i;
        if (dev.m_calls[i].m_kind == mvp::NullGfxDevice::kDraw && firstDraw < 0) firstDraw = i;
    }
    // Both calls must have been found: a firstDraw left at -1 would pass the order check below
    // without any draw.
    ASSERT_GE(firstDraw, 0);
    ASSERT_GE(firstViewport, 0);
    EXPECT_LT(firstDraw, firstViewport);
    // The sprite controller was built on dev, so it goes before the device leaves scope.
    delete sprites;
    g_main.m_device = nullptr;
}

}  // namespace
