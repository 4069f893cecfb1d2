// The stage background on the null device: the reader's refusals of damaged stage files, the stage
// script's timing, jumps, labels, moves and sway, the camera handed to the root's play-field block,
// culling by distance and by the projected box, and the orchestrator's table entry.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "core/kovtask.h"
#include "core/support/anmfiles.h"
#include "core/support/anmload.h"
#include "game/background.h"
#include "game/game.h"
#include "game/mother.h"
#include "game/scene.h"
#include "game/stagefile.h"
#include "stdwriter.h"

namespace {

// Script 0 waits for ever on a 3D quad; script 1 ends at once; script 2 waits on a flat sprite.
std::vector<uint8_t> stageAnm() {
    AnmBuilder b;
    b.entry(64, 64, 1, "@")
        .sprite(0, 0, 64, 64)
        .script(SprtScript().op(0, 3, {sI(0)}).op(0, 67, {sI(8)}).op(0, 63).build())
        .script(SprtScript().op(0, 3, {sI(0)}).op(0, 1).build())
        .script(SprtScript().op(0, 3, {sI(0)}).op(0, 63).build());
    return b.build();
}

// One 64-unit box of one quad, placed once straight ahead of the starting camera.
StdBuilder smallStage() {
    StdBuilder b;
    b.anm("st.anm").object(0, {0, 0, 0}, {64, 64, 64}).quad(0, 0, {0, 0, 0}, 64, 64);
    b.instance(0, {0, 0, 0});
    return b;
}

struct BackGroundTest : SprtManagerTest {
    SprtGroupInf* ready(int slot, const char* name) { return mvtest::loadAnimNow(m_ctrl, name, slot); }
    void SetUp() override {
        SprtManagerTest::SetUp();
        // The scene picks the background's slot: scene 0's is the one readied below.
        resetGameState(&g_gameState);
        g_funcCtrl = new FuncCtrlInf();
        put("st.anm", stageAnm());
        // The background's slot holds the file before it asks, as the loading does in a game.
        ASSERT_NE(ready(kBgAnmSlotBase, "st.anm"), nullptr) << log();
        g_mother.initCameras();
        g_gameSpeed = 1.0f;
    }
    void TearDown() override {
        delete g_backGround;
        delete g_funcCtrl;
        g_funcCtrl = nullptr;
        SprtManagerTest::TearDown();
    }
    BackGroundInf* make(const StdBuilder& b) {
        // A background releases its slot when it goes; the next one finds the file loaded again.
        if (!m_ctrl->m_slots[kBgAnmSlotBase].load()) {
            EXPECT_NE(ready(kBgAnmSlotBase, "st.anm"), nullptr);
        }
        put("t.std", b.build());
        BackGroundInf* bg = BackGroundInf::create("t.std", 0);
        EXPECT_NE(bg, nullptr) << log();
        if (bg) bg->restart();
        return bg;
    }
};

TEST(StageFile, SoundFileDecodes) {
    StdBuilder b;
    b.anm("a.anm").object(3, {1, 2, 3}, {4, 5, 6}).quad(0, 7, {8, 9, 10}, 11, 12).quad(2, 1, {}, 0, 0);
    b.object(9, {}, {}).instance(1, {5, 6, 7}).instance(0, {});
    b.mark("m").op(3, 7, {stdF(0.5f)}).op(4, 1, {stdAt("m"), stdI(2)}).op(5, 16, {stdI(42)});
    std::vector<uint8_t> f = b.build();
    StageFileInf s;
    const char* why = nullptr;
    ASSERT_EQ(parseStageFile(f.data(), static_cast<int>(f.size()), &s, &why), 0) << why;
    EXPECT_STREQ(s.m_anmName, "a.anm");
    ASSERT_EQ(s.m_objects.size(), 2u);
    EXPECT_EQ(s.m_objects[0].m_layer, 3);
    EXPECT_EQ(s.m_objects[0].m_quadCount, 2);
    EXPECT_EQ(s.m_objects[1].m_firstQuad, 2);
    EXPECT_EQ(s.m_objects[1].m_quadCount, 0);
    EXPECT_FLOAT_EQ(s.m_objects[0].m_size.z, 6.0f);
    EXPECT_EQ(s.m_quads[0].m_script, 7);
    EXPECT_FLOAT_EQ(s.m_quads[0].m_height, 12.0f);
    EXPECT_EQ(s.m_quads[1].m_type, 2);
    ASSERT_EQ(s.m_instances.size(), 2u);
    EXPECT_EQ(s.m_instances[0].m_object, 1);
    EXPECT_FLOAT_EQ(s.m_instances[0].m_pos.z, 7.0f);
    ASSERT_EQ(s.m_script.size(), 3u);
    EXPECT_EQ(s.m_script[1].m_jump, 0);
    EXPECT_EQ(s.m_script[2].m_offset, 12 + 16);
    EXPECT_EQ(s.m_quadSlots, 2);
}

// Each damaged file is refused, with the fault it shows named.
TEST(StageFile, DamagedFilesAreRefused) {
    const struct {
        const char* what;
        std::function<void(StdBuilder&)> damage;
        const char* why;
    } cases[] = {
        {"unterminated name", [](StdBuilder& b) { b.unterminatedName(); }, "animation name unterminated"},
        {"object table past the end", [](StdBuilder& b) { b.objectCount(30000); }, "object table cut short"},
        {"negative count", [](StdBuilder& b) { b.objectCount(-1); }, "negative count"},
        {"object offset past the end", [](StdBuilder& b) { b.objectOffset(0, 0x7FFFFFF0u); },
         "object offset outside the file"},
        {"object layer 12", [](StdBuilder& b) { b.layer(12); }, "object layer out of range"},
        {"quad size 0", [](StdBuilder& b) { b.quadSize(0); }, "quad size too small"},
        {"quad size negative", [](StdBuilder& b) { b.quadSize(-28); }, "quad size too small"},
        {"more quads than counted", [](StdBuilder& b) { b.quadCount(0); },
         "more quads than the header counts"},
        {"quad list without end", [](StdBuilder& b) { b.noQuadEnd(); }, "quad size too small"},
        {"instance of object 5", [](StdBuilder& b) { b.instance(5, {}); }, "instance of a missing object"},
        {"instance list past the end", [](StdBuilder& b) { b.instanceOffset(0xFFFFFFFFu); },
         "instance list unterminated"},
        {"script past the end", [](StdBuilder& b) { b.scriptOffset(0xFFFFFFF0u); }, "script unterminated"},
        {"script without end", [](StdBuilder& b) { b.op(0, 15).noScriptEnd(); }, "script unterminated"},
        {"instruction size 0", [](StdBuilder& b) { b.op(0, 15).instrSize(0); }, "instruction size too small"},
        {"arguments cut short", [](StdBuilder& b) { b.op(0, 2, {stdF(1)}); }, "instruction size too small"},
        {"instruction past the end", [](StdBuilder& b) { b.op(0, 15).instrSize(4000).noScriptEnd(); },
         "instruction cut short"},
        {"unknown opcode", [](StdBuilder& b) { b.op(0, 99); }, "unknown opcode"},
        {"jump into an instruction",
         [](StdBuilder& b) {
             b.op(0, 15).op(0, 1, {stdI(4), stdI(0)});
         },
         "jump between instructions"},
        {"jump outside the script",
         [](StdBuilder& b) {
             b.op(0, 1, {stdI(-800), stdI(0)});
         },
         "jump between instructions"},
        {"layer sprite 8",
         [](StdBuilder& b) {
             b.op(0, 14, {stdI(8), stdI(0)});
         },
         "layer sprite out of range"},
    };
    for (const auto& c : cases) {
        StdBuilder b = smallStage();
        c.damage(b);
        std::vector<uint8_t> f = b.build();
        StageFileInf s;
        const char* why = nullptr;
        EXPECT_EQ(parseStageFile(f.data(), static_cast<int>(f.size()), &s, &why), -1) << c.what;
        EXPECT_STREQ(why, c.why) << c.what;
    }
    // Every cut of a sound file is refused too.
    std::vector<uint8_t> f = smallStage().op(0, 2, {stdF(1), stdF(2), stdF(3)}).build();
    StageFileInf s;
    ASSERT_EQ(parseStageFile(f.data(), static_cast<int>(f.size()), &s), 0);
    for (size_t n = 0; n < f.size(); n++)
        EXPECT_EQ(parseStageFile(f.data(), static_cast<int>(n), &s), -1) << n;
}

TEST_F(BackGroundTest, ADamagedFileFailsItsLoadWithALogLine) {
    put("t.std", smallStage().quadSize(0).build());
    EXPECT_EQ(BackGroundInf::create("t.std", 0), nullptr);
    EXPECT_NE(log().find("Couldn't read stage data. Data may be corrupted."), std::string::npos) << log();
    EXPECT_EQ(g_backGround, nullptr);
    g_log.clear();
    EXPECT_EQ(BackGroundInf::create("missing.std", 0), nullptr);
    EXPECT_NE(log().find("Couldn't read stage data."), std::string::npos) << log();
}

TEST_F(BackGroundTest, ScriptWaitsForItsTimeAndCopiesTheCameraIntoTheRootsBlock) {
    BackGroundInf* bg = make(smallStage().op(5, 2, {stdF(10), stdF(20), stdF(30)}));
    ASSERT_NE(bg, nullptr);
    for (int f = 0; f < 5; f++) {
        bg->calc();
        EXPECT_FLOAT_EQ(bg->m_camera.m_position.z, -600.0f) << "frame " << f;
    }
    bg->calc();
    EXPECT_FLOAT_EQ(bg->m_camera.m_position.x, 10.0f);
    EXPECT_FLOAT_EQ(bg->m_camera.m_position.z, 30.0f);
    // The eye jump of the frame, and the camera the other 3D users read.
    EXPECT_FLOAT_EQ(bg->m_camera.m_move.z, 630.0f);
    EXPECT_FLOAT_EQ(g_mother.m_cameras[0].m_position.y, 20.0f);
    EXPECT_FLOAT_EQ(g_mother.m_cameras[0].m_move.z, 630.0f);
    bg->calc();
    EXPECT_FLOAT_EQ(g_mother.m_cameras[0].m_move.z, 0.0f);
}

TEST_F(BackGroundTest, StopJumpAndCyclesInsideOneFrame) {
    // A stop holds the script even when later times pass.
    BackGroundInf* bg = make(smallStage().op(0, 0).op(1, 7, {stdF(0.3f)}));
    ASSERT_NE(bg, nullptr);
    for (int f = 0; f < 4; f++) bg->calc();
    EXPECT_NE(bg->m_camera.m_fov, 0.3f);
    delete bg;
    // A jump sets the timer to its time: the fov instruction at 50 runs on the next frame.
    bg = make(smallStage()
                  .op(0, 1, {stdAt("t"), stdI(49)})
                  .op(10, 7, {stdF(0.1f)})
                  .mark("t")
                  .op(50, 7, {stdF(0.2f)}));
    ASSERT_NE(bg, nullptr);
    bg->calc();
    EXPECT_EQ(bg->m_scriptTimer.m_cur, 50);
    bg->calc();
    EXPECT_FLOAT_EQ(bg->m_camera.m_fov, 0.2f);
    delete bg;
    // A jump back onto itself at the same time would never leave the frame: it is cut off.
    bg = make(smallStage().mark("a").op(0, 1, {stdAt("a"), stdI(0)}));
    ASSERT_NE(bg, nullptr);
    bg->calc();
    bg->calc();
    EXPECT_EQ(bg->m_ip, 0);
}

TEST_F(BackGroundTest, LabelJumpLandsAfterTheLabelAndAMissingOneChangesNothing) {
    BackGroundInf* bg =
        make(smallStage().op(0, 0).op(100, 16, {stdI(7)}).op(120, 7, {stdF(0.25f)}).op(200, 16, {stdI(8)}));
    ASSERT_NE(bg, nullptr);
    bg->calc();
    bg->jumpToLabel(99);
    EXPECT_EQ(bg->m_ip, 0);
    EXPECT_EQ(bg->m_scriptTimer.m_cur, 1);
    bg->jumpToLabel(7);
    EXPECT_EQ(bg->m_ip, 2);
    EXPECT_EQ(bg->m_scriptTimer.m_cur, 120);
    bg->calc();
    EXPECT_FLOAT_EQ(bg->m_camera.m_fov, 0.25f);
    // The last label: nothing follows it.
    bg->jumpToLabel(8);
    EXPECT_EQ(bg->m_ip, 4);
    bg->calc();
}

TEST_F(BackGroundTest, AnEyeMoveStartedDuringAnotherStartsFromTheCurrentEye) {
    BackGroundInf* bg = make(smallStage()
                                 .op(0, 2, {stdF(0), stdF(0), stdF(0)})
                                 .op(0, 3, {stdI(10), stdI(0), stdF(100), stdF(0), stdF(0)})
                                 .op(5, 3, {stdI(10), stdI(0), stdF(0), stdF(0), stdF(0)}));
    ASSERT_NE(bg, nullptr);
    for (int f = 0; f < 5; f++) bg->calc();
    float at = bg->m_camera.m_position.x;
    EXPECT_NEAR(at, 50.0f, 0.01f);
    bg->calc();  // the second move begins from the 50 reached, not from 0 or 100
    EXPECT_NEAR(bg->m_camera.m_position.x, at - at / 10.0f, 0.01f);
    for (int f = 0; f < 12; f++) bg->calc();
    EXPECT_NEAR(bg->m_camera.m_position.x, 0.0f, 0.01f);
    // A Hermite move ends on its end point.
    delete bg;
    bg = make(smallStage().op(0, 10,
                              {stdI(8), stdI(0), stdF(50), stdF(0), stdF(0), stdF(7), stdF(8), stdF(9),
                               stdF(0), stdF(50), stdF(0)}));
    ASSERT_NE(bg, nullptr);
    for (int f = 0; f < 10; f++) bg->calc();
    EXPECT_NEAR(bg->m_camera.m_position.x, 7.0f, 0.01f);
    EXPECT_NEAR(bg->m_camera.m_position.z, 9.0f, 0.01f);
}

TEST_F(BackGroundTest, FogMoveAndClearColour) {
    BackGroundInf* bg = make(smallStage()
                                 .op(0, 8, {stdU(0xFF000000u), stdF(100), stdF(200)})
                                 .op(0, 9, {stdI(4), stdI(0), stdU(0xFF8040C0u), stdF(300), stdF(400)})
                                 .op(0, 13, {stdU(0xFF112233u)}));
    ASSERT_NE(bg, nullptr);
    bg->calc();
    EXPECT_NEAR(bg->m_fog.m_start, 150.0f, 0.01f) << bg->m_fog.m_end;
    for (int f = 0; f < 4; f++) bg->calc();
    EXPECT_EQ(bg->m_fog.m_color, 0xFF8040C0u);
    EXPECT_FLOAT_EQ(bg->m_fog.m_end, 400.0f);
    EXPECT_EQ(g_mother.m_clearColour, 0xFF112233u);
    g_mother.m_clearColour = 0xFF000000u;
}

TEST_F(BackGroundTest, SwayModesMoveByTheirPeriodAndOthersStandStill) {
    // Mode 6: offset x = -50 sin(2 pi t / 1024 - pi); a quarter period in it is 50.
    BackGroundInf* bg = make(smallStage().op(0, 12, {stdI(6)}));
    ASSERT_NE(bg, nullptr);
    for (int f = 0; f < 257; f++) bg->calc();
    EXPECT_NEAR(bg->m_camera.m_eyeOffset.x, 50.0f, 0.01f);
    EXPECT_NEAR(bg->m_camera.m_up.x, 0.1f, 0.001f);
    for (int f = 0; f < 767; f++) bg->calc();
    EXPECT_EQ(bg->m_swayTimer.m_cur, 0);  // wrapped at 1024
    delete bg;
    // Mode 3 applies nothing and leaves the timer stopped.
    bg = make(smallStage().op(0, 12, {stdI(3)}));
    ASSERT_NE(bg, nullptr);
    for (int f = 0; f < 40; f++) bg->calc();
    EXPECT_EQ(bg->m_swayTimer.m_cur, 0);
    EXPECT_FLOAT_EQ(bg->m_camera.m_eyeOffset.x, 0.0f);
    EXPECT_FLOAT_EQ(bg->m_camera.m_up.x, 0.0f);
}

// The camera of the sample stage, looking along +z from z = -600.
CameraInf lookingAhead() {
    g_mother.initCameras();
    CameraInf c = g_mother.m_cameras[0];
    c.m_position = {0, 0, -600};
    c.m_direction = {0, 0, 1};
    c.m_up = {0, 1, 0};
    c.m_viewport = {128, 16, 384, 448, 0.0f, 1.0f};
    c.m_fov = 0.8f;
    g_mother.applyCamera(&c);
    return c;
}

TEST_F(BackGroundTest, CullingByDistanceAndByTheProjectedBox) {
    CameraInf c = lookingAhead();
    StdObjectInf box{};
    box.m_size = {64, 64, 64};
    // A long box reaching from behind the eye to far ahead: on screen wherever its centre lies.
    StdObjectInf longBox{};
    longBox.m_size = {64, 64, 6000};
    const struct {
        const StdObjectInf* object;
        Vec3 pos;
        int culled;
        const char* what;
    } cases[] = {
        {&box, {0, 0, 0}, 0, "ahead"},
        {&box, {0, 0, 1400}, 1, "beyond the far plane"},
        {&box, {0, 0, -900}, 1, "behind the eye"},
        {&box, {2000, 0, 0}, 1, "far to the side"},
        {&box, {240, 0, 0}, 0, "partly on screen"},
        {&box, {300, 0, 0}, 1, "just off the field's right edge"},
        {&longBox, {0, 0, 2400}, 0, "centre 3000 from the eye"},
        {&longBox, {0, 0, 2600}, 1, "centre beyond 3100 although on screen"},
    };
    for (const auto& k : cases)
        EXPECT_EQ(BackGroundInf::isCulled(&c, k.object, k.pos, kBgDrawDistanceSq), k.culled) << k.what;
    // The eye's sway offset counts for the distance.
    c.m_eyeOffset = {0, 0, 400};
    EXPECT_EQ(BackGroundInf::isCulled(&c, &longBox, {0, 0, 2600}, kBgDrawDistanceSq), 0);
}

TEST_F(BackGroundTest, DrawCountsInstancesAndSkipsQuadsOfOtherTypes) {
    StdBuilder b;
    b.anm("st.anm").object(0, {0, 0, 0}, {64, 64, 64}).quad(0, 0, {0, 0, 0}, 64, 64).quad(3, 0, {}, 0, 0);
    b.object(0, {0, 0, 0}, {64, 64, 64}).quad(0, 1, {}, 0, 0);  // its only script ends at once
    b.instance(0, {0, 0, 0}).instance(0, {0, 0, 5000}).instance(1, {0, 0, 0});
    b.op(0, 4, {stdF(0), stdF(0), stdF(1)});
    BackGroundInf* bg = make(b);
    ASSERT_NE(bg, nullptr);
    bg->calc();
    bg->calc();  // the target set in the first frame becomes the viewing direction in the second
    EXPECT_TRUE(bg->m_stage.m_objects[0].m_flags & kStdObjectAlive);
    EXPECT_FALSE(bg->m_stage.m_objects[1].m_flags & kStdObjectAlive);
    // Both sprites of object 0 run, the type-3 one too.
    EXPECT_EQ(bg->m_quadSprts[1].m_timer.m_cur, bg->m_quadSprts[0].m_timer.m_cur);
    bg->draw();
    EXPECT_EQ(bg->m_drawn, 2);  // the near instances of both objects; the ended one is still placed
    EXPECT_EQ(bg->m_culled, 1);
    EXPECT_EQ(bg->m_drawnQuads, 2);
    EXPECT_TRUE(bg->m_stage.m_instances[0].m_flags & kStdInstanceVisible);
    EXPECT_FALSE(bg->m_stage.m_instances[1].m_flags & kStdInstanceVisible);
    // Hidden objects (a spell card from its frame 60) draw nothing.
    bg->m_flags &= ~kBgObjectsShown;
    bg->draw();
    EXPECT_EQ(bg->m_drawn, 2);
}

TEST_F(BackGroundTest, TheOrchestratorsTableMakesTheBackgroundOrPlaysOnWithout) {
    GameManagersInf saved = g_gameManagers;
    installBackGroundManager();
    const GameManagerHooksInf& h = g_gameManagers.m_mgr[kGameMgrBackGround];
    ASSERT_TRUE(h.create);
    SceneDataInf scene{};
    scene.m_stageFile = "t.std";
    put("t.std", smallStage().op(0, 7, {stdF(0.5f)}).build());
    EXPECT_EQ(h.create(kGamePlay, &scene), 0);
    ASSERT_NE(g_backGround, nullptr);
    g_gameManagers.restartBackground();
    EXPECT_TRUE(g_backGround->m_calcTask->m_flags & kTaskActive);
    h.destroy();
    EXPECT_EQ(g_backGround, nullptr);
    scene.m_stageFile = "broken.std";
    put("broken.std", smallStage().quadCount(0).build());
    ASSERT_NE(ready(kBgAnmSlotBase, "st.anm"), nullptr);
    EXPECT_EQ(h.create(kGamePlay, &scene), 0);
    EXPECT_EQ(g_backGround, nullptr);
    g_gameManagers.restartBackground();  // nothing to restart
    g_gameManagers = saved;
}

}  // namespace

namespace {

std::string stageSource(const std::string& stageFile) {
    const std::string stem = stageFile.substr(0, stageFile.rfind('.'));
    std::ifstream f(std::string(MV_TEST_SOURCE_DIR) + "/data/stage/" + stem + ".txt", std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

constexpr int kStageRunFrames = 700;   // longer than the slowest level's eye loop, twice
constexpr float kStageLoop = 1024.0f;  // the eye's flight before it snaps back

// Every level's stage, written from its source, with the stage animation file it names: it
// loads, draws scenery on every frame, its eye flies forward one loop length and snaps back, and
// no two levels share their fog.
TEST_F(BackGroundTest, EveryLevelsStageLoadsDrawsAndLoops) {
    put("stage01.anm", makeStageAnm());
    std::set<uint32_t> fogs;
    for (int l = 0; l < kLevelCount; l++) {
        const std::string file = findScene(l, 0)->m_stageFile;
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_EQ(stdFromText(stageSource(file), &bytes, &error), 0) << file << ": " << error;
        put(file.c_str(), bytes);
        ASSERT_NE(ready(kBgAnmSlotBase + 1, "stage01.anm"), nullptr) << log();
        BackGroundInf* bg = BackGroundInf::create(file.c_str(), 1);
        ASSERT_NE(bg, nullptr) << file << log();
        bg->restart();
        int leastDrawn = 1 << 30, snaps = 0;
        float minZ = 1e9f, maxZ = -1e9f, lastZ = 0.0f;
        for (int f = 0; f < kStageRunFrames; f++) {
            bg->calc();
            bg->draw();
            const float z = bg->m_camera.m_position.z;
            if (f > 0) {
                leastDrawn = std::min(leastDrawn, bg->m_drawn);
                snaps += z < lastZ - kStageLoop / 2;
            }
            minZ = std::min(minZ, z);
            maxZ = std::max(maxZ, z);
            lastZ = z;
        }
        EXPECT_GT(leastDrawn, 0) << file;
        EXPECT_GE(snaps, 2) << file;
        EXPECT_NEAR(maxZ - minZ, kStageLoop, 8.0f) << file;
        fogs.insert(bg->m_fog.m_color);
        delete bg;
        g_backGround = nullptr;
    }
    EXPECT_EQ(static_cast<int>(fogs.size()), kLevelCount);
}

// The set-up thread makes the background while the main thread writes the root's camera block
// every frame: the stage camera takes that block at the scene's frame 0 (on the main thread),
// never at the set-up.
TEST_F(BackGroundTest, TheStageCameraStartsFromTheRootsBlockAtFrameZeroNotAtTheSetUp) {
    put("t.std", smallStage().build());
    const CameraInf saved = g_mother.m_cameras[0];
    BackGroundInf* bg = BackGroundInf::create("t.std", 0);
    ASSERT_NE(bg, nullptr) << log();
    g_mother.m_cameras[0].m_fov = 0.75f;
    g_mother.m_cameras[0].m_sprtOffset[0] = 3.0f;
    bg->restart();
    EXPECT_FLOAT_EQ(bg->m_camera.m_fov, 0.75f);
    EXPECT_FLOAT_EQ(bg->m_camera.m_sprtOffset[0], 3.0f);
    EXPECT_FLOAT_EQ(bg->m_camera.m_eyeOffset.x, 0.0f) << "the start values still replace the rest";
    g_mother.m_cameras[0] = saved;
}

}  // namespace
