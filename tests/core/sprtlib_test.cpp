/*
 * Checks the interpolator template and the sprite record against results worked out by hand. The
 * first group starts an InterpInf directly and compares the value of each step, with the global
 * game speed pinned by its fixture. The second builds small scripts, registers them with the
 * fixture's anm and starts sprites on them. A start already runs the script's first frame, so
 * values read right after it are one frame old, and each later runScript adds another. Game speed,
 * the group's ready flag, the g_sprtEnv hooks and the random counters are shared globals or
 * fixture state, so they have to be set before the start that depends on them.
 */
#include <cmath>
#include <cstring>
#include <vector>

#include "core/support/sprtenv.h"

namespace {

// Variable ids as scripts write them: 10000 lands in m_i[0] and 10004 in m_f[0], which is where
// the tests read the results back.
constexpr int I0 = 10000, F0 = 10004;

// ------------------------------------------------------------ interpolator

struct InterpCase {
    const char* what;
    int mode, frames;
    float p0, p1, m0, m1;
    std::vector<float> out;  // one per step
    bool activeAfter;
};

class InterpTest : public ::testing::Test {
protected:
    // Read when the fixture object is constructed, which is before SetUp overwrites the global.
    // TearDown can then put back the value from before the test, even when a test has set its own
    // speed.
    float savedSpeed = g_gameSpeed;
    void SetUp() override { g_gameSpeed = 1.0f; }
    void TearDown() override { g_gameSpeed = savedSpeed; }
};

TEST_F(InterpTest, FloatModesStepByStep) {
    // Sample rows traced: mode 1 gives 16 * (1/4)^2 = 1 on its first step, and mode 4 gives 4 * (1
    // - 0.5^2) = 3. Velocity adds P1 each step, so 1 becomes 3 and 5, and the final step leaves it
    // there. Acceleration with M1 = 2 and P1 = 1 adds 2, then 3, giving 2 and 5, before the last
    // step snaps to P1. Flat Hermite ends give 8 * (3/16 - 2/64) = 1.25 at a quarter of the way.
    const InterpCase cases[] = {
        {"linear, last step is the end", 0, 5, 0, 10, 0, 0, {2, 4, 6, 8, 10}, false},
        {"duration 1", 0, 1, 3, 7, 0, 0, {7}, false},
        {"mode 1 is the square curve", 1, 4, 0, 16, 0, 0, {1, 4, 9, 16}, false},
        {"mode 4 eases out", 4, 2, 0, 4, 0, 0, {3, 4}, false},
        {"mode 15 holds the start", 15, 3, 5, 9, 0, 0, {5, 5, 9}, false},
        {"mode 16 jumps to the end", 16, 3, 5, 9, 0, 0, {9, 9, 9}, false},
        {"velocity stops where it got", 7, 3, 1, 2, 0, 0, {3, 5, 5}, false},
        {"acceleration ends on P1", 17, 3, 0, 1, 0, 2, {2, 5, 1}, false},
        {"mode 18 is linear", 18, 2, 0, 8, 0, 0, {4, 8}, false},
        {"mode 200 is linear", 200, 4, 0, 8, 0, 0, {2, 4, 6, 8}, false},
        {"zero tangents: flat ends", 8, 4, 0, 8, 0, 0, {1.25f, 4, 6.75f, 8}, false},
        {"endless linear stays at the start", 0, -1, 3, 9, 0, 0, {3, 3, 3}, true},
        {"endless velocity runs on", 7, -1, 0, 1.5f, 0, 0, {1.5f, 3, 4.5f, 6}, true},
        {"endless acceleration", 17, -1, 0, 1, 0, 0, {0, 1, 3, 6}, true},
    };
    for (const InterpCase& c : cases) {
        InterpInf<float> in = {};
        in.start(c.p0, c.p1, c.m0, c.m1, c.frames, c.mode);
        std::vector<float> got;
        // All steps are collected before any comparison, so active() below is asked after the last
        // listed step.
        for (size_t k = 0; k < c.out.size(); ++k) got.push_back(in.step());
        ASSERT_EQ(got.size(), c.out.size());
        for (size_t k = 0; k < got.size(); ++k)
            EXPECT_NEAR(got[k], c.out[k], 1e-5) << c.what << " step " << k + 1;
        EXPECT_EQ(in.active(), c.activeAfter) << c.what;
    }
}

// Every mode over 5 frames: the eased modes follow curve mode - 1 and all but mode 7 end exactly
// on P1 at the fifth step, after which the interpolator is inactive.
TEST_F(InterpTest, EveryModeFollowsItsCurveAndEndsOnTheFifthStep) {
    for (int mode = 0; mode <= 20; ++mode) {
        // These three do not have the form start plus range times curve, so the formula below
        // cannot predict them; the table above covers them instead.
        if (mode == kInterpVelocity || mode == kInterpHermite || mode == kInterpAccel) continue;
        InterpInf<float> in = {};
        in.start(10.0f, 30.0f, 0.0f, 0.0f, 5, mode);
        for (int k = 1; k <= 4; ++k) {
            const float t = (float)k / 5.0f;
            // Modes 0 and 18 to 20 fall through to plain t. For an eased one, mode 1 at step 2 has
            // t = 0.4 and expects 10 + 20 * 0.16 = 13.2.
            const bool eased = (mode >= 1 && mode <= 6) || (mode >= 9 && mode <= 16);
            const float want = 10.0f + 20.0f * (eased ? easeValue(mode - 1, t) : t);
            EXPECT_FLOAT_EQ(in.step(), want) << "mode " << mode << " step " << k;
            EXPECT_TRUE(in.active()) << "mode " << mode << " step " << k;
        }
        // Compared exactly, unlike the steps before it: the last step has to return the end value
        // itself and not a rounded product that comes close.
        EXPECT_EQ(in.step(), 30.0f) << "mode " << mode;
        EXPECT_FALSE(in.active()) << "mode " << mode;
    }
}

TEST_F(InterpTest, FollowsTheGameSpeed) {
    // Each step advances the timer by 0.5, so a two-frame run needs four steps and moves a quarter
    // of the range in each.
    g_gameSpeed = 0.5f;
    InterpInf<float> in = {};
    in.start(0.0f, 4.0f, 0.0f, 0.0f, 2, 0);
    EXPECT_FLOAT_EQ(in.step(), 1.0f);
    EXPECT_FLOAT_EQ(in.step(), 2.0f);
    EXPECT_FLOAT_EQ(in.step(), 3.0f);
    EXPECT_FLOAT_EQ(in.step(), 4.0f);
    EXPECT_FALSE(in.active());
}

// The change is truncated before it is added to the start. Two thirds of the way from 10 to 0 the
// change is -6.67, cut to -6, which gives 4; rounding down would give 3.
TEST_F(InterpTest, IntegerChannelsTruncateTowardZero) {
    InterpInf<int32_t> down = {};
    down.start(10, 0, 0, 0, 3, 0);
    EXPECT_EQ(down.step(), 7);  // 10 + trunc(-3.33)
    EXPECT_EQ(down.step(), 4);
    EXPECT_EQ(down.step(), 0);
    // Hermite truncates each product: trunc(1.5) + trunc(0.625) = 1, where trunc(2.125) would be 2.
    InterpInf<int32_t> h = {};
    h.start(0, 3, 5, 0, 2, kInterpHermite);
    EXPECT_EQ(h.step(), 1);
    InterpInf<Int3> c = {};
    c.start(Int3{0, 255, 100}, Int3{255, 0, 100}, Int3{}, Int3{}, 2, 0);
    Int3 v = c.step();
    EXPECT_EQ(v.x, 127);
    // The falling channel shows that the change is cut and not the sum: 255 + trunc(-127.5) = 128,
    // whereas trunc(127.5) would be 127.
    EXPECT_EQ(v.y, 128);
    EXPECT_EQ(v.z, 100);
}

TEST_F(InterpTest, VectorsAndFogStepEveryChannel) {
    InterpInf<Vec3> p = {};
    p.start(Vec3{0, 10, -4}, Vec3{4, 0, 4}, Vec3{}, Vec3{}, 4, 0);
    Vec3 v = p.step();
    EXPECT_FLOAT_EQ(v.x, 1);
    EXPECT_FLOAT_EQ(v.y, 7.5f);
    EXPECT_FLOAT_EQ(v.z, -2);
    FogInf a = {}, b = {};
    a.set(100, 200, 0, 0, 0, 0);
    b.set(300, 400, 255, 128, 64, 200);
    InterpInf<FogInf> f = {};
    f.start(a, b, FogInf{}, FogInf{}, 2, 0);
    FogInf mid = f.step();
    EXPECT_FLOAT_EQ(mid.m_start, 200);
    EXPECT_FLOAT_EQ(mid.m_end, 300);
    // Each colour byte is interpolated on its own before packing. Halfway, 255 becomes 127 in the
    // low byte, 128 becomes 64, 64 becomes 32, and 200 becomes 100 in the top byte. Interpolating
    // the packed number would carry between channels.
    EXPECT_EQ(mid.m_color, (100u << 24) | (32u << 16) | (64u << 8) | 127u);
    EXPECT_EQ(f.step().m_color, b.m_color);
}

// ------------------------------------------------------------ sprite record

using SprtRecordTest = SprtEnvTest;

TEST_F(SprtRecordTest, ConstructedSpriteHasNothing) {
    SprtInf s;
    EXPECT_EQ(s.m_imageNo, -1);
    EXPECT_FALSE(s.hasScript());
    // Construction leaves the scale at 0, while reset sets it to 1, so a sprite has to be reset or
    // started before it can have a visible size.
    EXPECT_FLOAT_EQ(s.m_scale.x, 0);
    EXPECT_EQ(s.runScript(), 1);
}

TEST_F(SprtRecordTest, ResetKeepsLayerAndEntityPositionOnly) {
    SprtInf s;
    s.m_layer = 12;
    s.m_entityPos = {1, 2, 3};
    s.m_scriptPos = {4, 5, 6};
    s.m_i[2] = 9;
    s.m_flags = 0xFFFFFFFF;
    s.m_flags2 = 0xFFFFFFFF;
    s.m_color2 = 0x12345678;
    s.m_vtx = std::malloc(64);  // freed by the reset, or the leak checker complains
    // A non-zero frame count is what makes an interpolator active, so this one would still be
    // running if the reset missed it.
    s.m_alphaInterp.m_frames = 5;
    s.reset();
    EXPECT_EQ(s.m_layer, 12);
    EXPECT_FLOAT_EQ(s.m_entityPos.z, 3);
    EXPECT_FLOAT_EQ(s.m_scriptPos.x, 0);
    EXPECT_EQ(s.m_i[2], 0);
    EXPECT_FLOAT_EQ(s.m_scale.x, 1);
    EXPECT_FLOAT_EQ(s.m_extraScale.y, 1);
    EXPECT_FLOAT_EQ(s.m_uvScale.x, 1);
    EXPECT_FLOAT_EQ(s.m_baseMatrix.m[3][3], 1);
    EXPECT_EQ(s.m_color, 0xFFFFFFFFu);
    EXPECT_EQ(s.m_color2, 0u);
    EXPECT_EQ(s.m_flags, 7u);
    // The pause mode lives in a bit field of m_flags2, and a reset leaves it at 1 with the other
    // bits clear.
    EXPECT_EQ(s.m_flags2, 1u << kSprt2PauseShift);
    EXPECT_EQ(s.m_timer.m_prev, -999999);
    EXPECT_EQ(s.m_timer.m_cur, 0);
    EXPECT_FALSE(s.m_alphaInterp.active());
    EXPECT_EQ(s.m_vtx, nullptr);
    // Both list nodes point back at the sprite that contains them, and that has to hold again
    // after the fields around them are wiped.
    EXPECT_EQ(s.m_listNode.m_owner, &s);
    EXPECT_EQ(s.m_childNode.m_owner, &s);
}

TEST_F(SprtRecordTest, StartRunsTheFirstFrameAndSetsThePauseMode) {
    anm.addImage(0, 0, 10, 10);
    SprtInf s;
    s.m_layer = 3;
    // The sprite is only constructed, not reset, because startScript does that itself; the layer
    // set above survives it. The script picks image 0 and copies variable 10013 into F0.
    s.startScript(anm.group(), anm.add(SprtScript().op(0, 3, {sI(0)}).op(0, 7, {sVarF(F0), sVarF(10013)})));
    EXPECT_TRUE(s.hasScript());
    EXPECT_EQ(s.m_scriptNo, 0);
    EXPECT_EQ(s.m_imageNo, 0);
    EXPECT_EQ(s.m_layer, 3);
    EXPECT_EQ(s.pauseMode(), 1);
    // The first frame has already run inside the start, which moves the timer from 0 to 1.
    EXPECT_EQ(s.m_timer.m_cur, 1);
    EXPECT_FLOAT_EQ(s.m_extraScale.x, 1);
    SprtInf t;
    // Script 0 reads the x position during its first frame, so a position stored after the start
    // would leave m_f[0] without the 7.
    t.startScriptAt(anm.group(), 0, Vec3{7, 8, 9});
    EXPECT_FLOAT_EQ(t.m_f[0], 7) << "the position is set before the first run";
}

// A failed start wipes more than a reset does: the layer goes to 0 and the flags to 0 as well. The
// id and the list links stay, so the sprite can still be found and unlinked by whoever holds it.
TEST_F(SprtRecordTest, FailedStartClearsTheRecordButKeepsItsLinks) {
    for (int how = 0; how < 2; ++how) {
        SprtInf s;
        SprtNodeInf other = {};
        s.m_id = 77;
        s.m_listNode.m_next = &other;
        s.m_vtx = std::malloc(32);
        s.m_layer = 4;
        s.m_flags = kSprtShown;
        // The first pass has a ready group without a script 5, the second a group that is not
        // ready; both must end in the same cleared state.
        anm.ready = how == 0;
        s.startScript(anm.group(), 5);  // no script 5, or a group that is not ready
        EXPECT_FALSE(s.hasScript());
        EXPECT_EQ(s.m_flags, 0u);
        EXPECT_EQ(s.m_layer, 0);
        EXPECT_EQ(s.m_vtx, nullptr);
        EXPECT_EQ(s.m_id, 77);
        EXPECT_EQ(s.m_listNode.m_next, &other);
        EXPECT_EQ(s.runScript(), 1);
    }
}

// Script a leaves a mirrored scale of (-2, -3), an endless scroll-speed interpolator and a running
// position interpolator, so the restart has something to undo, to keep and to stop.
TEST_F(SprtRecordTest, RestartUnmirrorsAndKeepsTheTransform) {
    int a = anm.add(SprtScript()
                        .op(0, 50, {sF(2), sF(3)})
                        .op(0, 61)
                        .op(0, 62)
                        .op(0, 70, {sF(0.1f)})
                        .op(0, 93, {sI(-1), sI(0), sF(0.2f)})
                        .op(0, 56, {sI(9), sI(0), sF(5), sF(0), sF(0)}));
    int b = anm.add(SprtScript().op(0, 6, {sI(I0), sI(1)}));
    SprtInf s;
    s.startScript(anm.group(), a);
    s.m_color = 0x11223344;
    ASSERT_FLOAT_EQ(s.m_scale.x, -2);
    EXPECT_EQ(s.restartScript(anm.group(), b), &s);
    EXPECT_FLOAT_EQ(s.m_scale.x, 2) << "the horizontal mirror is undone";
    EXPECT_FLOAT_EQ(s.m_scale.y, -3) << "the vertical one is only forgotten";
    EXPECT_EQ(s.m_flags & 0xFFFF, kSprtShown | kSprtRotChanged) << "bits 0-2, then the start hides it";
    EXPECT_EQ(s.m_color, 0xFFFFFFFFu);
    EXPECT_FALSE(s.m_posInterp.active());
    EXPECT_TRUE(s.m_uSpeedInterp.active()) << "scroll-speed interpolators keep running";
    EXPECT_EQ(s.m_i[0], 1);
    EXPECT_EQ(s.m_scriptNo, b);
    // Failure returns nullptr and leaves the running script in place, in contrast to startScript,
    // which clears the sprite. The script and group must therefore be checked before the first
    // field is changed.
    EXPECT_EQ(s.restartScript(anm.group(), 99), nullptr);
    EXPECT_EQ(s.m_scriptNo, b);
    // A group whose textures are still being made: nothing changes either.
    anm.ready = false;
    s.m_color = 0x12345678;
    EXPECT_EQ(s.restartScript(anm.group(), a), nullptr);
    EXPECT_EQ(s.m_scriptNo, b);
    EXPECT_EQ(s.m_color, 0x12345678u);
    EXPECT_TRUE(s.hasScript());
}

// The starters differ in argument order: (start, end) for position, (end, start) for colour, scale
// and UV scale, (frames, mode, start, end) for alpha. Some zero the tangents, some keep them, and
// all take the mode as an unsigned byte.
TEST_F(SprtRecordTest, InterpolatorStartersTakeTheirOwnArgumentOrders) {
    SprtInf s;
    s.reset();
    // The tangents are filled with 9 beforehand so that a starter which zeroes them can be told
    // from one that leaves them alone.
    s.m_posInterp.m_m0 = s.m_rotInterp.m_m0 = Vec3{9, 9, 9};
    s.m_alphaInterp.m_m1 = s.m_alpha2Interp.m_m1 = 9;
    s.m_scaleInterp.m_m1 = s.m_uvScaleInterp.m_m1 = Vec2{9, 9};
    s.m_colorInterp.m_m0 = s.m_color2Interp.m_m0 = Int3{9, 9, 9};
    // Only the low byte of the mode is kept: 0x107 becomes 7 here, -1 becomes 255 for the colour
    // and 0x204 becomes 4 for the UV scale.
    s.startPosInterp(Vec3{1, 2, 3}, Vec3{4, 5, 6}, 10, 0x100 + 7);
    EXPECT_FLOAT_EQ(s.m_posInterp.m_p0.x, 1);
    EXPECT_FLOAT_EQ(s.m_posInterp.m_p1.z, 6);
    EXPECT_FLOAT_EQ(s.m_posInterp.m_m0.x, 0) << "tangents zeroed";
    EXPECT_EQ(s.m_posInterp.m_mode, 7) << "the mode byte";
    EXPECT_EQ(s.m_posInterp.m_frames, 10);
    s.startColorInterp(Int3{10, 20, 30}, Int3{1, 2, 3}, 4, -1);
    EXPECT_EQ(s.m_colorInterp.m_p0.x, 1) << "colour: end first, then start";
    EXPECT_EQ(s.m_colorInterp.m_p1.z, 30);
    EXPECT_EQ(s.m_colorInterp.m_m0.x, 0);
    EXPECT_EQ(s.m_colorInterp.m_mode, 255);
    s.startColor2Interp(Int3{10, 20, 30}, Int3{1, 2, 3}, 4, 0);
    EXPECT_EQ(s.m_color2Interp.m_p0.y, 2);
    EXPECT_EQ(s.m_color2Interp.m_p1.y, 20);
    EXPECT_EQ(s.m_color2Interp.m_m0.z, 0);
    s.startAlphaInterp(6, 2, 100, 200);
    EXPECT_EQ(s.m_alphaInterp.m_frames, 6);
    EXPECT_EQ(s.m_alphaInterp.m_mode, 2);
    EXPECT_EQ(s.m_alphaInterp.m_p0, 100);
    EXPECT_EQ(s.m_alphaInterp.m_p1, 200);
    EXPECT_EQ(s.m_alphaInterp.m_m1, 0) << "alpha 1 zeroes its tangents";
    s.startAlpha2Interp(6, 2, 100, 200);
    EXPECT_EQ(s.m_alpha2Interp.m_p0, 100);
    EXPECT_EQ(s.m_alpha2Interp.m_m1, 9) << "alpha 2 keeps them";
    s.startScaleInterp(Vec2{2, 3}, Vec2{0.5f, 0.25f}, 3, 1);
    EXPECT_FLOAT_EQ(s.m_scaleInterp.m_p0.x, 0.5f) << "scale: end first, then start";
    EXPECT_FLOAT_EQ(s.m_scaleInterp.m_p1.y, 3);
    EXPECT_FLOAT_EQ(s.m_scaleInterp.m_m1.x, 9);
    s.startUvScaleInterp(Vec2{2, 3}, Vec2{0.5f, 0.25f}, 3, 0x200 + 4);
    EXPECT_FLOAT_EQ(s.m_uvScaleInterp.m_p0.y, 0.25f);
    EXPECT_FLOAT_EQ(s.m_uvScaleInterp.m_p1.x, 2);
    EXPECT_FLOAT_EQ(s.m_uvScaleInterp.m_m1.y, 9);
    EXPECT_EQ(s.m_uvScaleInterp.m_mode, 4);
    // Each start restarts the timer at 0 with -1 before it.
    EXPECT_EQ(s.m_uvScaleInterp.m_timer.m_cur, 0);
    EXPECT_EQ(s.m_uvScaleInterp.m_timer.m_prev, -1);
}

TEST_F(SprtRecordTest, ImagesSetUvsSizeAndMatrices) {
    // A 128 by 64 image at (64, 32). The expected UVs correspond to a texture 256 on each side:
    // 64/256 = 0.25 to 192/256 = 0.75 across, and 32/256 = 0.125 to 96/256 = 0.375 down.
    anm.addImage(64, 32, 128, 64);
    SprtInf s;
    s.setStaticImage(anm.group(), 0);
    EXPECT_FALSE(s.hasScript());
    EXPECT_EQ(s.m_group, anm.group());
    EXPECT_FLOAT_EQ(s.m_uv[0].x, 0.25f);
    EXPECT_FLOAT_EQ(s.m_uv[0].y, 0.125f);
    EXPECT_FLOAT_EQ(s.m_uv[3].x, 0.75f);
    EXPECT_FLOAT_EQ(s.m_uv[3].y, 0.375f);
    EXPECT_FLOAT_EQ(s.m_size.x, 128);
    // The matrices carry the image size over 256: 128/256 = 0.5 and 64/256 = 0.25.
    EXPECT_FLOAT_EQ(s.m_baseMatrix.m[0][0], 0.5f);
    EXPECT_FLOAT_EQ(s.m_baseMatrix.m[1][1], 0.25f);
    EXPECT_FLOAT_EQ(s.m_texMatrix.m[0][0], 0.5f);
    EXPECT_FLOAT_EQ(s.m_worldMatrix.m[1][1], 0.25f);
    anm.ready = false;
    // Both a group that is not ready and a number without an image return -1, and the image chosen
    // earlier stays in use.
    EXPECT_EQ(s.setImage(anm.group(), 0), -1);
    anm.ready = true;
    EXPECT_EQ(s.setImage(anm.group(), 3), -1);
    EXPECT_EQ(s.m_imageNo, 0);
    s.m_imageNo = 5;
    anm.images[0].m_scaleX = 0.5f;
    s.refreshImage();
    EXPECT_EQ(s.m_imageNo, 0);
}

TEST_F(SprtRecordTest, WorldPositionSumsThreeOffsets) {
    SprtInf s;
    // Each offset has its own decimal place, so a sum of 111 proves that every one is added
    // exactly once.
    s.m_scriptPos = {1, 2, 3};
    s.m_entityPos = {10, 20, 30};
    s.m_offset2 = {100, 200, 300};
    Vec3 w = s.getWorldPos();
    EXPECT_FLOAT_EQ(w.x, 111);
    EXPECT_FLOAT_EQ(w.z, 333);
}

// ------------------------------------------------------------ frame tail

TEST_F(SprtRecordTest, UvScrollWrapsBothWays) {
    // The offset stays at or above 0 and below 1: going up, 0.75 + 0.25 wraps to 0, and going
    // down, 0 - 0.25 wraps to 0.75. Quarters are exact in binary, which is why the vectors can be
    // compared without a tolerance. The first sample already includes the frame run by the start.
    auto s = start(SprtScript().op(0, 70, {sF(0.25f)}).op(0, 71, {sF(-0.25f)}));
    std::vector<float> us{s->m_uvScroll.x}, vs{s->m_uvScroll.y};
    for (int k = 0; k < 4; ++k) {
        s->runScript();
        us.push_back(s->m_uvScroll.x);
        vs.push_back(s->m_uvScroll.y);
    }
    EXPECT_EQ(us, (std::vector<float>{0.25f, 0.5f, 0.75f, 0.0f, 0.25f}));
    EXPECT_EQ(vs, (std::vector<float>{0.75f, 0.5f, 0.25f, 0.0f, 0.75f}));
}

TEST_F(SprtRecordTest, MotionFollowsTheGameSpeedAndAnglesStayInRange) {
    // Set before the start because that runs the first frame. At half speed the spin of 1 takes
    // the angle from 3 to 3.5, which is past pi and so drops by a full turn, and the growth of 0.5
    // takes the x scale from 1 to 1.25.
    g_gameSpeed = 0.5f;
    auto s = start(SprtScript()
                       .op(0, 49, {sF(0), sF(0), sF(3.0f)})
                       .op(0, 53, {sF(0), sF(0), sF(1.0f)})
                       .op(0, 54, {sF(0.5f), sF(0)}));
    EXPECT_NEAR(s->m_rot.z, 3.5f - 6.2831855f, 1e-5);
    EXPECT_FLOAT_EQ(s->m_scale.x, 1.25f);
    EXPECT_FLOAT_EQ(s->m_scale.y, 1.0f);
    EXPECT_TRUE(s->m_flags & kSprtScaleChanged);
}

TEST_F(SprtRecordTest, EndOfUpdateCallbackEndsTheSpriteThatFrame) {
    auto s = start(SprtScript().op(0, 0));
    int t = s->m_timer.m_cur;
    // A non-zero result makes runScript return 1 before the timer is advanced, so m_cur keeps its
    // old value.
    s->m_onUpdateEnd = [](SprtInf*) { return 1; };
    EXPECT_EQ(s->runScript(), 1);
    EXPECT_EQ(s->m_timer.m_cur, t);
}

TEST_F(SprtRecordTest, ScreenSpaceUvsFollowTheCorners) {
    // The corners come in the order top left, top right, bottom left, bottom right. The UVs are
    // these positions over 640 by 480, so 320 gives 0.5 and 48 gives 0.1, and the x of -10 is held
    // at 0.
    g_sprtEnv.screenCorners = [](SprtInf*, Vec3 c[4]) {
        c[0] = {-10, 48, 0};
        c[1] = {320, 48, 0};
        c[2] = {-10, 240, 0};
        c[3] = {320, 240, 0};
        return 0;
    };
    auto s = start(SprtScript().op(0, 99, {sI(1)}));
    EXPECT_FLOAT_EQ(s->m_uv[0].x, 0);
    EXPECT_FLOAT_EQ(s->m_uv[1].x, 0.5f);
    EXPECT_FLOAT_EQ(s->m_uv[2].y, 0.5f);
    EXPECT_FLOAT_EQ(s->m_uv[0].y, 0.1f);
}

// A ring of I0 = 5 around (100, 50): scale y is the mean radius, scale x the width.
TEST_F(SprtRecordTest, RingWritesClosedStripOfTwoIVertices) {
    auto s = start(SprtScript()
                       .op(0, 84, {sI(8)})
                       .op(0, 6, {sI(I0), sI(5)})
                       .op(0, 6, {sI(10001), sI(2)})
                       .op(0, 48, {sF(100), sF(50), sF(0)})
                       .op(0, 50, {sF(4), sF(20)}));
    ASSERT_EQ(s->renderType(), kRenderRing);
    // I0 counts pairs of an outer and an inner vertex, so 5 pairs make 10 vertices, within the 8
    // pairs that op 84 allots. The fifth pair repeats the first to close the strip, leaving 4
    // segments.
    ASSERT_EQ(s->m_vtxCount, 10);
    const sprtVERTEXC* v = static_cast<const sprtVERTEXC*>(s->m_vtx);
    EXPECT_NEAR(v[0].x, 122, 1e-4);      // outer at angle 0: 20 + 4/2
    EXPECT_NEAR(v[1].x, 118, 1e-4);      // inner: 20 - 4/2
    EXPECT_NEAR(v[2].y, 50 + 22, 1e-3);  // a quarter turn on: 2 pi / 4
    EXPECT_FLOAT_EQ(v[8].x, v[0].x);
    EXPECT_FLOAT_EQ(v[9].y, v[1].y);
    EXPECT_FLOAT_EQ(v[2].v, 0.5f);  // I1 = 2 repeats over 4 segments
    EXPECT_FLOAT_EQ(v[8].v, 2.0f);
    EXPECT_EQ(v[0].color, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(v[0].rhw, 1.0f);
}

TEST_F(SprtRecordTest, RingCentreAddsTheParentsPosition) {
    SprtInf parent;
    parent.m_scriptPos = {10, 0, 0};
    parent.m_entityPos = {0, 20, 0};
    parent.m_offset2 = {1, 1, 0};
    auto s = std::make_unique<SprtInf>();
    s->reset();
    // The parent must be linked before the start, since the first frame already builds the ring.
    // That is why the sprite is reset by hand and then started without another reset.
    s->m_parent = &parent;
    s->m_entityPos = {100, 0, 0};
    s->startScriptNoReset(anm.group(), anm.add(SprtScript()
                                                   .op(0, 84, {sI(4)})
                                                   .op(0, 6, {sI(I0), sI(4)})
                                                   .op(0, 48, {sF(0), sF(50), sF(3)})
                                                   .op(0, 50, {sF(0), sF(10)})));
    ASSERT_EQ(s->m_vtxCount, 8);
    const sprtVERTEXC* v = static_cast<const sprtVERTEXC*>(s->m_vtx);
    // The parent contributes all three of its offsets: 10 + 0 + 1 = 11 across and 0 + 20 + 1 = 21
    // down. With a width of 0, the outer and inner vertices of a pair coincide.
    EXPECT_NEAR(v[0].x, 100 + 11 + 10, 1e-4);  // centre x 111, radius 10 at angle 0
    EXPECT_NEAR(v[0].y, 50 + 21, 1e-4);
    EXPECT_FLOAT_EQ(v[0].z, 3);
}

// A wobble fan whose buffer a ring replaces loses the fan's callbacks: they would write the fan's
// 33 vertices into the ring's smaller block.
TEST_F(SprtRecordTest, RingBufferAfterAWobbleFanDropsTheFanCallbacks) {
    auto s = start(SprtScript().op(0, 67, {sI(10)}).op(1, 84, {sI(2)}));
    ASSERT_EQ(s->m_onFrame, wobbleFanUpdate);
    // The op that allots the ring buffer is timed at 1, so the fan and its callbacks exist for one
    // frame before this run replaces them.
    s->runScript();
    EXPECT_EQ(s->m_onFrame, nullptr);
    EXPECT_EQ(s->m_onDraw, nullptr);
    EXPECT_EQ(s->m_vtxPairs, 2);
    EXPECT_EQ(s->renderType(), kRenderRing);
    // An owner's own callbacks stay when the buffer goes.
    auto t = std::make_unique<SprtInf>();
    t->reset();
    t->m_onFrame = [](SprtInf*) { return 0; };
    t->startScriptNoReset(anm.group(), anm.add(SprtScript().op(0, 101, {sI(3)})));
    t->freeVtx();
    EXPECT_NE(t->m_onFrame, nullptr);
}

TEST_F(SprtRecordTest, ArcSpansItsAngleAndShortRingsDrawNothing) {
    auto s = start(SprtScript()
                       .op(0, 101, {sI(3)})
                       .op(0, 6, {sI(I0), sI(3)})
                       .op(0, 49, {sF(3.1415927f), sF(0), sF(0)})
                       .op(0, 50, {sF(0), sF(10)})
                       .op(1, 6, {sI(I0), sI(9)})
                       .op(2, 6, {sI(I0), sI(1)}));
    // Three pairs over an arc of pi give two segments of pi/2 each, centred on angle 0.
    ASSERT_EQ(s->m_vtxCount, 6);
    const sprtVERTEXC* v = static_cast<const sprtVERTEXC*>(s->m_vtx);
    EXPECT_NEAR(v[0].y, -10, 1e-4);  // from -pi/2 ...
    EXPECT_NEAR(v[2].x, 10, 1e-4);   // ... through 0 ...
    EXPECT_NEAR(v[4].y, 10, 1e-4);   // ... to pi/2
    // Each run reaches the next timed op. I0 = 9 is cut to the 3 pairs of the buffer and still
    // gives 6 vertices; without that limit the writer would run past the end of the block.
    s->runScript();
    EXPECT_EQ(s->m_vtxCount, 6) << "I0 above the buffer is clamped to it";
    s->runScript();
    EXPECT_EQ(s->m_vtxCount, 0) << "fewer than 2 pairs: no vertices";
    // A ring type chosen without a buffer writes nothing.
    auto t = start(SprtScript().op(0, 67, {sI(9)}).op(0, 6, {sI(I0), sI(5)}));
    // Choosing the render type does not allot a buffer by itself, so the ring writer has to cope
    // with a null m_vtx.
    EXPECT_EQ(t->m_vtx, nullptr);
    EXPECT_EQ(t->m_vtxCount, 0);
}

TEST_F(SprtRecordTest, WobbleFanDrawsSixtyFiveGameRandomsAndBreathes) {
    // The counters are global and may already have moved, so only the differences are compared.
    // How many numbers are drawn, and from which generator, is part of the behaviour: an extra
    // draw would shift every later result from g_rand.
    uint32_t g0 = g_rand.m_count, a0 = g_randAux.m_count;
    auto s = start(SprtScript().op(0, 87, {sI(1)}).op(0, 48, {sF(200), sF(100), sF(0)}).op(0, 67, {sI(10)}));
    EXPECT_EQ(g_rand.m_count - g0, 130u) << "65 signed randoms of two steps each";
    EXPECT_EQ(g_randAux.m_count, a0);
    ASSERT_NE(s->m_vtx, nullptr);
    EXPECT_EQ(s->m_onFrame, wobbleFanUpdate);
    EXPECT_EQ(s->m_onDraw, wobbleFanDraw);
    const SprtFanInf* f = static_cast<const SprtFanInf*>(s->m_vtx);
    EXPECT_FLOAT_EQ(f->m_vtx[0].x, 200);
    for (int i = 0; i < kFanRim; ++i) {
        // The radii lie within 8 either side of 80.
        EXPECT_GE(f->m_radius[i], 72.0f);
        EXPECT_LE(f->m_radius[i], 88.0f);
        EXPECT_LE(std::fabs(f->m_speed[i]), 1.0f / 15.0f + 1e-7f);
    }
    EXPECT_NEAR(f->m_vtx[1].x, 200 - f->m_radius[0], 1e-3);  // rim vertex 0 sits at angle -pi
    // Copied first, because f looks into the sprite's own buffer and the update below changes the
    // radius in place.
    float r0 = f->m_radius[0];
    s->m_color = 0x80FF0000;
    EXPECT_EQ(wobbleFanUpdate(s.get()), 0);
    EXPECT_FLOAT_EQ(f->m_radius[0], r0 + f->m_speed[0]);
    // The centre takes the sprite's colour whole, while the rim keeps the colour with its alpha
    // set to 0, so the fan fades out towards its edge.
    EXPECT_EQ(f->m_vtx[0].color, 0x80FF0000u);
    EXPECT_EQ(f->m_vtx[5].color, 0x00FF0000u);
    // The last vertex is a byte copy of the first rim vertex, which closes the fan without a gap
    // from rounding.
    EXPECT_EQ(std::memcmp(&f->m_vtx[32], &f->m_vtx[1], sizeof(sprtVERTEXC)), 0);
    // Static so that the lambda can write to it without a capture; it keeps its value between runs
    // of the test, hence the explicit zero.
    static int drawn;
    drawn = 0;
    g_sprtEnv.drawFan = [](SprtInf*, const sprtVERTEXC*, int n) { drawn = n; };
    wobbleFanDraw(s.get());
    EXPECT_EQ(drawn, kFanVertices);
}

}  // namespace
