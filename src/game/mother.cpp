#include "game/mother.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/hooks.h"
#include "core/kovfile.h"
#include "core/kovinput.h"
#include "core/main.h"
#include "core/screen.h"
#include "core/sound.h"
#include "core/sprtctrl.h"
#include "core/sprtlib.h"
#include "core/sprttext.h"
#include "game/fps.h"
#include "game/game.h"
#include "game/help.h"
#include "game/loading.h"
#include "game/player.h"
#include "game/replay.h"
#include "game/score.h"
#include "game/title.h"
#include "pack/_ArcMngr.h"
#include "platform/byteorder.h"
#include "platform/clock.h"

MotherInf g_mother;

namespace {

mvp::GfxDevice* device() { return g_main.m_device; }

mvp::Vec3 toMvp(const Vec3& v) { return {v.x, v.y, v.z}; }

Vec3 add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

Vec3 normalized(const Vec3& v) {
    float l = vecLength(v);
    // A zero vector stays zero, so a degenerate camera never yields NaNs.
    return l > 0.0f ? Vec3{v.x / l, v.y / l, v.z / l} : Vec3{0.0f, 0.0f, 0.0f};
}

Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

int createLoadingScene() { return LoadingInf::create() ? 0 : -1; }
void releaseLoadingScene() { delete g_loading; }
void createTitleScene(int mode) { TitleInf::create(mode); }
void releaseTitleScene() { delete g_title; }
bool titleSceneExists() { return g_title != nullptr; }
void createGameScene(int mode) { GameInf::create(mode); }
void releaseGameScene() { delete g_game; }
int gameSceneMode() { return g_game ? g_game->m_mode : -1; }
void releaseReplayScene() { ReplayInf::destroy(g_replay); }

// The device's states with fog or depth writes changed.
void setFogEnable(bool on) {
    if (mvp::GfxDevice* d = device()) {
        mvp::RenderStates rs = d->renderStates();
        rs.m_fogEnable = on;
        d->setRenderStates(rs);
    }
}

void setDepthWrite(bool on) {
    if (mvp::GfxDevice* d = device()) {
        mvp::RenderStates rs = d->renderStates();
        rs.m_depthWrite = on;
        d->setRenderStates(rs);
    }
}

}  // namespace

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
    std::free(m_versionText);
    m_versionText = nullptr;
}

int MotherInf::loadConfig(const char* dataFolder) { return m_config.load(dataFolder, &m_asyncPresent); }

int MotherInf::windowMode() const { return g_main.windowMode(); }

// ---- Registration, start-up and the calc task ----

const SprtCameraInf* MotherInf::sprtCamera(int block) {
    if (block < 0 || block > 2) block = 1;
    const CameraInf& c = m_cameras[block];
    SprtCameraInf& o = m_sprtCameras[block];
    o.m_viewport = c.m_viewport;
    o.m_view = c.m_view;
    o.m_proj = c.m_projection;
    o.m_pos = c.m_position;
    o.m_side = c.m_side;
    return &o;
}

void installSprtCtrlHooks() {
    SprtCtrlHooksInf& h = g_sprtCtrlHooks;
    h.camera = [](int block) { return g_mother.sprtCamera(block); };
    h.selectCamera = [](int block) { g_mother.selectCamera2D(block); };
    h.fogOffIfSet = [] {
        if (g_mother.m_fogState != 0) g_mother.disableFog();
    };
    h.disableFog = [] { g_mother.disableFog(); };
    h.enableFog = [] { g_mother.enableFog(); };
    // The sprite scripts' stage camera is the play-field block, into which the stage background
    // writes its camera and the camera's movement of the frame.
    g_sprtEnv.stageCamera = [](Vec3* pos, Vec3* dir, Vec3* move) {
        const CameraInf& c = g_mother.m_cameras[0];
        *pos = c.m_position;
        *dir = normalized(c.m_direction);
        *move = c.m_move;
    };
    h.clearShake = [] {
        g_mother.m_cameras[2].m_sprtOffset[0] = g_mother.m_cameras[2].m_sprtOffset[1] = 0.0f;
    };
    // A loader on a thread that is being stopped gives up as well, so stopping it cannot hang.
    h.quitRequested = [] {
        ThreadInf* t = ThreadInf::current();
        return ((g_mother.m_mainFlags & (kMainCloseRequest | kMainQuit2)) || (t && t->m_quitRequest.load()))
                   ? 1
                   : 0;
    };
}

int MotherInf::initialize() {
    m_scene = kSceneNone;
    m_nextScene = kSceneBoot;
    m_freshStart = 0;
    if (!g_funcCtrl) return 0;
    // The start-up made the session's sprite manager; the root gives it its view blocks.
    installSprtCtrlHooks();
    funcChainInf* calcTask = funcChainInf::create(calc);
    if (!calcTask) return 0;
    calcTask->m_onRegister = startUp;
    calcTask->m_user = this;
    calcTask->setActive(true);
    int r = g_funcCtrl->addCalc(calcTask, 1);
    registerDrawTasks();
    return r;
}

void MotherInf::registerDrawTasks() {
    static const struct {
        TaskFunc m_func;
        int32_t m_priority;
    } draws[] = {{drawClear, 1},   {drawIntoB, 12},  {drawAIntoB, 14},  {drawIntoA, 38},
                 {drawBIntoA, 40}, {drawToBack, 50}, {drawAToBack, 51}, {drawEnd, 74}};
    for (const auto& d : draws) g_funcCtrl->addDrawActive(d.m_func, this, d.m_priority);
}

void MotherInf::checkDataVersion() {
    if (!openDataArchive()) {
        g_log.printError("error : Data file does not exist.\r\n");
        return;
    }
    char name[32];
    std::snprintf(name, sizeof name, "mv580_%.4x%c.ver", 0x100, 'a');
    std::free(m_versionText);
    m_versionSize = 0;
    m_versionText = loadFile(name, &m_versionSize, 0);
    if (!m_versionText) {
        m_versionSize = 0;
        g_log.printError("error : Data version is incorrect.\r\n");
    }
}

void MotherInf::initCameras() {
    for (CameraInf& c : m_cameras) c = CameraInf{};
    bool playField = (m_mainFlags & kMainPlayFieldViewport) != 0;
    for (int i = 0; i < 3; i++) {
        CameraInf& c = m_cameras[i];
        c.m_position = {0.0f, 0.0f, i == 1 ? 0.0f : 1000.0f};
        c.m_up = {0.0f, 1.0f, 0.0f};
        c.m_fov = kPi / 6.0f;
        c.m_viewport.m_minZ = 0.0f;
        c.m_viewport.m_maxZ = 1.0f;
    }
    auto setVp = [](CameraInf& c, int x, int y, int w, int h) {
        c.m_viewport.m_x = x;
        c.m_viewport.m_y = y;
        c.m_viewport.m_width = w;
        c.m_viewport.m_height = h;
    };
    if (playField) setVp(m_cameras[0], 128, 16, 384, 448);
    else setVp(m_cameras[0], 0, 0, 640, 480);
    setVp(m_cameras[1], 0, 0, 640, 480);
    m_cameras[1].m_flag = 1;
    if (playField) setVp(m_cameras[2], 109, 0, 422, 480);
    else setVp(m_cameras[2], 0, 0, 512, 512);
    m_camera = &m_cameras[1];
    m_cameraIndex = 1;
    g_screenShakeOffset = m_cameras[2].m_sprtOffset;
}

int MotherInf::startUp(void* self) {
    auto* m = static_cast<MotherInf*>(self);
    m->checkDataVersion();
    g_gameSpeed = 1.0f;
    m->m_clearColour = 0xFF000000u;
    m->initCameras();
    uint32_t seed = static_cast<uint32_t>(mvp::clock().nowMicros() / 1000) & 0xFFFF;
    m->m_randSeed = seed;
    g_rand.m_state = static_cast<uint16_t>(seed);
    g_randAux.m_state = static_cast<uint16_t>(seed);
    g_sound.startLoadThread();
    if (!g_fps) FPSInf::create();
    if (g_sprtCtrl) g_sprtCtrl->initQuadBuffer();
    initFonts();
    for (SprtInf*& s : m->m_screenSprt)
        if (!s) s = new (std::nothrow) SprtInf();
    m->m_gameDrawHook[0] = m->m_gameDrawHook[1] = nullptr;
    return 0;
}

int MotherInf::calc(void* self) { return static_cast<MotherInf*>(self)->calcStep(); }

int MotherInf::calcStep() {
    // A close request counts once no job runs.
    if ((m_mainFlags & (kMainCloseRequest | kMainQuit2)) == kMainCloseRequest && !m_jobThread.m_running) {
        LockHoldInf hold(LOCK_SCENE);
        m_nextScene = kSceneQuit;
    }
    g_sound.update();
    g_sound.stepFade();
    pollInput(g_main.m_active);
    if (g_sprtCtrl && g_sprtCtrl->postloadAnimStep() != 0) return kTaskQuit;
    if (g_main.m_modeKeyCountdown <= 0 || --g_main.m_modeKeyCountdown <= 0) {
        if (g_input[0].m_pressed & kBtnWindowMode) {
            g_main.m_windowFlags |= kWinFlagModeChange;
            g_main.setWindowMode((g_main.windowMode() + 1) & 3);
        }
    }
    return switchScene();
}

// ---- Scenes ----

void MotherInf::setNextScene(int32_t code) {
    LockHoldInf hold(LOCK_SCENE);
    m_nextScene = (m_mainFlags & kMainDebugScenes) ? kSceneDebug : code;
}

void MotherInf::rewriteRequest(int32_t seen, int32_t code) {
    LockHoldInf hold(LOCK_SCENE);
    if (m_nextScene == seen) m_nextScene = code;
}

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
            becomes(kSceneGame);
            createGame(code == kSceneRetry ? kGamePlay : kGameReplay);
            break;
        case kSceneNextScene:
            m_freshStart = 1;
            deleteGame();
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

void MotherInf::releaseScenes() {
    const SceneOpsInf& o = m_sceneOps;
    if (o.releaseGame) o.releaseGame();
    if (o.titleExists && o.titleExists()) {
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

void MotherInf::shutdown() {
    // Music commands left in the queue are worked off; without an audio device they are
    // dropped, and a queue that does not drain is given up after about two seconds.
    for (int i = 0; i < 200 && g_sound.update() != 0; i++) mvp::clock().sleepMicros(10000);
    g_sound.requestAbort();
    g_sound.waitThreads();  // the wave loader may be reading the data archive closed below
    m_jobThread.stop();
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

// ---- Cameras ----

void MotherInf::flush() {
    if (g_sprtCtrl) g_sprtCtrl->flushBatch();
}

void MotherInf::copySprtOffset(const CameraInf* c) {
    if (!g_sprtCtrl) return;
    g_sprtCtrl->m_drawOffsetX = c->m_sprtOffset[0];
    g_sprtCtrl->m_drawOffsetY = c->m_sprtOffset[1];
}

Vec3 cameraProject(const Vec3& p, const CameraInf* c) {
    const mvp::Mat4 m = mvp::multiply(c->m_view, c->m_projection);
    float x = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0];
    float y = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1];
    float z = p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2];
    float w = p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + m.m[3][3];
    if (w == 0.0f) return {0.0f, 0.0f, -1.0f};
    x /= w;
    y /= w;
    z /= w;
    const mvp::Viewport& v = c->m_viewport;
    return {v.m_x + (1.0f + x) * v.m_width / 2.0f, v.m_y + (1.0f - y) * v.m_height / 2.0f,
            v.m_minZ + z * (v.m_maxZ - v.m_minZ)};
}

void MotherInf::applyCamera2D(CameraInf* c) {
    flush();
    float w = static_cast<float>(c->m_viewport.m_width);
    float h = static_cast<float>(c->m_viewport.m_height);
    c->m_view =
        mvp::lookAtLH({w / 2, h / 2, (h / 2) / tanF(kPi / 20.0f)}, {w / 2, h / 2, 0.0f}, {0.0f, -1.0f, 0.0f});
    c->m_projection = mvp::perspectiveFovLH(kPi / 10.0f, w / h, 1.0f, 10000.0f);
    if (mvp::GfxDevice* d = device()) {
        d->setTransform(mvp::kTransformView, c->m_view);
        d->setTransform(mvp::kTransformProjection, c->m_projection);
    }
    copySprtOffset(c);
}

void MotherInf::applyCamera(CameraInf* c) {
    flush();
    float w = static_cast<float>(c->m_viewport.m_width);
    float h = static_cast<float>(c->m_viewport.m_height);
    Vec3 eye = add(c->m_position, c->m_eyeOffset);
    Vec3 at = add(c->m_position, c->m_direction);
    c->m_view = mvp::lookAtLH(toMvp(eye), toMvp(at), toMvp(c->m_up));
    c->m_projection = mvp::perspectiveFovLH(c->m_fov, w / h, 30.0f, 1800.0f);
    if (mvp::GfxDevice* d = device()) {
        d->setTransform(mvp::kTransformView, c->m_view);
        d->setTransform(mvp::kTransformProjection, c->m_projection);
    }
    c->m_side = normalized(cross(c->m_direction, c->m_up));
    copySprtOffset(c);
}

void MotherInf::selectCamera(int i) {
    if (i < 0 || i > 2) return;
    m_camera = &m_cameras[i];
    applyCamera(m_camera);
    if (mvp::GfxDevice* d = device()) d->setViewport(m_camera->m_viewport);
    m_cameraIndex = i;
}

void MotherInf::selectCamera2D(int i) {
    if (i < 0 || i > 2) return;
    m_camera = &m_cameras[i];
    applyCamera2D(m_camera);
    if (mvp::GfxDevice* d = device()) d->setViewport(m_camera->m_viewport);
    m_cameraIndex = i;
}

// ---- Render targets and the frame composition ----

void MotherInf::setupRenderTargets() {
    if (m_targetA) return;
    SprtGroupInf* g = g_sprtCtrl ? g_sprtCtrl->m_slots[0].load() : nullptr;
    m_textGroup = g;
    auto target = [g](int entry) -> mvp::TextureId {
        if (!g || !g->m_textures || entry >= g->m_entryCount) return 0;
        const SprtGroupTexInf& t = g->m_textures[entry];
        return (t.m_flags & kTexRenderTarget) ? t.m_texture : 0;
    };
    m_targetA = target(2);
    if (m_targetA && m_screenSprt[0]) m_screenSprt[0]->startScript(g, 82);
    // Without render targets everything is drawn to the back buffer; block 2 then is block 0.
    if (!m_targetA) m_cameras[2] = m_cameras[0];
    m_targetB = target(3);
    if (m_targetB && m_screenSprt[1]) m_screenSprt[1]->startScript(g, 85);
    if (m_targetA && m_screenSprt[2]) m_screenSprt[2]->startScript(g, 82);
}

void MotherInf::releaseRenderTargets() {
    m_targetA = 0;
    m_targetB = 0;
}

bool MotherInf::targetsReady() const {
    mvp::GfxDevice* d = device();
    // A handle whose texture went (its animation file was released) names nothing any more.
    return d && m_targetA && m_targetB && d->textureExists(m_targetA) && d->textureExists(m_targetB);
}

void MotherInf::clearRect() {
    if (mvp::GfxDevice* d = device()) {
        d->setViewport(m_cameras[2].m_viewport);
        d->clear(mvp::kClearColor | mvp::kClearDepth, m_clearColour, 1.0f);
    }
}

void MotherInf::setBlendAdd() {
    if (mvp::GfxDevice* d = device()) {
        if (d->renderStates().m_blendOp == mvp::BlendOp::Add) return;
        mvp::RenderStates rs = d->renderStates();
        rs.m_blendOp = mvp::BlendOp::Add;
        d->setRenderStates(rs);
    }
}

// The next target: flush what was drawn into the last one, switch, clear block 2's rectangle.
void MotherInf::switchTarget(uint32_t target) {
    flush();
    mvp::GfxDevice* d = device();
    if (d->setRenderTarget(target) != 0) return;
    clearRect();
}

void MotherInf::drawScreenSprite(int i) {
    if (g_sprtCtrl && m_screenSprt[i]) g_sprtCtrl->drawSprtNow(m_screenSprt[i]);
}

void MotherInf::drawLayer(int layer) {
    if (g_sprtCtrl) g_sprtCtrl->drawLayer(layer);
}

int MotherInf::drawClear(void* self) {
    auto* m = static_cast<MotherInf*>(self);
    if (mvp::GfxDevice* d = device()) {
        bool targets = m->targetsReady();
        d->setRenderTarget(0);
        d->setViewport(mvp::Viewport());
        d->clear(mvp::kClearColor | mvp::kClearDepth, targets ? 0xFFFFFFFFu : m->m_clearColour, 1.0f);
        if (targets && d->setRenderTarget(m->m_targetA) == 0) m->clearRect();
    }
    if (g_sprtCtrl) {
        g_sprtCtrl->m_drawOffsetX = g_sprtCtrl->m_drawOffsetY = 0.0f;
        g_sprtCtrl->invalidateStates();
    }
    // Block 1 is the full-screen 2D block: applied with the 2D projection, since its position
    // and direction are zero and a look-at camera on it would be degenerate.
    m->selectCamera2D(1);
    return kTaskNext;
}

int MotherInf::drawIntoB(void* self) {
    auto* m = static_cast<MotherInf*>(self);
    if (m->targetsReady()) m->switchTarget(m->m_targetB);
    return kTaskNext;
}

int MotherInf::drawAIntoB(void* self) {
    auto* m = static_cast<MotherInf*>(self);
    if (m->targetsReady()) {
        m->setBlendAdd();
        m->drawScreenSprite(0);
    }
    m->drawLayer(29);
    m->flush();
    if (auto hook = m->m_gameDrawHook[0].load()) hook();
    return kTaskNext;
}

int MotherInf::drawIntoA(void* self) {
    auto* m = static_cast<MotherInf*>(self);
    if (m->targetsReady()) m->switchTarget(m->m_targetA);
    return kTaskNext;
}

int MotherInf::drawBIntoA(void* self) {
    auto* m = static_cast<MotherInf*>(self);
    if (m->targetsReady()) {
        m->setBlendAdd();
        m->drawScreenSprite(1);
    }
    m->drawLayer(30);
    m->flush();
    if (auto hook = m->m_gameDrawHook[1].load()) hook();
    return kTaskNext;
}

int MotherInf::drawToBack(void* self) {
    auto* m = static_cast<MotherInf*>(self);
    if (!m->targetsReady()) return kTaskNext;
    m->flush();
    mvp::GfxDevice* d = device();
    d->setRenderTarget(0);
    d->setViewport(mvp::Viewport());
    d->clear(mvp::kClearColor | mvp::kClearDepth, m->m_clearColour, 1.0f);
    return kTaskNext;
}

int MotherInf::drawAToBack(void* self) {
    auto* m = static_cast<MotherInf*>(self);
    if (!m->targetsReady()) return kTaskNext;
    m->drawScreenSprite(2);
    if (SprtInf* s = m->m_screenSprt[2]) {
        s->m_imageNo = -1;
        s->m_scriptNo = -1;
    }
    m->flush();
    return kTaskNext;
}

int MotherInf::drawEnd(void* self) {
    auto* m = static_cast<MotherInf*>(self);
    m->flush();
    m->m_cameras[0].m_sprtOffset[0] = 0.0f;
    m->m_cameras[0].m_sprtOffset[1] = 0.0f;
    return kTaskNext;
}

// ---- Fog and depth writes ----

void MotherInf::enableFog() {
    if (m_fogState == 1) return;
    flush();
    m_fogState = 1;
    setFogEnable(true);
}

void MotherInf::disableFog() {
    if (m_fogState == 0) return;
    flush();
    m_fogState = 0;
    setFogEnable(false);
}

void MotherInf::enableDepthWrite() {
    if (m_depthWriteState == 1) return;
    flush();
    m_depthWriteState = 1;
    setDepthWrite(true);
}

void MotherInf::disableDepthWrite() {
    if (m_depthWriteState == 0) return;
    flush();
    m_depthWriteState = 0;
    setDepthWrite(false);
}

// ---- Strip sprites and the loading icon ----

int32_t* createStripSprt(int32_t* outId, int n, bool upper) {
    *outId = 0;
    if (!g_sprtCtrl || n < 0 || n > kSprtMaxPairs) return outId;
    g_sprtCtrl->createSprt(outId, nullptr, g_sprtCtrl->m_slots[0].load(), upper ? 85 : 82, upper ? 30 : 29,
                           0);
    SprtInf* s = g_sprtCtrl->getSprt(*outId);
    if (!s) return outId;
    s->freeVtx();
    auto* v =
        static_cast<sprtVERTEXC*>(std::calloc(static_cast<size_t>(n > 0 ? 2 * n : 1), sizeof(sprtVERTEXC)));
    if (!v) {
        s->setRenderType(0);
        return outId;
    }
    for (int i = 0; i < 2 * n; i++) {
        v[i].z = 0.0f;
        v[i].rhw = 1.0f;
        v[i].color = 0xFFFFFFFFu;
    }
    s->m_vtx = v;
    s->m_vtxPairs = n;
    if (n >= 3) {
        s->setRenderType(12);
        s->m_i[0] = n;
    } else {
        s->setRenderType(0);
    }
    return outId;
}

void MotherInf::endLoadingIcon() {
    if (m_loadingIconState != 1) return;
    if (g_sprtCtrl)
        for (int32_t id : m_loadingIcon) g_sprtCtrl->setInterrupt(id, 1);
    m_loadingIconState = 0;
}

void MotherInf::abortLoadingIcon() {
    if (m_loadingIconState != 1) return;
    if (g_sprtCtrl)
        for (int32_t id : m_loadingIcon) g_sprtCtrl->setInterrupt(id, 2);
    m_loadingIconState = 2;
}

// ---- Music ----

void bgmWavName(const char* name, char* out, int cap) {
    if (cap <= 0) return;
    if (!name) name = "";
    const char* dot = std::strrchr(name, '.');
    const char* slash = std::strrchr(name, '/');
    const char* bslash = std::strrchr(name, '\\');
    if (bslash > slash) slash = bslash;
    // A dot inside a folder name is no extension.
    int stem =
        (dot && (!slash || dot > slash)) ? static_cast<int>(dot - name) : static_cast<int>(std::strlen(name));
    std::snprintf(out, static_cast<size_t>(cap), "%.*s.wav", stem, name);
}

void loadBgm(int slot, const char* name) {
    char wav[BGM_NAME_SIZE];
    bgmWavName(name, wav, sizeof wav);
    g_sound.queueCommand(BGM_CMD_PRELOAD, slot, wav);
}

void playBgm(int slot, int track) {
    if (g_score) g_score->markSongHeard(track);
    if (g_mother.m_config.m_options & ConfigInf::kOptMusicInMemory)
        g_sound.queueCommand(BGM_CMD_DELETE, 0, "dummy");
    g_sound.queueCommand(BGM_CMD_PLAY, slot, "dummy");
}

void haltBgm() {
    bool memory = (g_mother.m_config.m_options & ConfigInf::kOptMusicInMemory) != 0;
    g_sound.queueCommand(memory ? BGM_CMD_DELETE : BGM_CMD_STOP, 0, "dummy");
}

void fadeOutBgm(float seconds) {
    float s = (g_gameSpeed != 0.0f && g_gameSpeed <= 1.0f) ? seconds / g_gameSpeed : seconds;
    // Whole seconds; a fade under a second stops the music at once.
    if (!(s > 0.0f)) s = 0.0f;
    if (s > 1.0e6f) s = 1.0e6f;
    g_sound.queueFade(static_cast<float>(static_cast<int>(s)));
}

int bgmEnabled() {
    uint8_t mode = g_mother.m_config.m_musicMode;
    return (mode == 1 || mode == 2) ? 0 : -1;
}

// ---- Data version ----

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

// ---- Screenshots ----

namespace {
constexpr int kShotW = 640, kShotH = 480, kShotPixelBytes = kShotW * kShotH * 3;
}  // namespace

std::vector<uint8_t> makeBmp640(const uint8_t* bgrx, int pitch) {
    std::vector<uint8_t> file;
    try {
        file.assign(54 + kShotPixelBytes, 0);
    } catch (const std::bad_alloc&) {
        return {};
    }
    uint8_t* f = file.data();
    f[0] = 'B';
    f[1] = 'M';
    writeLe32(f + 2, 54 + kShotPixelBytes);
    writeLe32(f + 10, 54);
    writeLe32(f + 14, 40);
    writeLe32(f + 18, kShotW);
    writeLe32(f + 22, kShotH);
    writeLe16(f + 26, 1);
    writeLe16(f + 28, 24);
    uint8_t* out = f + 54;
    for (int y = kShotH - 1; y >= 0; y--) {  // bottom-up
        const uint8_t* row = bgrx + static_cast<size_t>(y) * pitch;
        for (int x = 0; x < kShotW; x++) {
            *out++ = row[4 * x + 0];
            *out++ = row[4 * x + 1];
            *out++ = row[4 * x + 2];
        }
    }
    return file;
}

int snapShotScreen(const char* path) {
    mvp::GfxDevice* d = device();
    if (!d || !path) return 1;
    if (d->is16bit()) {
        g_log.print("Couldn't use 16 bit.\r\n");
        return 1;
    }
    std::vector<uint8_t> src;
    try {
        src.resize(static_cast<size_t>(kShotW) * kShotH * 4);
    } catch (const std::bad_alloc&) {
        g_log.print("snapShotScreen : 確保しくり\r\n");
        return 1;
    }
    if (d->readBackBuffer(src.data(), kShotW * 4) != 0) {
        g_log.print("error ? .\\src\\game\\mother\r\n");
        return 1;
    }
    std::vector<uint8_t> file = makeBmp640(src.data(), kShotW * 4);
    if (file.empty()) {
        g_log.print("snapShotScreen : 確保しくり\r\n");
        return 1;
    }
    // Written before returning, so that a failed write is reported; the next shot cannot
    // overtake it either.
    if (fileOpenWrite(path) != 0) return 1;
    int w = fileWrite(file.data(), static_cast<int>(file.size()));
    int c = fileClose();
    return (w == 0 && c == 0) ? 0 : 1;
}

// ---- Hooks into the start-up and the loop ----

void installGameHooks() {
    GameHooksInf& h = g_gameHooks;
    h.m_settings = &g_mother.m_config;
    h.m_mainFlags = &g_mother.m_mainFlags;
    h.m_asyncPresent = &g_mother.m_asyncPresent;
    h.m_windowRect = g_mother.m_windowRect;
    h.m_loadConfig = [](const char* folder) { return g_mother.loadConfig(folder); };
    h.m_saveConfig = [](const char* folder) { return g_mother.m_config.save(folder); };
    h.m_initialize = [] { return g_mother.initialize(); };
    h.m_shutdown = [] { g_mother.shutdown(); };
    h.m_stopJobThread = [] { g_mother.stopJobThread(); };
    h.m_beginFrame = [] { g_mother.selectCamera2D(1); };
    h.m_beforeDraw = [] {
        g_mother.m_fogState = 0xFF;
        g_mother.disableFog();
    };
    h.m_releaseRenderTargets = [] { g_mother.releaseRenderTargets(); };
    h.m_setupRenderTargets = [] { g_mother.setupRenderTargets(); };
    h.m_snapShotScreen = snapShotScreen;
    installManagers();
}
