// Curved lasers in the laser manager on the null device: the body following its head's path over
// frames, bends, refused node counts, photo cuts that split the body into lasers on the same path,
// circle cancels, the whole cancel and the player's hit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "game/curvelaser.h"
#include "game/support/laserfix.h"

namespace {

struct CurveLaserTest : LaserTest {
    // A curved laser of n nodes from (x, y) along angle at speed, colour 3, width 10, no effects.
    static LaserParamInf block(int n, float x = -150.0f, float y = 200.0f, float angle = 0.0f,
                               float speed = 2.0f) {
        LaserParamInf b;
        LaserCurveParamInf& c = b.m_curve;
        c.m_pos = {x, y, 0.0f};
        c.m_angle = angle;
        c.m_width = 10.0f;
        c.m_speed = speed;
        c.m_type = 1;
        c.m_color = 3;
        c.m_nodeCount = n;
        c.m_startSound = -1;
        c.m_exSound = -1;
        return b;
    }
    LaserCurveInf* spawn(const LaserParamInf& b) {
        int32_t id = m_lasers->spawn(&b, kLaserCurve);
        EXPECT_NE(id, 0);
        return static_cast<LaserCurveInf*>(m_lasers->findById(nullptr, id));
    }
    std::vector<LaserCurveInf*> curves() const {
        std::vector<LaserCurveInf*> out;
        for (LaserDataInf* l = m_lasers->first(); l; l = l->m_next)
            if (l->m_kind == kLaserCurve && l->m_state != kLaserDeleted && !l->m_deleteRequest)
                out.push_back(static_cast<LaserCurveInf*>(l));
        return out;
    }
    void frames(int n) { laserFrames(n); }
};

TEST_F(CurveLaserTest, AFreshBodyLeavesItsStartOneNodeAFrame) {
    LaserCurveInf* l = spawn(block(10));
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->nodeCount(), 10);
    for (int i = 0; i < 10; i++) EXPECT_EQ(l->m_nodes[i].m_pos.x, -150.0f);
    // Each update places the nodes for the head's path time, then the time moves on a frame.
    for (int k = 1; k <= 14; k++) {
        frames(1);
        const float age = static_cast<float>(k - 1);
        for (int i = 0; i < 10; i++) {
            const float t = std::max(0.0f, age - static_cast<float>(i));
            EXPECT_NEAR(l->m_nodes[i].m_pos.x, -150.0f + 2.0f * t, 1e-3) << "frame " << k << " node " << i;
            EXPECT_EQ(l->m_nodes[i].m_pos.y, 200.0f);
        }
    }
}

TEST_F(CurveLaserTest, ABendTurnsTheHeadForItsFramesAndTheBodyFollowsWithItsDelay) {
    const struct Case {
        const char* name;
        uint32_t type;
        float a, b;
        int c, d;
        float endAngle;  // the heading once the bend is over
    } cases[] = {
        {"turn 30 frames", kExTurn, 0.0f, 0.05f, 30, 10, 1.5f},
        {"turn that speeds up", kExTurn, 0.02f, -0.03f, 20, 5, -0.6f},
        {"accelerate 20 frames", kExAccel, 0.1f, -999.0f, 20, 5, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_lasers->deleteAll();
        LaserParamInf b = block(24, -100.0f, 100.0f, 0.0f, 2.0f);
        b.m_curve.m_ex[0] = {c.a, c.b, c.c, c.d, c.type, 0};
        LaserCurveInf* l = spawn(b);
        ASSERT_NE(l, nullptr);
        std::vector<Vec3> heads;
        frames(1);
        heads.push_back(l->m_nodes[0].m_pos);
        // The first update started the bend, and the straight segment after it.
        const CurveEquationInf* s = l->m_path.m_next;
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->m_t0, static_cast<float>(c.d));
        ASSERT_NE(s->m_next, nullptr);
        EXPECT_EQ(s->m_next->m_t0, static_cast<float>(c.d + c.c));
        EXPECT_EQ(s->m_next->m_kind, kCurveStraight);
        EXPECT_NEAR(s->m_next->m_angle, c.endAngle, 1e-4);
        for (int k = 1; k < 80; k++) {
            frames(1);
            heads.push_back(l->m_nodes[0].m_pos);
            // Node i lies where the head was i frames earlier.
            for (int i = 1; i < l->nodeCount() && i <= k; i++) {
                EXPECT_NEAR(l->m_nodes[i].m_pos.x, heads[k - i].x, 0.02) << "frame " << k << " node " << i;
                EXPECT_NEAR(l->m_nodes[i].m_pos.y, heads[k - i].y, 0.02) << "frame " << k << " node " << i;
            }
        }
        // Straight on after the bend: the head's last steps are all along the end angle.
        const Vec3 p = heads[78], q = heads[79];
        EXPECT_NEAR(std::atan2(q.y - p.y, q.x - p.x), c.endAngle, 1e-3);
    }
}

TEST_F(CurveLaserTest, NodeCountsOutsideTheRangeAreRefused) {
    const struct Case {
        int nodes;
        bool lives;
    } cases[] = {{-3, false},
                 {0, false},
                 {1, false},
                 {2, true},
                 {100, true},
                 {kCurveMaxNodes, true},
                 {kCurveMaxNodes + 1, false},
                 {0x7FFFFFFF, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nodes);
        m_lasers->deleteAll();
        LaserCurveInf* l = spawn(block(c.nodes));
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->m_nodes != nullptr, c.lives);
        frames(1);
        EXPECT_EQ(static_cast<int>(curves().size()), c.lives ? 1 : 0);
        EXPECT_EQ(m_lasers->m_count, c.lives ? 1 : 0);
    }
}

// A straight body of 40 nodes, 2 px apart, from node 0 at x = -150 + 2 * 59 back to its tail.
struct CutCase {
    const char* name;
    int from, to;           // nodes inside the cut
    int keep;               // nodes the laser keeps (0: deleted)
    float ageBack;          // frames the head went back
    std::vector<int> made;  // node counts of the new lasers
};

TEST_F(CurveLaserTest, APhotoCutSplitsTheBodyWhereTheFrameCrossesIt) {
    const CutCase cases[] = {
        {"middle", 10, 19, 10, 0, {20}},
        {"head", 0, 4, 35, 5, {}},
        {"tail", 30, 39, 30, 0, {}},
        {"short tail piece vanishes", 10, 36, 10, 0, {}},
        {"four-node tail piece lives", 10, 35, 10, 0, {4}},
        {"head cut to three", 0, 36, 0, 0, {}},
        {"three-node head part deleted", 3, 20, 0, 0, {19}},
        {"all", 0, 39, 0, 0, {}},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_lasers->deleteAll();
        LaserCurveInf* l = spawn(block(40));
        frames(60);
        const float age = l->pathTime();
        std::vector<LaserCurveVtxInf> before(l->m_nodes, l->m_nodes + 40);
        // A frame around nodes from..to (node i at x = -150 + 2 (59 - i)).
        const float xHi = before[c.from].m_pos.x + 1.0f, xLo = before[c.to].m_pos.x - 1.0f;
        const float size[3] = {xHi - xLo, 20.0f, 0.0f};
        const Vec3 centre = {(xHi + xLo) / 2.0f, 200.0f, 0.0f};
        g_item->reset();
        EXPECT_EQ(l->cancelInRect(centre, size, 0.0f, 1, 1), c.to - c.from + 1);
        // Items at every third cut node.
        int third = 0;
        for (int i = c.from; i <= c.to; i++) third += i % 3 == 0;
        EXPECT_EQ(static_cast<int>(items().size()), third);

        std::vector<LaserCurveInf*> all = curves();
        const bool kept = !all.empty() && all[0] == l;
        EXPECT_EQ(kept, c.keep > 0);
        if (kept) {
            EXPECT_EQ(l->nodeCount(), c.keep);
            EXPECT_EQ(l->pathTime(), age - c.ageBack);
        }
        ASSERT_EQ(all.size() - (kept ? 1 : 0), c.made.size());
        for (size_t k = 0; k < c.made.size(); k++) {
            LaserCurveInf* p = all[k + (kept ? 1 : 0)];
            EXPECT_EQ(p->nodeCount(), c.made[k]);
            EXPECT_EQ(p->m_exIndex, 99);  // its path carries no effects
            // The piece lies on the stretch it was cut from, placed for the path time the parent
            // places its own nodes at next: one frame (2 px) on.
            const int r0 = 40 - c.made[k];
            for (int i = 0; i < p->nodeCount(); i++)
                EXPECT_NEAR(p->m_nodes[i].m_pos.x, before[r0 + i].m_pos.x + 2.0f, 1e-3) << "piece node " << i;
        }
        // After the cut every remaining node still moves on at the path's speed.
        frames(1);
        if (kept) {
            EXPECT_NEAR(l->m_nodes[0].m_pos.x, before[static_cast<int>(c.ageBack)].m_pos.x + 2.0f, 1e-3);
        }
    }
}

// A body coiled on a circle of 20 nodes a turn: a narrow frame over the circle's left side cuts
// it once per turn, so one photo splits it into many lasers.
TEST_F(CurveLaserTest, AFrameAcrossACoiledBodyCutsItIntoManyLasers) {
    const struct Case {
        const char* name;
        int others;  // lasers already live beside it
        int madeMax;
    } cases[] = {
        {"room for every piece", 0, 100}, {"one slot left", kLaserMax - 2, 1}, {"full", kLaserMax - 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_lasers->deleteAll();
        LaserParamInf b = block(100, 0.0f, 200.0f, 0.0f, 4.0f);
        b.m_curve.m_ex[0] = {0.0f, kPi2 / 20.0f, -1, 0, kExTurn, 0};
        LaserCurveInf* l = spawn(b);
        for (int i = 0; i < c.others; i++) {
            LaserParamInf o = block(10, 0.0f, 50.0f, 0.0f, 0.0f);  // standing still
            m_lasers->spawn(&o, kLaserCurve);
        }
        frames(110);
        const int n = l->nodeCount();
        ASSERT_EQ(n, 100);
        float minX = 1e9f;
        for (int i = 0; i < n; i++) minX = std::min(minX, l->m_nodes[i].m_pos.x);
        // The frame: 4 px wide at the circle's left edge, over the whole height.
        const Vec3 centre = {minX + 1.5f, 200.0f, 0.0f};
        const float size[3] = {4.0f, 400.0f, 0.0f};
        std::vector<bool> cut(n);
        int cutCount = 0;
        for (int i = 0; i < n; i++) {
            cut[i] = std::fabs(l->m_nodes[i].m_pos.x - centre.x) <= 2.0f;
            cutCount += cut[i];
        }
        // The expected split from the cut flags: the head part up to the first cut, then every
        // uncut run of 4 nodes or more.
        int first = 0;
        while (!cut[first]) first++;
        std::vector<std::pair<int, int>> runs;  // start, length
        for (int i = first; i < n;) {
            if (cut[i]) {
                i++;
                continue;
            }
            int r0 = i;
            while (i < n && !cut[i]) i++;
            if (i - r0 >= 4) runs.push_back({r0, i - r0});
        }
        ASSERT_GE(runs.size(), 3u) << "the frame crosses the coil several times";
        std::vector<LaserCurveInf*> before = curves();
        const float age = l->pathTime();
        EXPECT_EQ(l->cancelInRect(centre, size, 0.0f, 0, 1), cutCount);
        EXPECT_EQ(l->nodeCount(), first);
        std::vector<LaserCurveInf*> after = curves();
        const size_t made = std::min(runs.size(), static_cast<size_t>(c.madeMax));
        ASSERT_EQ(after.size(), before.size() + made);
        for (size_t k = 0; k < made; k++) {
            LaserCurveInf* p = after[before.size() + k];
            EXPECT_EQ(p->nodeCount(), runs[k].second);
            EXPECT_EQ(p->pathTime(), age - static_cast<float>(runs[k].first));
        }
        EXPECT_LE(m_lasers->m_count, kLaserMax);
    }
}

TEST_F(CurveLaserTest, CutsOfALongBodyCoverEveryNode) {
    // 600 nodes, half a pixel apart: cuts past node 256 work on the whole array.
    LaserCurveInf* l = spawn(block(600, -150.0f, 200.0f, 0.0f, 0.5f));
    frames(601);
    std::vector<LaserCurveVtxInf> before(l->m_nodes, l->m_nodes + 600);
    // Circle around nodes 400..410: the part behind the cut stays.
    const Vec3 mid = before[405].m_pos;
    EXPECT_EQ(l->cancelInCircle(mid, 2.6f, 0, 1), 11);
    EXPECT_EQ(l->nodeCount(), 600 - 411);
    // Photo cut of nodes 100..109 of what is left: the first 100 stay, the rest is one piece.
    frames(1);
    const float xHi = l->m_nodes[100].m_pos.x + 0.25f, xLo = l->m_nodes[109].m_pos.x - 0.25f;
    const float size[3] = {xHi - xLo, 10.0f, 0.0f};
    EXPECT_EQ(l->cancelInRect({(xHi + xLo) / 2.0f, 200.0f, 0.0f}, size, 0.0f, 0, 1), 10);
    EXPECT_EQ(l->nodeCount(), 100);
    std::vector<LaserCurveInf*> all = curves();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1]->nodeCount(), 189 - 110);
}

TEST_F(CurveLaserTest, ACircleCancelTrimsTheBodyWithoutMakingLasers) {
    const CutCase cases[] = {
        {"head", 0, 4, 35, 5, {}},
        {"tail", 30, 39, 30, 0, {}},
        {"middle keeps the part behind", 10, 14, 25, 15, {}},
        {"all", 0, 39, 0, 0, {}},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_lasers->deleteAll();
        LaserCurveInf* l = spawn(block(40));
        frames(60);
        const float age = l->pathTime();
        const Vec3 a = l->m_nodes[c.from].m_pos, b = l->m_nodes[c.to].m_pos;
        const Vec3 centre = {(a.x + b.x) / 2.0f, 200.0f, 0.0f};
        const float radius = (a.x - b.x) / 2.0f + 0.5f;
        EXPECT_EQ(l->cancelInCircle(centre, radius, 0, 1), c.to - c.from + 1);
        if (c.keep == 0) {
            EXPECT_EQ(l->m_deleteRequest, 1);
        } else {
            EXPECT_EQ(l->nodeCount(), c.keep);
            EXPECT_EQ(l->pathTime(), age - c.ageBack);
        }
        EXPECT_EQ(m_lasers->m_count, 1);
    }
}

TEST_F(CurveLaserTest, TheHeadGoesBackExactlyItsCutNodesAtAnyGameSpeed) {
    LaserCurveInf* l = spawn(block(40));
    frames(60);
    g_gameSpeed = 0.5f;
    const float age = l->pathTime();
    const Vec3 tail = l->m_nodes[39].m_pos;
    const Vec3 a = l->m_nodes[0].m_pos, b = l->m_nodes[6].m_pos;
    l->cancelInCircle({(a.x + b.x) / 2.0f, 200.0f, 0.0f}, (a.x - b.x) / 2.0f + 0.5f, 0, 1);
    EXPECT_EQ(l->pathTime(), age - 7.0f);
    g_gameSpeed = 0.0f;  // place the nodes without moving on
    frames(1);
    // The tail is where the uncut body's tail goes at this path time: one frame past the snapshot,
    // which was placed before the age ticked.
    EXPECT_NEAR(l->m_nodes[l->nodeCount() - 1].m_pos.x, tail.x + 2.0f, 1e-3);
}

TEST_F(CurveLaserTest, ProtectionShieldsCutsThatRespectIt) {
    LaserParamInf b = block(20);
    b.m_curve.m_ex[0] = {0.0f, 0.0f, 100, 0, kExProtect, 0};
    LaserCurveInf* l = spawn(b);
    frames(30);
    const float size[3] = {400.0f, 400.0f, 0.0f};
    EXPECT_EQ(l->cancelInRect({0.0f, 200.0f, 0.0f}, size, 0.0f, 1, 1), 0);
    EXPECT_EQ(l->cancelInCircle({0.0f, 200.0f, 0.0f}, 300.0f, 1, 1), 0);
    EXPECT_EQ(l->countInRect({0.0f, 200.0f, 0.0f}, size, 0.0f, 0, 1, nullptr), 0);
    EXPECT_EQ(l->countInRect({0.0f, 200.0f, 0.0f}, size, 0.0f, 0, 0, nullptr), 20);
    EXPECT_EQ(l->m_state, kLaserNormal);
}

TEST_F(CurveLaserTest, TheWholeCancelLeavesItemsAndEffectsAtEveryThirdNode) {
    const struct Case {
        int nodes, itemFlag, items;
    } cases[] = {{10, 1, 4}, {12, 1, 4}, {13, 1, 5}, {13, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nodes);
        m_lasers->deleteAll();
        LaserCurveInf* l = spawn(block(c.nodes));
        frames(c.nodes + 2);
        g_item->reset();
        const int sprites = m_lasers->m_anm->m_sprtCount;
        EXPECT_EQ(l->cancel(c.itemFlag, 0), 0);
        EXPECT_EQ(static_cast<int>(items().size()), c.items);
        const std::vector<Item> made = items();
        for (size_t i = 0; i < made.size(); i++) EXPECT_NEAR(made[i].pos.x, l->m_nodes[3 * i].m_pos.x, 1e-4);
        EXPECT_EQ(m_lasers->m_anm->m_sprtCount - sprites, (c.nodes + 2) / 3);
        EXPECT_EQ(l->m_state, kLaserDeleted);
    }
}

TEST_F(CurveLaserTest, ThePlayersHitCutsASquareOutOfTheBody) {
    LaserCurveInf* l = spawn(block(60, -150.0f, 200.0f, 0.0f, 4.0f));
    frames(70);
    // The player on node 30; messages off, so the hit kills and the body is cut around it.
    PlayerInf* p = placePlayer({l->m_nodes[30].m_pos.x, 200.0f, 0.0f});
    ASSERT_NE(p, nullptr);
    frames(1);
    std::vector<LaserCurveInf*> all = curves();
    ASSERT_EQ(all.size(), 2u);
    // 32 px at 4 px a node: about 8 nodes are gone, the head part and the tail part remain.
    const int gone = 60 - all[0]->nodeCount() - all[1]->nodeCount();
    EXPECT_GE(gone, 7);
    EXPECT_LE(gone, 9);
    for (LaserCurveInf* c : all)
        for (int i = 0; i < c->nodeCount(); i++)
            EXPECT_GT(std::fabs(c->m_nodes[i].m_pos.x - p->m_pos.x), 12.0f);
}

TEST_F(CurveLaserTest, ThePlayerIsHitAcrossTheBodysFullWidth) {
    // Width 10: the body reaches 5 px to either side of its nodes.
    const struct Case {
        float across;
        bool hit;
    } cases[] = {{0.0f, true}, {-4.5f, true}, {4.5f, true}, {7.0f, false}, {-7.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.across);
        m_lasers->deleteAll();
        LaserCurveInf* l = spawn(block(60, -150.0f, 200.0f, 0.0f, 4.0f));
        frames(70);
        PlayerInf* p = placePlayer({l->m_nodes[30].m_pos.x, 200.0f + c.across, 0.0f});
        ASSERT_NE(p, nullptr);
        frames(1);
        EXPECT_EQ(p->m_state != kPlayerNormal, c.hit);
        EXPECT_EQ(curves().size(), c.hit ? 2u : 1u);
    }
}

TEST_F(CurveLaserTest, TheStripStraddlesEveryNodeAlsoWhereAnAngleWrapsAroundPi) {
    // Turning slowly through the angle where one of the perpendiculars (or the heading) crosses
    // from pi to -pi, each node's pair of vertices must still lie width / 2 to either side, the
    // first one on the left all along: a wrong mean of two perpendiculars would fold the strip.
    const struct Case {
        const char* name;
        float wrapsAt;  // heading at which an angle wraps
        float side;     // the perpendicular that wraps: +pi/2, -pi/2, or 0 for the heading itself
        Vec3 start;
    } cases[] = {{"left perpendicular", kPi / 2.0f, kPi / 2.0f, {0.0f, 40.0f, 0.0f}},
                 {"right perpendicular", -kPi / 2.0f, -kPi / 2.0f, {0.0f, 420.0f, 0.0f}},
                 {"heading", kPi, 0.0f, {150.0f, 200.0f, 0.0f}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        m_lasers->deleteAll();
        // Nodes span headings from wrapsAt - 0.2 (tail) to wrapsAt + 0.19 (head).
        LaserParamInf b = block(40, k.start.x, k.start.y, k.wrapsAt - 0.4f, 3.0f);
        b.m_curve.m_ex[0] = {0.0f, 0.01f, -1, 0, kExTurn, 0};
        LaserCurveInf* l = spawn(b);
        frames(60);
        l->draw();
        bool wrapped = false;
        for (int i = 0; i < l->nodeCount(); i++) {
            const LaserCurveVtxInf& v = l->m_nodes[i];
            if (i > 0) {
                const float a0 = normalizeAngle(l->m_nodes[i - 1].m_angle + k.side);
                const float a1 = normalizeAngle(v.m_angle + k.side);
                wrapped = wrapped || std::fabs(a1 - a0) > kPi;
            }
            const sprtVERTEXC& a = l->m_strip[2 * i];
            const sprtVERTEXC& c = l->m_strip[2 * i + 1];
            const float ax = a.x - 320.0f - v.m_pos.x, ay = a.y - 16.0f - v.m_pos.y;
            const float cx = c.x - 320.0f - v.m_pos.x, cy = c.y - 16.0f - v.m_pos.y;
            EXPECT_NEAR(std::hypot(ax, ay), 5.0f, 1e-3) << "node " << i;
            EXPECT_NEAR(ax, -cx, 1e-3) << "node " << i;
            EXPECT_NEAR(ay, -cy, 1e-3) << "node " << i;
            // The first vertex lies on the +pi/2 side of the direction of travel.
            EXPECT_GT(std::cos(v.m_angle) * ay - std::sin(v.m_angle) * ax, 4.9f) << "node " << i;
            EXPECT_FLOAT_EQ(a.u, static_cast<float>(i) / 39.0f);
        }
        EXPECT_TRUE(wrapped) << "an angle along the body wraps around pi";
    }
}

TEST_F(CurveLaserTest, ItIsDeletedOnceEveryNodeHasLeftTheField) {
    LaserCurveInf* l = spawn(block(10, 150.0f, 200.0f, 0.0f, 8.0f));
    ASSERT_NE(l, nullptr);
    // Head leaves at x 192 + 10 after about 6 frames, the tail 10 frames later.
    int frame = 0;
    while (m_lasers->m_count > 0 && frame < 100) {
        frames(1);
        frame++;
    }
    EXPECT_GE(frame, 30);  // the grace period keeps it at least 30 frames
    EXPECT_LE(frame, 32);
}

}  // namespace

namespace {

// A new body's cut flags start clear whatever its memory held before, so two runs that play
// alike hash alike.
TEST_F(CurveLaserTest, ANewBodysCutFlagsStartClear) {
    constexpr int kNodes = 64;
    {
        uint8_t* junk = new uint8_t[kNodes];
        std::fill(junk, junk + kNodes, uint8_t{0xAB});
        delete[] junk;
    }
    LaserCurveInf* l = spawn(block(kNodes));
    ASSERT_NE(l, nullptr);
    ASSERT_NE(l->m_cut, nullptr);
    for (int i = 0; i < kNodes; i++) EXPECT_EQ(l->m_cut[i], 0) << "node " << i;
}

}  // namespace
