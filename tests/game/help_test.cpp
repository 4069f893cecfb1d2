// The manual on the null device with scripted keys: topic menu, page turning, leaving, the file
// jobs on the root's job thread, and missing or damaged files.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/waitfor.h"
#include "core/kovinput.h"
#include "core/kovtask.h"
#include "core/main.h"
#include "core/sound.h"
#include "core/support/anmfiles.h"
#include "game/help.h"
#include "game/mother.h"
#include "helpdata.h"
#include "platform/input.h"

namespace {

// Drives the manual one frame at a time and compares its step, cursor, page texture and requested
// sounds with expected values. The fixture puts small files in memory, the job thread loads them,
// and the main thread makes their textures in postloadAnimStep, so a test has to pump that step
// for a load to end. open() creates a manual and waits until it takes buttons, tap() presses and
// waits again, and both go through frame(). The manual, task chain, input and sound slots are
// globals that SetUp prepares for the test.
constexpr uint32_t kWhite = 0xFFFFFFu, kGrey = 0x808080u;

// The grey level rises with the topic: topic 0 gives 0xFF101010 and topic 7 gives 0xFF808080. None
// of them is 0, so a cleared texture cannot pass for a page. Above k = 14 the product would run
// into the alpha byte.
uint32_t pageColour(int k) { return 0xFF000000u | static_cast<uint32_t>(0x101010 * (k + 1)); }

// A small "help.anm": topics that turn white on 2, grey on 3 and go on 1; the page over a 16 x 16
// texture 1 that goes on 1.
std::vector<uint8_t> fixtureAnm(int scripts = 10, bool pageTexture = true) {
    AnmBuilder b;
    AnmEntry& e = b.entry(16, 16, 1, "@");
    for (int k = 0; k < 8; k++) e.sprite(0, 0, 16, 16);
    auto topic = [](int k) {
        return SprtScript()
            .op(0, 3, {sI(k)})
            .op(0, 63)
            .op(0, 64, {sI(2)})
            .op(0, 52, {sI(255), sI(255), sI(255)})
            .op(0, 63)
            .op(0, 64, {sI(3)})
            .op(0, 52, {sI(128), sI(128), sI(128)})
            .op(0, 63)
            .op(0, 64, {sI(1)})
            .op(0, 1)
            .build();
    };
    // With the page texture, the first entry holds at most scripts 0 to 8 and script 9 belongs to
    // the second entry. So fixtureAnm(9) has the page texture without its script, while
    // fixtureAnm(10, false) puts ten scripts in the first entry and has no second one.
    int own = pageTexture ? std::min(scripts, 9) : scripts;
    for (int k = 0; k < own; k++) e.script(k < 8 ? topic(k) : idleScript());
    if (pageTexture) {
        AnmEntry& p = b.entry(16, 16, 1, "@");
        p.sprite(0, 0, 16, 16);
        if (scripts > 9)
            p.script(SprtScript().op(0, 3, {sI(8)}).op(0, 63).op(0, 64, {sI(1)}).op(0, 1).build());
    }
    return b.build();
}

// One colour over the whole picture, so a single texel tells which page a texture holds.
std::vector<uint8_t> fixturePage(int k) { return anmPng(16, 16, std::vector<uint32_t>(256, pageColour(k))); }

struct HelpTest : SprtManagerTest {
    mvp::ScriptedInput m_in;
    std::vector<int> m_sounds;

    uint32_t m_mainFlags = 0;

    void SetUp() override {
        SprtManagerTest::SetUp();
        installSprtCtrlHooks();  // a loader on a stopped job thread gives up
        // So does one while the root is closing: a close request left by an earlier test would
        // make every load of the manual fail.
        m_mainFlags = g_mother.m_mainFlags;
        g_mother.m_mainFlags &= ~uint32_t(kMainCloseRequest | kMainQuit2);
        g_funcCtrl = new FuncCtrlInf();
        mvp::setInput(&m_in);
        g_gameSpeed = 1.0f;
        g_input[0] = InputInf();
        clearSounds();
        put("help.anm", fixtureAnm());
        for (int k = 0; k < 8; k++) put("help_0" + std::to_string(k) + ".png", fixturePage(k));
    }
    void TearDown() override {
        // The manual goes first, while the job thread and the task chain it uses still exist. Some
        // tests have released it by now, so release() also has to work with none open.
        HelpInf::release();
        g_mother.m_jobThread.stop();
        g_mother.m_mainFlags = m_mainFlags;
        mvp::setInput(nullptr);
        delete g_funcCtrl;
        g_funcCtrl = nullptr;
        SprtManagerTest::TearDown();
    }
    void clearSounds() {
        for (int i = 0; i < SE_REQUEST_SLOTS; i++) {
            g_sound.m_reqIds[i] = -1;
            g_sound.m_reqCounts[i] = 0;
        }
    }
    // Lets the job thread finish, making textures on the main thread meanwhile.
    void waitJob() {
        // The textures have to be made on this thread, so merely waiting would leave the main
        // thread and the job waiting for each other.
        waitFor([] { return !g_mother.m_jobThread.m_running.load(); },
                [this] { m_ctrl->postloadAnimStep(); });
        ASSERT_EQ(g_mother.m_jobThread.m_running.load(), 0) << "job did not end";
    }
    // One frame with `buttons` held; a job started in it finishes before the next.
    void frame(uint32_t buttons) {
        // Keys are polled before the tasks run, so a press counts in this same frame. The job is
        // awaited after the draw and the sprite list updated after that, so tests read the sprites
        // as they stand once loading is over. Sounds are copied out last and the slots emptied,
        // which keeps one request from being counted in two frames.
        m_in.push(keysForButtons(buttons));
        pollInput(1);
        m_ctrl->postloadAnimStep();
        g_funcCtrl->runCalc();
        g_funcCtrl->runDraw();
        waitJob();
        m_ctrl->calcUiList();
        for (int i = 0; i < SE_REQUEST_SLOTS; i++)
            if (g_sound.m_reqIds[i] >= 0) m_sounds.push_back(g_sound.m_reqIds[i]);
        clearSounds();
    }
    bool ready(HelpInf* h) {
        int32_t step = h->m_step.load();
        // Leaving counts as ready, otherwise settle() after a cancel could use up its 100 frames
        // and fail. In the menu and on a page the timer must have reached 20.
        return h->m_state == HelpInf::kStateLeave ||
               ((step == HelpInf::kStepMenu || step == HelpInf::kStepPage) && h->m_timer.m_cur >= 20);
    }
    // Idle frames until the manual takes buttons again (or has been left).
    void settle(HelpInf* h) {
        // Runs no frame if the manual is ready already. The limit turns a manual stuck in another
        // step into a failed test instead of an endless loop.
        for (int i = 0; i < 100 && !ready(h); i++) frame(0);
        ASSERT_TRUE(ready(h));
    }
    // A press of `buttons` for one frame, then idle until the manual listens again.
    void tap(HelpInf* h, uint32_t buttons) {
        frame(buttons);
        // A cursor move can leave the menu ready, and settle() then adds nothing. This frame with
        // the keys up makes a second tap of the same button a new press and not a hold.
        frame(0);
        settle(h);
    }
    HelpInf* open() {
        HelpInf* h = HelpInf::create();
        EXPECT_NE(h, nullptr);
        if (!h) return nullptr;
        waitJob();
        EXPECT_TRUE(h->m_calcTask->isActive()) << log();
        settle(h);
        return h;
    }
    int liveTopics(HelpInf* h) {
        int n = 0;
        for (int k = 0; k < 8; k++) n += m_ctrl->getSprt(h->m_sprites[k]) ? 1 : 0;
        return n;
    }
    uint32_t pageTexel(HelpInf* h) { return texel(h->m_anm->m_textures[kHelpPageTexture].m_texture, 0, 0); }
    std::string logText() { return log(); }
};

// A run of taps on a fresh manual and the state it must lead to. Among the sounds, 10 goes with a
// cursor move in the menu, 7 with opening a page, 60 with turning one and 9 with going back.
struct NavCase {
    const char* name;
    std::vector<uint32_t> taps;
    int32_t step;
    int32_t cursor;
    int page;  // topic whose page is in texture 1, -1 cleared
    std::vector<int> sounds;
};

// The menu wraps between 0 and 7, while pages stop at both ends without a sound. Three downs, shot
// and down, for example, put the cursor on 3, open page 3 and turn to page 4, with sounds 10, 10,
// 10, 7, 60. The cases that return to the menu still expect page 1 in the texture, since leaving a
// page does not clear it.
const NavCase kNavCases[] = {
    {"opens on topic 0", {}, HelpInf::kStepMenu, 0, -1, {}},
    {"down moves", {kBtnDown, kBtnDown}, HelpInf::kStepMenu, 2, -1, {10, 10}},
    {"up from 0 wraps to 7", {kBtnUp}, HelpInf::kStepMenu, 7, -1, {10}},
    {"down from 7 wraps to 0", {kBtnUp, kBtnDown}, HelpInf::kStepMenu, 0, -1, {10, 10}},
    {"shot opens the page", {kBtnDown, kBtnShot}, HelpInf::kStepPage, 1, 1, {10, 7}},
    {"enter opens the page", {kBtnEnter}, HelpInf::kStepPage, 0, 0, {7}},
    {"down on page 7 stays", {kBtnUp, kBtnShot, kBtnDown}, HelpInf::kStepPage, 7, 7, {10, 7}},
    {"up on page 0 stays", {kBtnShot, kBtnUp}, HelpInf::kStepPage, 0, 0, {7}},
    {"down turns to the next page",
     {kBtnDown, kBtnDown, kBtnDown, kBtnShot, kBtnDown},
     HelpInf::kStepPage,
     4,
     4,
     {10, 10, 10, 7, 60}},
    {"up turns to the previous page",
     {kBtnDown, kBtnDown, kBtnDown, kBtnShot, kBtnUp},
     HelpInf::kStepPage,
     2,
     2,
     {10, 10, 10, 7, 60}},
    {"pages in a row", {kBtnShot, kBtnDown, kBtnDown, kBtnUp}, HelpInf::kStepPage, 1, 1, {7, 60, 60, 60}},
    {"left on a page does nothing", {kBtnShot, kBtnLeft}, HelpInf::kStepPage, 0, 0, {7}},
    {"right on a page does nothing", {kBtnShot, kBtnRight}, HelpInf::kStepPage, 0, 0, {7}},
    {"shot leaves the page", {kBtnDown, kBtnShot, kBtnShot}, HelpInf::kStepMenu, 1, 1, {10, 7, 9}},
    {"second leaves the page", {kBtnDown, kBtnShot, kBtnSecond}, HelpInf::kStepMenu, 1, 1, {10, 7, 9}},
    {"slow leaves the page", {kBtnDown, kBtnShot, kBtnSlow}, HelpInf::kStepMenu, 1, 1, {10, 7, 9}},
    {"enter leaves the page", {kBtnDown, kBtnShot, kBtnEnter}, HelpInf::kStepMenu, 1, 1, {10, 7, 9}},
    {"esc leaves the page", {kBtnDown, kBtnShot, kBtnEsc}, HelpInf::kStepMenu, 1, 1, {10, 7, 9}},
    {"the menu after a page goes on",
     {kBtnDown, kBtnShot, kBtnEsc, kBtnDown, kBtnEnter},
     HelpInf::kStepPage,
     2,
     2,
     {10, 7, 9, 10, 7}},
};

TEST_F(HelpTest, TopicMenuAndPagesFollowTheButtons) {
    for (const NavCase& c : kNavCases) {
        SCOPED_TRACE(c.name);
        m_sounds.clear();
        HelpInf* h = open();
        ASSERT_NE(h, nullptr) << log();
        for (uint32_t b : c.taps) tap(h, b);
        EXPECT_EQ(h->m_state, HelpInf::kStateRun);
        EXPECT_EQ(h->m_step.load(), c.step);
        EXPECT_EQ(h->m_cursor.m_cursor, c.cursor);
        EXPECT_EQ(pageTexel(h), c.page < 0 ? 0u : pageColour(c.page));
        EXPECT_EQ(m_sounds, c.sounds);
        EXPECT_EQ(h->m_done.load(), 0);
        if (c.step == HelpInf::kStepMenu) {
            // Ends the test on failure, because the loop below uses the sprites without a null
            // check.
            ASSERT_EQ(liveTopics(h), 8);
            EXPECT_EQ(m_ctrl->getSprt(h->m_sprites[kHelpPageScript]), nullptr);
            for (int k = 0; k < 8; k++)
                EXPECT_EQ(m_ctrl->getSprt(h->m_sprites[k])->m_color & 0xFFFFFFu,
                          k == c.cursor ? kWhite : kGrey)
                    << k;
        } else {
            EXPECT_EQ(liveTopics(h), 0);
            EXPECT_NE(m_ctrl->getSprt(h->m_sprites[kHelpPageScript]), nullptr);
        }
        HelpInf::release();
        EXPECT_EQ(g_help, nullptr);
    }
}

TEST_F(HelpTest, ButtonsAreIgnoredForTheFirstTwentyFrames) {
    HelpInf* h = HelpInf::create();
    ASSERT_NE(h, nullptr);
    waitJob();
    // Frame 1 starts, frame 2 shows the topics; the timer reads 19 in frame 20.
    for (int i = 0; i < 19; i++) frame(0);
    frame(kBtnDown);
    EXPECT_EQ(h->m_cursor.m_cursor, 0);
    // The press in frame 20 came too early and is not remembered. One frame with the key up makes
    // the press in frame 22 a new one, and by then the timer is past 20.
    frame(0);
    frame(kBtnDown);
    EXPECT_EQ(h->m_cursor.m_cursor, 1);
    EXPECT_EQ(m_sounds, std::vector<int>({10}));
}

TEST_F(HelpTest, HeldDownRepeatsInTheMenuButNotOnAPage) {
    HelpInf* h = open();
    ASSERT_NE(h, nullptr);
    // Pressed on frame 1, repeating on the 26th held frame and every 8 after.
    for (int i = 0; i < 34; i++) frame(kBtnDown);
    // Held frames 1, 26 and 34 move the cursor one topic each, which gives 3.
    EXPECT_EQ(h->m_cursor.m_cursor, 3);
    frame(0);
    tap(h, kBtnShot);
    ASSERT_EQ(h->m_step.load(), HelpInf::kStepPage);
    for (int i = 0; i < 40; i++) frame(kBtnDown);  // one press: one page
    settle(h);
    EXPECT_EQ(h->m_cursor.m_cursor, 4);
    EXPECT_EQ(pageTexel(h), pageColour(4));
}

TEST_F(HelpTest, CancelLeavesAndReportsDoneAfterThirtyFrames) {
    const uint32_t kCancels[] = {kBtnSecond, kBtnSlow, kBtnEsc};
    for (uint32_t b : kCancels) {
        SCOPED_TRACE(b);
        m_sounds.clear();
        HelpInf* h = open();
        ASSERT_NE(h, nullptr);
        // A bare frame() and not tap(), whose idle frames would already use up part of the thirty.
        frame(b);
        EXPECT_EQ(h->m_state, HelpInf::kStateLeave);
        EXPECT_EQ(m_sounds, std::vector<int>({9}));
        EXPECT_EQ(liveTopics(h), 0);
        int frames = 0;
        while (!h->m_done.load() && frames < 100) {
            frame(0);
            frames++;
        }
        // The timer restarted in the cancel frame and ticked once there.
        EXPECT_EQ(frames, 30);
        HelpInf::release();
    }
}

TEST_F(HelpTest, TasksRunAtTheirPrioritiesOnlyOnceTheFileIsLoaded) {
    HelpInf* h = HelpInf::create();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(g_help, h);
    EXPECT_EQ(h->m_flags, 0x2u);
    EXPECT_EQ(h->m_calcTask->m_priority, kHelpCalcPriority);
    EXPECT_EQ(h->m_drawTask->m_priority, kHelpDrawPriority);
    waitJob();
    EXPECT_TRUE(h->m_calcTask->isActive());
    EXPECT_TRUE(h->m_drawTask->isActive());
    EXPECT_EQ(h->m_anm, m_ctrl->m_slots[kHelpAnmSlot].load());
    EXPECT_EQ(g_mother.m_jobThread.m_quitRequest.load(), 1);
    EXPECT_EQ(g_funcCtrl->runCalc(), 1);
    HelpInf::release();
    EXPECT_EQ(m_ctrl->m_slots[kHelpAnmSlot].load(), nullptr);
    // runCalc() gave 1 with the manual's task in the chain, so 0 here shows that release() took it
    // out.
    EXPECT_EQ(g_funcCtrl->runCalc(), 0) << "calc task left in the chain";
}

// A manual that cannot load its file reports itself left at once and ends its job, so neither
// its creator nor the root's close request waits for ever.
TEST_F(HelpTest, MissingOrDamagedAnimationFileFailsTheOpen) {
    std::vector<uint8_t> good = fixtureAnm();
    struct Bad {
        const char* name;
        bool present;
        std::vector<uint8_t> bytes;
    };
    // The first three give no readable animation file. The last two do, but lack script 9 or the
    // second texture, so the manual has to check what was loaded as well.
    const Bad kBad[] = {
        {"missing", false, {}},
        {"truncated", true, std::vector<uint8_t>(good.begin(), good.begin() + 40)},
        {"garbage", true, std::vector<uint8_t>(300, 0xA5)},
        {"no page script", true, fixtureAnm(9)},
        {"no page texture", true, fixtureAnm(10, false)},
    };
    for (const Bad& b : kBad) {
        SCOPED_TRACE(b.name);
        MemFiles::files().erase("help.anm");
        if (b.present) put("help.anm", b.bytes);
        g_log.clear();
        HelpInf* h = HelpInf::create();
        ASSERT_NE(h, nullptr);
        waitJob();
        EXPECT_EQ(h->m_done.load(), 1);
        EXPECT_NE(log().find("Couldn't find screen config data. Load failed."), std::string::npos) << log();
        EXPECT_FALSE(h->m_calcTask->isActive());
        EXPECT_FALSE(h->m_drawTask->isActive());
        EXPECT_EQ(g_mother.m_jobThread.m_quitRequest.load(), 1);
        for (int i = 0; i < 3; i++) frame(kBtnShot);  // nothing runs
        EXPECT_EQ(h->m_step.load(), HelpInf::kStepTopics);
        HelpInf::release();
        EXPECT_EQ(m_ctrl->m_slots[kHelpAnmSlot].load(), nullptr);
    }
}

TEST_F(HelpTest, MissingOrDamagedPageKeepsThePreviousPicture) {
    struct Bad {
        const char* name;
        bool present;
        std::vector<uint8_t> bytes;
        const char* line;
    };
    std::vector<uint8_t> png = fixturePage(1);
    const Bad kBad[] = {
        {"missing", false, {}, "help_01.png is missing."},
        {"truncated", true, std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2),
         "help_01.png is damaged."},
        {"not an image", true, std::vector<uint8_t>(64, 0x11), "help_01.png is damaged."},
    };
    for (const Bad& b : kBad) {
        SCOPED_TRACE(b.name);
        MemFiles::files().erase("help_01.png");
        if (b.present) put("help_01.png", b.bytes);
        m_sounds.clear();
        HelpInf* h = open();
        ASSERT_NE(h, nullptr);
        tap(h, kBtnShot);
        ASSERT_EQ(pageTexel(h), pageColour(0));
        g_log.clear();
        tap(h, kBtnDown);
        // The turn itself goes through, with step, cursor and sound as for a good page, and just
        // the texture keeps the colour of topic 0. That is why page 0 had to be loaded first.
        EXPECT_EQ(h->m_step.load(), HelpInf::kStepPage);
        EXPECT_EQ(h->m_cursor.m_cursor, 1);
        EXPECT_EQ(pageTexel(h), pageColour(0));
        EXPECT_NE(log().find(b.line), std::string::npos) << log();
        EXPECT_EQ(h->m_page, nullptr);
        EXPECT_NE(m_ctrl->getSprt(h->m_sprites[kHelpPageScript]), nullptr);
        tap(h, kBtnDown);  // the next page loads as usual
        EXPECT_EQ(pageTexel(h), pageColour(2));
        EXPECT_EQ(m_sounds, std::vector<int>({7, 60, 60}));
        HelpInf::release();
    }
}

// Deleting the manual while its file job still waits for the main thread's textures stops the
// job first: the job must not write into a deleted object.
TEST_F(HelpTest, ReleaseWhileTheFileJobWaitsStopsTheJob) {
    HelpInf* h = HelpInf::create();
    ASSERT_NE(h, nullptr);
    // waitJob() would make the textures and let the job end, so the test sleeps until the file is
    // in its slot. It gives up after 200 tries.
    for (int i = 0; i < 200 && !m_ctrl->m_slots[kHelpAnmSlot].load(); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(g_mother.m_jobThread.m_running.load());  // waiting: nobody makes the textures
    HelpInf::release();
    EXPECT_EQ(g_help, nullptr);
    EXPECT_EQ(g_mother.m_jobThread.m_running.load(), 0);
    EXPECT_EQ(m_ctrl->m_slots[kHelpAnmSlot].load(), nullptr);
}

TEST_F(HelpTest, CreatingAgainReplacesTheOldManual) {
    HelpInf* a = open();
    ASSERT_NE(a, nullptr);
    // The first manual is still open here and uses the same animation slot. Removing it must not
    // take the slot or the sprites of the new one, and `a` must not be used after this call.
    HelpInf* b = HelpInf::create();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(g_help, b);
    waitJob();
    settle(b);
    EXPECT_EQ(liveTopics(b), 8);
}

TEST_F(HelpTest, RootReleasesTheManualWithTheScenes) {
    HelpInf* h = open();
    ASSERT_NE(h, nullptr);
    SceneOpsInf ops = g_mother.m_sceneOps;
    // With empty scene hooks no scene can release the manual, so releaseScenes() has to do it
    // itself. The hooks are put back because g_mother outlives the test.
    g_mother.m_sceneOps = SceneOpsInf{};
    g_mother.releaseScenes();
    g_mother.m_sceneOps = ops;
    EXPECT_EQ(g_help, nullptr);
    EXPECT_EQ(m_ctrl->m_slots[kHelpAnmSlot].load(), nullptr);
}

// The sample data set's files work with the manual: page art arrives in texture 1.
TEST_F(HelpTest, SampleDataShowsItsPages) {
    put("help.anm", makeHelpAnm());
    put("help_03.png", makeHelpPage(3));
    HelpInf* h = open();
    ASSERT_NE(h, nullptr) << log();
    EXPECT_EQ(liveTopics(h), 8);
    for (int i = 0; i < 3; i++) tap(h, kBtnDown);
    tap(h, kBtnShot);
    ASSERT_EQ(h->m_step.load(), HelpInf::kStepPage);
    mvp::TextureDesc d;
    // The fixture's pages are 16 x 16, so the size shows that the sample picture took the place of
    // the fixture's texture.
    m_dev.textureDesc(h->m_anm->m_textures[kHelpPageTexture].m_texture, &d);
    EXPECT_EQ(d.m_width, kHelpPageWidth);
    EXPECT_EQ(d.m_height, kHelpPageHeight);
    EXPECT_EQ(texel(h->m_anm->m_textures[kHelpPageTexture].m_texture, 20, 300),
              0xFF000000u | helpPageColour(3));
    SprtInf* page = m_ctrl->getSprt(h->m_sprites[kHelpPageScript]);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->m_scriptPos.x, 320.0f);
    EXPECT_EQ(page->m_scriptPos.y, 240.0f);
}

}  // namespace
