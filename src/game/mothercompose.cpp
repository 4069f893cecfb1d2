// The root's frame composition: the view blocks, the render targets and the eight draw tasks
// that compose a frame through them, fog and depth writes, and the strip sprites.
#include <cstdlib>

#include "core/main.h"
#include "core/playfield.h"
#include "core/screen.h"
#include "core/sprtctrl.h"
#include "core/sprtlib.h"
#include "game/mother.h"

namespace {

// Every 3D block's eye before a scene places it, and its field of view.
constexpr float kBlockEyeZ = 1000.0f;
// 30 degrees, as radians.
constexpr float kBlockFov = kPi / 6.0f;

// May be null, so the code below tests the result or relies on targetsReady, which includes that
// test.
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

// The device's states with fog or depth writes changed.
void setFogEnable(bool on) {
    if (mvp::GfxDevice* d = device()) {
        // Reads the full state record, changes one field and writes it back, so the other states
        // keep their values.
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

// ---- Cameras ----

const SprtCameraInf* MotherInf::sprtCamera(int block) {
    // A block number out of range falls back to the screen block. The result points into
    // m_sprtCameras, so the address stays good, but its contents are a snapshot that the next call
    // for the same block refreshes. The position is handed over without the eye offset.
    if (block < kBlockPlayfield || block > kBlockTargets) block = kBlockScreen;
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
        const CameraInf& c = g_mother.m_cameras[kBlockPlayfield];
        *pos = c.m_position;
        *dir = normalized(c.m_direction);
        *move = c.m_move;
    };
    h.clearShake = [] {
        // The same two floats that g_screenShakeOffset points to, set up in initCameras.
        CameraInf& c = g_mother.m_cameras[kBlockTargets];
        c.m_sprtOffset[0] = c.m_sprtOffset[1] = 0.0f;
    };
    // A loader on a thread that is being stopped gives up as well, so stopping it cannot hang.
    h.quitRequested = [] { return g_mother.jobStopping() ? 1 : 0; };
}

void MotherInf::initCameras() {
    for (CameraInf& c : m_cameras) c = CameraInf{};
    // kMainAtStart is 0x4240 and contains the 0x4000 bit, so the play-field geometry applies
    // unless that bit was cleared before start-up.
    bool playField = (m_mainFlags & kMainPlayFieldViewport) != 0;
    for (int i = 0; i < kBlockCount; i++) {
        CameraInf& c = m_cameras[i];
        // The direction stays zero here. A 3D block needs one before applyCamera is used on it,
        // since otherwise eye and target are the same point.
        c.m_position = {0.0f, 0.0f, i == kBlockScreen ? 0.0f : kBlockEyeZ};
        c.m_up = {0.0f, 1.0f, 0.0f};
        c.m_fov = kBlockFov;
        c.m_viewport.m_minZ = 0.0f;
        c.m_viewport.m_maxZ = 1.0f;
    }
    auto setVp = [](CameraInf& c, int x, int y, int w, int h) {
        c.m_viewport.m_x = x;
        c.m_viewport.m_y = y;
        c.m_viewport.m_width = w;
        c.m_viewport.m_height = h;
    };
    if (playField)
        setVp(m_cameras[kBlockPlayfield], kPlayfieldScreenLeft, kPlayfieldScreenTop, kPlayfieldScreenWidth,
              kPlayfieldScreenHeight);
    else setVp(m_cameras[kBlockPlayfield], 0, 0, mvp::kFrameWidth, mvp::kFrameHeight);
    setVp(m_cameras[kBlockScreen], 0, 0, mvp::kFrameWidth, mvp::kFrameHeight);
    m_cameras[kBlockScreen].m_flag = 1;
    if (playField)
        setVp(m_cameras[kBlockTargets], kTargetRegionX, kTargetRegionY, kTargetRegionWidth,
              kTargetRegionHeight);
    else setVp(m_cameras[kBlockTargets], 0, 0, kTargetWholeSide, kTargetWholeSide);
    // Only records the choice; nothing reaches the device until a select call applies the block.
    m_camera = &m_cameras[kBlockScreen];
    m_cameraIndex = kBlockScreen;
    // A pointer into block 2: a shake written through it takes effect when that block is next
    // applied and copySprtOffset passes it on.
    g_screenShakeOffset = m_cameras[kBlockTargets].m_sprtOffset;
}

// Sprites are batched, so whatever is queued must go out before the camera, target, fog or depth
// state changes, or it would be drawn with the new state. The methods below therefore call this
// first.
void MotherInf::flush() {
    if (g_sprtCtrl) g_sprtCtrl->flushBatch();
}

void MotherInf::copySprtOffset(const CameraInf* c) {
    if (!g_sprtCtrl) return;
    g_sprtCtrl->m_drawOffsetX = c->m_sprtOffset[0];
    g_sprtCtrl->m_drawOffsetY = c->m_sprtOffset[1];
}

Vec3 cameraProject(const Vec3& p, const CameraInf* c) {
    return cameraProject(p, mvp::multiply(c->m_view, c->m_projection), c->m_viewport);
}

// Multiplies the point as a row vector, with the translation in the matrix's fourth row, then
// divides by w. A w of zero has no screen position and returns depth -1, outside the normal range.
Vec3 cameraProject(const Vec3& p, const mvp::Mat4& m, const mvp::Viewport& v) {
    float x = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0];
    float y = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1];
    float z = p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2];
    float w = p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + m.m[3][3];
    if (w == 0.0f) return {0.0f, 0.0f, -1.0f};
    x /= w;
    y /= w;
    z /= w;
    // Maps -1..1 onto the viewport with y turned over, as screen rows count downwards: in a
    // 640x480 viewport at the origin, (0, 0) lands on (320, 240) and y = 1 on row 0.
    return {v.m_x + (1.0f + x) * v.m_width / 2.0f, v.m_y + (1.0f - y) * v.m_height / 2.0f,
            v.m_minZ + z * (v.m_maxZ - v.m_minZ)};
}

void MotherInf::applyCamera2D(CameraInf* c) {
    flush();
    float w = static_cast<float>(c->m_viewport.m_width);
    float h = static_cast<float>(c->m_viewport.m_height);
    // Sets the eye so that one unit on the plane z = 0 is one pixel. The field of view below is 18
    // degrees, so half the height over the tangent of 9 degrees is the distance: 240 / 0.158,
    // about 1515, for a height of 480. The up vector points to -y, which puts (0, 0) at the top
    // left with y growing downwards.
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
    // The eye offset is left out here: it moves the eye while the camera keeps looking at the same
    // point.
    Vec3 at = add(c->m_position, c->m_direction);
    c->m_view = mvp::lookAtLH(toMvp(eye), toMvp(at), toMvp(c->m_up));
    // Geometry nearer than 30 or farther than 1800 units from the eye is clipped.
    c->m_projection = mvp::perspectiveFovLH(c->m_fov, w / h, 30.0f, 1800.0f);
    if (mvp::GfxDevice* d = device()) {
        d->setTransform(mvp::kTransformView, c->m_view);
        d->setTransform(mvp::kTransformProjection, c->m_projection);
    }
    // The order of the factors sets the sign: direction (0, 0, 1) with up (0, 1, 0) gives (-1, 0,
    // 0).
    c->m_side = normalized(cross(c->m_direction, c->m_up));
    copySprtOffset(c);
}

void MotherInf::selectCamera(int i) {
    // An index out of range leaves the current block selected and the device untouched.
    if (i < 0 || i > 2) return;
    m_camera = &m_cameras[i];
    applyCamera(m_camera);
    // Set after applyCamera, whose flush still draws the queued sprites through the old viewport.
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

void MotherInf::registerDrawTasks() {
    // The path of a frame: drawing starts in target A, moves to B at 12 and gets A's picture at
    // 14; at 38 it returns to A, which takes B's picture at 40. From 50 on the back buffer is the
    // target, and A is drawn onto it at 51. Other draw tasks land in whichever target is set at
    // their priority, so moving a number changes where their output goes.
    static const struct {
        TaskFunc m_func;
        int32_t m_priority;
    } draws[] = {{drawClear, 1},   {drawIntoB, 12},  {drawAIntoB, 14},  {drawIntoA, 38},
                 {drawBIntoA, 40}, {drawToBack, 50}, {drawAToBack, 51}, {drawEnd, 74}};
    for (const auto& d : draws) g_funcCtrl->addDrawActive(d.m_func, this, d.m_priority);
}

void MotherInf::setupRenderTargets() {
    // Runs again only after releaseRenderTargets has cleared the handle, or when target A was not
    // found before.
    if (m_targetA) return;
    SprtGroupInf* g = animInSlot(0);
    m_textGroup = g;
    // Gives 0 when the group or its textures are missing, the entry lies past the end, or the
    // texture is not flagged as a render target.
    auto target = [g](int entry) -> mvp::TextureId {
        if (!g || !g->m_textures || entry >= g->m_entryCount) return 0;
        const SprtGroupTexInf& t = g->m_textures[entry];
        return (t.m_flags & kTexRenderTarget) ? t.m_texture : 0;
    };
    m_targetA = target(2);
    if (m_targetA && m_screenSprt[kScreenSprtAIntoB]) m_screenSprt[kScreenSprtAIntoB]->startScript(g, 82);
    // Without render targets everything is drawn to the back buffer; block 2 then is block 0.
    if (!m_targetA) m_cameras[kBlockTargets] = m_cameras[kBlockPlayfield];
    m_targetB = target(3);
    if (m_targetB && m_screenSprt[kScreenSprtBIntoA]) m_screenSprt[kScreenSprtBIntoA]->startScript(g, 85);
    // Uses the script of the A-into-B sprite, since both draw target A.
    if (m_targetA && m_screenSprt[kScreenSprtToBack]) m_screenSprt[kScreenSprtToBack]->startScript(g, 82);
}

// Only forgets the handles. targetsReady is false from then on, so the draw steps stay on the back
// buffer until setupRenderTargets finds the targets again.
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
        // The viewport confines the clear to block 2's region and stays set for what is drawn
        // next.
        d->setViewport(m_cameras[kBlockTargets].m_viewport);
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
    // Not tested for null: the callers come here only when targetsReady holds, which requires a
    // device.
    mvp::GfxDevice* d = device();
    // On failure the old target is still set, so clearing now would wipe the picture already drawn
    // there.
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
        // With targets in use this white is temporary, as drawToBack clears the back buffer again;
        // without them this is the frame's only clear and takes the real colour.
        d->clear(mvp::kClearColor | mvp::kClearDepth, targets ? 0xFFFFFFFFu : m->m_clearColour, 1.0f);
        if (targets && d->setRenderTarget(m->m_targetA) == 0) m->clearRect();
    }
    if (g_sprtCtrl) {
        g_sprtCtrl->m_drawOffsetX = g_sprtCtrl->m_drawOffsetY = 0.0f;
        g_sprtCtrl->invalidateStates();
    }
    // Block 1 is the full-screen 2D block: applied with the 2D projection, since its position
    // and direction are zero and a look-at camera on it would be degenerate.
    m->selectCamera2D(kBlockScreen);
    return kTaskNext;
}

int MotherInf::drawIntoB(void* self) {
    auto* m = static_cast<MotherInf*>(self);
    // When the targets are not ready there is no switch, and drawing goes on in the back buffer.
    if (m->targetsReady()) m->switchTarget(m->m_targetB);
    return kTaskNext;
}

int MotherInf::drawAIntoB(void* self) {
    auto* m = static_cast<MotherInf*>(self);
    if (m->targetsReady()) {
        m->setBlendAdd();
        m->drawScreenSprite(kScreenSprtAIntoB);
    }
    // The layer and the hook run with or without render targets; only the copy depends on them.
    m->drawLayer(kLayerOverCopyB);
    m->flush();
    // Loaded once into a local, so the pointer tested is the pointer called even if another thread
    // clears the hook in between.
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
        m->drawScreenSprite(kScreenSprtBIntoA);
    }
    m->drawLayer(kLayerOverCopyA);
    m->flush();
    if (auto hook = m->m_gameDrawHook[1].load()) hook();
    return kTaskNext;
}

int MotherInf::drawToBack(void* self) {
    auto* m = static_cast<MotherInf*>(self);
    if (!m->targetsReady()) return kTaskNext;
    // Sprites still queued belong to target A and must reach it before the back buffer becomes the
    // target.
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
    m->drawScreenSprite(kScreenSprtToBack);
    if (SprtInf* s = m->m_screenSprt[kScreenSprtToBack]) {
        s->m_imageNo = -1;
        s->m_scriptNo = -1;
    }
    m->flush();
    return kTaskNext;
}

int MotherInf::drawEnd(void* self) {
    auto* m = static_cast<MotherInf*>(self);
    m->flush();
    // Cleared after the frame is drawn, so an offset on block 0 lasts one frame and has to be set
    // anew. Block 2's offset is kept until clearShake.
    m->m_cameras[kBlockPlayfield].m_sprtOffset[0] = 0.0f;
    m->m_cameras[kBlockPlayfield].m_sprtOffset[1] = 0.0f;
    return kTaskNext;
}

// ---- Fog and depth writes ----

void MotherInf::enableFog() {
    // The remembered state saves a flush and a device call when nothing changes. The flush must
    // come before the change, so sprites already queued are drawn with the fog they were queued
    // under.
    if (m_fogState == 1) return;
    flush();
    m_fogState = 1;
    setFogEnable(true);
}

void MotherInf::disableFog() {
    // 0xFF, the unknown state, is not 0, so the device is written in that case too.
    if (m_fogState == 0) return;
    flush();
    m_fogState = 0;
    setFogEnable(false);
}

void MotherInf::enableDepthWrite() {
    // Works like the fog pair. The state begins as unknown, so the first call of either method
    // reaches the device.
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
    // The id is already 0 here, so a missing manager or a pair count out of range hands back 0.
    if (!g_sprtCtrl || n < 0 || n > kSprtMaxPairs) return outId;
    g_sprtCtrl->createSprt(outId, nullptr, g_sprtCtrl->m_slots[0].load(), upper ? 85 : 82,
                           upper ? kLayerOverCopyA : kLayerOverCopyB, 0);
    SprtInf* s = g_sprtCtrl->getSprt(*outId);
    if (!s) return outId;
    // Drops any vertices the sprite already has before its pointer is replaced below.
    s->freeVtx();
    // Two vertices per pair, so n = 4 makes 8. For n = 0 one element is still requested, because a
    // null result is read as out of memory. calloc leaves the fields not set below at zero.
    auto* v =
        static_cast<sprtVERTEXC*>(std::calloc(static_cast<size_t>(n > 0 ? 2 * n : 1), sizeof(sprtVERTEXC)));
    if (!v) {
        // The sprite stays alive and its id is returned, but without a render type it does not use
        // the missing vertices.
        s->setRenderType(0);
        return outId;
    }
    for (int i = 0; i < 2 * n; i++) {
        v[i].z = 0.0f;
        v[i].rhw = 1.0f;
        v[i].color = 0xFFFFFFFFu;
    }
    // The sprite holds the block from here on, and its pair count must match the size allocated
    // above.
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
