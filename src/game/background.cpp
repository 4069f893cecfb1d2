/*
 * Runs a stage's backdrop: it loads a stage file, plays its timed script to steer a camera and the
 * fog, and draws the file's quad objects in two passes. create loads and registers the tasks
 * inactive; restart has to follow, as it sets up the camera, binds a sprite to each quad and
 * switches the tasks on. calc then advances the quad sprites, the script and the layer sprites in
 * that order, and writes m_camera to the shared play-field block, from which culling and drawing
 * read it. draw clears the screen and handles object layers 0 to 7, drawTopLayers the ones from 8
 * up.
 */
#include "game/background.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/kovlib.h"
#include "core/playfield.h"
#include "core/screen.h"
#include "core/sprtctrl.h"
#include "game/game.h"

BackGroundInf* g_backGround = nullptr;

namespace {

constexpr Vec3 kStartEye = {0.0f, 0.0f, -600.0f};
// Used as a direction from the eye and not as a point in the scene: m_direction is this vector
// normalized, without subtracting the eye.
constexpr Vec3 kStartTarget = {0.0f, 300.0f, 600.0f};
constexpr Vec3 kStartUp = {0.0f, 1.0f, 0.0f};
constexpr float kTwoPi = 2.0f * kPi;
// The four bytes are equal, so copying them into the byte array gives the same result in either
// byte order.
constexpr uint32_t kGreyOverride = 0x80808080u;
// The play field on screen, and the bounds the culling test starts from before any point counts.
constexpr float kCullStartMinX = 520.0f, kCullStartMaxX = 120.0f;
// The bounds start crossed, minimum above maximum: a first point at x 300 pulls both x bounds to
// 300, while one at 600 moves the maximum alone.
constexpr float kCullStartMinY = 472.0f, kCullStartMaxY = 8.0f;
// Distortion meshes.
constexpr float kMeshRadius = 192.0f, kMeshMinRadius = 112.0f, kMeshShrink = 2.0f;
constexpr float kMeshSquareY = 224.0f;  // play-field y of the square's centre
constexpr float kMeshCentreX = 320.0f, kMeshCentreY = 240.0f;

Vec3 add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
// A zero vector comes back unchanged, which avoids a division by zero.
Vec3 normalized(const Vec3& v) {
    float l = sqrtF(v.x * v.x + v.y * v.y + v.z * v.z);
    return l > 0.0f ? Vec3{v.x / l, v.y / l, v.z / l} : v;
}
Vec3 vecArg(const StdInstrInf& in, int k) { return {in.m_args[k].f, in.m_args[k + 1].f, in.m_args[k + 2].f}; }

mvp::GfxDevice* device() { return g_sprtCtrl ? g_sprtCtrl->m_device : nullptr; }

// Also switches the depth test on. Batched quads are drawn with the states current when the batch
// goes out, so it is flushed before a change; the early return spares that flush when nothing
// would change.
void setDepthFunc(mvp::CmpFunc f) {
    if (mvp::GfxDevice* d = device()) {
        mvp::RenderStates rs = d->renderStates();
        if (rs.m_depthFunc == f && rs.m_depthEnable) return;
        if (g_sprtCtrl) g_sprtCtrl->flushBatch();
        rs.m_depthEnable = true;
        rs.m_depthFunc = f;
        d->setRenderStates(rs);
    }
}

void flushSprites() {
    if (g_sprtCtrl) g_sprtCtrl->flushBatch();
}

void resetColourOverride() {
    if (!g_sprtCtrl) return;
    g_sprtCtrl->m_colorMul = false;
    std::memcpy(g_sprtCtrl->m_colorMulBytes, &kGreyOverride, sizeof g_sprtCtrl->m_colorMulBytes);
}

// The fog record of an ARGB colour and a range; the channels in the packed colour's byte order.
FogInf fogOf(uint32_t argb, float start, float end) {
    FogInf f{};
    // Lowest byte first: 0xFF204060 is passed on as 96, 64, 32 and then 255.
    f.set(start, end, static_cast<float>(argb & 0xFF), static_cast<float>((argb >> 8) & 0xFF),
          static_cast<float>((argb >> 16) & 0xFF), static_cast<float>(argb >> 24));
    return f;
}

// For these render types drawObjects sets the position from quad and instance and the scale from
// the quad's size; sprites of other types are drawn with what they already hold.
bool is3DType(int type) { return type == 4 || type == 6 || type == 8 || type == 17; }

}  // namespace

// ---- Creation and loading ----

BackGroundInf* BackGroundInf::create(const char* stageFile, int sceneId) {
    auto* b = new (std::nothrow) BackGroundInf();
    if (!b) return nullptr;
    // The destructor undoes a partial load, so the failure paths in loadStageFile can return
    // without freeing anything.
    if (b->initialize(stageFile, sceneId) != 0) {
        delete b;
        return nullptr;
    }
    return b;
}

int BackGroundInf::initialize(const char* stageFile, int sceneId) {
    m_sceneId = sceneId;
    // Set before loading can fail, and cleared by the destructor if it does. The manager hooks
    // reach the instance through this pointer.
    g_backGround = this;
    if (loadStageFile(stageFile) != 0) return -1;
    m_drawDistanceSq = kBgDrawDistanceSq;
    // Inactive for now, since the quads have no sprites until restart has run.
    if (g_funcCtrl) {
        m_calcTask = g_funcCtrl->addCalcInactive(onCalc, this, 13);
        m_drawTask = g_funcCtrl->addDrawInactive(onDraw, this, 2);
        m_topTask = g_funcCtrl->addDrawInactive(onDrawTop, this, 5);
    }
    m_frames = 0;
    m_scriptTimer.set(0);
    m_swayTimer.set(0);
    m_flags |= kBgObjectsShown;
    return 0;
}

int BackGroundInf::loadStageFile(const char* stageFile) {
    static const char kCorrupt[] = "Couldn't read stage data. Data may be corrupted.\r\n";
    if (!m_file) m_file = loadFile(stageFile, &m_fileSize, 0);
    if (!m_file) {
        g_log.print(kCorrupt);
        return -1;
    }
    const char* why = nullptr;
    if (parseStageFile(m_file, m_fileSize, &m_stage, &why) != 0) {
        g_log.print("%s: %s\r\n", stageFile, why);
        g_log.print(kCorrupt);
        return -1;
    }
    // The lowest bit of the scene id picks one of two slots, so scenes 4 and 5 can hold their
    // files side by side, while 4 and 6 share a slot.
    m_anmSlot = kBgAnmSlotBase + (m_sceneId & 1);
    m_anm = g_sprtCtrl ? g_sprtCtrl->preloadAnim(m_anmSlot, m_stage.m_anmName) : nullptr;
    if (!m_anm) {
        g_log.print("Couldn't find stage data. Load failed.\r\n");
        g_log.print(kCorrupt);
        return -1;
    }
    // restart gives each quad of each object one sprite from this array, so m_quadSlots must be at
    // least the sum of their quad counts. With no slots the pointer stays null.
    if (m_stage.m_quadSlots > 0) {
        m_quadSprts = new (std::nothrow) SprtInf[m_stage.m_quadSlots];
        if (!m_quadSprts) {
            g_log.print(kCorrupt);
            return -1;
        }
    }
    return 0;
}

BackGroundInf::~BackGroundInf() {
    // The tasks go first, because they carry this object as their argument and use everything
    // released below.
    if (g_funcCtrl) {
        g_funcCtrl->cutLocked(m_calcTask);
        g_funcCtrl->cutLocked(m_drawTask);
        g_funcCtrl->cutLocked(m_topTask);
    }
    m_calcTask = m_drawTask = m_topTask = nullptr;
    std::free(m_file);
    m_file = nullptr;
    delete[] m_quadSprts;
    m_quadSprts = nullptr;
    deleteRMesh(m_mesh);
    m_mesh = nullptr;
    if (m_anm && g_sprtCtrl) g_sprtCtrl->releaseAnim(m_anmSlot);
    m_anm = nullptr;
    if (g_backGround == this) g_backGround = nullptr;
}

void deleteRMesh(RMeshInf* mesh) { delete mesh; }

void BackGroundInf::restart() {
    // The stage camera starts from the root's block here, on the main thread, which writes that
    // block every frame (the set-up thread that makes this manager must not copy it).
    m_camera = g_mother.m_cameras[kBlockPlayfield];
    // Fields not replaced here, such as m_fov and m_viewport, keep the values of the root's block.
    m_camera.m_position = kStartEye;
    m_target = kStartTarget;
    m_camera.m_direction = normalized(m_target);
    m_camera.m_up = kStartUp;
    m_camera.m_eyeOffset = {};
    m_camera.m_move = {};
    for (funcChainInf* t : {m_calcTask, m_drawTask, m_topTask})
        if (t) t->setActive(true);
    // Runs on across the objects, so no two quads share a sprite: if the first object has three
    // quads they take 0 to 2, and the next object starts at 3.
    int next = 0;
    for (StdObjectInf& o : m_stage.m_objects) {
        // A plain assignment, which also drops the drawn bit left from an earlier run.
        o.m_flags = kStdObjectAlive;
        for (int q = 0; q < o.m_quadCount; q++, next++) {
            StdQuadInf& quad = m_stage.m_quads[o.m_firstQuad + q];
            SprtInf& s = m_quadSprts[next];
            s.reset();
            s.startScript(m_anm, quad.m_script);
            quad.m_sprite = next;
        }
    }
    m_ip = 0;
    m_scriptTimer.set(0);
}

// ---- Per frame ----

int BackGroundInf::onCalc(void* self) {
    // Any one of these states holds script, sprites and camera still. The draw tasks have no such
    // test, so the last state stays on screen.
    if (g_game && (g_game->m_flags & (kGamePhotoWaits | kGameCaptureFrame | kGameInitialising)))
        return kTaskNext;
    static_cast<BackGroundInf*>(self)->calc();
    return kTaskNext;
}

int BackGroundInf::onDraw(void* self) {
    static_cast<BackGroundInf*>(self)->draw();
    return kTaskNext;
}

int BackGroundInf::onDrawTop(void* self) {
    static_cast<BackGroundInf*>(self)->drawTopLayers();
    return kTaskNext;
}

void BackGroundInf::calc() {
    // draw fills the offset from the screen shake; clearing it here keeps an old shake from
    // lasting once the source is gone.
    m_camera.m_sprtOffset[0] = m_camera.m_sprtOffset[1] = 0.0f;
    // Holds the jump made by instruction 2 in this frame, so it starts from zero each time.
    m_camera.m_move = {};
    // Uses the target as the last frame left it: a change made by runScript below reaches
    // m_direction one calc later, whereas a new eye position counts at once.
    m_camera.m_direction = normalized(m_target);
    for (StdObjectInf& o : m_stage.m_objects) {
        if (!(o.m_flags & kStdObjectAlive)) continue;
        bool running = false;
        for (int q = 0; q < o.m_quadCount; q++) {
            int k = m_stage.m_quads[o.m_firstQuad + q].m_sprite;
            // 0 means the script goes on. All quads are stepped even after one is found running,
            // as each has a script of its own.
            if (k >= 0 && m_quadSprts[k].runScript() == 0) running = true;
        }
        // The bit ends the stepping, not the drawing: drawObjects does not test it, so a finished
        // object stays visible in its last state.
        if (!running) o.m_flags &= ~kStdObjectAlive;
    }
    runScript();
    for (SprtInf& s : m_layerSprts)
        if (s.hasScript()) s.runScript();
    g_mother.m_cameras[kBlockPlayfield] = m_camera;
    if (m_mesh) {
        m_mesh->setVmFlag();
        animateMesh();
    }
    m_frames++;
}

void BackGroundInf::runScript() {
    const int count = static_cast<int>(m_stage.m_script.size());
    // The cap ends a frame whose jumps keep leading to instructions that are already due, which
    // would otherwise loop without end.
    for (int n = 0; n < kBgMaxInstrPerFrame && m_ip < count; n++) {
        const StdInstrInf& in = m_stage.m_script[m_ip];
        // Everything due runs in the same frame: with times 0, 0 and 60 the first two run at once
        // and the third waits until the timer reaches 60.
        if (in.m_time > m_scriptTimer.m_cur) break;
        if (in.m_op == 0) break;  // stop: stays on this instruction
        if (in.m_op == 1) {
            // Index and timer have to change together. Jumping back from time 600 to an
            // instruction at 120 with the timer left alone would make everything up to 600 due at
            // once.
            m_ip = in.m_jump;
            m_scriptTimer.set(in.m_args[1].i);
            continue;
        }
        exec(in);
        m_ip++;
    }
    // Ticks also while the script stands at a stop or past its end, so the moves and the sway
    // below carry on without new instructions.
    m_scriptTimer.tick();
    // The moves step after the instructions, so one started in this frame takes its first step
    // now. While a move is active its value replaces what an instruction set directly.
    if (m_targetMove.active()) m_target = m_targetMove.step();
    if (m_eyeMove.active()) m_camera.m_position = m_eyeMove.step();
    if (m_fogMove.active()) m_fog = m_fogMove.step();
    if (m_upMove.active()) m_camera.m_up = m_upMove.step();
    // Comes last because the sway writes m_up.x, which m_upMove may have set just before.
    applySway();
}

// Timed changes start from the current value, so one begun in the middle of another takes over
// from where that one stands. In 3, 5, 9 and 18 the new value begins at argument 2 and argument 1
// goes where 10 and 11 pass kInterpHermite.
void BackGroundInf::exec(const StdInstrInf& in) {
    const auto& a = in.m_args;
    switch (in.m_op) {
        case 2: {
            Vec3 eye = vecArg(in, 0);
            // Taken before the position is overwritten: an eye going from z -600 to -500 leaves
            // 100 in m_move.z.
            m_camera.m_move = sub(eye, m_camera.m_position);
            m_camera.m_position = eye;
            break;
        }
        case 3: m_eyeMove.start(m_camera.m_position, vecArg(in, 2), a[0].i, a[1].i); break;
        case 4: m_target = vecArg(in, 0); break;
        case 5: m_targetMove.start(m_target, vecArg(in, 2), a[0].i, a[1].i); break;
        case 6: m_camera.m_up = vecArg(in, 0); break;
        case 7: m_camera.m_fov = a[0].f; break;
        case 8: m_fog = fogOf(a[0].u, a[1].f, a[2].f); break;
        case 9: m_fogMove.start(m_fog, fogOf(a[2].u, a[3].f, a[4].f), a[0].i, a[1].i); break;
        case 10:
            // The three vectors lie at arguments 2, 5 and 8, but the call takes the middle one
            // first.
            m_eyeMove.start(m_camera.m_position, vecArg(in, 5), vecArg(in, 2), vecArg(in, 8), a[0].i,
                            kInterpHermite);
            break;
        case 11:
            m_targetMove.start(m_target, vecArg(in, 5), vecArg(in, 2), vecArg(in, 8), a[0].i, kInterpHermite);
            break;
        case 12:
            m_swayMode = static_cast<uint8_t>(a[0].u & 0xFF);
            // applySway returns early in mode 0, so the last swayed offset would stay in the
            // camera if it were not cleared here.
            if (m_swayMode == 0) m_camera.m_eyeOffset = {};
            m_swayTimer.set(0);
            break;
        case 13: g_mother.m_clearColour = a[0].u; break;
        case 14: {
            SprtInf& s = m_layerSprts[a[0].i];  // 0 to 7, checked by the reader
            s.reset();
            // A negative script number leaves the layer sprite reset with no script started.
            if (a[1].i >= 0) s.startScript(m_anm, a[1].i);
            break;
        }
        case 17: {
            // A repeated instruction replaces the mesh, so the old one is deleted first. The
            // allocation may give null, which calc tests for before it animates.
            deleteRMesh(m_mesh);
            m_mesh = new (std::nothrow) RMeshInf();
            m_meshRadius = kMeshRadius;
            m_meshMinRadius = kMeshMinRadius;
            m_meshPhase[0] = m_meshPhase[1] = 0.0f;
            m_meshMode = a[0].i;
            // Mode 1 gets a 17 by 7 grid, any other mode 17 by 17; animateMesh reads the counts
            // back from the mesh.
            if (m_mesh) m_mesh->init(17, m_meshMode == 1 ? 7 : 17);
            break;
        }
        case 18: m_upMove.start(m_camera.m_up, vecArg(in, 2), a[0].i, a[1].i); break;
        default: break;  // 15 and labels (16) do nothing
    }
}

void BackGroundInf::applySway() {
    float t = static_cast<float>(m_swayTimer.m_cur), a;
    int period;
    Vec3& off = m_camera.m_eyeOffset;
    Vec3& up = m_camera.m_up;
    switch (m_swayMode) {
        case 1:
            period = 512;
            a = normalizeAngle(kTwoPi * t / 512.0f);
            // The cosine term runs from 0 to -2 and back, so the eye swings to one side, from 0 to
            // 100 at tick 256, with m_up.x reaching 0.2 there.
            off.x = (cosF(a) - 1.0f) * -50.0f;
            up.x = (cosF(a) - 1.0f) * -0.1f;
            break;
        case 2:
            period = 2048;
            a = normalizeAngle(kTwoPi * t / 2048.0f);
            off.x = 50.0f * sinF(a);
            // Twice the angle gives two swings in z for each one in x, so the eye traces a figure
            // of eight.
            off.z = 50.0f * sinF(normalizeAngle(2.0f * a));
            up.x = -0.05f * sinF(a);
            break;
        case 5:
            period = 2048;
            // Runs from -pi to just below pi over the 2048 ticks. The sine is 0 at the start, as
            // it would be without the shift, but the swing sets off in the opposite direction.
            a = kTwoPi * t / 2048.0f - kPi;
            off.x = 70.0f * sinF(a);
            off.z = 200.0f * sinF(normalizeAngle(2.0f * a));
            up.x = -0.1f * sinF(a);
            break;
        case 6:
            period = 1024;
            a = kTwoPi * t / 1024.0f - kPi;
            off.x = -50.0f * sinF(a);
            up.x = -0.1f * sinF(a);
            break;
        case 7:
            period = 512;
            a = kTwoPi * t / 512.0f - kPi;
            off.x = -15.0f * sinF(a);
            up.x = -0.01f * sinF(a);
            break;
        default: return;  // no sway, and the timer stands
    }
    // Every mode completes whole turns within its period, so going back to 0 causes no jump.
    if (m_swayTimer.tick() >= period) m_swayTimer.set(0);
}

void BackGroundInf::animateMesh() {
    RMeshInf& m = *m_mesh;
    // A single column would make cols - 1 below a zero divisor.
    if (m.m_count < 2 || m.m_rows < 2) return;
    const int cols = m.m_count, rows = m.m_rows;
    if (m_meshMode == 1) {
        // Puts the vertices back on the regular grid each frame, so the shifts below do not add up
        // over time.
        m.setGrid(kPlayfieldLeft, kPlayfieldTop, kPlayfieldWidth, 128.0f);
        float e = m_meshPhase[0];
        for (int j = 0; j < cols; j++) {
            float f = m_meshPhase[1];
            // The swing fades from left to right: with 17 columns it is 22.5 in column 1, 12 in
            // column 8 and 0 in the last.
            float u = 24.0f - 24.0f * j / (cols - 1);
            for (int i = 0; i < rows; i++) {
                sprtVERTEXC& v = m.vertex(j, i);
                v.color = (v.color & 0x00FFFFFFu) | (192u << 24);
                // Vertices on the border keep their grid place, so the outline of the strip stays
                // straight.
                if (i > 0 && i < rows - 1 && j > 0 && j < cols - 1) {
                    v.x += u * sinF(e);
                    v.y += u * sinF(f);
                }
                v.z = 0.0f;
                f = normalizeAngle(f - 1.4959966f);
            }
            e = normalizeAngle(e + 0.668424f);
        }
        // One turn takes 128 frames for the first phase and 160 for the second, so the combined
        // motion repeats every 640 frames.
        m_meshPhase[0] = normalizeAngle(m_meshPhase[0] + kPi / 64.0f);
        m_meshPhase[1] = normalizeAngle(m_meshPhase[1] + kPi / 80.0f);
        return;
    }
    // Shrinks by 2 a frame, from 192 to 112 in 40 frames, and then holds.
    if (m_meshRadius > m_meshMinRadius) m_meshRadius -= kMeshShrink;
    const float r = m_meshRadius, r2 = r * r;
    m.setGrid(-r, kMeshSquareY - r, 2.0f * r, 2.0f * r);
    float e = m_meshPhase[0], f = m_meshPhase[1];
    for (int k = 0; k < cols * rows; k++) {
        sprtVERTEXC& v = m.m_vtx[k];
        // Measured from the square's own centre, the play field's centre on screen.
        float dx = v.x - kMeshCentreX, dy = v.y - kMeshCentreY;
        float k2 = r2 - (dx * dx + dy * dy);
        // Vertices outside the circle stay on the grid and get alpha 0, so the square shows as a
        // disc.
        if (k2 < 0.0f) {
            v.color &= 0x00FFFFFFu;
        } else {
            float l = sqrtF(dx * dx + dy * dy), s = k2 / r2;
            // A vertex exactly on the centre has no direction, and dividing by its length of 0
            // must be avoided.
            float nx = l > 0.0f ? dx / l : 0.0f, ny = l > 0.0f ? dy / l : 0.0f;
            v.color = 0x60FFFFFFu;
            // s is 1 at the centre and 0 on the rim, so the bulge closes smoothly at the edge.
            // Halfway out it is 0.75: 24 pixels outward plus a wobble of up to 6.
            v.x += nx * 32.0f * s + 8.0f * s * sinF(e);
            v.y += ny * 32.0f * s + 8.0f * s * sinF(f);
        }
        e = normalizeAngle(e + kPi / 2.0f);
        f = normalizeAngle(f - 0.69813174f);
    }
    m_meshPhase[0] = normalizeAngle(m_meshPhase[0] + kPi / 64.0f);
    // The random part makes this phase advance unevenly, so unlike in mode 1 the motion has no
    // fixed period.
    m_meshPhase[1] = normalizeAngle(m_meshPhase[1] + kPi / 80.0f + kPi * g_rand.randFloat() / 40.0f);
}

// ---- Culling and drawing ----

int BackGroundInf::isCulled(const CameraInf* c, const StdObjectInf* o, const Vec3& pos, float distSq) {
    // Measured from the middle of the instance's box to the eye with its sway offset. Both sides
    // stay squared, which saves the root.
    Vec3 centre = add(pos, o->m_origin);
    Vec3 d = sub(centre, add(c->m_position, c->m_eyeOffset));
    if (d.x * d.x + d.y * d.y + d.z * d.z > distSq) return 1;
    const Vec3 org = o->m_origin, h = {o->m_size.x / 2.0f, o->m_size.y / 2.0f, o->m_size.z / 2.0f};
    Vec3 pts[16];
    int n = 0;
    for (int k = 0; k < 8; k++)
        pts[n++] = {org.x + ((k & 1) ? h.x : -h.x), org.y + ((k & 2) ? h.y : -h.y),
                    org.z + ((k & 4) ? h.z : -h.z)};
    // Middles of the four edges along x. Together with the points below they help a large box
    // whose corners all fall outside the depth range: it can still count through its middle.
    for (int k = 0; k < 4; k++)
        pts[n++] = {org.x, org.y + ((k & 1) ? h.y : -h.y), org.z + ((k & 2) ? h.z : -h.z)};
    pts[n++] = {org.x, org.y - h.y, org.z};
    pts[n++] = {org.x, org.y + h.y, org.z};
    pts[n++] = {org.x, org.y - h.y, org.z - h.z / 2.0f};
    pts[n++] = {org.x, org.y + h.y, org.z + h.z / 2.0f};
    float minX = kCullStartMinX, maxX = kCullStartMaxX, minY = kCullStartMinY, maxY = kCullStartMaxY;
    const mvp::Mat4 viewProjection = mvp::multiply(c->m_view, c->m_projection);
    for (const Vec3& p : pts) {
        Vec3 s = cameraProject(add(p, pos), viewProjection, c->m_viewport);
        // Points outside the depth range have no usable screen position. Written as a negated
        // test, it drops a NaN as well.
        if (!(s.z >= 0.0f && s.z <= 1.0f)) continue;
        if (s.x < minX) minX = s.x;
        if (s.x > maxX) maxX = s.x;
        if (s.y < minY) minY = s.y;
        if (s.y > maxY) maxY = s.y;
    }
    // Compares the rectangle around the points, not the points themselves: a box reaching from x 0
    // to 900 counts as visible even if no single point lies inside the field.
    bool visible = maxX >= kPlayfieldScreenLeft && minX <= kPlayfieldScreenRight &&
                   maxY >= kPlayfieldScreenTop && minY <= kPlayfieldScreenBottom;
    return visible ? 0 : 1;
}

void BackGroundInf::applyFogStates() {
    mvp::GfxDevice* d = device();
    if (!d) return;
    mvp::RenderStates rs = d->renderStates();
    // Covers the fog's values alone; whether fog applies is switched per quad in drawObjects.
    // Equal values return early and leave the batch whole.
    if (rs.m_fogColor == m_fog.m_color && rs.m_fogStart == m_fog.m_start && rs.m_fogEnd == m_fog.m_end &&
        rs.m_fogVertexMode == mvp::FogMode::Linear)
        return;
    flushSprites();
    rs.m_fogColor = m_fog.m_color;
    rs.m_fogStart = m_fog.m_start;
    rs.m_fogEnd = m_fog.m_end;
    rs.m_fogVertexMode = mvp::FogMode::Linear;
    d->setRenderStates(rs);
}

void BackGroundInf::drawObjects(int layer) {
    g_mother.selectCamera(kBlockPlayfield);
    for (StdInstanceInf& inst : m_stage.m_instances) {
        StdObjectInf& o = m_stage.m_objects[inst.m_object];
        if (o.m_layer != layer) continue;
        if (isCulled(&g_mother.m_cameras[kBlockPlayfield], &o, inst.m_pos, m_drawDistanceSq)) {
            m_culled++;
            inst.m_flags &= ~kStdInstanceVisible;
            continue;
        }
        o.m_flags |= kStdObjectDrawn;
        for (int q = 0; q < o.m_quadCount; q++) {
            const StdQuadInf& quad = m_stage.m_quads[o.m_firstQuad + q];
            // Quads of other types, and those without a sprite, are not drawn here.
            if (quad.m_type != 0 || quad.m_sprite < 0) continue;
            // All instances of an object share its quad sprites. Position and scale are therefore
            // set again for each instance, right before the sprite is drawn.
            SprtInf& s = m_quadSprts[quad.m_sprite];
            const int type = s.renderType();
            if (is3DType(type)) {
                s.m_entityPos = add(quad.m_offset, inst.m_pos);
                // Stretches the image to the quad's size: a quad 128 wide with an image 64 wide
                // gets scale 2. The image checks keep a zero out of the division, and a quad with
                // no size at all keeps the sprite's own scale.
                if ((quad.m_width != 0.0f || quad.m_height != 0.0f) && s.m_image &&
                    s.m_image->m_width > 0.0f && s.m_image->m_height > 0.0f)
                    s.setScale(quad.m_width / s.m_image->m_width, quad.m_height / s.m_image->m_height);
            }
            // Fog and depth writes depend on the single sprite, so both are set for each quad and
            // not once per layer.
            if (type == 8) g_mother.enableFog();
            else g_mother.disableFog();
            if (s.m_flags & kSprtNoDepthWrite) g_mother.disableDepthWrite();
            else g_mother.enableDepthWrite();
            if (g_sprtCtrl) g_sprtCtrl->drawSprt(&s);
            m_drawnQuads++;
        }
        inst.m_flags |= kStdInstanceVisible;
        m_drawn++;
    }
    // The last quad may have left depth writes off.
    g_mother.enableDepthWrite();
}

void BackGroundInf::draw() {
    flushSprites();
    // Stays in m_camera until the next calc clears it, so drawTopLayers publishes the same shake.
    if (g_screenShakeOffset) {
        m_camera.m_sprtOffset[0] = g_screenShakeOffset[0];
        m_camera.m_sprtOffset[1] = g_screenShakeOffset[1];
    }
    g_mother.m_cameras[kBlockPlayfield] = m_camera;
    g_mother.selectCamera(kBlockPlayfield);
    g_mother.enableDepthWrite();
    setDepthFunc(mvp::CmpFunc::LessEqual);
    applyFogStates();
    // Clearing to the fog colour lets fully fogged objects merge with the empty background. This
    // happens even while the objects are hidden.
    if (mvp::GfxDevice* d = device()) d->clear(mvp::kClearColor | mvp::kClearDepth, m_fog.m_color, 1.0f);
    if (m_flags & kBgObjectsShown) {
        // The first layer sprite decides for the whole set: without an image there, the others are
        // not drawn either. They go in without depth writes, so they cannot hide the objects that
        // follow.
        if (m_layerSprts[0].m_image) {
            g_mother.selectCamera2D(kBlockPlayfield);
            g_mother.disableFog();
            g_mother.disableDepthWrite();
            for (SprtInf& s : m_layerSprts)
                if (s.m_image && g_sprtCtrl) g_sprtCtrl->drawSprt(&s);
            g_mother.enableDepthWrite();
            g_mother.selectCamera(kBlockPlayfield);
        }
        g_mother.enableFog();
        for (int l = 0; l < 8; l++) drawObjects(l);
        flushSprites();
    }
    resetColourOverride();
    // Leaves depth writes off and a test that passes everywhere to whatever is drawn next.
    g_mother.disableDepthWrite();
    setDepthFunc(mvp::CmpFunc::Always);
}

void BackGroundInf::drawTopLayers() {
    flushSprites();
    g_mother.m_cameras[kBlockPlayfield] = m_camera;
    g_mother.selectCamera(kBlockPlayfield);
    g_mother.disableFog();
    g_mother.disableDepthWrite();
    // The first sprite layer ignores depth, the second is tested against it. Each setDepthFunc
    // call that changes the test flushes first, so the sprites already batched are still drawn
    // under the old one.
    setDepthFunc(mvp::CmpFunc::Always);
    if (g_sprtCtrl) g_sprtCtrl->drawLayer(kLayerStageUpper);
    setDepthFunc(mvp::CmpFunc::LessEqual);
    if (g_sprtCtrl) g_sprtCtrl->drawLayer(kLayerStageUpperZ);
    setDepthFunc(mvp::CmpFunc::LessEqual);
    applyFogStates();
    if (m_flags & kBgObjectsShown) {
        g_mother.disableDepthWrite();
        g_mother.enableFog();
        for (int l = 8; l < kStdLayerCount; l++) drawObjects(l);
        flushSprites();
    }
    resetColourOverride();
    // drawObjects ends with depth writes on, so they are turned off again here.
    g_mother.disableDepthWrite();
    setDepthFunc(mvp::CmpFunc::Always);
    g_mother.disableFog();
}

void BackGroundInf::jumpToLabel(int32_t key) {
    const int count = static_cast<int>(m_stage.m_script.size());
    // The first label with this key wins, and without a match the script carries on untouched.
    // Setting the timer to the next instruction's time makes that instruction due in the next
    // runScript, which also gets a script going that stands at a stop.
    for (int k = 0; k < count; k++) {
        const StdInstrInf& in = m_stage.m_script[k];
        if (in.m_op != 16 || in.m_args[0].i != key) continue;
        m_ip = k + 1;
        // After a label at the very end the timer keeps its count: nothing is left to run.
        if (m_ip < count) m_scriptTimer.set(m_stage.m_script[m_ip].m_time);
        return;
    }
}

// ---- The orchestrator's table ----

void installBackGroundManager() {
    GameManagerHooksInf& bg = g_gameManagers.m_mgr[kGameMgrBackGround];
    // A stage that cannot be had leaves the scene without a background rather than ending it.
    bg.create = [](int, const SceneDataInf* scene) {
        // The returned pointer can be ignored, because initialize has stored it in g_backGround
        // and a failed load has cleared that again.
        if (scene && scene->m_stageFile) BackGroundInf::create(scene->m_stageFile, g_gameState.m_sceneId);
        return 0;
    };
    // The destructor resets the pointer, so calling this without a background deletes null and
    // does nothing.
    bg.destroy = [] { delete g_backGround; };
    g_gameManagers.restartBackground = [] {
        if (g_backGround) g_backGround->restart();
    };
}
