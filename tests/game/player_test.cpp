// The player on the null device with the scripted game input state: movement (directions,
// diagonals, the slow button, the play-field limits, game speeds), banking and the focus marker,
// the hit and graze tests, being shot down, the scene clear, the tutorial prompts, and loading
// "player.sht" and the character's art.
#include "game/player.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "common/waitfor.h"
#include "core/kovinput.h"
#include "core/sound.h"
#include "core/support/anmfiles.h"
#include "game/bullet.h"
#include "game/enemy.h"
#include "game/game.h"
#include "game/mother.h"
#include "game/photo.h"
#include "game/scene.h"
#include "game/support/enemyrun.h"
#include "game/support/gamerun.h"
#include "game/support/pausefix.h"
#include "photoanm.h"
#include "playerdata.h"

namespace {

// Records what the player asked of the parts around it.
struct Calls {
    // The members are static so that the captureless hook in the set-up can read them without an
    // instance. They outlive a test, so each set-up calls reset().
    static inline int fail = 0, clear = 0;
    static inline std::vector<int> prompts;
    static inline bool message = false;
    static void reset() {
        fail = clear = 0;
        prompts.clear();
        message = false;
    }
};

std::vector<uint8_t> bulletAnm() {
    AnmBuilder b;
    AnmEntry& e = b.entry(16, 16, 1, "@");
    e.sprite(0, 0, 16, 16);
    // Each number from 0 up to the spark script gets an idle script, since the player starts
    // sparks by number and that number must exist in the group.
    for (int s = 0; s <= kPlayerSparkScript; s++) e.script(idleScript());
    return b.build();
}

void clearSoundRequests() {
    for (int i = 0; i < SE_REQUEST_SLOTS; i++) {
        // An id of -1 marks a slot as free. Both fields are cleared, so a request left from an
        // earlier step can't be taken for a new one.
        g_sound.m_reqIds[i] = -1;
        g_sound.m_reqCounts[i] = 0;
    }
}

// The request count of an effect id: > 0 plays, -1 stops, 0 none.
int soundRequest(int id) {
    for (int i = 0; i < SE_REQUEST_SLOTS; i++)
        if (g_sound.m_reqIds[i] == id) return g_sound.m_reqCounts[i];
    // A result of 0 covers both an id that was not requested and one whose count is 0, so a test
    // can't tell the two apart.
    return 0;
}

struct PlayerTest : SprtManagerTest {
    PlayerInf* p = nullptr;
    PauseFixInf m_pause;

    void SetUp() override {
        // The controllers, game state, input and hooks are in place before make(), since creating
        // the player registers tasks and reads the chosen character. The pause fixture must also
        // exist before calc() asks it for requests.
        SprtManagerTest::SetUp();
        g_sprtCtrl = m_ctrl;
        g_funcCtrl = new FuncCtrlInf();
        g_gameSpeed = 1.0f;
        resetGameState(&g_gameState);
        g_gameState.m_sceneId = 11;  // not the tutorial scene
        resetGameInput();
        clearSoundRequests();
        Calls::reset();
        g_gameManagers = GameManagersInf();
        g_gameManagers.messageRunning = [] { return Calls::message; };
        ASSERT_NE(m_pause.create(), nullptr) << log();
        put("player.sht", buildPlayerSht(PlayerShtSpec()));
        put("player.anm", makePlayerAnm(0));
        put("player2.anm", makePlayerAnm(1));
        put("bullet.anm", bulletAnm());
        ASSERT_NE(ready(kPlayerBulletAnmSlot, "bullet.anm"), nullptr) << log();
        p = make();
        ASSERT_NE(p, nullptr) << log();
    }
    void TearDown() override {
        // The player is released before the function controller is deleted and the sprite
        // controller pointer cleared. The global speed goes back to 1 because a death leaves it at
        // 0.5, which would slow the next test.
        PlayerInf::release();
        PauseInf::release();
        g_gameManagers = GameManagersInf();
        delete g_funcCtrl;
        g_funcCtrl = nullptr;
        g_sprtCtrl = nullptr;
        g_gameSpeed = 1.0f;
        resetGameState(&g_gameState);
        resetGameInput();
        clearSoundRequests();
        SprtManagerTest::TearDown();
    }
    // The character's art made ready in its slot (as the set-up's loader does), then the player.
    PlayerInf* make(int mode = 0) {
        const char* name = g_gameState.m_character == 1 ? "player2.anm" : "player.anm";
        // Art already in the slot is kept. A missing file is no failure here: the call goes on to
        // PlayerInf::create, so the tests of unusable data see the player's own refusal and log
        // line.
        if (!m_ctrl->m_slots[kPlayerAnmSlot].load() && MemFiles::size(name) > 0 &&
            !ready(kPlayerAnmSlot, name))
            return nullptr;
        return PlayerInf::create(mode);
    }
    void remake(const PlayerShtSpec& spec) {
        // The old player goes first because loadSht keeps data it already holds, so only a new
        // player reads the changed file. A fatal check in this helper ends the helper and not the
        // test that called it.
        PlayerInf::release();
        put("player.sht", buildPlayerSht(spec));
        p = make();
        ASSERT_NE(p, nullptr) << log();
    }
    void hold(uint32_t buttons) {
        InputInf& in = g_input[0];
        // The old state moves to m_gamePrev before the new one is stored, and updateGame compares
        // them. Two calls with the same buttons therefore mean held, and a new press needs a call
        // without the button in between.
        in.m_gamePrev = in.m_gameCur;
        in.m_gameCur = buttons;
        in.updateGame();
    }
    // One pass of the player, with what it asked of the pause screen counted.
    void calc() {
        p->calc();
        // The requests are added up after each pass, so a test can find the pass of a request by
        // comparing the count before and after. Tests that call p->calc() directly leave these
        // counts alone.
        Calls::fail += PauseFixInf::takeFailRequest();
        Calls::clear += PauseFixInf::takeClearRequest();
        const int prompt = PauseFixInf::takePrompt();
        if (prompt != PauseFixInf::kNoPrompt) Calls::prompts.push_back(prompt);
    }
    // One frame with `buttons` held.
    void frame(uint32_t buttons) {
        hold(buttons);
        calc();
    }
    // Deleted, or marked for deletion by the next pass.
    bool gone(int32_t id) {
        SprtInf* s = m_ctrl->getSprt(id);
        return !s || (s->m_flags & kSprtDelete);
    }
    int countSprites(int script) {
        int n = 0;
        // Sprites marked for deletion stay in the list until the manager's next pass, so they are
        // skipped to count only the living ones.
        for (SprtNodeInf* node = m_ctrl->m_worldHead; node; node = node->m_next)
            if (node->m_owner->m_scriptNo == script && !(node->m_owner->m_flags & kSprtDelete)) n++;
        return n;
    }
};

// ------------------------------------------------------------------ creation and reset

TEST_F(PlayerTest, CreateRegistersThreeInactiveTasksAndResetsToTheStart) {
    EXPECT_EQ(g_player, p);
    EXPECT_EQ(p->m_anm, m_ctrl->m_slots[kPlayerAnmSlot].load());
    struct {
        funcChainInf* task;
        int priority;
    } tasks[] = {{p->m_calcTask, 17}, {p->m_drawTask, 24}, {p->m_cameraDrawTask, 33}};
    for (const auto& t : tasks) {
        ASSERT_NE(t.task, nullptr);
        EXPECT_EQ(t.task->m_priority, t.priority);
        EXPECT_FALSE(t.task->isActive());
    }
    // The tasks stay off after creation, so nothing runs the player while a scene is still being
    // set up. restart() resets it and turns all three on.
    p->restart();
    for (const auto& t : tasks) EXPECT_TRUE(t.task->isActive());
    EXPECT_EQ(p->m_state, kPlayerNormal);
    EXPECT_EQ(p->m_fixedX, 0);
    // Positions and speeds are whole numbers of 1/128 pixel: 400 px is 51200, and 4 px a frame is
    // 512.
    EXPECT_EQ(p->m_fixedY, 51200);
    EXPECT_EQ(p->m_pos.x, 0.0f);
    EXPECT_EQ(p->m_pos.y, 400.0f);
    // Sample file: 4 and 2 px a frame, diagonals times cos(pi/4); hit 2, collect 48.
    EXPECT_EQ(p->m_speeds[0], 512);
    EXPECT_EQ(p->m_speeds[1], 256);
    // Diagonal speeds are cut to whole units: 512 * 0.7071 = 362.04 gives 362, and 256 * 0.7071 =
    // 181.02 gives 181. Indexes 0 and 1 are the straight speeds, normal and slow, and 2 and 3
    // their diagonals.
    EXPECT_EQ(p->m_speeds[2], 362);
    EXPECT_EQ(p->m_speeds[3], 181);
    EXPECT_EQ(p->m_hitHalf, 1.0f);
    EXPECT_EQ(p->m_secondHalf, 3.0f);
    // The file gives full sizes and the player keeps halves: 48 becomes 24, so the collect box
    // spans -24 to 24 in x and ends at 400 + 24 = 424 in y.
    EXPECT_EQ(p->m_collectHalf, 24.0f);
    EXPECT_EQ(p->m_collectBox.m_minX, -24.0f);
    EXPECT_EQ(p->m_collectBox.m_maxY, 424.0f);
    EXPECT_EQ(p->m_sprt.m_scriptNo, 0);
}

TEST_F(PlayerTest, ResetPutsAMovedPlayerBackAndDeletesTheFocusMarker) {
    // Ten slow frames to the left give reset() something to undo: a moved position and boxes, and
    // a live focus marker. The death that follows adds the state and its timer.
    for (int i = 0; i < 10; i++) frame(kBtnSlow | kBtnLeft);
    int32_t marker = p->m_focusMarker.m_id;
    ASSERT_NE(m_ctrl->getSprt(marker), nullptr);
    p->die();
    p->reset();
    EXPECT_EQ(p->m_state, kPlayerNormal);
    EXPECT_EQ(p->m_stateTimer.m_cur, 0);
    EXPECT_EQ(p->m_fixedX, 0);
    EXPECT_EQ(p->m_fixedY, 51200);
    EXPECT_EQ(p->m_hitBox.m_minX, -1.0f);
    EXPECT_EQ(p->m_focusMarker.m_id, 0);
    EXPECT_TRUE(gone(marker));
}

// The hit tests answer 0 for a miss, 1 for a hit and 2 for a graze. A hit also shoots the player
// down within the same call, so the state can be checked straight after it.
TEST_F(PlayerTest, BulletsAimAtThePlayerAndAskItForHits) {
    frame(kBtnRight);
    EXPECT_EQ(p->angleToPlayer({p->m_pos.x, 300.0f, 0.0f}), kPi / 2);
    // A graze square around (x + 20, 400).
    EXPECT_EQ(p->hitTestBox({p->m_pos.x + 20.0f, 400.0f, 0.0f}, {4.0f, 4.0f}), 2);
    EXPECT_EQ(p->hitTestCircle({p->m_pos.x, 400.0f, 0.0f}, 2.0f), 1);
    EXPECT_EQ(p->m_state, kPlayerShotDown);
}

TEST_F(PlayerTest, EnemiesCollideWithThePlayer) {
    // A box of width 10 along the angle 0 from 30 px left of the player, 20 long: graze only.
    EXPECT_EQ(p->hitTestRotatedBox({-30.0f, 400.0f, 0.0f}, 0.0f, 10.0f, 20.0f), 2);
    EXPECT_EQ(p->m_state, kPlayerNormal);
    EXPECT_EQ(p->hitTestRotatedBox({-30.0f, 400.0f, 0.0f}, 0.0f, 10.0f, 40.0f), 1);
    EXPECT_EQ(p->m_state, kPlayerShotDown);
    // Without this reset the last check would fail, because a player already shot down answers 0
    // to a hit.
    p->reset();
    // At 20 px the squared distance is 400, above the hit bound 4*4 + 2*2 = 20 but within the
    // graze bound. At 3 px it is 9, a hit.
    EXPECT_EQ(p->hitTestCircle({0.0f, 420.0f, 0.0f}, 4.0f), 2);
    EXPECT_EQ(p->hitTestCircle({0.0f, 403.0f, 0.0f}, 4.0f), 1);
}

TEST_F(PlayerTest, TheOrchestratorsTableMakesResetsRestartsAndDeletesThePlayer) {
    PlayerInf::release();
    ASSERT_EQ(g_player, nullptr);
    installPlayerManager();
    GameManagerHooksInf& h = g_gameManagers.m_mgr[kGameMgrPlayer];
    ASSERT_TRUE(h.create && h.destroy && h.sceneStart && g_gameManagers.restartPlayer);
    // Deleting the player also released its art, so the slot has to be filled again before the
    // create hook runs.
    ASSERT_NE(ready(kPlayerAnmSlot, "player.anm"), nullptr);
    ASSERT_EQ(h.create(kGameReplay, nullptr), 0) << log();
    ASSERT_NE(g_player, nullptr);
    EXPECT_EQ(g_player->m_mode, kGameReplay);
    // An offset is written in by hand so that the 0 after sceneStart() shows a real reset.
    g_player->m_fixedX = 100;
    h.sceneStart();
    EXPECT_EQ(g_player->m_fixedX, 0);
    g_gameManagers.restartPlayer();
    EXPECT_TRUE(g_player->m_calcTask->isActive());
    h.destroy();
    EXPECT_EQ(g_player, nullptr);
    EXPECT_EQ(m_ctrl->m_slots[kPlayerAnmSlot].load(), nullptr) << "the art is released with the player";
    p = nullptr;
}

// ------------------------------------------------------------------ movement

struct MoveCase {
    uint32_t buttons;
    float speed;  // game speed
    int32_t dx, dy;
    int mode, dir;
};

TEST_F(PlayerTest, OneFrameOfMovementByButtonsAndGameSpeed) {
    const uint32_t U = kBtnUp, D = kBtnDown, L = kBtnLeft, R = kBtnRight, S = kBtnSlow, F = kBtnShot;
    // The expected steps are in 1/128 pixel. Mode 0 is normal, 1 slow, and 2 slow with the shot
    // button. Directions are 0 for none, 1 to 4 for up, down, left and right, and 5 to 8 for the
    // diagonals from up-left to down-right.
    const MoveCase cases[] = {
        {0, 1.0f, 0, 0, 0, 0},
        {U, 1.0f, 0, -512, 0, 1},
        {D, 1.0f, 0, 512, 0, 2},
        {L, 1.0f, -512, 0, 0, 3},
        {R, 1.0f, 512, 0, 0, 4},
        {U | D, 1.0f, 0, 512, 0, 2},   // up with down moves down
        {L | R, 1.0f, -512, 0, 0, 3},  // left with right moves left
        {U | L, 1.0f, -362, -362, 0, 5},
        {U | R, 1.0f, 362, -362, 0, 6},
        {D | L, 1.0f, -362, 362, 0, 7},
        {D | R, 1.0f, 362, 362, 0, 8},
        {U | D | L | R, 1.0f, -362, -362, 0, 5},  // up+left is tested first
        {F | L, 1.0f, -512, 0, 0, 3},             // the shot button alone does not slow
        {S | U, 1.0f, 0, -256, 1, 1},
        {S | U | L, 1.0f, -181, -181, 1, 5},
        {S | F | R, 1.0f, 56, 0, 2, 4},         // trunc(256 * 0.22)
        {S | F | U | L, 1.0f, -39, -39, 2, 5},  // trunc(-181 * 0.22), toward zero
        {S | F, 1.0f, 0, 0, 2, 0},
        {U, 0.5f, 0, -256, 0, 1},
        {U | L, 0.5f, -181, -181, 0, 5},
        {S | U | L, 0.5f, -90, -90, 1, 5},  // -90.5 truncated toward zero
        {S | F | R, 0.5f, 28, 0, 2, 4},
        {S | F | U | L, 0.5f, -19, -19, 2, 5},  // -39 * 0.5
    };
    for (const MoveCase& c : cases) {
        // Each case starts again at (0, 51200) with no velocity, so the position after the frame
        // is the start plus exactly one step.
        p->reset();
        p->m_velX = p->m_velY = 0;
        g_gameSpeed = c.speed;
        frame(c.buttons);
        SCOPED_TRACE(testing::Message() << "buttons 0x" << std::hex << c.buttons << " speed " << c.speed);
        EXPECT_EQ(p->m_fixedX, c.dx);
        EXPECT_EQ(p->m_fixedY, 51200 + c.dy);
        EXPECT_EQ(p->m_pos.x, static_cast<float>(c.dx) / 128.0f);
        EXPECT_EQ(p->m_pos.y, static_cast<float>(51200 + c.dy) / 128.0f);
        EXPECT_EQ(p->m_moveMode, c.mode);
        EXPECT_EQ(p->m_direction, c.dir);
        // The boxes must move in the same frame as the position. If they lagged, bullets would be
        // tested against the place the player has just left.
        EXPECT_EQ(p->m_hitBox.m_minX, p->m_pos.x - 1.0f);
        EXPECT_EQ(p->m_collectBox.m_maxY, p->m_pos.y + 24.0f);
    }
}

TEST_F(PlayerTest, AQuarterSpeedStepOfOneAndAHalfPixelsIsFortyEightUnits) {
    PlayerShtSpec spec;
    spec.speed = 1.5f;
    remake(spec);
    // 1.5 px is 192 units, and a quarter of that is 48 with nothing cut off. One step right and
    // two left give 48 - 96 = -48, so slow steps add up without drift.
    EXPECT_EQ(p->m_speeds[0], 192);
    g_gameSpeed = 0.25f;
    frame(kBtnRight);
    EXPECT_EQ(p->m_fixedX, 48);
    frame(kBtnLeft);
    frame(kBtnLeft);
    EXPECT_EQ(p->m_fixedX, -48);
}

TEST_F(PlayerTest, ThePositionStaysInsideThePlayField) {
    const struct {
        uint32_t buttons;
        int32_t x, y;
    } cases[] = {
        {kBtnLeft, -23552, 51200}, {kBtnRight, 23552, 51200},         {kBtnUp, 0, 4096},
        {kBtnDown, 0, 55296},      {kBtnUp | kBtnLeft, -23552, 4096}, {kBtnDown | kBtnRight, 23552, 55296}};
    // 200 frames at 512 units make 800 px, more than the field in either direction, so each case
    // runs into its limit and stays there. The limits are 184 px to each side, 32 px at the top
    // and 432 px at the bottom.
    for (const auto& c : cases) {
        p->reset();
        for (int i = 0; i < 200; i++) frame(c.buttons);
        SCOPED_TRACE(c.buttons);
        EXPECT_EQ(p->m_fixedX, c.x);
        EXPECT_EQ(p->m_fixedY, c.y);
        EXPECT_EQ(p->m_pos.x, c.x / 128.0f);
        EXPECT_EQ(p->m_pos.y, c.y / 128.0f);
    }
    // The last case ends at the bottom right, so this states the lower limit in pixels: 55296 /
    // 128 = 432.
    EXPECT_EQ(p->m_pos.y, 432.0f);
}

TEST_F(PlayerTest, AimingTheCameraHoldsThePlayerStill) {
    // The camera state is set by hand, without a shutter press, so the test covers only the
    // player's side: while aiming, the buttons give neither a step nor a direction.
    p->m_camera.m_state = kCameraAiming;
    frame(kBtnLeft | kBtnUp);
    EXPECT_EQ(p->m_direction, 0);
    EXPECT_EQ(p->m_fixedX, 0);
    EXPECT_EQ(p->m_fixedY, 51200);
    p->m_camera.m_state = kCameraTaken;
    g_gameSpeed = 1.0f;  // the aim slowed the game
    frame(kBtnLeft);
    EXPECT_EQ(p->m_fixedX, -512);
}

TEST_F(PlayerTest, BankingScriptsFollowTheSideStep) {
    // The steps form one sequence, as the script depends on the one before. Scripts 1 and 3 bank
    // left and right, and 2 and 4 bring the player back level. A change of side goes straight from
    // 1 to 3, and moving up alone keeps the current script.
    const struct {
        uint32_t buttons;
        int script;  // of the main sprite after the frame
    } steps[] = {{0, 0}, {kBtnLeft, 1}, {kBtnLeft | kBtnUp, 1}, {0, 2},        {kBtnRight, 3}, {kBtnRight, 3},
                 {0, 4}, {kBtnUp, 4},   {kBtnLeft, 1},          {kBtnRight, 3}};
    int i = 0;
    for (const auto& s : steps) {
        frame(s.buttons);
        EXPECT_EQ(p->m_sprt.m_scriptNo, s.script) << "step " << i;
        i++;
    }
}

TEST_F(PlayerTest, TheSlowButtonShowsTheFocusMarkerAtThePlayerUntilReleased) {
    frame(kBtnSlow | kBtnRight);
    int32_t id = p->m_focusMarker.m_id;
    SprtInf* m = m_ctrl->getSprt(id);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->m_scriptNo, kPlayerFocusScript);
    EXPECT_EQ(m->m_layer, kPlayerFocusLayer);
    frame(kBtnSlow | kBtnRight);
    EXPECT_EQ(p->m_focusMarker.m_id, id) << "one marker while held";
    EXPECT_EQ(countSprites(kPlayerFocusScript), 1);
    // World positions are screen positions, 320 to the right of and 16 below the play-field's own,
    // so the marker must carry that offset to sit on the player.
    Vec3 at = m->getWorldPos();
    EXPECT_EQ(at.x, p->m_pos.x + 320.0f);
    EXPECT_EQ(at.y, p->m_pos.y + 16.0f);
    frame(kBtnRight);
    // On release the player lets go of the handle at once and the sprite ends by its own
    // interrupt. Pressing again therefore makes a new marker with a new id, even if the old one is
    // still ending.
    EXPECT_EQ(p->m_focusMarker.m_id, 0);
    EXPECT_EQ(m->m_pendingInt, 1) << "released: interrupt 1 ends the marker";
    frame(kBtnSlow);
    EXPECT_NE(p->m_focusMarker.m_id, 0);
    EXPECT_NE(p->m_focusMarker.m_id, id);
}

// ------------------------------------------------------------------ hit and graze tests

enum Test { kBox, kCircle, kRotated, kCentred, kOverlap };

struct HitCase {
    Test test;
    Vec3 at;
    float a, b, c, d;  // box: size x, y; circle: radius; boxes: angle, width, length
    int expected;
    const char* what;
};

// The four numbers of a case mean different things for each test, so this switch is the one place
// that says which are used. The -1 after it equals no expected result.
int runHit(PlayerInf* p, const HitCase& h) {
    switch (h.test) {
        case kBox: return p->hitTestBox(h.at, {h.a, h.b});
        case kCircle: return p->hitTestCircle(h.at, h.a);
        case kRotated: return p->hitTestRotatedBox(h.at, h.a, h.b, h.c);
        case kCentred: return p->hitTestCenteredBox(h.at, h.a, h.b, h.c);
        case kOverlap: return p->overlapRotatedBox(h.at, h.a, h.b, h.c);
    }
    return -1;
}

// The player stands at (0, 400) with a hit size of 2 (hit box -1..1, 399..401).
const HitCase kHitCases[] = {
    {kBox, {3.0f, 400.0f, 0}, 4, 4, 0, 0, 1, "box edges touching"},
    {kBox, {3.5f, 400.0f, 0}, 4, 4, 0, 0, 2, "just apart: graze"},
    {kBox, {25.0f, 400.0f, 0}, 4, 4, 0, 0, 2, "graze square touching"},
    {kBox, {25.5f, 400.0f, 0}, 4, 4, 0, 0, 0, "outside the graze square"},
    {kBox, {0.0f, 425.5f, 0}, 4, 4, 0, 0, 0, "below the graze square"},
    {kBox, {50.0f, 400.0f, 0}, 100, 100, 0, 0, 1, "a large box reaches the player"},
    {kBox, {60.0f, 400.0f, 0}, 100, 100, 0, 0, 0, "the graze square ignores the box size"},
    {kCircle, {4.0f, 401.0f, 0}, 4, 0, 0, 0, 1, "d2 17 < 4*4 + 2*2"},
    {kCircle, {4.0f, 402.0f, 0}, 4, 0, 0, 0, 2, "d2 20 is no hit"},
    {kCircle, {42.0f, 403.0f, 0}, 4, 0, 0, 0, 2, "d2 1773 < 4*4 + 42*42"},
    {kCircle, {42.0f, 404.0f, 0}, 4, 0, 0, 0, 0, "d2 1780 is no graze"},
    {kCircle, {200.0f, 401.0f, 0}, 200, 0, 0, 0, 1, "sum of squares, not (r + c)^2"},
    {kCircle, {200.0f, 402.0f, 0}, 200, 0, 0, 0, 2, "large radius: graze margin r / 2.5"},
    {kCircle, {216.0f, 402.0f, 0}, 200, 0, 0, 0, 2, "inside 200*200 + 82*82"},
    {kCircle, {216.0f, 410.0f, 0}, 200, 0, 0, 0, 0, "outside 200*200 + 82*82"},
    {kRotated, {-100.0f, 400.0f, 0}, 0.0f, 10, 100, 0, 1, "far end reaches the player"},
    {kRotated, {-100.0f, 400.0f, 0}, 0.0f, 10, 98, 0, 2, "one pixel short: graze"},
    {kRotated, {-100.0f, 400.0f, 0}, 0.0f, 10, 80, 0, 0, "beyond 16 half-sizes"},
    {kRotated, {-100.0f, 404.0f, 0}, 0.0f, 6, 200, 0, 1, "width is the full width: v within +-3"},
    {kRotated, {-100.0f, 404.0f, 0}, 0.0f, 4, 200, 0, 2, "v within +-2 misses, grazes"},
    {kRotated, {-100.0f, 420.0f, 0}, 0.0f, 4, 200, 0, 0, "beside, beyond the graze"},
    {kRotated, {0.0f, 300.0f, 0}, kPi / 2, 10, 100, 0, 1, "pointing down onto the player"},
    {kRotated, {0.0f, 300.0f, 0}, -kPi / 2, 10, 100, 0, 0, "pointing away"},
    {kRotated, {100.0f, 400.0f, 0}, kPi, 10, 100, 0, 1, "pointing left onto the player"},
    {kCentred, {-10.0f, 400.0f, 0}, 0.0f, 10, 10, 0, 2, "centred: u within +-5 misses"},
    {kRotated, {-10.0f, 400.0f, 0}, 0.0f, 10, 10, 0, 1, "from the origin: u within 0..10 hits"},
    {kCentred, {0.0f, 400.0f, 0}, 1.0f, 4, 10, 0, 1, "centred on the player"},
    {kOverlap, {-100.0f, 400.0f, 0}, 0.0f, 10, 100, 0, 1, "overlap only"},
    {kOverlap, {-100.0f, 400.0f, 0}, 0.0f, 10, 98, 0, 0, "the overlap has no graze"},
};

TEST_F(PlayerTest, HitAndGrazeTests) {
    for (const HitCase& h : kHitCases) {
        // A kill changes the state, the global speed and the sound requests, so all three are put
        // back. Otherwise a player already down would answer 0 in each later case that expects a
        // hit.
        p->reset();
        g_gameSpeed = 1.0f;
        clearSoundRequests();
        // For circles the squared distance is compared with a sum of squares. With radius 200 the
        // graze bound is 200*200 + 82*82 = 46724: the offset (216, 2) gives 46660 and grazes,
        // while (216, 10) gives 46756 and misses.
        int r = runHit(p, h);
        EXPECT_EQ(r, h.expected) << h.what;
        // The plain overlap test reports 1 as well but leaves the player alone, so it is the one
        // test whose hit must change neither the state nor the speed.
        bool kills = h.expected == 1 && h.test != kOverlap;
        EXPECT_EQ(p->m_state, kills ? kPlayerShotDown : kPlayerNormal) << h.what;
        EXPECT_EQ(g_gameSpeed, kills ? 0.5f : 1.0f) << h.what;
    }
}

TEST_F(PlayerTest, NoKillDuringAMessageOrWhenDownOrDoneButGrazesStill) {
    const struct {
        bool message;
        int state;
    } cases[] = {
        {true, kPlayerNormal}, {false, kPlayerShotDown}, {false, kPlayerCleared}, {true, kPlayerCleared}};
    for (const auto& c : cases) {
        p->reset();
        // The death or the clear comes before the five passes, so the state timer has moved on
        // from 0 and a restarted effect would show as a timer set back.
        if (c.state == kPlayerShotDown) p->die();
        if (c.state == kPlayerCleared) p->sceneCleared();
        for (int i = 0; i < 5; i++) p->calc();
        Calls::message = c.message;
        // The death has already slowed the game and requested its sounds. Both are wiped here, so
        // a second kill would show up in the checks below.
        g_gameSpeed = 1.0f;
        clearSoundRequests();
        int sparks = countSprites(kPlayerSparkScript);
        SCOPED_TRACE(testing::Message() << "message " << c.message << " state " << c.state);
        for (const HitCase& h : kHitCases) {
            if (h.test == kOverlap) continue;
            // A hit that may not kill comes back as 0 and is not turned into a graze, while real
            // grazes still give 2.
            EXPECT_EQ(runHit(p, h), h.expected == 1 ? 0 : h.expected) << h.what;
        }
        EXPECT_EQ(p->m_state, c.state);
        // After a death the game runs at half speed, so five passes bring the timer to 2.5, read
        // as 2. In the other states five passes count 5.
        EXPECT_EQ(p->m_stateTimer.m_cur, c.state == kPlayerShotDown ? 2 : 5) << "the effects do not restart";
        EXPECT_EQ(soundRequest(2), 0);
        EXPECT_EQ(g_gameSpeed, 1.0f);
        EXPECT_EQ(countSprites(kPlayerSparkScript), sparks);
        // The overlap test alone knows nothing of these.
        EXPECT_EQ(p->overlapRotatedBox({-100.0f, p->m_pos.y, 0}, 0.0f, 10, 100), 1);
    }
}

// ------------------------------------------------------------------ shot down, scene clear

TEST_F(PlayerTest, BeingShotDownPlaysItsEffectsAndSlowsTheGame) {
    // One step to the right takes the player off its starting x, so effects placed at the start
    // and not at the player would fail the position checks.
    frame(kBtnRight);
    ASSERT_EQ(p->hitTestCircle(p->m_pos, 2.0f), 1);
    EXPECT_EQ(p->m_state, kPlayerShotDown);
    EXPECT_EQ(p->m_stateTimer.m_cur, 0);
    EXPECT_EQ(g_gameSpeed, 0.5f);
    EXPECT_GT(soundRequest(2), 0);
    // A count of -1 is a request to stop, so the death silences the sounds 66 and 61 while it
    // plays sound 2.
    EXPECT_EQ(soundRequest(66), -1);
    EXPECT_EQ(soundRequest(61), -1);
    EXPECT_EQ(countSprites(kPlayerDeathScript), 1);
    EXPECT_EQ(countSprites(kPlayerSparkScript), kPlayerSparkCount);
    // The whole world list is checked without a filter. This holds because only the death effect
    // and the sparks are in it: no focus marker was brought up before the hit.
    for (SprtNodeInf* n = m_ctrl->m_worldHead; n; n = n->m_next) {
        Vec3 at = n->m_owner->getWorldPos();
        EXPECT_EQ(at.x, p->m_pos.x + 320.0f);
        EXPECT_EQ(at.y, p->m_pos.y + 16.0f);
    }
    // No movement once down.
    int32_t x = p->m_fixedX;
    frame(kBtnLeft);
    EXPECT_EQ(p->m_fixedX, x);
}

TEST_F(PlayerTest, TheFailureScreenIsRequestedEveryFrameFromStateFrameThirty) {
    p->die();  // game speed 0.5: the state timer takes two passes a frame
    std::vector<int> calls;
    for (int pass = 1; pass <= 100; pass++) {
        // Comparing the count before and after finds the passes with a request. At half speed 60
        // passes make 30 state frames, so pass 61 is the first, and passes 61 to 100 make the 40
        // expected.
        int before = Calls::fail;
        calc();
        if (Calls::fail != before) calls.push_back(pass);
    }
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), 61);
    EXPECT_EQ(calls.size(), 40u);
    EXPECT_EQ(Calls::clear, 0);
}

TEST_F(PlayerTest, SceneClearSendsBossesToTheirEndThenRequestsTheClearScreen) {
    // An enemy manager with a boss in slot 0: its restart at "BossDead" sets its timer to 0.
    put("boss.ecl", asmEcl(kBasic));
    ASSERT_NE(EnemyCtrlInf::create("boss.ecl"), nullptr) << log();
    EnemyInf* boss = g_enemyCtrl->spawnEnemy(EnemySpawnInf{}, "Appear");
    ASSERT_NE(boss, nullptr);
    g_enemyCtrl->claimBossSlot(boss, 0);
    // The photo manager holds the breakdown column.
    put("photo.anm", makePhotoAnm());
    ASSERT_NE(ready(kPhotoAnmSlot, "photo.anm"), nullptr) << log();
    ASSERT_NE(PhotoInf::create(0), nullptr) << log();
    PhotoColumnInf& column = g_photo->m_column;
    // Play and replay run through the same clear with the same timing. They differ in the score
    // lines: a played scene's clear hides them and a replay's leaves them showing.
    for (int mode : {kGamePlay, kGameReplay}) {
        Calls::reset();
        p->m_mode = mode;
        p->reset();
        // A photo's score line still showing: a played scene's clear puts it away.
        column.m_labels[0].m_flags |= kSprtVisible;
        p->sceneCleared();
        EXPECT_EQ(p->m_state, kPlayerCleared);
        std::vector<int> bossAt, clearAt;
        for (int pass = 1; pass <= 120; pass++) {
            const int c = Calls::clear;
            // The boss's timer is pushed to 1000 before each pass, so reading 0 afterwards means
            // that the boss was restarted in that very pass. Without this, a restart in one pass
            // could not be told from an earlier one.
            boss->m_data.m_timer.set(1000);
            frame(kBtnLeft);
            if (boss->m_data.m_timer.m_cur == 0) bossAt.push_back(pass);
            if (Calls::clear != c) clearAt.push_back(pass);
        }
        EXPECT_EQ(bossAt, std::vector<int>{2});
        // The clear screen is asked for once, in pass 51, unlike the failure screen, whose request
        // is repeated in each pass.
        EXPECT_EQ(clearAt, std::vector<int>{51});
        EXPECT_EQ((column.m_labels[0].m_flags & kSprtVisible) != 0, mode != kGamePlay);
        EXPECT_EQ(Calls::fail, 0);
        EXPECT_EQ(p->m_fixedX, 0) << "no movement after the clear";
    }
    // This test made the photo and enemy managers itself and the fixture's tear-down does not know
    // them, so they must go here, before the controllers they rely on.
    delete g_photo;
    EnemyCtrlInf::release();
}

TEST_F(PlayerTest, TheMainSpriteIsNotDrawnAfterBeingShotDown) {
    // The first flush sends out whatever was already batched, and the clear drops it. What is
    // counted after the second flush comes from onDraw alone.
    auto draws = [&] {
        m_ctrl->flushBatch();
        m_dev.m_drawVertices.clear();
        PlayerInf::onDraw(p);
        m_ctrl->flushBatch();
        size_t n = m_dev.m_drawVertices.size();
        m_dev.m_drawVertices.clear();
        return n;
    };
    m_dev.m_keepDrawStates = true;
    p->calc();
    EXPECT_GT(draws(), 0u);
    p->die();
    EXPECT_EQ(draws(), 0u);
}

// ------------------------------------------------------------------ tutorial

TEST_F(PlayerTest, TutorialPromptsOfTheFirstSceneFollowGaugeAndBossPhotos) {
    g_gameState.m_sceneId = 0;
    p->reset();
    // The steps run on, each from the stage the last one left. A low gauge opens prompt 2 and
    // moves to stage 2. A full one then goes back to stage 1 with prompt 0 if no boss photo
    // exists, or on to stage 3 with prompt 1. Stage 5 opens nothing more.
    const struct {
        int passes;
        float gauge;
        int photos, camera;
        std::vector<int> prompts;  // opened over these passes
        int stage;
    } steps[] = {
        {60, 0.3f, 0, 0, {}, 0},  // frames 0 to 59
        {1, 0.3f, 0, 0, {0}, 1},  // frame 60
        {1, 0.3f, 0, 1, {}, 1},   // aiming: no prompt
        {1, 0.6f, 0, 0, {}, 1},
        {1, 0.3f, 0, 0, {2}, 2},
        {1, 1.0f, 0, 0, {0}, 1},  // full without a boss
                                  // photo: back
        {1, 0.3f, 0, 0, {2}, 2},
        {1, 0.9f, 1, 0, {}, 2},
        {1, 1.0f, 1, 0, {1}, 3},
        {1, 1.0f, 1, 0, {}, 3},
        {1, 1.0f, 2, 0, {4}, 4},
        {1, 0.5f, 3, 0, {}, 4},
        {1, 1.0f, 3, 0, {3}, 5},
        {5, 1.0f, 3, 0, {}, 5},
    };
    int i = 0;
    for (const auto& s : steps) {
        // Cleared for each step, so the comparison sees only what these passes opened. The stage
        // is not cleared, as the next step builds on it.
        Calls::prompts.clear();
        // The camera charges its gauge each pass: the step's values stand at every pass.
        for (int k = 0; k < s.passes; k++) {
            p->m_camera.m_gauge = s.gauge;
            p->m_camera.m_bossPhotos = s.photos;
            p->m_camera.m_state = s.camera;
            calc();
        }
        EXPECT_EQ(Calls::prompts, s.prompts) << "step " << i;
        EXPECT_EQ(p->m_tutorialStage, s.stage) << "step " << i;
        i++;
    }
}

TEST_F(PlayerTest, NoTutorialOutsideTheFirstSceneOrForTheSecondCharacter) {
    const struct { int scene, character; } cases[] = {{11, 0}, {0, 1}};
    for (const auto& c : cases) {
        PlayerInf::release();
        // The scene and character are set while no player exists, so the new player is created and
        // reset with them.
        g_gameState.m_sceneId = c.scene;
        g_gameState.m_character = c.character;
        p = make();
        ASSERT_NE(p, nullptr) << log();
        // 100 passes go well past frame 60, where the first prompt would open in the first scene.
        for (int k = 0; k < 100; k++) {
            p->m_camera.m_gauge = 0.3f;
            calc();
        }
        EXPECT_TRUE(Calls::prompts.empty());
        EXPECT_EQ(p->m_tutorialStage, 0);
    }
}

// ------------------------------------------------------------------ queries

TEST_F(PlayerTest, AnglesToAndFromThePlayer) {
    // With y growing downwards, a point above the player sees it at pi/2. The two angles are
    // opposite: from (-50, 450) the player lies at -pi/4, and that point lies at 3*pi/4 from the
    // player. On the player's own position, where no direction exists, both give pi/2.
    const struct {
        Vec3 point;
        float to, from;
    } cases[] = {{{0.0f, 400.0f, 0}, kPi / 2, kPi / 2},
                 {{100.0f, 400.0f, 0}, kPi, 0.0f},
                 {{0.0f, 300.0f, 0}, kPi / 2, -kPi / 2},
                 {{-50.0f, 450.0f, 0}, -kPi / 4, 3 * kPi / 4}};
    for (const auto& c : cases) {
        EXPECT_NEAR(p->angleToPlayer(c.point), c.to, 1e-6f);
        EXPECT_NEAR(p->angleFromPlayer(c.point), c.from, 1e-6f);
    }
}

// ------------------------------------------------------------------ player data

TEST_F(PlayerTest, DiagonalSpeedsAreReplacedAtLoadAndASecondLoadChangesNothing) {
    // The diagonal is worked out from the straight speed and cut to whole units: 128 * 0.7071 =
    // 90.5 gives 90, and 576 * 0.7071 = 407.3 gives 407.
    const struct {
        float speed;
        int32_t straight, diagonal;
    } cases[] = {{1.0f, 128, 90}, {2.0f, 256, 181}, {4.0f, 512, 362}, {4.5f, 576, 407}};
    for (const auto& c : cases) {
        PlayerShtSpec spec;
        spec.speed = c.speed;
        // The slow speed is made equal to the normal one, so both diagonals must come out the
        // same.
        spec.focusSpeed = c.speed;
        spec.diagSpeed = 99.0f;  // not used
        spec.tables = {2, 0};
        remake(spec);
        EXPECT_EQ(p->m_speeds[0], c.straight);
        EXPECT_EQ(p->m_speeds[2], c.diagonal);
        EXPECT_EQ(p->m_speeds[3], c.diagonal);
        uint8_t* held = p->m_sht;
        // A second load finds data already held, reports success and keeps the same buffer. If it
        // worked on the speeds again, 4 px would give a diagonal of 256 where 362 is expected.
        EXPECT_EQ(p->loadSht(), 0);
        EXPECT_EQ(p->m_sht, held);
        p->reset();
        EXPECT_EQ(p->m_speeds[2], c.diagonal) << "not multiplied twice";
    }
}

TEST_F(PlayerTest, TheSecondCharacterUsesItsOwnArt) {
    PlayerInf::release();
    g_gameState.m_character = 1;
    // With the first character's file erased, the player can only be made from "player2.anm", so a
    // wrong choice of name would fail the creation.
    MemFiles::files().erase("player.anm");
    p = make();
    ASSERT_NE(p, nullptr) << log();
    EXPECT_STREQ(p->m_anm->m_name, "player2.anm");
}

TEST_F(PlayerTest, TheSampleArtHoldsEveryScriptAndFacingPoseTheCodeAddresses) {
    for (int character : {0, 1}) {
        PlayerInf::release();
        g_gameState.m_character = character;
        p = make();
        ASSERT_NE(p, nullptr) << log();
        const SprtGroupInf* g = p->m_anm;
        EXPECT_EQ(g->m_scriptCount, kPlayerAnmScriptCount);
        // The sprite count is a fatal check because the loop below indexes the sprites up to the
        // last facing pose.
        ASSERT_EQ(g->m_spriteCount, kPlayerAnmImageCount);
        // The facing poses 24-31 lie side by side in the lower row, 24 first.
        for (int k = 0; k < 8; k++) {
            const SprtDataInf& d = g->m_sprites[kPlayerAnmAimImage + k];
            EXPECT_EQ(d.m_left, 32.0f * k) << k;
            EXPECT_EQ(d.m_top, 48.0f) << k;
        }
        // Each banking script shows its pose; the aiming script shows none of its own.
        const int shown[kPlayerAnmScriptCount] = {0, 1, 0, 2, 0, -1};
        for (int s = 0; s < kPlayerAnmScriptCount; s++) {
            p->m_sprt.resetWithScript(p->m_anm, s);
            // The script has to run once before the check, since its image is set by running it
            // and not by choosing it.
            p->m_sprt.runScript();
            if (shown[s] < 0) EXPECT_EQ(p->m_sprt.m_image, nullptr) << s;
            else EXPECT_EQ(p->m_sprt.m_image, &g->m_sprites[shown[s]]) << s;
        }
    }
    // The sample "player.sht" as the data build writes it.
    std::vector<uint8_t> sht = buildPlayerSht(PlayerShtSpec());
    // Without shot tables the file is just its 36-byte header. That is also the smallest size
    // accepted, as the 35-byte case in the next test shows.
    EXPECT_EQ(sht.size(), 36u);
    PlayerShtInf out;
    ASSERT_EQ(parsePlayerSht(sht.data(), 36, &out), 0);
    EXPECT_EQ(out.m_hitSize, 2.0f);
    EXPECT_EQ(out.m_speed, 4.0f);
    EXPECT_EQ(out.m_focusSpeed, 2.0f);
}

TEST_F(PlayerTest, UnusablePlayerDataFailsTheLoadWithItsLogLine) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each bad file starts as the same valid one with a single table and gets one edit, so a
    // refusal can be traced to that edit.
    auto spec = [](auto edit) {
        PlayerShtSpec s;
        s.tables = {1};
        edit(s);
        return buildPlayerSht(s);
    };
    std::vector<uint8_t> good = spec([](PlayerShtSpec&) {});
    const struct {
        const char* what;
        std::vector<uint8_t> sht;  // empty: no file
        bool anm;
    } cases[] = {
        {"no art", good, false},
        {"no player.sht", {}, true},
        {"35 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 35), true},
        {"more tables than the file holds", spec([](PlayerShtSpec& s) { s.countOverride = 200; }), true},
        {"a table offset past the end", spec([](PlayerShtSpec& s) {
             s.offsetOverrides = {{0, 0xFFFFFF00u}};
         }),
         true},
        {"a table without its end record", std::vector<uint8_t>(good.begin(), good.end() - 56), true},
        {"a speed that is not a number", spec([nan](PlayerShtSpec& s) { s.speed = nan; }), true},
        {"an endless focused speed", spec([inf](PlayerShtSpec& s) { s.focusSpeed = inf; }), true},
        {"a huge speed", spec([](PlayerShtSpec& s) { s.speed = 3.0e9f; }), true},
        {"a negative hit size", spec([](PlayerShtSpec& s) { s.hitSize = -2.0f; }), true},
    };
    for (const auto& c : cases) {
        // The old player and both files are removed, so nothing from the case before can help this
        // one to load. The log is emptied for the same reason: the message must come from this
        // attempt.
        PlayerInf::release();
        MemFiles::files().erase("player.anm");
        MemFiles::files().erase("player.sht");
        if (c.anm) put("player.anm", makePlayerAnm(0));
        if (!c.sht.empty()) put("player.sht", c.sht);
        g_log.clear();
        p = make();
        EXPECT_EQ(p, nullptr) << c.what;
        // The global pointer is checked as well as the result, because a half-made player left in
        // g_player would still be used by the rest of the game.
        EXPECT_EQ(g_player, nullptr) << c.what;
        EXPECT_NE(log().find("Couldn't find player data. Load failed.\r\n"), std::string::npos) << c.what;
    }
    // The sound file still loads afterwards.
    put("player.sht", good);
    p = make();
    ASSERT_NE(p, nullptr) << log();
}

TEST(PlayerShtTest, ShortAndTruncatedBuffersAreRefusedAtEveryLength) {
    PlayerShtSpec s;
    s.tables = {3, 1};
    std::vector<uint8_t> file = buildPlayerSht(s);
    PlayerShtInf out;
    ASSERT_EQ(parsePlayerSht(file.data(), static_cast<int>(file.size()), &out), 0);
    EXPECT_EQ(out.m_tableCount, 2);
    EXPECT_EQ(out.m_collectSize, 48.0f);
    // Every cut that loses the last table's end record fails.
    for (size_t n = 0; n < file.size(); n++) {
        // Each cut is copied into a buffer of exactly n bytes, so a read beyond the stated size
        // would also leave the buffer. That even the cut one byte short fails shows that the last
        // end record closes the file.
        std::vector<uint8_t> cut(file.begin(), file.begin() + n);
        EXPECT_EQ(parsePlayerSht(cut.data(), static_cast<int>(n), &out), -1) << n << " bytes";
    }
    EXPECT_EQ(parsePlayerSht(nullptr, 0, &out), -1);
}

// ------------------------------------------------------------------ inside a running game

// The player made by the orchestrator's set-up job and started at its frame 0.
struct PlayerInGameTest : PlayerTest {
    GameInf* g = nullptr;
    void SetUp() override {
        PlayerTest::SetUp();
        // The base set-up made a player of its own. It is released here because the game's set-up
        // job makes one, and since the art went with the old player, the slot is filled again.
        PlayerInf::release();
        p = nullptr;
        ASSERT_NE(ready(kPlayerAnmSlot, "player.anm"), nullptr);
        installPlayerManager();
        ASSERT_EQ(setCurrentScene(0, 1, &g_gameState), 0);
        g_mother.m_freshStart = 1;
        g_mother.m_mainFlags = kMainAtStart;
        g_mother.m_nextScene = g_mother.m_scene = kSceneGame;
        drainMusicQueue();
        g = startGameAndWait(kGamePlay);
        ASSERT_NE(g, nullptr);
        // The set-up runs on another thread. Both flags must be clear before g_player is used: one
        // would mean that the work isn't finished and the other that it failed.
        ASSERT_EQ(g->m_flags.load() & (kGameInitialising | kGameSetupFailed), 0u) << log();
        ASSERT_NE(g_player, nullptr) << log();
        p = g_player;
        // The player is moved before frame 0 so that the scene start has something to undo. The
        // first test below reads this back as 0.
        p->m_fixedX = 1000;
        g->calc();  // frame 0: the scene starts
    }
    void TearDown() override {
        // Deleting the game also deletes the player, so p is dropped right after it. The job
        // thread is stopped before the base tear-down takes away the controllers its work relies
        // on.
        delete g_game;
        p = nullptr;
        g_mother.m_jobThread.stop();
        drainMusicQueue();
        g_currentScene = nullptr;
        g_mother.m_freshStart = 0;
        g_mother.m_scene = g_mother.m_nextScene = 0;
        PlayerTest::TearDown();
    }
};

TEST_F(PlayerInGameTest, TheSceneStartResetsThePlayerAndTurnsItsTasksOn) {
    EXPECT_EQ(p->m_fixedX, 0);
    EXPECT_TRUE(p->m_calcTask->isActive());
    EXPECT_TRUE(p->m_drawTask->isActive());
    EXPECT_TRUE(p->m_cameraDrawTask->isActive());
    delete g_game;
    EXPECT_EQ(g_player, nullptr) << "the tear-down deletes the player";
}

// A game of the first character, back to the title, then one of the second: the set-up loads the
// second's art into the same slot, so the player never shows the first one's.
TEST_F(PlayerInGameTest, AGameOfTheOtherCharacterAfterTheTitleShowsItsOwnArt) {
    ASSERT_STREQ(p->m_anm->m_name, "player.anm");
    g_mother.m_freshStart = 1;  // the return to the title
    delete g_game;
    p = nullptr;
    g_gameState.m_character = 1;
    // The game is created directly here and not through the helper, so the loop below does the
    // main thread's share, textures and music, until the job thread has finished.
    g = GameInf::create(kGamePlay);
    ASSERT_NE(g, nullptr);
    // The set-up job reads the file; its textures are made here, as the main thread makes them.
    waitFor([] { return !g_mother.m_jobThread.m_running.load(); },
            [this] {
                m_ctrl->postloadAnimStep();
                drainMusicQueue();
            });
    g_mother.m_jobThread.stop();
    ASSERT_EQ(g->m_flags.load() & (kGameInitialising | kGameSetupFailed), 0u) << log();
    ASSERT_NE(g_player, nullptr) << log();
    EXPECT_STREQ(g_player->m_anm->m_name, "player2.anm");
    // Slot, player and main sprite must all point to the same group. A sprite still tied to the
    // first character's group would refer to art that has been replaced.
    EXPECT_EQ(m_ctrl->m_slots[kPlayerAnmSlot].load(), g_player->m_anm);
    EXPECT_EQ(g_player->m_sprt.m_group, g_player->m_anm);
}

TEST_F(PlayerInGameTest, ThePhotoAndSetUpFlagsHoldThePlayer) {
    // Each flag alone must stop both the movement and the state timer. The single frame after it
    // is cleared moves 512 units and no more, so the held frames are not made up for.
    for (uint32_t flag : {kGamePhotoWaits, kGameCaptureFrame, kGameInitialising}) {
        p->reset();
        g->m_flags |= flag;
        for (int i = 0; i < 3; i++) frame(kBtnLeft);
        EXPECT_EQ(p->m_fixedX, 0) << flag;
        EXPECT_EQ(p->m_stateTimer.m_cur, 0) << flag;
        g->m_flags &= ~flag;
        frame(kBtnLeft);
        EXPECT_EQ(p->m_fixedX, -512) << flag;
    }
}

TEST_F(PlayerInGameTest, WhileFrozenANewShotPressOnlyArmsTheCamera) {
    // Each frame starts disarmed; only a new press arms.
    int arms = 0;
    auto frozenFrame = [&](uint32_t buttons) {
        // The flag is cleared before each frame, so the sum counts the frames in which the camera
        // was armed and not how long it stayed armed.
        p->m_camera.m_armed = 0;
        frame(buttons);
        arms += p->m_camera.m_armed;
    };
    g->m_flags |= kGameFrozen;
    frozenFrame(kBtnShot | kBtnLeft);
    frozenFrame(kBtnShot | kBtnLeft);  // held, not pressed anew
    frozenFrame(kBtnLeft);
    // The button was up in the frame before, so this is a new press and the second one to arm. The
    // first frame of the sequence gave the other.
    frozenFrame(kBtnShot);
    EXPECT_EQ(arms, 2);
    EXPECT_EQ(p->m_fixedX, 0);
    g->m_flags &= ~kGameFrozen;
    frame(kBtnShot | kBtnLeft);
    EXPECT_EQ(p->m_fixedX, -512);
}

TEST_F(PlayerInGameTest, TheNoSoundBitSilencesTheDeathButStillStopsTheOtherSounds) {
    g->m_flags |= kGameNoDeathSound;
    // Starting the game may have left sound requests behind, so they are cleared to make the 0 for
    // sound 2 speak of the death alone.
    clearSoundRequests();
    p->die();
    EXPECT_EQ(soundRequest(2), 0);
    EXPECT_EQ(soundRequest(66), -1);
    EXPECT_EQ(soundRequest(61), -1);
    EXPECT_EQ(p->m_state, kPlayerShotDown);
}

TEST_F(PlayerInGameTest, NothingIsDrawnWhileTheGameInitialises) {
    m_dev.m_keepDrawStates = true;
    auto draws = [&] {
        m_ctrl->flushBatch();
        m_dev.m_drawVertices.clear();
        PlayerInf::onDraw(p);
        m_ctrl->flushBatch();
        return m_dev.m_drawVertices.size();
    };
    // One pass is run first and the player is shown to draw, so the 0 below can only come from the
    // flag. No further pass runs in between.
    p->calc();
    EXPECT_GT(draws(), 0u);
    g->m_flags |= kGameInitialising;
    EXPECT_EQ(draws(), 0u);
    g->m_flags &= ~kGameInitialising;
}

}  // namespace
