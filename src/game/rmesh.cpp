#include "game/rmesh.h"

#include <cstdlib>

#include "core/kovthread.h"
#include "core/playfield.h"
#include "game/mother.h"

namespace {

// Meshes with strip sprites. The strips' draw callback finds its mesh here; loading threads make
// meshes while the main thread draws, so the list is guarded by the sprite-list lock the drawing
// holds.
RMeshInf* g_liveMeshes = nullptr;

void layVertex(sprtVERTEXC* v, const Vec3& p) {
    v->x = p.x;
    v->y = p.y;
    v->z = p.z;
    v->rhw = 1.0f;
    v->color = 0xFFFFFFFFu;
    Vec2 uv;
    screenToUv(p, &uv);
    v->u = uv.x;
    v->v = uv.y;
}

}  // namespace

RMeshInf::~RMeshInf() { release(); }

void RMeshInf::release() {
    LockHoldInf hold(LOCK_SPRITES);
    for (RMeshInf** p = &g_liveMeshes; *p; p = &(*p)->m_nextLive) {
        if (*p == this) {
            *p = m_nextLive;
            break;
        }
    }
    m_nextLive = nullptr;
    if (m_ids && g_sprtCtrl)
        for (int i = 0; i < m_count - 1; i++) m_ids[i].deleteSprt();
    std::free(m_vtx);
    std::free(m_pos);
    std::free(m_ids);
    std::free(m_sprts);
    m_vtx = nullptr;
    m_pos = nullptr;
    m_ids = nullptr;
    m_sprts = nullptr;
    m_count = m_rows = 0;
}

RMeshInf* RMeshInf::init(int columns, int rows) {
    release();
    // Every strip samples the root's render target; without one there is nothing to show. Fewer
    // than two columns or rows would make no strip and divide by zero when the grid is laid.
    if (!g_mother.m_targetA || !g_sprtCtrl || columns < 2 || rows < 2) return this;
    if (columns > kSprtPoolSize || rows > kSprtMaxPairs) return this;
    size_t n = static_cast<size_t>(columns) * static_cast<size_t>(rows);
    m_ids = static_cast<SprtID*>(std::calloc(static_cast<size_t>(columns - 1), sizeof(SprtID)));
    m_sprts = static_cast<SprtInf**>(std::calloc(static_cast<size_t>(columns - 1), sizeof(SprtInf*)));
    m_vtx = static_cast<sprtVERTEXC*>(std::calloc(n, sizeof(sprtVERTEXC)));
    m_pos = static_cast<Vec3*>(std::calloc(n, sizeof(Vec3)));
    if (!m_ids || !m_sprts || !m_vtx || !m_pos) {
        release();
        return this;
    }
    m_count = columns;
    m_rows = rows;
    LockHoldInf hold(LOCK_SPRITES);
    for (int i = 0; i < columns - 1; i++) {
        createStripSprt(&m_ids[i].m_id, rows);
        SprtInf* s = g_sprtCtrl->getSprt(m_ids[i].m_id);
        m_sprts[i] = s;
        if (!s) continue;
        s->m_onDraw = drawStrip;
        s->m_flags &= ~kSprtBlendMask;
    }
    m_nextLive = g_liveMeshes;
    g_liveMeshes = this;
    return this;
}

void RMeshInf::setGrid(float x, float y, float width, float height) {
    if (m_count < 2 || m_rows < 2) return;
    for (int i = 0; i < m_count; i++) {
        for (int j = 0; j < m_rows; j++) {
            Vec3 p = {x + kPlayfieldScreenX + static_cast<float>(i) * width / static_cast<float>(m_count - 1),
                      y + kPlayfieldScreenY + static_cast<float>(j) * height / static_cast<float>(m_rows - 1),
                      0.0f};
            m_pos[i * m_rows + j] = p;
            layVertex(&m_vtx[i * m_rows + j], p);
        }
    }
    copyToStrips();
}

void RMeshInf::refreshUv() {
    for (int k = 0; k < m_count * m_rows; k++) layVertex(&m_vtx[k], m_pos[k]);
}

SprtInf* RMeshInf::strip(int i) {
    // The manager may have freed a strip (its file released, a deletion); its record then holds
    // another sprite or none, so the id decides.
    SprtInf* s = g_sprtCtrl ? g_sprtCtrl->getSprt(m_ids[i].m_id) : nullptr;
    m_sprts[i] = s;
    return s;
}

void RMeshInf::copyStrip(int i, SprtInf* s) {
    if (!s->m_vtx || s->m_vtxPairs < m_rows) return;
    auto* v = static_cast<sprtVERTEXC*>(s->m_vtx);
    for (int j = 0; j < m_rows; j++) {
        v[2 * j] = m_vtx[i * m_rows + j];
        v[2 * j + 1] = m_vtx[(i + 1) * m_rows + j];
    }
}

void RMeshInf::copyToStrips() {
    LockHoldInf hold(LOCK_SPRITES);
    for (int i = 0; i < m_count - 1; i++)
        if (SprtInf* s = strip(i)) copyStrip(i, s);
}

// The strips' draw callback: the mesh may have been edited since the grid was laid, so the strip
// takes its band just before it draws.
void RMeshInf::drawStrip(SprtInf* s) {
    LockHoldInf hold(LOCK_SPRITES);
    for (RMeshInf* m = g_liveMeshes; m; m = m->m_nextLive) {
        for (int i = 0; i < m->m_count - 1; i++) {
            if (m->m_sprts[i] == s && m->m_ids[i].m_id == s->m_id) {
                m->copyStrip(i, s);
                return;
            }
        }
    }
}

void RMeshInf::clearVmFlag() {
    for (int i = 0; i < m_count - 1; i++) m_ids[i].hide();
}

void RMeshInf::setVmFlag() {
    for (int i = 0; i < m_count - 1; i++) m_ids[i].show();
}

void RMeshInf::setBlend(int mode) {
    LockHoldInf hold(LOCK_SPRITES);
    for (int i = 0; i < m_count - 1; i++)
        if (SprtInf* s = strip(i))
            s->m_flags =
                (s->m_flags & ~kSprtBlendMask) | (static_cast<uint32_t>(mode & 7) << kSprtBlendShift);
}
