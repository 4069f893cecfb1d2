// The application root and its scenes: start-up, the calc task, the scene switch, the job
// thread, shut-down, the data version, screenshots and the hooks into core's start-up and loop.
#include "game/mother.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/hooks.h"
#include "core/kovfile.h"
#include "core/kovinput.h"
#include "core/main.h"
#include "core/sound.h"
#include "core/sprtctrl.h"
#include "core/sprtlib.h"
#include "core/sprttext.h"
#include "game/fps.h"
#include "game/game.h"
#include "game/help.h"
#include "game/loading.h"
#include "game/replay.h"
#include "game/title.h"
#include "pack/_ArcMngr.h"
#include "platform/clock.h"
#include "platform/images.h"
#include "platform/window.h"

MotherInf g_mother;

namespace {

int createLoadingScene() { return LoadingInf::create() ? 0 : -1; }
void releaseLoadingScene() { delete g_loading; }
void createTitleScene(int mode) { TitleInf::create(mode); }
void releaseTitleScene() { delete g_title; }
bool titleSceneExists() { return g_title != nullptr; }
void createGameScene(int mode) { GameInf::create(mode); }
void releaseGameScene() { delete g_game; }
int gameSceneMode() { return g_game ? g_game->m_mode : -1; }
void releaseReplayScene() { ReplayInf::destroy(g_replay); }

}  // namespace

// switchScene and releaseScenes test each pointer before the call, so a table with gaps works: a
// step without a function is left out. The exception is createLoading, whose absence counts as a
// failed boot.
SceneOpsInf defaultSceneOps() {
    SceneOpsInf o;
    o.createLoading = createLoadingScene;
    o.releaseLoading = releaseLoadingScene;
    o.createTitle = createTitleScene;
    o.releaseTitle = releaseTitleScene;
    o.titleExists = titleSceneExists;
    o.createGame = createGameScene;
    o.releaseGame = releaseGameScene;
    o.gameMode = gameSceneMode;
    o.releaseReplay = releaseReplayScene;
    o.reselectScene = reselectCurrentScene;
    o.selectNextScene = selectNextScene;
    return o;
}

MotherInf::MotherInf() : m_sceneOps(defaultSceneOps()) {
    for (CameraInf& c : m_cameras) c = CameraInf{};
}

MotherInf::~MotherInf() {
    // At exit: the job thread must not outlive the root.
    m_jobThread.stop();
    for (SprtInf*& s : m_screenSprt) {
        delete s;
        s = nullptr;
    }
    // shutdown frees the same text and sprites but nulls the pointers, so coming here afterwards
    // frees nothing twice.
    std::free(m_versionText);
    m_versionText = nullptr;
}

int MotherInf::loadConfig(const char* dataFolder) { return m_config.load(dataFolder, &m_asyncPresent); }

int MotherInf::windowMode() const { return g_main.windowMode(); }

int MotherInf::initialize() {
    // The current scene and the request must differ here, or the first switchScene would find
    // nothing to do and the boot would never begin.
    m_scene = kSceneNone;
    m_nextScene = kSceneBoot;
    m_freshStart = 0;
    if (!g_funcCtrl) return 0;
    // The start-up made the session's sprite manager; the root gives it its view blocks.
    installSprtCtrlHooks();
    funcChainInf* calcTask = funcChainInf::create(calc);
    if (!calcTask) return 0;
    // The callback and its argument have to be in place before addCalc, which registers the task
    // and hands back the callback's result.
    calcTask->m_onRegister = startUp;
    calcTask->m_user = this;
    calcTask->setActive(true);
    int r = g_funcCtrl->addCalc(calcTask, 1);
    registerDrawTasks();
    return r;
}

void MotherInf::checkDataVersion() {
    if (!openDataArchive()) {
        g_log.printError("error : Data file does not exist.\r\n");
        return;
    }
    char name[32];
    // The hexadecimal number is padded to four digits, so the name comes out as "mv580_0100a.ver".
    std::snprintf(name, sizeof name, "mv580_%.4x%c.ver", 0x100, 'a');
    std::free(m_versionText);
    // Cleared along with the text, so a failed load leaves neither an old pointer nor an old
    // length for checkVersionKey.
    m_versionSize = 0;
    m_versionText = loadFile(name, &m_versionSize, 0);
    if (!m_versionText) {
        m_versionSize = 0;
        g_log.printError("error : Data version is incorrect.\r\n");
    }
}

// Walks the version text line by line within its stored size. A line has the key in its first five
// characters, a space, then two numbers: "KEY12 3 4" answers 0 for the key "KEY12" with a = 3 and
// b = 4. Only five characters are compared, so anything after the fifth in `key` is ignored, while
// a shorter key matches no line.
int checkVersionKey(const char* key, int a, int b) {
    if (!key) return -1;
    if (std::strcmp(key, "debug") == 0) return 0;
    const MotherInf& m = g_mother;
    if (!m.m_versionText || m.m_versionSize <= 0) return -1;
    const char* p = reinterpret_cast<const char*>(m.m_versionText);
    const char* end = p + m.m_versionSize;
    char line[TEXT_LINE_MAX];
    while (p < end) {
        p = readTextLine(p, end, line, sizeof line);
        int x, y;
        if (std::strlen(line) > 6 && std::strncmp(line, key, 5) == 0 && line[5] == ' ' &&
            std::sscanf(line + 6, "%d %d", &x, &y) == 2 && x == a && y == b)
            return 0;
    }
    return -1;
}

int MotherInf::startUp(void* self) {
    auto* m = static_cast<MotherInf*>(self);
    // Opens the data archive, so it comes before the sound load thread starts, which may read from
    // it.
    m->checkDataVersion();
    g_gameSpeed = 1.0f;
    m->m_clearColour = 0xFF000000u;
    m->initCameras();
    // Milliseconds cut to 16 bits, the width of the generators' state: 70,000 ms gives 70,000 -
    // 65,536 = 4,464. Both generators start from the same value.
    uint32_t seed = static_cast<uint32_t>(mvp::clock().nowMicros() / 1000) & 0xFFFF;
    m->m_randSeed = seed;
    g_rand.m_state = static_cast<uint16_t>(seed);
    g_randAux.m_state = static_cast<uint16_t>(seed);
    g_sound.startLoadThread();
    if (!g_fps) FPSInf::create();
    if (g_sprtCtrl) g_sprtCtrl->initQuadBuffer();
    initFonts();
    // A failed allocation leaves a null entry; setupRenderTargets and the draw steps test for
    // that.
    for (SprtInf*& s : m->m_screenSprt)
        if (!s) s = new (std::nothrow) SprtInf();
    m->m_gameDrawHook[0] = m->m_gameDrawHook[1] = nullptr;
    return 0;
}

int MotherInf::calc(void* self) { return static_cast<MotherInf*>(self)->calcStep(); }

int MotherInf::calcStep() {
    // A close request counts once no job runs.
    if ((m_mainFlags & (kMainCloseRequest | kMainQuit2)) == kMainCloseRequest && !m_jobThread.m_running) {
        // Written directly and not through setNextScene, which would turn the quit into
        // kSceneDebug while kMainDebugScenes is set. With kMainQuit2 set as well, the comparison
        // above fails and no request is made here.
        LockHoldInf hold(LOCK_SCENE);
        m_nextScene = kSceneQuit;
    }
    g_sound.update();
    g_sound.stepFade();
    pollInput(g_main.m_active);
    if (g_sprtCtrl && g_sprtCtrl->postloadAnimStep() != 0) return kTaskQuit;
    // The window key is read only once the countdown has run out: from 3, two frames skip it and
    // the third reads it. At 0 the first test holds and the key is read in every frame.
    if (g_main.m_modeKeyCountdown <= 0 || --g_main.m_modeKeyCountdown <= 0) {
        if (g_input[0].m_pressed & kBtnWindowMode) {
            g_main.m_windowFlags |= kWinFlagModeChange;
            // Steps through the modes 0, 1, 2, 3 and back to 0.
            g_main.setWindowMode((g_main.windowMode() + 1) & 3);
        }
    }
    return switchScene();
}

// ---- Scenes ----

void MotherInf::setNextScene(int32_t code) {
    // There is one request field and no queue: a second request before the next switch replaces
    // the first.
    LockHoldInf hold(LOCK_SCENE);
    m_nextScene = (m_mainFlags & kMainDebugScenes) ? kSceneDebug : code;
}

// Comparing and writing under one lock keeps a request that another thread posts during a switch.
// If a job asks for kSceneTitleMenu while kSceneRetry is being handled, the field no longer equals
// `seen`, is left alone, and the next frame's switch acts on it.
void MotherInf::rewriteRequest(int32_t seen, int32_t code) {
    LockHoldInf hold(LOCK_SCENE);
    if (m_nextScene == seen) m_nextScene = code;
}

// Takes a copy of the request under the lock, carries it out unlocked, then records the outcome in
// m_scene under the lock again. Afterwards m_scene equals m_nextScene unless a newer request came
// in meanwhile, and that difference is what starts the next switch. The result tells the task
// system to go on, quit or restart.
int MotherInf::switchScene() {
    int32_t code, from;
    {
        LockHoldInf hold(LOCK_SCENE);
        if (m_scene == m_nextScene) return kTaskNext;
        code = m_nextScene;
        from = m_scene;
    }
    // The actions run without lock 5: they stop the job thread, and a job may take that lock.
    m_clearColour = 0xFF000000u;
    const SceneOpsInf& o = m_sceneOps;
    int32_t now = code;  // what the current scene becomes
    int result = kTaskNext;
    auto deleteGame = [&] {
        if (o.releaseGame) o.releaseGame();
    };
    auto createGame = [&](int mode) {
        if (o.createGame) o.createGame(mode);
    };
    // Can be applied more than once in a switch, since `now` follows the request: a failed boot
    // goes from kSceneBoot to kSceneBootLoading and from there to kSceneQuit.
    auto becomes = [&](int32_t c) {
        rewriteRequest(now, c);
        now = c;
    };
    switch (code) {
        case kSceneBoot:
            becomes(kSceneBootLoading);
            if (!o.createLoading || o.createLoading() != 0) {
                becomes(kSceneQuit);
                releaseScenes();
                result = kTaskQuit;
            }
            break;
        case kSceneDebug: break;
        case kSceneQuit:
            releaseScenes();
            result = kTaskQuit;
            break;
        case kSceneTitle:
            if (from == kSceneBootLoading || from == kSceneDebug) {
                if (o.createTitle) o.createTitle(kTitleFromBoot);
            } else if (from == kSceneGame) {
                m_freshStart = 1;
                // The mode must be read while the game still exists; after deleteGame there is no
                // game to ask.
                bool replay = o.gameMode && o.gameMode() == kGameReplay;
                deleteGame();
                if (o.createTitle) o.createTitle(replay ? kTitleFromReplay : kTitleFromGame);
            }
            break;
        case kSceneGame:
            m_freshStart = 1;
            createGame(kGamePlay);
            break;
        case kSceneRetry:
        case kSceneRetryReplay:
            m_freshStart = 0;
            deleteGame();
            if (o.reselectScene) o.reselectScene();
            // The retry is recorded as kSceneGame. Had m_scene kept kSceneRetry, a second retry
            // would equal it and be ignored, and the title cases would not recognise a running
            // game.
            becomes(kSceneGame);
            // Tests `code`, which still holds the request; `now` is kSceneGame by this point for
            // both kinds of retry.
            createGame(code == kSceneRetry ? kGamePlay : kGameReplay);
            break;
        case kSceneNextScene:
            m_freshStart = 1;
            deleteGame();
            // Runs between the two games, after the old one is gone and before the new one is
            // created.
            if (o.selectNextScene) o.selectNextScene();
            becomes(kSceneGame);
            createGame(kGamePlay);
            break;
        case kSceneReplay:
            becomes(kSceneGame);
            m_freshStart = 1;
            createGame(kGameReplay);
            break;
        case kSceneRestartScene:
            // Unlike kSceneRetry, this leaves out reselectScene and goes straight from the old
            // game to a new one.
            m_freshStart = 0;
            deleteGame();
            becomes(kSceneGame);
            createGame(kGamePlay);
            break;
        case kSceneTitleMenu:
            if (from == kSceneDebug) {
                becomes(kSceneTitle);
                if (o.createTitle) o.createTitle(kTitleFromGame);
            } else if (from == kSceneGame) {
                m_freshStart = 1;
                deleteGame();
                becomes(kSceneTitle);
                if (o.createTitle) o.createTitle(kTitleFromGame);
            }
            break;
        case kSceneRestart:
            releaseScenes();
            result = kTaskRestart;
            break;
        default:
            // No screen asks for any other code: a stray request is dropped, so the running scene
            // stays what it is and later requests still find it.
            rewriteRequest(code, from);
            return kTaskNext;
    }
    LockHoldInf hold(LOCK_SCENE);
    m_prevScene = from;
    m_scene = now;
    return result;
}

// Reached from a quit, a restart, a failed boot and shutdown, so it can run more than once; the
// release functions must cope with an object that is already gone or was never made.
void MotherInf::releaseScenes() {
    const SceneOpsInf& o = m_sceneOps;
    if (o.releaseGame) o.releaseGame();
    if (o.titleExists && o.titleExists()) {
        // Stopped before the title is deleted, so no job is running while its object goes away.
        m_jobThread.stop();
        if (o.releaseTitle) o.releaseTitle();
    }
    if (o.releaseLoading) o.releaseLoading();
    if (o.releaseReplay) o.releaseReplay();
    HelpInf::release();
    m_freshStart = 1;
    selectSleepEntry(0);
}

int MotherInf::StartSubThread(JobFn job, void* arg) {
    // The previous job is stopped outside lock 6, so a job that starts another cannot block us.
    m_jobThread.stop();
    LockHoldInf hold(LOCK_JOB);
    m_jobThread.start(job, arg);
    return 0;
}

// Asks the calling thread's own ThreadInf, not m_jobThread, so it also serves loaders on other
// threads. A thread without one gets its answer from the main flags alone.
bool MotherInf::jobStopping() const {
    const ThreadInf* t = ThreadInf::current();
    return (m_mainFlags.load() & (kMainCloseRequest | kMainQuit2)) || (t && t->m_quitRequest.load());
}

void MotherInf::endJob() {
    if (ThreadInf* t = ThreadInf::current()) t->m_quitRequest.store(1);
    // Cleared last, because calcStep takes a zero here as leave to act on a close request and
    // release the scenes. A job must not touch scene data after this.
    m_jobThread.m_running.store(0);
}

void MotherInf::shutdown() {
    // Music commands left in the queue are worked off; without an audio device they are
    // dropped, and a queue that does not drain is given up after about two seconds.
    for (int i = 0; i < 200 && g_sound.update() != 0; i++) mvp::clock().sleepMs(10);
    g_sound.requestAbort();
    g_sound.waitThreads();  // the wave loader may be reading the data archive closed below
    m_jobThread.stop();
    // checkVersionKey reads this text without a lock, so it is freed only after the threads have
    // been stopped.
    std::free(m_versionText);
    m_versionText = nullptr;
    m_versionSize = 0;
    releaseScenes();
    FPSInf::release();
    g_sound.queueCommand(BGM_CMD_DELETE, 0, "dummy");
    releaseFonts();
    releaseTextSurface();
    closeDataArchive();
    for (SprtInf*& s : m_screenSprt) {
        delete s;
        s = nullptr;
    }
    m_textGroup = nullptr;
    releaseRenderTargets();
}

void MotherInf::endLoadingIcon() {
    if (m_loadingIconState != 1) return;
    if (g_sprtCtrl)
        for (int32_t id : m_loadingIcon) g_sprtCtrl->setInterrupt(id, 1);
    // Back to 0, whereas an abort leaves 2; in both cases further calls do nothing until the state
    // is 1 again.
    m_loadingIconState = 0;
}

void MotherInf::abortLoadingIcon() {
    if (m_loadingIconState != 1) return;
    if (g_sprtCtrl)
        for (int32_t id : m_loadingIcon) g_sprtCtrl->setInterrupt(id, 2);
    m_loadingIconState = 2;
}

// ---- Screenshots ----

namespace {
// A shot is the whole back buffer: one frame.
constexpr int kShotW = mvp::kFrameWidth, kShotH = mvp::kFrameHeight;
}  // namespace

int snapShotScreen(const char* path) {
    mvp::GfxDevice* d = g_main.m_device;
    if (!d || !path) return 1;
    if (d->is16bit()) {
        g_log.print("Couldn't use 16 bit.\r\n");
        return 1;
    }
    std::vector<uint8_t> src;
    try {
        // The cast makes the whole product a size_t. At four bytes a pixel, 640 x 480 needs
        // 1,228,800 bytes.
        src.resize(static_cast<size_t>(kShotW) * kShotH * 4);
    } catch (const std::bad_alloc&) {
        g_log.print("snapShotScreen : 確保しくり\r\n");
        return 1;
    }
    if (d->readBackBuffer(src.data(), kShotW * 4) != 0) {
        g_log.print("error ? .\\src\\game\\mother\r\n");
        return 1;
    }
    std::vector<uint8_t> file;
    if (mvp::encodeBmp24(src.data(), kShotW, kShotH, kShotW * 4, &file) != 0) {
        g_log.print("snapShotScreen : 確保しくり\r\n");
        return 1;
    }
    // Written before returning, so that a failed write is reported; the next shot cannot
    // overtake it either.
    if (fileOpenWrite(path) != 0) return 1;
    int w = fileWrite(file.data(), static_cast<int>(file.size()));
    // The file is closed even when the write failed, so both results are collected before either
    // is judged.
    int c = fileClose();
    return (w == 0 && c == 0) ? 0 : 1;
}

// ---- Hooks into the start-up and the loop ----

void installGameHooks() {
    GameHooksInf& h = g_gameHooks;
    // These are addresses of the root's own members, not copies, so core and the root see each
    // other's changes. g_mother has static storage, which keeps them valid while the loop runs.
    h.m_settings = &g_mother.m_config;
    h.m_mainFlags = &g_mother.m_mainFlags;
    h.m_asyncPresent = &g_mother.m_asyncPresent;
    h.m_windowRect = g_mother.m_windowRect;
    h.m_loadConfig = [](const char* folder) { return g_mother.loadConfig(folder); };
    h.m_saveConfig = [](const char* folder) { return g_mother.m_config.save(folder); };
    h.m_initialize = [] { return g_mother.initialize(); };
    h.m_shutdown = [] { g_mother.shutdown(); };
    h.m_stopJobThread = [] { g_mother.stopJobThread(); };
    h.m_beginFrame = [] { g_mother.selectCamera2D(kBlockScreen); };
    h.m_beforeDraw = [] {
        // "Unknown" gets disableFog past its early return, so the device's fog state is really
        // written before drawing, whatever the root last believed it to be.
        g_mother.m_fogState = 0xFF;
        g_mother.disableFog();
    };
    h.m_releaseRenderTargets = [] { g_mother.releaseRenderTargets(); };
    h.m_setupRenderTargets = [] { g_mother.setupRenderTargets(); };
    h.m_snapShotScreen = snapShotScreen;
    installManagers();
}
