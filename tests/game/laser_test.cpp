// The laser manager and the straight and infinite lasers on the null device: ids, growth and
// flight, the beam's phases, the player's hit and graze at the edges, photo cuts and cancels that
// split lasers into pieces, bounces, the effect list, photo values and proximity.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/game.h"
#include "game/mother.h"
#include "game/scene.h"
#include "game/support/gamerun.h"
#include "game/support/laserfix.h"

namespace {

// Tight enough to tell the 8.01 tail offset of a laser that starts too long from a plain 8.
constexpr float kEps = 1e-3f;

// ------------------------------------------------------------------ manager

TEST_F(LaserTest, CreateWithoutTheFileLogsAndFails) {
    // The animation has to leave both its slot and the in-memory file table; if either still held
    // it, create could find it and succeed.
    LaserInf::release();
    BulletInf::release();
    m_ctrl->releaseAnim(kBulletAnmSlot);
    MemFiles::files().erase("bullet.anm");
    g_log.clear();
    EXPECT_EQ(LaserInf::create(), nullptr);
    EXPECT_EQ(g_laser, nullptr);
    EXPECT_NE(log().find("Couldn't find enemy bullet data. Load failed.\r\n"), std::string::npos) << log();
}

TEST_F(LaserTest, IdsCountFromTheFirstAndTheListHoldsAtMost256) {
    ASSERT_NE(m_lasers->m_calcTask, nullptr);
    EXPECT_EQ(m_lasers->m_calcTask->m_priority, kLaserCalcPriority);
    EXPECT_EQ(m_lasers->m_drawTask->m_priority, kLaserDrawPriority);
    // A new manager's tasks stay inactive until the enable hook runs, so creating it does not yet
    // update or draw anything.
    EXPECT_FALSE(m_lasers->m_calcTask->isActive());

    const LaserParamInf b = line({0, 100, 0}, 0.0f, 0, 64, 4, 8);
    EXPECT_EQ(m_lasers->spawn(&b, kLaserLine), 0x10001);
    // The id is taken before the kind is known to be valid, so a non-zero result does not prove
    // that a laser exists: the list still holds one.
    EXPECT_EQ(m_lasers->spawn(&b, 7), 0x10002) << "an unknown kind uses an id";
    EXPECT_EQ(liveLasers(), 1);
    while (m_lasers->m_count < kLaserMax) ASSERT_NE(m_lasers->spawn(&b, kLaserLine), 0);
    // With the list full, spawn has to give up before it touches the counter; the ids of later
    // lasers would otherwise depend on how many spawns were refused.
    const int32_t before = m_lasers->m_nextId;
    EXPECT_EQ(m_lasers->spawn(&b, kLaserLine), 0);
    EXPECT_EQ(m_lasers->m_nextId, before) << "a refused spawn uses no id";
    EXPECT_EQ(liveLasers(), kLaserMax);

    m_lasers->deleteAll();
    EXPECT_EQ(liveLasers(), 0);
    // In an empty list the tail is the embedded head node itself. Left on a deleted laser, it
    // would make the next spawn link behind freed memory.
    EXPECT_EQ(m_lasers->m_tail, &m_lasers->m_head);
    // Wrapping to the first id keeps the counter from overflowing a signed int and from handing
    // out 0, which spawn uses for failure.
    m_lasers->m_nextId = INT32_MAX;
    EXPECT_EQ(m_lasers->spawn(&b, kLaserLine), kLaserFirstId) << "the counter wraps to its start";
}

TEST_F(LaserTest, FindByIdWalksFromTheStartInListOrder) {
    const LaserParamInf b = line({0, 100, 0}, 0.0f, 0, 64, 4, 8);
    LaserDataInf* a = spawnLine(b);
    LaserDataInf* c = spawnLine(b);
    LaserDataInf* d = spawnLine(b);
    // Ids need not be unique: a beam takes its id from its block and a tag entry can overwrite
    // one. The start argument lets a caller go on past an earlier match, so the search from c
    // skips a and finds d.
    a->m_id = d->m_id = 42;
    EXPECT_EQ(m_lasers->findById(nullptr, 42), a);
    EXPECT_EQ(m_lasers->findById(c, 42), d);
    EXPECT_EQ(m_lasers->findById(nullptr, c->m_id), c);
    EXPECT_EQ(m_lasers->findById(nullptr, 0), nullptr);
    EXPECT_EQ(m_lasers->findById(nullptr, 43), nullptr);
}

TEST_F(LaserTest, InstallPlugsTheManagerIntoTheOrchestrator) {
    // The hook table is global, so the old entry is kept and put back at the end for the tests
    // that follow.
    GameManagerHooksInf saved = g_gameManagers.m_mgr[kGameMgrLaser];
    installLaserManager();
    GameManagerHooksInf& h = g_gameManagers.m_mgr[kGameMgrLaser];
    ASSERT_TRUE(h.create && h.destroy && h.enable && h.sceneStart);
    // The fixture has already made a manager, so it is destroyed before the create hook builds
    // another. m_lasers has to be set again afterwards, because the old pointer is dangling.
    h.destroy();
    EXPECT_EQ(g_laser, nullptr);
    ASSERT_EQ(h.create(0, nullptr), 0);
    m_lasers = g_laser;
    h.enable();
    EXPECT_TRUE(m_lasers->m_calcTask->isActive());
    EXPECT_TRUE(m_lasers->m_drawTask->isActive());
    spawnLine(line({0, 100, 0}, 0.0f, 0, 64, 4, 8));
    h.sceneStart();
    EXPECT_EQ(liveLasers(), 0);
    g_gameManagers.m_mgr[kGameMgrLaser] = saved;
}

// ------------------------------------------------------------------ the straight laser

struct LineFrame {
    float length, tail, x;
};

TEST_F(LaserTest, LineLasersGrowAtTheOriginThenFlyOnTheStatedFrames) {
    struct Case {
        const char* name;
        // A limit of 0 means no travel limit, as the first two cases show by outliving their
        // tables.
        float start, max, speed, limit;
        std::vector<LineFrame> frames;  // after each calc pass; the laser is gone after the last
        bool deletedAfter;
    } cases[] = {
        {"grows, then flies",
         0,
         48,
         16,
         0,
         {{16, 0, 0}, {32, 0, 0}, {48, 0, 0}, {48, 16, 16}, {48, 32, 32}},
         false},
        {"start above the maximum: flies at once", 64, 32, 8, 0, {{64, 8.01f, 8}, {64, 16.01f, 16}}, false},
        {"the travel limit eats the head, then the laser",
         0,
         64,
         16,
         80,
         {{16, 0, 0},
          {32, 0, 0},
          {48, 0, 0},
          {64, 0, 0},
          {64, 16, 16},
          {48, 32, 32},
          {32, 48, 48},
          {16, 64, 64}},
         true},
    };
    // In the limited case the head may reach 80 from the origin. With the tail at 16 the full 64
    // just fits; at 32 only 80 - 32 = 48 is left, then 32, then 16. The extra pass after the table
    // brings the tail to 80 and the length to 0, which deletes the laser.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_lasers->deleteAll();
        LaserDataInf* l = spawnLine(line({0, 200, 0}, 0.0f, c.start, c.max, c.speed, 8, c.limit));
        EXPECT_EQ(l->m_state, kLaserNormal);
        for (size_t f = 0; f < c.frames.size(); f++) {
            laserFrames(1);
            ASSERT_EQ(liveLasers(), 1) << "frame " << f + 1;
            EXPECT_NEAR(l->m_length, c.frames[f].length, kEps) << "frame " << f + 1;
            EXPECT_NEAR(l->m_tailOffset, c.frames[f].tail, kEps) << "frame " << f + 1;
            EXPECT_NEAR(l->m_pos.x, c.frames[f].x, kEps) << "frame " << f + 1;
            EXPECT_EQ(l->m_updated, 1);
        }
        laserFrames(1);
        EXPECT_EQ(liveLasers(), c.deletedAfter ? 0 : 1);
    }
}

TEST_F(LaserTest, ALineLaserSpawnedWithADistanceStartsAlongItsAngleAndStretchesItsSprite) {
    LaserParamInf b = line({10, 200, 0}, kPi / 2.0f, 32, 32, 0, 24);
    // The distance moves the start along the angle: at pi/2 the 20 go wholly into y, 200 to 220,
    // and x stays at 10.
    b.m_line.m_distance = 20.0f;
    LaserDataInf* l = spawnLine(b);
    EXPECT_NEAR(l->m_pos.x, 10.0f, kEps);
    EXPECT_NEAR(l->m_pos.y, 220.0f, kEps);
    laserFrames(1);
    auto* line = static_cast<LaserLineInf*>(l);
    ASSERT_NE(line->m_body.m_image, nullptr);
    // The scale is the wanted size divided by the image's size, so the drawn body does not depend
    // on the image. The image's x axis takes the laser's width and its y axis the length.
    EXPECT_FLOAT_EQ(line->m_body.m_scale.x, 24.0f / line->m_body.m_image->m_width);
    EXPECT_FLOAT_EQ(line->m_body.m_scale.y, 32.0f / line->m_body.m_image->m_height);
    EXPECT_EQ((line->m_body.m_flags & kSprtBlendMask) >> kSprtBlendShift, 1u) << "additive";
    EXPECT_EQ(line->m_body.renderType(), 1);
}

TEST_F(LaserTest, ALineLaserLeavesOnlyWhenBothEndsAreOutAndTheGraceIsOver) {
    // Fired from below the field pointing further down: both ends out from the first frame.
    LaserDataInf* l = spawnLine(line({0, 500, 0}, kPi / 2.0f, 16, 16, 0, 8));
    // The laser has to last exactly this many updates: still alive after kLaserGrace of them, gone
    // after one more.
    laserFrames(kLaserGrace);
    EXPECT_EQ(liveLasers(), 1) << "the grace period keeps it";
    laserFrames(1);
    EXPECT_EQ(liveLasers(), 0);
    // One end inside keeps it.
    l = spawnLine(line({0, 440, 0}, kPi / 2.0f, 100, 100, 0, 8));
    // Running past the grace shows that the end at y = 440 keeps the laser, and not the grace
    // itself.
    laserFrames(kLaserGrace + 5);
    EXPECT_EQ(liveLasers(), 1);
    (void)l;
}

// The player's hit test reads its width argument as a full width (v within +-width/2), so the
// laser passes twice its hit half-width: w/2 below a width of 32, w - (w + 16)/2 from 32 on.
TEST_F(LaserTest, TheLinePlayerHitUsesTheHalfWidthAtItsEdges) {
    PlayerInf* p = placePlayer({0, 200, 0});
    ASSERT_NE(p, nullptr);
    const float hx = p->m_hitHalf;
    ASSERT_GT(hx, 0.0f);
    // A width of 20 gives a half-width of 10; a width of 40 gives 40 - (40 + 16) / 2 = 12. The hit
    // reaches hx beyond that and the graze 16 * hx, and each edge is tried a quarter unit inside
    // and outside.
    struct Case {
        const char* name;
        float width, v;
        int expect;  // 0 miss, 1 hit, 2 graze
    } cases[] = {
        {"narrow, just inside", 20, 10 + hx - 0.25f, 1},
        {"narrow, just outside", 20, 10 + hx + 0.25f, 2},
        {"narrow, just inside the graze", 20, 10 + 16 * hx - 0.25f, 2},
        {"narrow, past the graze", 20, 10 + 16 * hx + 0.25f, 0},
        {"wide, just inside", 40, 12 + hx - 0.25f, 1},
        {"wide, just outside", 40, 12 + hx + 0.25f, 2},
        {"other side", 20, -(10 + hx - 0.25f), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_lasers->deleteAll();
        // p is read again after this call, so placePlayer has to keep using the same player and
        // set it back to kPlayerNormal; a hit from the case before would otherwise count again
        // here.
        placePlayer({0, 200 + c.v, 0});
        g_gameSpeed = 1.0f;  // a death slows the game
        // Still (speed 0), 200 long from x = -100: the box covers x -80 to 80.
        LaserDataInf* l = spawnLine(line({-100, 200, 0}, 0.0f, 200, 200, 0, c.width));
        laserFrames(1);
        EXPECT_EQ(p->m_state != kPlayerNormal, c.expect == 1);
        // A hit does not also count as a graze: the timer moves only when the player is in the
        // outer band.
        EXPECT_EQ(l->m_grazeTimer.m_cur, c.expect == 2 ? 1 : 0);
        if (c.expect == 1) {
            // Cut by the 32 x 32 square around the player: pieces 5 and 6 of 12.
            ASSERT_EQ(liveLasers(), 2);
            // The 200 long laser holds 12 whole pieces of 16, and the last 8 belong to none. The
            // square from x -16 to 16 takes the pieces centred at -12 and 4. Five stay at the
            // rear, 5 * 16 = 80; the front starts at 4 + 8 = 12 and has five more, again 80.
            EXPECT_NEAR(l->m_length, 80.0f, kEps);
            EXPECT_NEAR(m_lasers->m_tail->m_pos.x, 12.0f, kEps);
            EXPECT_NEAR(m_lasers->m_tail->m_length, 80.0f, kEps);
        } else {
            EXPECT_EQ(liveLasers(), 1);
            EXPECT_NEAR(l->m_length, 200.0f, kEps);
        }
    }
}

TEST_F(LaserTest, TheLineHitBoxSkipsTheFirstTenthAndTheLastFifth) {
    PlayerInf* p = placePlayer({0, 200, 0});
    const float hx = p->m_hitHalf;
    // The box is a tenth of the length, here 20, short of each end. The player is tried a quarter
    // unit to either side of both box ends, widened by its own half size hx.
    struct Case {
        float x;
        bool hit;
    } cases[] = {{-80 - hx - 0.25f, false},
                 {-80 - hx + 0.25f, true},
                 {80 + hx - 0.25f, true},
                 {80 + hx + 0.25f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        m_lasers->deleteAll();
        placePlayer({c.x, 200, 0});
        g_gameSpeed = 1.0f;
        spawnLine(line({-100, 200, 0}, 0.0f, 200, 200, 0, 20));
        laserFrames(1);
        EXPECT_EQ(p->m_state != kPlayerNormal, c.hit);
    }
}

// ------------------------------------------------------------------ cuts and cancels

struct Piece {
    float x, length;
    bool deleteRequest;
};

// A still laser of 160 (ten pieces centred at x = -92 + 16k) along y = 200, cut by frames 40 high.
TEST_F(LaserTest, APhotoFrameCutsALineLaserWhereItCrossesIt) {
    // A piece is cut when its centre lies in the frame. For "middle", x -30 to -10 takes the
    // centres -28 and -12, pieces 4 and 5. The rear keeps 4 * 16 = 64 and the front starts at -12
    // + 8 = -4 with the last four pieces, also 64. A far run of one piece, 16 long, spawns
    // nothing; a rear or remaining run of 16 stays in the list but is marked for deletion.
    struct Case {
        const char* name;
        float left, right;  // the frame's x extent
        int cut;
        std::vector<Piece> after;  // every laser in list order
    } cases[] = {
        {"front: the rear is gone and the laser flies", -100, -70, 2, {{-68, 128, false}}},
        {"middle: the front flies on as a new laser", -30, -10, 2, {{-100, 64, false}, {-4, 64, false}}},
        {"everything", -200, 200, 10, {{-100, 160, true}}},
        {"a one-piece far run vanishes", -64, 44, 7, {{-100, 32, false}}},
        {"a kept run shorter than 24 goes", -80, 28, 7, {{-100, 16, true}, {28, 32, false}}},
        {"front cut leaving 16", -100, 44, 9, {{44, 16, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_lasers->deleteAll();
        // Items pile up across cases, and the count below has to equal the pieces cut in this case
        // alone.
        g_item->reset();
        spawnLine(line({-100, 200, 0}, 0.0f, 160, 160, 0, 8));
        // A laser that has not been updated yet is passed over by a frame cut, so it needs one
        // pass first.
        laserFrames(1);
        const float size[3] = {c.right - c.left, 40, 0};
        EXPECT_EQ(m_lasers->cancelInRect({(c.left + c.right) / 2, 200, 0}, size, 0.0f), c.cut);
        EXPECT_EQ(static_cast<int>(items().size()), c.cut);
        std::vector<LaserDataInf*> ls = lasers();
        ASSERT_EQ(ls.size(), c.after.size());
        for (size_t i = 0; i < ls.size(); i++) {
            EXPECT_NEAR(ls[i]->m_pos.x, c.after[i].x, kEps) << i;
            EXPECT_NEAR(ls[i]->m_length, c.after[i].length, kEps) << i;
            EXPECT_EQ(ls[i]->m_deleteRequest != 0, c.after[i].deleteRequest) << i;
        }
    }
}

TEST_F(LaserTest, ARotatedFrameCutsThePiecesInsideItsOwnAxes) {
    spawnLine(line({-100, 200, 0}, 0.0f, 160, 160, 0, 8));
    laserFrames(1);
    // 100 long and 10 wide, turned upright: across the laser it covers x -15 to -5 only.
    const float size[3] = {100, 10, 0};
    EXPECT_EQ(m_lasers->cancelInRect({-10, 200, 0}, size, kPi / 2.0f), 1);
    // Only the piece centred at -12 is inside, so the five before it stay: 5 * 16 = 80. Ignoring
    // the rotation would have cut a run 100 wide.
    EXPECT_NEAR(m_lasers->first()->m_length, 80.0f, kEps);
}

TEST_F(LaserTest, CutsSkipNewAndProtectedLasersAndPiecesStopAt256) {
    LaserDataInf* l = spawnLine(line({-100, 200, 0}, 0.0f, 160, 160, 0, 8));
    // Centred at x = -20, this frame covers -30 to -10 and would take two pieces, so a result of 0
    // comes from the skip and not from a miss.
    const float size[3] = {20, 40, 0};
    EXPECT_EQ(m_lasers->cancelInRect({-20, 200, 0}, size, 0.0f), 0) << "not yet updated";
    laserFrames(1);
    l->m_protect = 3;
    EXPECT_EQ(m_lasers->cancelInRect({-20, 200, 0}, size, 0.0f), 0) << "protected";
    l->m_protect = 0;
    // These fill the list to its limit, so that the cut has no room for its far part.
    const LaserParamInf far = line({0, 100, 0}, 0.0f, 0, 64, 0, 8);
    while (m_lasers->m_count < kLaserMax) m_lasers->spawn(&far, kLaserLine);
    // With the list full the two pieces are still cut and counted and the rear is still shortened
    // to 64; just the front, which needs a new laser, is lost.
    EXPECT_EQ(m_lasers->cancelInRect({-20, 200, 0}, size, 0.0f), 2);
    EXPECT_NEAR(l->m_length, 64.0f, kEps) << "still shortened";
    EXPECT_EQ(m_lasers->m_count, kLaserMax);
}

TEST_F(LaserTest, CancelsTurnPiecesIntoEffectsAndItems) {
    // Nine pieces for the whole cancel (their ends below the length).
    LaserDataInf* l = spawnLine(line({-100, 200, 0}, 0.0f, 160, 160, 0, 8));
    laserFrames(1);
    m_lasers->cancelAllMode(1);
    // Cancelling only marks the laser. It stays in the list until the next update removes it, so a
    // second cancel can meet it and must not pay out again.
    EXPECT_EQ(l->m_state, kLaserDeleted);
    // The pieces end at 16, 32 and so on up to 160. The tenth ends exactly at the length, not
    // below it, and gives nothing.
    EXPECT_EQ(items().size(), 9u);
    m_lasers->cancelAll();
    EXPECT_EQ(items().size(), 9u) << "a cancelled laser gives its items once";
    laserFrames(1);
    EXPECT_EQ(liveLasers(), 0);

    // A circle around piece 5 alone: items only with bit 0 of the flags.
    for (int flags : {0, 1}) {
        g_item->reset();
        l = spawnLine(line({-100, 200, 0}, 0.0f, 160, 160, 0, 8));
        // Unlike the frame cut, the circle does not pass over a laser that has not been updated
        // yet. With radius 10 around -12 the neighbouring centres, -28 and 4, are 16 away and
        // stay.
        EXPECT_EQ(m_lasers->cancelInCircle({-12, 200, 0}, 10.0f, flags), 1);
        EXPECT_EQ(items().size(), static_cast<size_t>(flags));
        EXPECT_NEAR(l->m_length, 80.0f, kEps);
        ASSERT_EQ(liveLasers(), 2);
        EXPECT_NEAR(m_lasers->m_tail->m_pos.x, -4.0f, kEps);
        m_lasers->deleteAll();
    }

    // cancelAll ignores and clears protection and the grace.
    l = spawnLine(line({-100, 200, 0}, 0.0f, 160, 160, 0, 8));
    l->m_protect = 100;
    // The laser has not been updated and is protected, two reasons for which a frame cut would
    // skip it; cancelAll takes it all the same.
    m_lasers->cancelAll();
    EXPECT_EQ(l->m_state, kLaserDeleted);
    EXPECT_EQ(l->m_protect, 0);
    EXPECT_EQ(l->m_cancelGrace.m_cur, 0);
}

TEST_F(LaserTest, PhotoValuesFollowSpeedAndWidth) {
    // The speed gives 15 up to 4, then 30 at 8 and 45 at 12; 11.9 gives 44 because the fraction is
    // dropped. The width adds 0 to 4 on top, so speed 2 with width 200 is 15 + 4 = 19. A beam has
    // a base of 18 and the same width steps, and no speed part.
    struct Case {
        float speed, width;
        int line, beam;
    } cases[] = {
        {2, 8, 15, 18},      {4, 8, 15, 18},     {8, 8, 30, 18},   {11.9f, 8, 44, 18},
        {12, 8, 45, 18},     {2, 15.9f, 15, 18}, {12, 16, 46, 19}, {12, 56, 47, 20},
        {12, 95.9f, 48, 21}, {12, 96, 49, 22},   {2, 200, 19, 22},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(laserLineValue(c.speed, c.width), c.line) << c.speed << " " << c.width;
        EXPECT_EQ(laserBeamValue(c.width), c.beam) << c.width;
    }
    // Three pieces inside the frame, none of it changed.
    LaserDataInf* l = spawnLine(line({-100, 200, 0}, 0.0f, 160, 160, 0, 8));
    laserFrames(1);
    // The frame covers x -84 to -36 and holds the centres -76, -60 and -44. Each is worth 15 at
    // speed 0 and width 8, which makes the 45 points.
    const float size[3] = {48, 40, 0};
    int boss = 0;
    EXPECT_EQ(m_lasers->countInRect({-60, 200, 0}, size, 0.0f, &boss), 3);
    EXPECT_EQ(m_lasers->m_photoPoints, 45);
    EXPECT_EQ(boss, 0);
    EXPECT_NEAR(l->m_length, 160.0f, kEps);
}

TEST_F(LaserTest, ProximityCountsTheCircleTouchingTheLaserAtItsEdges) {
    spawnLine(line({0, 200, 0}, 0.0f, 100, 100, 0, 20));
    // Here the whole laser counts, without the shortened box of the hit test. The circle of radius
    // 22 touches it up to 10 + 22 = 32 from the axis and 22 beyond either end, and an exact touch
    // still scores.
    struct Case {
        float x, y;
        int score;
    } cases[] = {
        {50, 232, 2},  {50, 232.5f, 0},  {50, 168, 2},  {50, 167.5f, 0},
        {-22, 200, 2}, {-22.5f, 200, 0}, {122, 200, 2}, {122.5f, 200, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_lasers->proximityScore({c.x, c.y, 0}, 22.0f), c.score) << c.x << "," << c.y;
}

// ------------------------------------------------------------------ effects

TEST_F(LaserTest, ABounceSpawnsTheReflectedLaserAtTheEdge) {
    struct Case {
        const char* name;
        int mask;
        bool spawns;
    } cases[] = {{"reflects", 0x1, true}, {"counts only", 0x11, false}, {"other edge only", 0x2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_lasers->deleteAll();
        LaserParamInf b = line({0, 40, 0}, -1.0f, 0, 64, 8, 8);
        b.m_line.m_ex[0] = {-1.0f, 0.0f, 2, c.mask, kExBounce, 0};
        LaserDataInf* l = spawnLine(b);
        // The head rises 8 * sin(1), about 6.73, per update: 40 - 6 * 6.73 is about -0.4 after
        // six. The crossing is acted on in the seventh update, so the effect is still running
        // here.
        laserFrames(6);  // 48 long: the head just above the top edge
        EXPECT_EQ(liveLasers(), 1);
        EXPECT_TRUE(l->m_exRunning & kExBounce);
        laserFrames(1);
        if (c.mask == 0x2) {
            EXPECT_TRUE(l->m_exRunning & kExBounce) << "an edge not crossed goes on waiting";
            EXPECT_EQ(liveLasers(), 1);
            continue;
        }
        // A crossing of a chosen edge ends the effect on the first laser, whether or not a
        // reflected one is spawned.
        EXPECT_FALSE(l->m_exRunning & kExBounce);
        ASSERT_EQ(liveLasers(), c.spawns ? 2 : 1);
        if (!c.spawns) continue;
        LaserDataInf* r = m_lasers->m_tail;
        // The reflected laser starts where the old path meets y = 0: 40 up at an angle of 1 radian
        // is 40 / tan(1), about 25.7, to the side. Its angle is the old one mirrored, -1 to 1.
        EXPECT_NEAR(r->m_pos.x, 40.0f / std::tan(1.0f), 1e-2);
        EXPECT_NEAR(r->m_pos.y, 0.0f, 1e-2);
        EXPECT_NEAR(r->m_angle, 1.0f, kEps);
        // The first laser's entry began at 2. Lowering the number in the copy is what lets a chain
        // of reflections come to an end.
        EXPECT_EQ(r->m_param.m_line.m_ex[0].m_c, 1) << "the copy carries the lowered count";
    }
}

TEST_F(LaserTest, ARunningEffectWithoutAHandlerHoldsTheNextSynchronousEntry) {
    struct Case {
        uint32_t first;
        int async;
        bool tagged;
    } cases[] = {{kExSpeedUp, 0, false}, {kExTurn, 0, false}, {kExSpeedUp, 1, true}, {kExWait, 0, true}};
    // The tag entry changes the id to 77, which shows whether the list got past its first entry. A
    // speed-up or turn does not finish within the ten updates and blocks a synchronous tag; an
    // asynchronous tag starts beside it, and a wait ends by itself in time.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        m_lasers->deleteAll();
        LaserParamInf b = line({0, 200, 0}, 0.0f, 0, 64, 0, 8);
        b.m_line.m_ex[0] = {0, 0, 3, 0, c.first, 0};
        b.m_line.m_ex[1] = {0, 0, 77, 0, kExTag, c.async};
        LaserDataInf* l = spawnLine(b);
        laserFrames(10);
        EXPECT_EQ(l->m_id == 77, c.tagged);
    }
}

TEST_F(LaserTest, AJumpBackOntoItselfDoesNotHang) {
    LaserParamInf b = line({0, 200, 0}, 0.0f, 0, 64, 0, 8);
    b.m_line.m_ex[0] = {0, 0, 1, 0, kExProtect, 0};
    // Neither entry waits for a frame, so following the jump without a bound inside one update
    // would not return. A break here shows as a hanging test, not as a failed check.
    b.m_line.m_ex[1] = {0, 0, 0, 0, kExJump, 0};
    spawnLine(b);
    laserFrames(2);
    EXPECT_EQ(liveLasers(), 1);
}

// ------------------------------------------------------------------ the infinite beam

TEST_F(LaserTest, BeamPhasesPassOnTheStatedFrames) {
    // The beam is 2 wide while it warns and at the start of the widening, then grows by its share:
    // 32 * 1/4 = 8, 16, 24. Narrowing starts from the full 32 and falls to 32 * 1/2 = 16 before
    // the beam goes. A full phase of 0 frames is passed over, so "0/2/0/1" goes from 16 wide
    // straight to narrowing at 32.
    struct Case {
        const char* name;
        int warn, widen, full, narrow;
        std::vector<int> states;  // after each calc pass; deleted after the last
        std::vector<float> widths;
    } cases[] = {
        {"2/4/3/2",
         2,
         4,
         3,
         2,
         {kLaserWarning, kLaserWarning, kLaserWidening, kLaserWidening, kLaserWidening, kLaserWidening,
          kLaserNormal, kLaserNormal, kLaserNormal, kLaserNarrowing, kLaserNarrowing},
         {2, 2, 2, 8, 16, 24, 32, 32, 32, 32, 16}},
        {"1/0/0/0: through in one update", 1, 0, 0, 0, {kLaserWarning, kLaserWidening}, {2, 2}},
        {"0/2/0/1", 0, 2, 0, 1, {kLaserWidening, kLaserWidening, kLaserNarrowing}, {2, 16, 32}},
    };
    // The player stands clear of the beam, because a hit would cut it and disturb the phases.
    PlayerInf* p = placePlayer({300, 300, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_lasers->deleteAll();
        LaserDataInf* l = spawnBeam(beam({-100, 200, 0}, 0.0f, 160, 32, c.warn, c.widen, c.full, c.narrow));
        // Even with a warning of 0 frames a beam starts in the warning; the first update moves it
        // on.
        EXPECT_EQ(l->m_state, kLaserWarning);
        for (size_t f = 0; f < c.states.size(); f++) {
            laserFrames(1);
            ASSERT_EQ(liveLasers(), 1) << "update " << f + 1;
            EXPECT_EQ(l->m_state, c.states[f]) << "update " << f + 1;
            EXPECT_NEAR(l->m_width, c.widths[f], kEps) << "update " << f + 1;
        }
        laserFrames(1);
        EXPECT_EQ(liveLasers(), 0);
    }
    EXPECT_EQ(p->m_state, kPlayerNormal);
}

TEST_F(LaserTest, TheBeamHurtsOnlyWideningOrFullAndLongerThan16) {
    PlayerInf* p = placePlayer({-90, 200, 0});
    // Grows 8 a frame from 0: 24 long at the third update, when the warning ends.
    LaserParamInf b = beam({-100, 200, 0}, 0.0f, 160, 32, 2, 4, 2, 20);
    LaserDataInf* l = spawnBeam(b);
    // After two updates the beam is 16 long and still warning. The third makes it 24 and starts
    // the widening, so both conditions for a hit are met together.
    laserFrames(2);
    EXPECT_EQ(p->m_state, kPlayerNormal) << "warning";
    laserFrames(1);
    EXPECT_NE(p->m_state, kPlayerNormal) << "widening";
    // At 24 the beam has one whole piece, centred at -92. The 32 x 32 square around the player at
    // -90 takes it, and nothing is left before the cut.
    EXPECT_NEAR(l->m_length, 0.0f, kEps) << "the player cut it at its origin";

    // Never in the narrowing, and never at 16 or less.
    m_lasers->deleteAll();
    // The player waits elsewhere while the beam passes its earlier phases and returns for the
    // narrowing alone.
    placePlayer({300, 300, 0});
    LaserParamInf q = beam({-100, 200, 0}, 0.0f, 160, 32, 0, 0, 0, 50);
    q.m_infinite.m_startLength = 160;
    l = spawnBeam(q);
    laserFrames(2);
    ASSERT_EQ(l->m_state, kLaserNarrowing);
    placePlayer({-90, 200, 0});
    // Ten of the 50 narrowing frames keep the beam alive and wide enough to be a real test of the
    // phase.
    laserFrames(10);
    EXPECT_EQ(p->m_state, kPlayerNormal) << "narrowing";

    m_lasers->deleteAll();
    q = beam({-100, 200, 0}, 0.0f, 16, 32, 0, 4, 20, 50);
    q.m_infinite.m_startLength = 16;
    spawnBeam(q);
    // Ten updates cover the widening and part of the full phase, so the length of 16 is what
    // prevents the hit.
    laserFrames(10);
    EXPECT_EQ(p->m_state, kPlayerNormal) << "16 long";
}

TEST_F(LaserTest, APhotoFrameShortensTheBeamAndSendsTheFarPartFlying) {
    struct Case {
        const char* name;
        float left, right;
        float beamLength;
        std::vector<Piece> pieces;  // flying line lasers after the beam
    } cases[] = {
        {"middle", -30, -10, 64, {{-4, 64, false}}},
        {"origin", -110, -90, 0, {{-84, 144, false}}},
        {"wide", -62, 4, 32, {{12, 48, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_lasers->deleteAll();
        // The warning of 1000 frames holds the beam in its first phase, so these cuts also show
        // that a beam can be cut before it does harm.
        LaserParamInf b = beam({-100, 200, 0}, 0.0f, 160, 32, 1000, 1, 1, 1);
        b.m_infinite.m_startLength = 160;
        LaserDataInf* l = spawnBeam(b);
        laserFrames(1);
        const float size[3] = {c.right - c.left, 40, 0};
        // In "wide" the frame ends exactly on the centre at 4 and still takes that piece. Centres
        // -60 to 4 are cut, the beam keeps 2 * 16 = 32, and the far part runs from 4 + 8 = 12 to
        // 60.
        EXPECT_GT(m_lasers->cancelInRect({(c.left + c.right) / 2, 200, 0}, size, 0.0f), 0);
        EXPECT_NEAR(l->m_length, c.beamLength, kEps);
        std::vector<LaserDataInf*> ls = lasers();
        ASSERT_EQ(ls.size(), c.pieces.size() + 1);
        for (size_t i = 0; i < c.pieces.size(); i++) {
            LaserDataInf* p = ls[i + 1];
            EXPECT_EQ(p->m_kind, kLaserLine);
            EXPECT_NEAR(p->m_pos.x, c.pieces[i].x, kEps);
            EXPECT_NEAR(p->m_length, c.pieces[i].length, kEps);
            EXPECT_FLOAT_EQ(p->m_speed, 8.0f);
        }
        // The beam grows back; the piece flies on and stops at the beam's former reach.
        LaserDataInf* piece = ls.back();
        laserFrames(1);
        // In "middle" the piece covers -4 to 60 after the cut. One update at speed 8 moves its
        // rear to 4 and shortens it from 64 to 56, so its head stays at 60, while the beam grows
        // from 64 to 72.
        EXPECT_NEAR(l->m_length, c.beamLength + 8, kEps);
        EXPECT_NEAR(piece->m_pos.x + piece->m_length, 60.0f, kEps);
    }
}

TEST_F(LaserTest, AProtectEntryGuardsABeamForLife) {
    LaserParamInf b = beam({-100, 200, 0}, 0.0f, 160, 32, 1000, 1, 1, 1);
    b.m_infinite.m_startLength = 160;
    b.m_infinite.m_ex[0] = {0, 0, 1, 0, kExProtect, 0};
    b.m_infinite.m_ex[1] = {0, 0, 0, 0, kExAccel, 0};  // passed over
    b.m_infinite.m_ex[2] = {0, 0, 0, 0, kExCancel, 0};
    LaserDataInf* l = spawnBeam(b);
    laserFrames(100);
    // After 100 updates the protection is still 1: on a beam it is not counted down as time
    // passes.
    EXPECT_EQ(l->m_protect, 1);
    EXPECT_EQ(l->m_exRunning, 0u);
    // The frame covers x -200 to 200, the whole beam, so the zeros below are due to the
    // protection. Counting for a photo respects it just as cutting does.
    const float size[3] = {400, 40, 0};
    int boss = 0;
    EXPECT_EQ(m_lasers->cancelInRect({0, 200, 0}, size, 0.0f), 0);
    EXPECT_EQ(m_lasers->countInRect({0, 200, 0}, size, 0.0f, &boss), 0);
    EXPECT_EQ(m_lasers->cancelInCircle({0, 200, 0}, 100.0f, 1), 0);
    EXPECT_NEAR(l->m_length, 160.0f, kEps);
    m_lasers->cancelAll();
    EXPECT_EQ(l->m_state, kLaserDeleted);
}

TEST_F(LaserTest, TheBeamTakesItsIdFromTheBlockTurnsAndDrifts) {
    LaserParamInf b = beam({0, 100, 0}, 0.0f, 160, 32, 1000, 1, 1, 1);
    b.m_infinite.m_id = 5;
    b.m_infinite.m_angularSpeed = 0.1f;
    b.m_infinite.m_vel = {1, 2, 0};
    b.m_infinite.m_distance = 10.0f;
    // The returned id is not the one the beam carries, so a later lookup has to use the block's 5.
    const int32_t id = m_lasers->spawn(&b, kLaserInfinite);
    LaserDataInf* l = m_lasers->m_tail;
    EXPECT_EQ(id, 0x10001) << "the spawn returns its own counter";
    EXPECT_EQ(l->m_id, 5);
    EXPECT_EQ(m_lasers->findById(nullptr, 5), l);
    EXPECT_NEAR(l->m_pos.x, 10.0f, kEps);
    // The distance is added once, at the spawn: x starts at 10 and drifts by 1 per update to 13, y
    // by 2 from 100 to 106. Turning to 0.3 does not swing the start around the origin.
    laserFrames(3);
    EXPECT_NEAR(l->m_angle, 0.3f, kEps);
    EXPECT_NEAR(l->m_pos.x, 13.0f, kEps);
    EXPECT_NEAR(l->m_pos.y, 106.0f, kEps);
    EXPECT_NEAR(l->m_length, 24.0f, kEps);
}

TEST_F(LaserTest, TheInstructionsEditEachKindsOwnBlockFields) {
    LaserDataInf* a = spawnLine(line({0, 100, 0}, 0.0f, 0, 64, 4, 8));
    LaserDataInf* c = spawnBeam(beam({0, 100, 0}, 0.0f, 160, 32, 10, 1, 1, 1));
    // Both calls are made without regard to the kind, so each laser has to pick its own block. The
    // width goes to m_width for a line but to m_maxWidth for a beam.
    for (LaserDataInf* l : {a, c}) {
        l->setAngleAndLength(0.5f, 99.0f);
        l->setParamWidth(12.0f);
    }
    EXPECT_FLOAT_EQ(a->m_param.m_line.m_angle, 0.5f);
    EXPECT_FLOAT_EQ(a->m_param.m_line.m_maxLength, 99.0f);
    EXPECT_FLOAT_EQ(a->m_param.m_line.m_width, 12.0f);
    EXPECT_FLOAT_EQ(c->m_param.m_infinite.m_angle, 0.5f);
    EXPECT_FLOAT_EQ(c->m_param.m_infinite.m_maxLength, 99.0f);
    EXPECT_FLOAT_EQ(c->m_param.m_infinite.m_maxWidth, 12.0f);
    EXPECT_FLOAT_EQ(c->m_param.m_infinite.m_vel.x, 0.0f) << "the beam's velocity stays";
}

}  // namespace

namespace {

// The manager inside a running game: built by the game's set-up, emptied and enabled at frame 0,
// gated by the game's flags (the photo's frame runs it at game speed 0), deleted with the game.
struct LaserInGameTest : LaserTest {
    GameManagersInf m_saved;
    void SetUp() override {
        LaserTest::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so it has to be checked
        // before its objects are used.
        if (HasFatalFailure()) return;
        // The game is to build its own manager, so the fixture's goes first and its pointer is
        // cleared.
        LaserInf::release();
        m_lasers = nullptr;
        m_saved = g_gameManagers;
        // The table is emptied before the laser hooks are installed, so the game runs with the
        // laser manager alone. In the other order the installed hooks would be wiped.
        g_gameManagers = GameManagersInf();
        resetGameState(&g_gameState);
        setCurrentScene(0, 0, &g_gameState);
        g_mother.m_freshStart = 1;
        installLaserManager();
    }
    void TearDown() override {
        // The test may have deleted the game itself, so this relies on g_game being null again by
        // then. The hooks are put back only afterwards, since deleting the game uses them to
        // destroy the manager.
        delete g_game;
        g_mother.m_jobThread.stop();
        g_gameManagers = m_saved;
        g_currentScene = nullptr;
        g_mother.m_freshStart = 0;
        drainMusicQueue();
        LaserTest::TearDown();
    }
};

TEST_F(LaserInGameTest, TheGameBuildsEnablesGatesAndDeletesTheManager) {
    GameInf* g = startGameAndWait(kGamePlay);
    ASSERT_NE(g, nullptr);
    ASSERT_NE(g_laser, nullptr) << log();
    m_lasers = g_laser;
    EXPECT_FALSE(m_lasers->m_calcTask->isActive());
    g->calc();  // frame 0: emptied, then enabled
    EXPECT_TRUE(m_lasers->m_calcTask->isActive());
    EXPECT_TRUE(m_lasers->m_drawTask->isActive());

    // Flying at 2 a frame from the first update.
    LaserDataInf* l = spawnLine(line({0, 200, 0}, 0.0f, 32, 16, 2, 8));
    struct Case {
        uint32_t flags;
        float dx;
        bool ran;  // a pass ran: a new laser counts as updated
    } cases[] = {
        {kGamePhotoWaits, 0, false}, {kGameFrozen, 0, false}, {kGameCaptureFrame, 0, true}, {0, 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        const float x = l->m_pos.x;
        // The flying laser stands still both when the pass is skipped and when it runs at speed 0.
        // A new laser's m_updated tells the two apart.
        LaserDataInf* fresh = spawnLine(line({0, 300, 0}, 0.0f, 0, 64, 4, 8));
        g->m_flags |= c.flags;
        LaserInf::onCalc(m_lasers);
        g->m_flags &= ~c.flags;
        EXPECT_NEAR(l->m_pos.x - x, c.dx, kEps);
        EXPECT_EQ(fresh->m_updated != 0, c.ran);
        EXPECT_NEAR(fresh->m_length, c.flags == 0 ? 4.0f : 0.0f, kEps) << "the photo's frame stands still";
        // The capture frame runs at speed 0 just for its own pass; the global speed has to be 1
        // again on return, or the rest of the game would stand still.
        EXPECT_FLOAT_EQ(g_gameSpeed, 1.0f);
    }

    delete g;
    EXPECT_EQ(g_laser, nullptr);
    // The manager went with the game, so the fixture's pointer is cleared before TearDown can use
    // it.
    m_lasers = nullptr;
}

}  // namespace
