// The effect manager and its sprite kinds (lightning, charge circle, positioned sprite), listed
// mesh effects, and the grid mesh its strips draw from, on the null device.
#include <gtest/gtest.h>

#include <cmath>

#include "core/kovmath.h"
#include "core/kovtask.h"
#include "core/support/anmfiles.h"
#include "game/effect.h"
#include "game/mother.h"
#include "game/rmesh.h"
#include "sampleanm.h"

namespace {

// "bullet.anm" as the effects need it: scripts 0 (bolt and circle hosts) to 78 (the positioned
// sprite), all idle.
std::vector<uint8_t> bulletAnm() {
    AnmBuilder b;
    AnmEntry& e = b.entry(16, 16, 1, "@");
    e.sprite(0, 0, 16, 16);
    for (int s = 0; s <= 78; s++) e.script(idleScript());
    return b.build();
}

struct EffectTest : SprtManagerTest {
    mvp::TextureId m_oldTarget = 0;
    SprtGroupInf* m_bullet = nullptr;

    void SetUp() override {
        SprtManagerTest::SetUp();
        g_funcCtrl = new FuncCtrlInf();
        put("text.anm", makeTextAnm());
        put("bullet.anm", bulletAnm());
        ASSERT_NE(ready(0, "text.anm"), nullptr) << log();
        m_bullet = ready(kEffectAnmSlot, "bullet.anm");
        ASSERT_NE(m_bullet, nullptr) << log();
        m_oldTarget = g_mother.m_targetA;
        g_mother.m_targetA = 1;  // the strips need a render target to sample
        g_rand.m_state = 0x5A17;
        g_rand.m_count = 0;
        g_gameSpeed = 1.0f;
    }
    void TearDown() override {
        delete g_effect;
        g_mother.m_targetA = m_oldTarget;
        g_gameSpeed = 1.0f;
        delete g_funcCtrl;
        g_funcCtrl = nullptr;
        SprtManagerTest::TearDown();
    }
    EffectInf* make() {
        EffectInf* e = EffectInf::create();
        EXPECT_NE(e, nullptr) << log();
        return e;
    }
    void frames(int n) {
        for (int i = 0; i < n; i++) m_ctrl->calcWorldList();
    }
    int worldCount() {
        int n = 0;
        for (SprtNodeInf* p = m_ctrl->m_worldHead; p; p = p->m_next) n++;
        return n;
    }
    static PositionInf at(float x, float y) {
        PositionInf p = {};
        p.m_pos = {x, y, 0.0f};
        return p;
    }
};

// ------------------------------------------------------------------ the manager

TEST_F(EffectTest, CreateWithoutTheBulletFileLogsAndFails) {
    m_ctrl->releaseAnim(kEffectAnmSlot);
    MemFiles::files().erase("bullet.anm");
    g_log.clear();
    EXPECT_EQ(EffectInf::create(), nullptr);
    EXPECT_EQ(g_effect, nullptr);
    EXPECT_NE(log().find("Couldn't find screen config data. Load failed.\r\n"), std::string::npos) << log();
}

TEST_F(EffectTest, TasksWaitForEnableAndLeaveWithTheManager) {
    EffectInf* e = make();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(g_effect, e);
    EXPECT_EQ(e->m_anm, m_bullet);
    ASSERT_NE(e->m_calcTask, nullptr);
    ASSERT_NE(e->m_drawTask, nullptr);
    EXPECT_EQ(e->m_calcTask->m_priority, 26);
    EXPECT_EQ(e->m_drawTask->m_priority, 34);
    EXPECT_FALSE(e->m_calcTask->isActive());
    EXPECT_FALSE(e->m_drawTask->isActive());
    e->enable();
    EXPECT_TRUE(e->m_calcTask->isActive());
    EXPECT_TRUE(e->m_drawTask->isActive());
    // Both tasks only go on; the calc pass reports how many tasks it passed.
    EXPECT_EQ(g_funcCtrl->runCalc(), 1);
    EXPECT_EQ(g_funcCtrl->runDraw(), 1);

    // The destructor marks every sprite of the file (effects and others) and takes its tasks.
    int32_t bolt, other;
    PositionInf p = at(100, 100);
    e->spawn(&bolt, kEffectLightning, &p);
    m_ctrl->createSprt(&other, nullptr, m_bullet, 5, 8, 0);
    delete e;
    EXPECT_EQ(g_effect, nullptr);
    EXPECT_TRUE(m_ctrl->getSprt(bolt)->m_flags & kSprtDelete);
    EXPECT_TRUE(m_ctrl->getSprt(other)->m_flags & kSprtDelete);
    EXPECT_EQ(g_funcCtrl->runCalc(), 0);  // nothing left in the chain
}

TEST_F(EffectTest, SpawnMakesEachKindWithItsScriptLayerAndCallbacks) {
    EffectInf* e = make();
    ASSERT_NE(e, nullptr);
    struct {
        int kind;
        int script;
        int layer;
        SprtFrameFunc onFrame;
        SprtDrawFunc onDraw;
    } cases[] = {
        {kEffectSprite, 78, 23, nullptr, nullptr},
        {kEffectLightning, 0, 13, EffectInf::lightningUpdate, EffectInf::lightningDraw},
        {kEffectCharge, 0, 13, EffectInf::chargeUpdate, EffectInf::chargeDraw},
        {kEffectLightning2, 0, 13, EffectInf::lightningUpdate, EffectInf::lightningDraw},
    };
    for (const auto& c : cases) {
        PositionInf p = at(12.5f, -3.0f);
        int32_t id = -1;
        EXPECT_EQ(e->spawn(&id, c.kind, &p), &id);
        SprtInf* s = m_ctrl->getSprt(id);
        ASSERT_NE(s, nullptr) << c.kind;
        EXPECT_EQ(s->m_group, m_bullet);
        EXPECT_EQ(s->m_scriptNo, c.script) << c.kind;
        EXPECT_EQ(s->m_layer, c.layer) << c.kind;
        EXPECT_EQ(s->m_onFrame, c.onFrame) << c.kind;
        EXPECT_EQ(s->m_onDraw, c.onDraw) << c.kind;
        EXPECT_EQ(s->m_onFree, nullptr);
        EXPECT_EQ(s->m_onInterrupt, nullptr);
        ASSERT_NE(s->m_vtx, nullptr) << c.kind;  // the private record
        EXPECT_EQ(s->m_vtxPairs, 0) << c.kind;   // which no drawing path reads as vertices
    }

    // The positioned sprite keeps a copy of all 13 words and stands at the first three.
    PositionInf p = at(40.0f, 50.0f);
    p.m_pos.z = 2.0f;
    for (int i = 0; i < 10; i++) p.m_words[i] = 0x100u + static_cast<uint32_t>(i);
    int32_t id;
    e->spawn(&id, kEffectSprite, &p);
    SprtInf* s = m_ctrl->getSprt(id);
    EXPECT_EQ(s->m_entityPos.x, 40.0f);
    EXPECT_EQ(s->m_entityPos.y, 50.0f);
    EXPECT_EQ(s->m_entityPos.z, 2.0f);
    auto* copy = static_cast<const PositionInf*>(s->m_vtx);
    EXPECT_EQ(copy->m_words[9], 0x109u);
    EXPECT_NE(copy, &p);

    // Unknown kinds and the mesh kind make no sprite.
    int32_t before = m_ctrl->m_idCounter;
    for (int kind : {-1, (int)kEffectKindCount, 1000, (int)kEffectMesh}) {
        int32_t out = -1;
        e->spawn(&out, kind, &p);
        EXPECT_EQ(out, 0) << kind;
    }
    EXPECT_EQ(m_ctrl->m_idCounter, before + 15);  // only the mesh's strips
}

TEST_F(EffectTest, EffectSpritesFreeTheirRecordsWithThemselves) {
    EffectInf* e = make();
    ASSERT_NE(e, nullptr);
    PositionInf p = at(0, 0);
    int32_t id;
    // A spawn without a record reads all zero.
    e->spawn(&id, kEffectSprite, nullptr);
    EXPECT_EQ(m_ctrl->getSprt(id)->m_entityPos.x, 0.0f);
    e->spawn(&id, kEffectCharge, &p);
    e->spawn(&id, kEffectLightning2, nullptr);
    m_ctrl->deleteSprtOfAnim(m_bullet);
    frames(1);
    EXPECT_EQ(m_ctrl->m_worldHead, nullptr);  // and the leak check sees no record left
}

// ------------------------------------------------------------------ lightning

TEST_F(EffectTest, BoltColoursByKind) {
    EffectInf* e = make();
    ASSERT_NE(e, nullptr);
    PositionInf p = at(320, 240);
    int32_t blue, green;
    e->spawn(&blue, kEffectLightning, &p);
    e->spawn(&green, kEffectLightning2, &p);
    auto* b = static_cast<const LightningInf*>(m_ctrl->getSprt(blue)->m_vtx);
    auto* g = static_cast<const LightningInf*>(m_ctrl->getSprt(green)->m_vtx);
    struct {
        int i;
        uint32_t blue, green;
    } cases[] = {
        {0, 0xFFFF40FFu, 0xFF40FFFFu}, {1, 0xFFDF40FFu, 0xFF40FFDFu}, {7, 0xFF1F40FFu, 0xFF40FF1Fu},
        {8, 0xFF0040FFu, 0xFF40FF00u}, {9, 0xEF0040FFu, 0xEF40FF00u}, {15, 0x8F0040FFu, 0x8F40FF00u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(b->m_colors[c.i], c.blue) << c.i;
        EXPECT_EQ(g->m_colors[c.i], c.green) << c.i;
    }
}

TEST_F(EffectTest, BoltGrowsFromTheGameRandomsAndEndsAfterItsSixteenthFrame) {
    EffectInf* e = make();
    ASSERT_NE(e, nullptr);
    RandInf mirror = g_rand;
    PositionInf p = at(300, 200);
    int32_t id;
    e->spawn(&id, kEffectLightning, &p);
    SprtInf* s = m_ctrl->getSprt(id);
    EXPECT_EQ(s->m_entityPos.x, 300.0f);
    EXPECT_EQ(s->m_entityPos.y, 200.0f);
    auto* d = static_cast<const LightningInf*>(s->m_vtx);
    EXPECT_EQ(g_rand.m_count, 2u);  // one 32-bit draw for the angle

    // The path the bolt must take: angle from the first draw, then per frame a length and a turn.
    float angle = randFloatSignedFromBits(mirror.rand32()) * kPi;
    EXPECT_EQ(d->m_angle, angle);
    Vec2 pts[kBoltPoints] = {{300, 200}};
    for (int n = 1; n < kBoltPoints; n++) {
        uint32_t r1 = mirror.rand32(), r2 = mirror.rand32();
        float len = 8.0f + 8.0f * randFloatFromBits(r1);
        pts[n] = {pts[n - 1].x + cosF(angle) * len, pts[n - 1].y + sinF(angle) * len};
        angle = addAngle(angle, randFloatSignedFromBits(r2) * kPi / 10.0f);
    }
    for (int f = 1; f <= 15; f++) {
        frames(1);
        ASSERT_NE(m_ctrl->getSprt(id), nullptr) << "frame " << f;
        EXPECT_EQ(d->m_timer.m_cur, f + 1);  // the points drawn after frame f
        EXPECT_EQ(d->m_built, f);
        EXPECT_EQ(d->m_points[f].x, pts[f].x) << f;
        EXPECT_EQ(d->m_points[f].y, pts[f].y) << f;
        float dx = d->m_points[f].x - d->m_points[f - 1].x, dy = d->m_points[f].y - d->m_points[f - 1].y;
        float len = std::sqrt(dx * dx + dy * dy);
        EXPECT_GE(len, 7.999f);
        EXPECT_LT(len, 16.001f);
    }
    EXPECT_EQ(g_rand.m_count, 2u + 15u * 4u);
    frames(1);  // the sixteenth frame ends it, drawing nothing more
    EXPECT_EQ(m_ctrl->getSprt(id), nullptr);
    EXPECT_EQ(g_rand.m_count, 2u + 15u * 4u);
}

TEST_F(EffectTest, BoltPointsFadeOnceTheyExist) {
    EffectInf* e = make();
    ASSERT_NE(e, nullptr);
    PositionInf p = at(0, 0);
    int32_t id;
    e->spawn(&id, kEffectLightning, &p);
    auto* d = static_cast<const LightningInf*>(m_ctrl->getSprt(id)->m_vtx);
    auto start = [](int i) { return i < 8 ? 255 : 255 - 16 * (i - 8); };
    int done = 0;
    for (int after : {1, 5, 15}) {
        frames(after - done);
        done = after;
        // Frame f dims points 0 .. f - 1, so point i has been dimmed after - i times.
        for (int i = 0; i < kBoltPoints; i++) {
            int want = i < after ? std::max(0, start(i) - 16 * (after - i)) : start(i);
            EXPECT_EQ(static_cast<int>(d->m_colors[i] >> 24), want) << "after " << after << " point " << i;
        }
    }
}

TEST_F(EffectTest, BoltFollowsTheGameSpeed) {
    EffectInf* e = make();
    ASSERT_NE(e, nullptr);
    PositionInf p = at(0, 0);
    int32_t id;

    // Half speed: a point every second frame, alive for 30 frames.
    g_gameSpeed = 0.5f;
    e->spawn(&id, kEffectLightning, &p);
    auto* d = static_cast<const LightningInf*>(m_ctrl->getSprt(id)->m_vtx);
    struct {
        int frame, built;
    } half[] = {{1, 1}, {2, 1}, {3, 2}, {4, 2}, {29, 15}, {30, 15}};
    int done = 0;
    for (const auto& c : half) {
        frames(c.frame - done);
        done = c.frame;
        ASSERT_NE(m_ctrl->getSprt(id), nullptr) << c.frame;
        EXPECT_EQ(d->m_built, c.built) << c.frame;
    }
    frames(1);
    EXPECT_EQ(m_ctrl->getSprt(id), nullptr);

    // Double speed: the count jumps by two and the skipped point stays on the bolt instead of
    // at the screen's corner.
    g_gameSpeed = 2.0f;
    p = at(100, 100);
    e->spawn(&id, kEffectLightning, &p);
    d = static_cast<const LightningInf*>(m_ctrl->getSprt(id)->m_vtx);
    frames(2);
    EXPECT_EQ(d->m_built, 3);
    EXPECT_EQ(d->m_points[2].x, d->m_points[1].x);
    EXPECT_EQ(d->m_points[2].y, d->m_points[1].y);
    float dx = d->m_points[3].x - d->m_points[2].x, dy = d->m_points[3].y - d->m_points[2].y;
    EXPECT_LT(std::sqrt(dx * dx + dy * dy), 16.001f);
    frames(6);  // counts 5, 7, ..., 15 are laid; 17 ends it
    EXPECT_NE(m_ctrl->getSprt(id), nullptr);
    frames(1);
    EXPECT_EQ(m_ctrl->getSprt(id), nullptr);
}

// ------------------------------------------------------------------ charge circle

TEST_F(EffectTest, ChargeCircleShrinksForFiftyFramesThrowingTwoBoltsEach) {
    EffectInf* e = make();
    ASSERT_NE(e, nullptr);
    PositionInf p = at(10, 20);  // play-field position
    int32_t id;
    e->spawn(&id, kEffectCharge, &p);
    auto* d = static_cast<const ChargeInf*>(m_ctrl->getSprt(id)->m_vtx);
    EXPECT_EQ(d->m_centre.x, 330.0f);
    EXPECT_EQ(d->m_centre.y, 36.0f);
    EXPECT_EQ(d->m_radius, 128.0f);
    EXPECT_EQ(d->m_centreColor, 0x40FF0000u);
    EXPECT_EQ(d->m_rimColor, 0x00FF00FFu);
    int32_t first = m_ctrl->m_idCounter;

    frames(1);
    EXPECT_EQ(m_ctrl->m_idCounter, first + 2);
    SprtInf* bolt = m_ctrl->getSprt(first + 1);
    ASSERT_NE(bolt, nullptr);
    EXPECT_EQ(bolt->m_onFrame, EffectInf::lightningUpdate);
    EXPECT_EQ(bolt->m_entityPos.x, 330.0f);  // from the circle's centre, in screen coordinates
    EXPECT_EQ(bolt->m_entityPos.y, 36.0f);
    EXPECT_EQ(d->m_radius, 126.5f);
    EXPECT_EQ(d->m_rimColor, 0x03FF00FFu);

    frames(49);
    ASSERT_NE(m_ctrl->getSprt(id), nullptr);
    EXPECT_EQ(d->m_radius, 53.0f);
    EXPECT_EQ(d->m_rimColor >> 24, 150u);
    EXPECT_EQ(m_ctrl->m_idCounter, first + 100);
    frames(1);
    EXPECT_EQ(m_ctrl->getSprt(id), nullptr);
    EXPECT_EQ(m_ctrl->m_idCounter, first + 100);
    frames(16);  // the last bolts end by themselves
    EXPECT_EQ(worldCount(), 0);
}

TEST_F(EffectTest, ChargeCircleAtHalfSpeedShrinksOnlyWhenItsCountMoves) {
    EffectInf* e = make();
    ASSERT_NE(e, nullptr);
    g_gameSpeed = 0.5f;
    PositionInf p = at(0, 0);
    int32_t id;
    e->spawn(&id, kEffectCharge, &p);
    auto* d = static_cast<const ChargeInf*>(m_ctrl->getSprt(id)->m_vtx);
    int32_t first = m_ctrl->m_idCounter;
    frames(99);
    ASSERT_NE(m_ctrl->getSprt(id), nullptr);
    EXPECT_EQ(d->m_radius, 53.0f);
    EXPECT_EQ(m_ctrl->m_idCounter, first + 100);
    frames(1);  // count 49 for a second frame: no change
    ASSERT_NE(m_ctrl->getSprt(id), nullptr);
    EXPECT_EQ(m_ctrl->m_idCounter, first + 100);
    frames(1);
    EXPECT_EQ(m_ctrl->getSprt(id), nullptr);
}

// ------------------------------------------------------------------ grid meshes

TEST_F(EffectTest, MeshEffectsAreListedWithASixteenBySixteenGrid) {
    EffectInf* e = make();
    ASSERT_NE(e, nullptr);
    int32_t id;
    e->spawn(&id, kEffectMesh, nullptr);
    e->spawn(&id, kEffectMesh, nullptr);
    ASSERT_NE(e->m_head, nullptr);
    EXPECT_EQ(e->m_head->m_next, e->m_tail);
    EXPECT_EQ(e->m_tail->m_prev, e->m_head);
    EXPECT_EQ(e->m_tail->m_next, nullptr);
    for (EffectDataInf* d = e->m_head; d; d = d->m_next) {
        EXPECT_EQ(d->m_rmesh.m_count, 16);
        EXPECT_EQ(d->m_rmesh.m_rows, 16);
        EXPECT_EQ(d->m_param0, nullptr);
        EXPECT_EQ(d->m_param1, nullptr);
    }
    int32_t strip = e->m_head->m_rmesh.m_ids[0].m_id;
    delete e;  // frees the list; the strips are marked
    EXPECT_TRUE(m_ctrl->getSprt(strip)->m_flags & kSprtDelete);
}

TEST_F(EffectTest, GridOfSixteenColumnsHasFifteenStripsOfThirtyTwoVertices) {
    RMeshInf m;
    EXPECT_EQ(m.init(16, 16), &m);
    ASSERT_EQ(m.m_count, 16);
    EXPECT_EQ(m.m_rows, 16);
    for (int i = 0; i < 15; i++) {
        SprtInf* s = m_ctrl->getSprt(m.m_ids[i].m_id);
        ASSERT_NE(s, nullptr) << i;
        EXPECT_EQ(m.m_sprts[i], s);
        EXPECT_EQ(s->m_layer, 29);
        EXPECT_EQ(s->renderType(), 12);
        EXPECT_EQ(s->m_i[0], 16);
        EXPECT_EQ(s->m_vtxPairs, 16);  // 32 vertices
        EXPECT_EQ(s->m_flags & kSprtBlendMask, 0u);
        EXPECT_NE(s->m_onDraw, nullptr);
        for (int k = 0; k < i; k++) EXPECT_NE(m.m_ids[k].m_id, m.m_ids[i].m_id);
    }
}

TEST_F(EffectTest, GridStaysEmptyWithoutRenderTargetOrWithTooFewColumnsOrRows) {
    struct {
        int columns, rows;
        mvp::TextureId target;
    } cases[] = {{16, 16, 0}, {1, 16, 1}, {16, 1, 1}, {0, 0, 1}, {-3, 5, 1}};
    for (const auto& c : cases) {
        g_mother.m_targetA = c.target;
        int32_t before = m_ctrl->m_idCounter;
        RMeshInf m;
        m.init(c.columns, c.rows);
        EXPECT_EQ(m.m_count, 0) << c.columns << "x" << c.rows;
        EXPECT_EQ(m.m_ids, nullptr);
        EXPECT_EQ(m.m_vtx, nullptr);
        EXPECT_EQ(m.m_pos, nullptr);
        EXPECT_EQ(m_ctrl->m_idCounter, before);
        // Every operation on an empty mesh does nothing.
        m.setGrid(0, 0, 100, 100);
        m.copyToStrips();
        m.setBlend(1);
        m.setVmFlag();
        m.clearVmFlag();
        m.refreshUv();
    }
}

TEST_F(EffectTest, GridVerticesSitOnTheRectangleWithScreenUvs) {
    RMeshInf m;
    m.init(3, 3);
    ASSERT_EQ(m.m_count, 3);
    // Top-left (-400, -40) in the play field is (-80, -24) on the screen; steps of 300 and 260.
    m.setGrid(-400.0f, -40.0f, 600.0f, 520.0f);
    struct {
        int i, j;
        float x, y, u, v;
    } cases[] = {
        {0, 0, -80.0f, -24.0f, 0.0f, 0.0f},             // left of and above the screen
        {1, 0, 220.0f, -24.0f, 220.0f / 640.0f, 0.0f},  // above
        {0, 1, -80.0f, 236.0f, 0.0f, 236.0f / 480.0f},  // left
        {1, 1, 220.0f, 236.0f, 220.0f / 640.0f, 236.0f / 480.0f},
        {2, 2, 520.0f, 496.0f, 520.0f / 640.0f, 496.0f / 480.0f},  // beyond the bottom: above 1
    };
    for (const auto& c : cases) {
        const sprtVERTEXC& v = m.vertex(c.i, c.j);
        EXPECT_EQ(v.x, c.x) << c.i << "," << c.j;
        EXPECT_EQ(v.y, c.y) << c.i << "," << c.j;
        EXPECT_EQ(v.z, 0.0f);
        EXPECT_EQ(v.rhw, 1.0f);
        EXPECT_EQ(v.color, 0xFFFFFFFFu);
        EXPECT_FLOAT_EQ(v.u, c.u) << c.i << "," << c.j;
        EXPECT_FLOAT_EQ(v.v, c.v) << c.i << "," << c.j;
        const Vec3& p = m.m_pos[c.i * 3 + c.j];  // column-major
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
    }
    // The grid reaches the strips at once: strip i holds columns i and i + 1, row by row.
    for (int i = 0; i < 2; i++) {
        auto* v = static_cast<const sprtVERTEXC*>(m_ctrl->getSprt(m.m_ids[i].m_id)->m_vtx);
        for (int j = 0; j < 3; j++) {
            EXPECT_EQ(v[2 * j].x, m.vertex(i, j).x);
            EXPECT_EQ(v[2 * j].y, m.vertex(i, j).y);
            EXPECT_EQ(v[2 * j + 1].x, m.vertex(i + 1, j).x);
            EXPECT_EQ(v[2 * j + 1].v, m.vertex(i + 1, j).v);
        }
    }
    // refreshUv lays every vertex again from the positions (UVs from moved positions).
    m.m_pos[4].x = 320.0f;
    m.vertex(1, 1).color = 0x80FFFFFFu;
    m.refreshUv();
    EXPECT_EQ(m.vertex(1, 1).x, 320.0f);
    EXPECT_FLOAT_EQ(m.vertex(1, 1).u, 0.5f);
    EXPECT_EQ(m.vertex(1, 1).color, 0xFFFFFFFFu);
}

TEST_F(EffectTest, StripsTakeTheirBandWhenTheyDraw) {
    RMeshInf m;
    m.init(3, 4);
    m.setGrid(-192.0f, 0.0f, 384.0f, 448.0f);
    // The owner moves vertices after laying the grid, as bosses do each frame.
    m.vertex(1, 2).x += 7.0f;
    m.vertex(1, 2).color = 0x80FF0000u;
    auto* s0 = static_cast<const sprtVERTEXC*>(m_ctrl->getSprt(m.m_ids[0].m_id)->m_vtx);
    auto* s1 = static_cast<const sprtVERTEXC*>(m_ctrl->getSprt(m.m_ids[1].m_id)->m_vtx);
    EXPECT_EQ(s0[5].x, 320.0f);  // not yet copied
    frames(1);
    m_ctrl->drawLayer(29);
    EXPECT_EQ(s0[5].x, 327.0f);  // vertex (1, 2) is the right edge of strip 0 ...
    EXPECT_EQ(s0[5].color, 0x80FF0000u);
    EXPECT_EQ(s1[4].x, 327.0f);  // ... and the left edge of strip 1
    EXPECT_EQ(s1[4].color, 0x80FF0000u);
}

TEST_F(EffectTest, BlendAndShownBitsReachEveryStrip) {
    RMeshInf m;
    m.init(4, 3);
    struct {
        int mode;
        uint32_t bits;
    } cases[] = {{1, 1}, {5, 5}, {13, 5}, {0, 0}};
    for (const auto& c : cases) {
        m.setBlend(c.mode);
        for (int i = 0; i < 3; i++)
            EXPECT_EQ((m_ctrl->getSprt(m.m_ids[i].m_id)->m_flags & kSprtBlendMask) >> kSprtBlendShift, c.bits)
                << c.mode;
    }
    m.clearVmFlag();
    for (int i = 0; i < 3; i++) EXPECT_FALSE(m_ctrl->getSprt(m.m_ids[i].m_id)->m_flags & kSprtShown);
    m.setVmFlag();
    for (int i = 0; i < 3; i++) EXPECT_TRUE(m_ctrl->getSprt(m.m_ids[i].m_id)->m_flags & kSprtShown);
}

TEST_F(EffectTest, MeshNeverWritesIntoARecordItsStripLeft) {
    RMeshInf m;
    m.init(3, 16);
    SprtInf* old = m_ctrl->getSprt(m.m_ids[0].m_id);
    ASSERT_TRUE(m_ctrl->isPoolSprt(old));
    m.m_ids[0].deleteSprt();
    frames(1);  // the manager frees it
    // The next sprite takes the same record, with a buffer of only two pairs.
    m_ctrl->m_poolCursor = static_cast<int32_t>(old - m_ctrl->m_pool);
    int32_t other;
    createStripSprt(&other, 2);
    ASSERT_EQ(m_ctrl->getSprt(other), old);
    m.setGrid(-192.0f, 0.0f, 384.0f, 448.0f);
    m.setBlend(3);
    frames(1);
    m_ctrl->drawLayer(29);
    auto* v = static_cast<const sprtVERTEXC*>(old->m_vtx);
    for (int k = 0; k < 4; k++) EXPECT_EQ(v[k].x, 0.0f) << k;
    EXPECT_EQ(old->m_flags & kSprtBlendMask, 0u);
    // The live strip still gets its band.
    auto* v1 = static_cast<const sprtVERTEXC*>(m_ctrl->getSprt(m.m_ids[1].m_id)->m_vtx);
    EXPECT_EQ(v1[0].x, 320.0f);
    EXPECT_EQ(v1[1].x, 512.0f);
}

TEST_F(EffectTest, DestroyedMeshMarksItsStripsAndALaterDrawFindsNothing) {
    int32_t ids[2];
    {
        RMeshInf m;
        m.init(3, 4);
        m.setGrid(0, 0, 10, 10);
        ids[0] = m.m_ids[0].m_id;
        ids[1] = m.m_ids[1].m_id;
        // A second init releases the first grid's strips.
        m.init(3, 4);
        for (int32_t id : ids) EXPECT_TRUE(m_ctrl->getSprt(id)->m_flags & kSprtDelete);
        ids[0] = m.m_ids[0].m_id;
        ids[1] = m.m_ids[1].m_id;
        frames(1);
    }
    for (int32_t id : ids) {
        SprtInf* s = m_ctrl->getSprt(id);
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(s->m_flags & kSprtDelete);
        s->m_onDraw(s);  // the callback of a gone mesh touches nothing
    }
    frames(1);
    for (int32_t id : ids) EXPECT_EQ(m_ctrl->getSprt(id), nullptr);
}

}  // namespace
