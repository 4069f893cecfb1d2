// The sprite manager: pool, ids, lists, children, calc passes and layer draw tasks.
#include "core/sprtctrl.h"

#include <cstring>

#include "core/kovtask.h"
#include "core/kovthread.h"
#include "core/main.h"
#include "core/playfield.h"
#include "core/sprttext.h"

// Creation takes a record, starts its script, links it on the world or UI list and hands out an
// id, by which owners and SprtID handles reach the sprite later. Once a frame the two calc passes
// walk the lists, run callbacks and scripts, free ended sprites and chain the survivors by layer;
// the layer draw tasks then walk those chains. A delete request just sets a flag, and the calc
// pass that next meets the sprite frees it. Lists, ids and family chains are shared with loading
// threads, so creation, lookup and the passes hold LOCK_SPRITES. The sprite code calls back into
// the manager through the function table filled at the end.
SprtCtrlInf* g_sprtCtrl = nullptr;
SprtCtrlHooksInf g_sprtCtrlHooks;

namespace {

// Draw priority of each layer's task; -1 for the layers others draw.
const int kLayerPriority[kSprtLayerCount] = {4,  6,  8,  9,  11, 13, 16, 17, 18, 19, 20,
                                             23, 25, 26, 28, 30, 35, 37, 39, 42, 43, 52,
                                             53, 54, 55, 66, 67, -1, -1, -1, -1, 69, 68};

// Runs one sprite's walk over itself and, for a root, its children.
template <class F> void forFamily(SprtInf* s, F f) {
    // A null backward link on the child node marks a root. The next link is read after f returns,
    // so f may set flags or run scripts but must not free or unlink the sprite it is given.
    f(s);
    if (s->m_childNode.m_prev) return;  // a child: only itself
    for (SprtNodeInf* n = s->m_childNode.m_next; n; n = n->m_next) f(n->m_owner);
}

// Leaves list heads and tails alone; freeSprt moves those first, while the node still knows its
// neighbours.
void unlinkNode(SprtNodeInf* n) {
    if (n->m_prev) n->m_prev->m_next = n->m_next;
    if (n->m_next) n->m_next->m_prev = n->m_prev;
    n->m_next = n->m_prev = nullptr;
}

struct LayerTask {
    SprtCtrlInf* ctrl;
    int layer;
};
// Static storage, because the draw tasks keep pointers to these entries long after registerTasks
// returns.
LayerTask g_layerTasks[kSprtLayerCount];

int onCalcWorld(void* u) { return static_cast<SprtCtrlInf*>(u)->calcWorldList(); }
int onCalcUi(void* u) { return static_cast<SprtCtrlInf*>(u)->calcUiList(); }
int onDrawLayerTask(void* u) {
    auto* t = static_cast<LayerTask*>(u);
    return t->ctrl->onDrawLayer(t->layer);
}

}  // namespace

void uploadTextPixels(void* texture, const TextRectInf& rect, const uint32_t* argb) {
    auto* rec = static_cast<SprtGroupTexInf*>(texture);
    mvp::GfxDevice* dev = anmDevice();
    // Without a texture record or a device the upload is dropped silently.
    if (rec && dev) uploadTextToTexture(dev, rec->m_texture, rect, argb);
}

// ------------------------------------------------------------------ life

SprtCtrlInf::SprtCtrlInf(mvp::GfxDevice* device)
    : m_captures{}, m_frameCounters{}, m_drawOffsetX(0), m_drawOffsetY(0), m_sprtRun(0),
      m_pool(new SprtInf[kSprtPoolSize]), m_inUse{}, m_poolCursor(0), m_slots{}, m_worldHead(nullptr),
      m_worldTail(nullptr), m_uiHead(nullptr), m_uiTail(nullptr), m_layers(new SprtInf[kSprtLayerCount]),
      m_idCounter(0), m_byId(new SprtInf*[kSprtIdSlots]()), m_idDisplaced(0),
      m_device(device ? device : g_main.m_device), m_quad{}, m_batch(new sprtVERTEXC[kBatchVertices]),
      m_batchCursor(0), m_batchStart(0), m_batchQuads(0), m_worldQuads(new mvp::WorldQuad[kWorldQuadBatch]),
      m_worldQuadCount(0), m_shapes(new uint8_t[kShapeVertices * 20]), m_shapeCursor(0), m_cacheTexture(0),
      m_cacheBlend(7), m_cacheFilter(-1), m_cacheSource(0), m_cacheStageOp(-1),
      m_cacheTexRecord(nullptr), m_cacheTexScroll{}, m_cacheTexScale{}, m_cacheTexMatrix(mat4Identity()),
      m_worldMatrix(mat4Identity()), m_colorMul(false), m_colorMulBytes{0x80, 0x80, 0x80, 0x80}, m_unitQuad{},
      m_currentBlock(kBlockScreen) {
    // Set before the environment entries are installed below, since some of them, such as
    // envCreateChild, use the global without testing it.
    g_sprtCtrl = this;
    // The corners are already in screen space, so rhw stays at 1. The fixed texture corners follow
    // the order top-left, top-right, bottom-left, bottom-right: u is 1 for corners 1 and 3, v is 1
    // for corners 2 and 3.
    for (sprtVERTEXC& v : m_quad) v.rhw = 1.0f;
    m_quad[1].u = m_quad[3].u = 1.0f;
    m_quad[2].v = m_quad[3].v = 1.0f;
    invalidateStates();
    // Zeroed records would name slot 0, which is a real slot, so the free mark has to be written
    // out.
    for (SprtCaptureInf& c : m_captures) c.m_slot = -1;
    // Needed because allocSprt resets heap records but hands out pool records as they are.
    for (int i = 0; i < kSprtPoolSize; i++) m_pool[i].reset();
    installSprtEnv(true);
    setTextUpload(uploadTextPixels);
}

// Sprites go first, while the pool, the id table and their animation groups still exist for
// freeSprt and the m_onFree callbacks. Each loop ends because freeSprt moves the head on to the
// next node.
SprtCtrlInf::~SprtCtrlInf() {
    while (m_worldHead) freeSprt(m_worldHead->m_owner);
    while (m_uiHead) freeSprt(m_uiHead->m_owner);
    for (int s = 0; s < kAnmSlotCount; s++) releaseAnim(s);
    setTextUpload(nullptr);
    delete[] m_layers;
    delete[] m_pool;
    delete[] m_byId;
    delete[] m_batch;
    delete[] m_worldQuads;
    delete[] m_shapes;
    // A manager built later may have taken over the global, so it is cleared only if it still
    // points here.
    if (g_sprtCtrl == this) g_sprtCtrl = nullptr;
    installSprtEnv(false);
}

// Returns -1, with nothing registered, when there is no task controller yet.
int SprtCtrlInf::registerTasks() {
    if (!g_funcCtrl) return -1;
    g_funcCtrl->addCalcActive(onCalcWorld, this, 29);
    g_funcCtrl->addCalcActive(onCalcUi, this, 8);
    for (int l = 0; l < kSprtLayerCount; l++) {
        // Layers 27 to 30 hold -1 and get no task, which leaves 29 of the 33; they appear only if
        // someone calls drawLayer or onDrawLayer for them.
        if (kLayerPriority[l] < 0) continue;
        g_layerTasks[l] = {this, l};
        g_funcCtrl->addDrawActive(onDrawLayerTask, &g_layerTasks[l], kLayerPriority[l]);
    }
    return 0;
}

// ------------------------------------------------------------------ pool, ids and lists

SprtInf* SprtCtrlInf::allocSprt() {
    // Looks at no more than two pool records, the one at the cursor and the one after it, so the
    // cost stays constant; a heap record can therefore be made while the pool still has room
    // elsewhere. It takes no lock itself: the creation functions call it with LOCK_SPRITES held.
    SprtInf* s = nullptr;
    if (!m_inUse[m_poolCursor]) {
        s = &m_pool[m_poolCursor];
        m_inUse[m_poolCursor] = 1;
    } else {
        m_poolCursor = (m_poolCursor + 1) % kSprtPoolSize;
        if (!m_inUse[m_poolCursor]) {
            // A recycled record still carries its last sprite's fields; the caller must start a
            // script on it or reset it.
            s = &m_pool[m_poolCursor];
            m_inUse[m_poolCursor] = 1;
        } else {
            s = new SprtInf();
            s->reset();
        }
    }
    // Steps past the last record looked at. With the cursor at 4095 and that record busy, record 0
    // is tried and the cursor ends at 1, whether record 0 was free or not.
    m_poolCursor = (m_poolCursor + 1) % kSprtPoolSize;
    return s;
}

// The unsigned cast keeps the index in range for negative ids: -1 becomes 4294967295 and gives
// slot 16383, where a signed remainder would be negative.
int SprtCtrlInf::idSlot(int32_t id) { return static_cast<int>(static_cast<uint32_t>(id) % kSprtIdSlots); }

bool SprtCtrlInf::isPoolSprt(const SprtInf* s) const { return s >= m_pool && s < m_pool + kSprtPoolSize; }

// The sprite must not be on a list already, as its node's links are overwritten. The caller holds
// LOCK_SPRITES.
void SprtCtrlInf::link(SprtInf* s, int32_t* outId, bool ui, bool head) {
    SprtNodeInf* n = &s->m_listNode;
    n->m_owner = s;
    n->m_next = n->m_prev = nullptr;
    // References to the members themselves, so the assignments below move the real head and tail
    // of the chosen list.
    SprtNodeInf*& h = ui ? m_uiHead : m_worldHead;
    SprtNodeInf*& t = ui ? m_uiTail : m_worldTail;
    if (!h) {
        h = t = n;
    } else if (head) {
        n->m_next = h;
        h->m_prev = n;
        h = n;
    } else {
        n->m_prev = t;
        t->m_next = n;
        t = n;
    }
    // Ids run through negative values after the highest positive one and never give 0.
    uint32_t next = static_cast<uint32_t>(m_idCounter) + 1u;
    // Reached after id -1: the sum wraps to 0, which means "no sprite", so 1 follows.
    if (next == 0) next = 1;
    m_idCounter = static_cast<int32_t>(next);
    s->m_id = m_idCounter;
    SprtInf*& slot = m_byId[idSlot(m_idCounter)];
    // Ids 16384 apart share a slot. If sprite 5 still lives when 16389 is linked, slot 5 goes to
    // the newer one and the count rises to 1, which tells getSprt that a miss in the table is not
    // final.
    if (slot) m_idDisplaced++;
    slot = s;
    if (outId) *outId = m_idCounter;
}

void SprtCtrlInf::addSprt(SprtInf* s, int32_t* outId) { link(s, outId, false, false); }
void SprtCtrlInf::addSprtFront(SprtInf* s, int32_t* outId) { link(s, outId, false, true); }
void SprtCtrlInf::addSprtUi(SprtInf* s, int32_t* outId) { link(s, outId, true, false); }
void SprtCtrlInf::addSprtUiFront(SprtInf* s, int32_t* outId) { link(s, outId, true, true); }

// Expects a linked sprite; the id bookkeeping below would go wrong for one that never passed
// through link. Afterwards the pointer is dead for a heap record and may become another sprite for
// a pool record.
int SprtCtrlInf::freeSprt(SprtInf* s) {
    SprtNodeInf* n = &s->m_listNode;
    // The sprite does not record which list it is on, so the ends of both are tested.
    if (m_worldHead == n) m_worldHead = n->m_next;
    if (m_worldTail == n) m_worldTail = n->m_prev;
    if (m_uiHead == n) m_uiHead = n->m_next;
    if (m_uiTail == n) m_uiTail = n->m_prev;
    // Called while the id, the script data and the family links are still in place, so the
    // callback can use them.
    if (s->m_onFree) s->m_onFree(s);
    unlinkNode(n);
    // Freeing a root flags its whole chain. Freeing a child that still has a backward link just
    // takes it out and leaves its siblings running.
    if (!s->m_childNode.m_prev) {
        for (SprtNodeInf* c = s->m_childNode.m_next; c; c = c->m_next) {
            c->m_owner->m_parent = nullptr;
            // The children are flagged, not freed, because they sit on the lists in their own
            // right; a calc pass frees them when it reaches them, in the same pass if they come
            // later on the list being walked.
            c->m_owner->m_flags |= kSprtDelete;
        }
    }
    // The first child's node ends up with no backward link and becomes a root.
    SprtNodeInf* cn = &s->m_childNode;
    if (cn->m_prev) cn->m_prev->m_next = cn->m_next;
    if (cn->m_next) cn->m_next->m_prev = cn->m_prev;
    cn->m_next = cn->m_prev = nullptr;
    s->freeVtx();
    SprtInf*& slot = m_byId[idSlot(s->m_id)];
    // A slot that holds someone else, or nothing, means this sprite was displaced. With 5
    // displaced by 16389, freeing 5 brings the count back to 0; freeing 16389 first empties the
    // slot but leaves the count at 1, so 5 is still found by walking.
    if (slot == s) slot = nullptr;
    else m_idDisplaced--;
    s->m_id = 0;
    // Makes drawLayer pass over a pool record that is still in a layer chain.
    s->m_flags |= kSprtDelete;
    if (isPoolSprt(s)) m_inUse[s - m_pool] = 0;
    else delete s;
    return 0;
}

// Null for 0 and for an id whose sprite has been freed. The lock ends with the call, so the
// pointer should be used at once, or under a lock the caller holds, and not kept.
SprtInf* SprtCtrlInf::getSprt(int32_t id) {
    if (id == 0) return nullptr;
    // Loading threads link sprites under the list lock; lookups take it too, so they never walk a
    // half-linked node.
    LockHoldInf hold(LOCK_SPRITES);
    SprtInf* s = m_byId[idSlot(id)];
    // The id is compared because a slot is shared by ids 16384 apart.
    if (s && s->m_id == id) return s;
    // With nothing displaced the table is complete, so an outdated id costs no list walk.
    if (m_idDisplaced == 0) return nullptr;
    for (SprtNodeInf* n = m_worldHead; n; n = n->m_next)
        if (n->m_owner->m_id == id) return n->m_owner;
    for (SprtNodeInf* n = m_uiHead; n; n = n->m_next)
        if (n->m_owner->m_id == id) return n->m_owner;
    return nullptr;
}

// ------------------------------------------------------------------ creation

int32_t* SprtCtrlInf::createSprt(int32_t* outId, const Vec3* pos, SprtGroupInf* group, int script, int layer,
                                 int flags) {
    LockHoldInf hold(LOCK_SPRITES);
    if (group) group->m_sprtCount++;
    SprtInf* s = allocSprt();
    if (layer >= 0) s->m_layer = layer;
    // A game position is converted once, here; a plain position is stored as given, and without
    // one the sprite sits at the origin unless kCreateAtPos is set.
    if (!pos && !(flags & kCreateAtPos)) s->m_entityPos = {0, 0, 0};
    else if (pos && (flags & kCreateGamePos)) s->m_entityPos = playfieldToScreen(*pos);
    else if (pos) s->m_entityPos = *pos;
    // The script start receives the position as passed in, not the converted one, even when
    // kCreateGamePos is also set.
    if ((flags & kCreateAtPos) && pos) s->startScriptAt(group, script, *pos);
    else s->startScript(group, script);
    // The id is given out after the script has been started, so *outId is not yet written during
    // the start.
    link(s, outId, (flags & kCreateUi) != 0, (flags & kCreateHead) != 0);
    // Done after the start, so pause bits set by it do not survive on a UI sprite.
    if (flags & kCreateUi) s->m_flags2 &= ~kSprt2PauseMask;
    return outId;
}

// The parent must be a live sprite. The child gets its own id and list node, and flags alone
// choose its list, so it may be on a different list from its parent.
int32_t* SprtCtrlInf::createChildSprt(int32_t* outId, SprtGroupInf* group, int script, SprtInf* parent,
                                      int flags) {
    LockHoldInf hold(LOCK_SPRITES);
    if (group) group->m_sprtCount++;
    SprtInf* s = allocSprt();
    s->m_layer = parent->m_layer;
    s->m_entityPos = {0, 0, 0};
    s->startScript(group, script);
    s->m_parent = parent;
    link(s, outId, (flags & kCreateUi) != 0, (flags & kCreateHead) != 0);
    SprtNodeInf* c = &s->m_childNode;
    SprtNodeInf* p = &parent->m_childNode;
    c->m_owner = s;
    // The new node goes straight after the parent's, newest first: root R with child A becomes R,
    // B, A when B is added. If the parent is itself a child, the new sprite joins the same chain
    // behind it, so a family is one flat chain and forFamily on the root reaches grandchildren
    // too.
    c->m_prev = p;
    c->m_next = p->m_next;
    if (p->m_next) p->m_next->m_prev = c;
    p->m_next = c;
    return outId;
}

// The new sprite is independent, not a child: it copies the source's state once and does not
// follow later moves or its deletion.
int32_t* SprtCtrlInf::createSprtFrom(int32_t* outId, SprtGroupInf* group, int script, SprtInf* source) {
    LockHoldInf hold(LOCK_SPRITES);
    if (group) group->m_sprtCount++;
    SprtInf* s = allocSprt();
    s->m_layer = source->m_layer;
    s->m_entityPos = source->m_entityPos;
    s->startScript(group, script);
    // Copied after the start, so these values replace whatever the start left there.
    s->m_rot = source->m_rot;
    s->m_offset2 = source->m_scriptPos;
    link(s, outId, false, false);
    return outId;
}

int32_t* SprtCtrlInf::createSprtUi(int32_t* outId, SprtGroupInf* group, int script) {
    LockHoldInf hold(LOCK_SPRITES);
    if (group) group->m_sprtCount++;
    SprtInf* s = allocSprt();
    // The script starts without a reset, so a recycled record is reset here first: otherwise it
    // would keep the previous sprite's callbacks, colours, interpolators and flags.
    s->reset();
    // Placed after the reset, which would clear it, and before the start, so random numbers drawn
    // during the start already come from the auxiliary generator.
    s->m_flags2 |= kSprt2AuxRand;
    s->m_entityPos = {0, 0, 0};
    s->startScriptNoReset(group, script);
    link(s, outId, true, false);
    s->setPauseMode(0);
    return outId;
}

// ------------------------------------------------------------------ by id

// The by-id walks over a family hold the list lock as the lookup does: a loading thread may be
// linking a child into the chain.
void SprtCtrlInf::setInterrupt(int32_t id, int n) {
    // getSprt takes the same lock again inside this one, so LOCK_SPRITES has to allow nested holds
    // by one thread.
    LockHoldInf hold(LOCK_SPRITES);
    if (SprtInf* s = getSprt(id)) forFamily(s, [n](SprtInf* x) { x->interrupt(n); });
}

void SprtCtrlInf::setInterruptRun(int32_t id, int n) {
    LockHoldInf hold(LOCK_SPRITES);
    SprtInf* s = getSprt(id);
    if (!s) return;
    // Two walks, so the interrupt is set on the whole family before the first script runs. Script
    // results are ignored here and nothing is freed, which keeps the chain intact during the walk.
    forFamily(s, [n](SprtInf* x) { x->interrupt(n); });
    forFamily(s, [](SprtInf* x) { x->runScript(); });
}

// Given a root this ends the whole family, given a child just that child. Drawing skips flagged
// sprites at once, while the records stay until a calc pass.
void SprtCtrlInf::deleteSprt(int32_t id) {
    LockHoldInf hold(LOCK_SPRITES);
    if (SprtInf* s = getSprt(id)) forFamily(s, [](SprtInf* x) { x->m_flags |= kSprtDelete; });
}

void SprtCtrlInf::setSprtPos(int32_t id, const Vec3& p) {
    if (SprtInf* s = getSprt(id)) s->m_entityPos = p;
}

void SprtCtrlInf::setSprtGamePos(int32_t id, const Vec3& p) {
    if (SprtInf* s = getSprt(id)) s->m_entityPos = playfieldToScreen(p);
}

void SprtCtrlInf::setSprtRotation(int32_t id, float a) {
    if (SprtInf* s = getSprt(id)) {
        s->m_rot.z = a;
        // Writing the angle does not mark the change by itself, so code that sets m_rot directly
        // must set this flag too.
        s->m_flags |= kSprtRotChanged;
    }
}

// Points into the record itself; once the sprite is freed the memory may be gone or belong to
// another sprite, so ask again rather than keep it.
Vec3* SprtCtrlInf::getSprtPos(int32_t id) {
    SprtInf* s = getSprt(id);
    return s ? &s->m_entityPos : nullptr;
}

// The flagged sprites go on pointing at the group until a calc pass frees them.
void SprtCtrlInf::deleteSprtOfAnim(const SprtGroupInf* group) {
    LockHoldInf hold(LOCK_SPRITES);
    for (SprtNodeInf* n = m_worldHead; n; n = n->m_next)
        if (n->m_owner->m_group == group) n->m_owner->m_flags |= kSprtDelete;
    for (SprtNodeInf* n = m_uiHead; n; n = n->m_next)
        if (n->m_owner->m_group == group) n->m_owner->m_flags |= kSprtDelete;
}

void SprtCtrlInf::drawSprtNow(SprtInf* s) { drawSprt(s); }

// ------------------------------------------------------------------ passes

int SprtCtrlInf::calcWorldList() {
    // Leaves before the layer chains are cleared, so the world sprites of the last pass are still
    // drawn while the world stands still.
    if (g_sprtCtrlHooks.worldFrozen && g_sprtCtrlHooks.worldFrozen()) return 1;
    LockHoldInf hold(LOCK_SPRITES);
    for (int l = 0; l < kLayerWorldEnd; l++) m_layers[l].m_layerNext = nullptr;
    // The last sprite of each layer, so appending needs no walk and sprites within a layer are
    // drawn in list order.
    SprtInf* tails[kLayerWorldEnd] = {};
    for (SprtNodeInf* n = m_worldHead; n;) {
        // Read first because freeSprt clears the links; a callback may flag other sprites but must
        // not free the next one. A sprite added at the tail meanwhile is reached in this pass,
        // unless the current sprite was the last: with list A, B, one added by A runs now, one
        // added by B waits for the next pass.
        SprtNodeInf* next = n->m_next;
        SprtInf* s = n->m_owner;
        m_sprtRun++;
        // The frame callback comes before the script and can end the sprite; the script still runs.
        bool gone = (s->m_flags & kSprtDelete) != 0;
        // A non-zero result ends the sprite here, and runScript is then not called for it.
        if (!gone && s->m_onFrame) gone = s->m_onFrame(s) != 0;
        if (!gone) gone = s->runScript() != 0;
        if (gone) {
            freeSprt(s);
        } else if (s->m_layer >= 0 && s->m_layer < kLayerWorldEnd) {
            // A world sprite on a UI layer is run but not drawn.
            s->m_layerNext = nullptr;
            if (tails[s->m_layer]) tails[s->m_layer]->m_layerNext = s;
            else m_layers[s->m_layer].m_layerNext = s;
            tails[s->m_layer] = s;
        }
        n = next;
    }
    return 1;
}

// Has no freeze test, so UI sprites keep running while the world pass is held.
int SprtCtrlInf::calcUiList() {
    LockHoldInf hold(LOCK_SPRITES);
    m_layers[kLayerUi].m_layerNext = m_layers[kLayerUiField].m_layerNext = nullptr;
    // Cleared here and not in the world pass, which adds to it; the count covers both lists only
    // when this pass runs first in the frame.
    m_sprtRun = 0;
    SprtInf* tails[2] = {};
    for (SprtNodeInf* n = m_uiHead; n;) {
        SprtNodeInf* next = n->m_next;
        SprtInf* s = n->m_owner;
        m_sprtRun++;
        bool gone = (s->m_flags & kSprtDelete) != 0;
        if (!gone) {
            // Unlike in the world pass the result is ignored, so a UI callback that wants to end
            // its sprite has to do it through the flag or the script.
            if (s->m_onFrame) s->m_onFrame(s);
            gone = s->runScript() != 0;
        }
        if (gone) {
            freeSprt(s);
        } else {
            // The layer is changed for good, so a UI-list sprite is never lost for having a world
            // layer.
            if (s->m_layer != kLayerUi && s->m_layer != kLayerUiField) s->m_layer = kLayerUi;
            // Gives 0 or 1, which relies on kLayerUiField being exactly one above kLayerUi.
            int k = s->m_layer - kLayerUi;
            s->m_layerNext = nullptr;
            if (tails[k]) tails[k]->m_layerNext = s;
            else m_layers[s->m_layer].m_layerNext = s;
            tails[k] = s;
        }
        n = next;
    }
    return 1;
}

int SprtCtrlInf::drawLayer(int layer) {
    if (layer < 0 || layer >= kSprtLayerCount) return 1;
    LockHoldInf hold(LOCK_SPRITES);
    for (SprtInf* s = m_layers[layer].m_layerNext; s; s = s->m_layerNext) {
        // The flag can be set after the chain was built, for instance by deleteSprt, or when a
        // parent further down the list was freed in the same pass.
        if (s->m_flags & kSprtDelete) continue;
        if (s->m_onDraw) s->m_onDraw(s);
        drawSprt(s);
    }
    return 1;
}

int SprtCtrlInf::onDrawLayer(int layer) {
    auto select = [this](int block) {
        m_currentBlock = block;
        if (g_sprtCtrlHooks.selectCamera) g_sprtCtrlHooks.selectCamera(block);
    };
    switch (layer) {
        case kLayerFieldFirst:
            select(kBlockTargets);
            if (g_sprtCtrlHooks.fogOffIfSet) {
                // Draws what is pending first, so quads queued under fog are not drawn without it.
                flushBatch();
                g_sprtCtrlHooks.fogOffIfSet();
            }
            break;
        case kLayerShakeEnd:
            if (g_sprtCtrlHooks.clearShake) g_sprtCtrlHooks.clearShake();
            // Runs before the layer is drawn, so this layer already appears without the offset.
            m_drawOffsetX = m_drawOffsetY = 0.0f;
            break;
        case kLayerScreenFirst: {
            select(kBlockScreen);
            flushBatch();
            // Starts from the device's current states, so just depth writing and the depth test
            // change. From here sprites neither write depth nor are hidden by it, and pending
            // quads are flushed before the switch to keep their old states.
            mvp::RenderStates rs = m_device->renderStates();
            rs.m_depthWrite = false;
            m_device->setRenderStates(rs);
            flushBatch();
            rs.m_depthFunc = mvp::CmpFunc::Always;
            m_device->setRenderStates(rs);
            break;
        }
        case kLayerFieldClip:
        case kLayerUiField: select(kBlockPlayfield); break;
        case kLayerUi: select(kBlockScreen); break;
        default: break;
    }
    drawLayer(layer);
    // These two layers borrow the playfield block; going back to the screen block keeps what is
    // drawn next out of it.
    if (layer == kLayerFieldClip || layer == kLayerUiField) select(kBlockScreen);
    return 1;
}

void selectBlock(int block) {
    if (g_sprtCtrl) {
        // Pending quads belong to the old block and must be drawn before the viewport changes.
        // Without a manager just the camera hook is called.
        g_sprtCtrl->flushBatch();
        g_sprtCtrl->m_currentBlock = block;
    }
    if (g_sprtCtrlHooks.selectCamera) g_sprtCtrlHooks.selectCamera(block);
}

SprtGroupInf* animInSlot(int n) {
    return g_sprtCtrl && n >= 0 && n < kAnmSlotCount ? g_sprtCtrl->m_slots[n].load() : nullptr;
}

// ------------------------------------------------------------------ holders

SprtInf* SprtID::getSprt() {
    SprtInf* s = g_sprtCtrl ? g_sprtCtrl->getSprt(m_id) : nullptr;
    // A handle whose sprite is gone resets itself, so later calls return early on id 0.
    if (!s) m_id = 0;
    return s;
}

namespace {
template <class F> void onFamily(SprtID& h, F f) {
    // Taken before the lookup, so the sprite cannot be freed by another thread between finding it
    // and walking its family.
    LockHoldInf hold(LOCK_SPRITES);
    if (SprtInf* s = h.getSprt()) forFamily(s, f);
}
}  // namespace

// Leaves the frozen bit alone: a sprite put away with hideAndFreeze needs showAndResume to move
// again.
void SprtID::show() {
    onFamily(*this, [](SprtInf* s) { s->m_flags |= kSprtShown; });
}
void SprtID::hide() {
    onFamily(*this, [](SprtInf* s) { s->m_flags &= ~kSprtShown; });
}
void SprtID::hideAndFreeze() {
    onFamily(*this, [](SprtInf* s) { s->m_flags = (s->m_flags & ~kSprtShown) | kSprtFrozen; });
}
void SprtID::showAndResume() {
    onFamily(*this, [](SprtInf* s) { s->m_flags = (s->m_flags | kSprtShown) & ~kSprtFrozen; });
}
void SprtID::deleteSprt() {
    if (g_sprtCtrl) g_sprtCtrl->deleteSprt(m_id);
    // The handle is emptied at once, although the sprite itself lives on, flagged, until a calc
    // pass.
    m_id = 0;
}
void SprtID::interrupt(int n) {
    if (g_sprtCtrl) g_sprtCtrl->setInterrupt(m_id, n);
}
void SprtID::interruptRun(int n) {
    if (g_sprtCtrl) g_sprtCtrl->setInterruptRun(m_id, n);
}
// Moves this one sprite's own position; children are not visited, unlike in show or hide.
void SprtID::setPos(const Vec3& p) {
    if (SprtInf* s = getSprt()) s->m_entityPos = p;
}
void SprtID::setGamePos(const Vec3& p) {
    if (SprtInf* s = getSprt()) s->m_entityPos = playfieldToScreen(p);
}
void SprtID::setRotation(float a) {
    if (SprtInf* s = getSprt()) {
        s->m_rot.z = a;
        s->m_flags |= kSprtRotChanged;
    }
}
void SprtID::setImage(int n) {
    if (SprtInf* s = getSprt()) s->setImage(s->m_group, n);
}
void SprtID::setImageOf(SprtGroupInf* group, int n) {
    if (SprtInf* s = getSprt()) s->setImage(group, n);
}
void SprtID::restartScript(int n) {
    if (SprtInf* s = getSprt()) s->restartScript(s->m_group, n);
}
// The sprite itself is tested first, then its children from newest to oldest, and the first match
// wins. -1 returns the sprite's own id; 0 means nothing matched.
int32_t SprtID::findChild(int n) {
    SprtInf* s = getSprt();
    if (!s) return 0;
    if (n == -1) return s->m_id;
    SprtInf* found = nullptr;
    forFamily(s, [&](SprtInf* x) {
        if (!found && x->m_scriptNo == n) found = x;
    });
    return found ? found->m_id : 0;
}
SprtInf* SprtID::findChildSprt(int n) {
    SprtInf* s = getSprt();
    if (!s) return nullptr;
    SprtInf* found = nullptr;
    forFamily(s, [&](SprtInf* x) {
        if (found) return;
        // Here -1 means the first sprite other than the handle's own, that is the newest child, or
        // null if it has none; in findChild it means the sprite itself. For other numbers the
        // sprite itself can be the match.
        if (n == -1 ? x != s : x->m_scriptNo == n) found = x;
    });
    return found;
}

// ------------------------------------------------------------------ the sprite code's view

namespace {

int envGroupReady(const SprtGroupInf* g) { return g && g->ready() ? 1 : 0; }
uint8_t* envGroupScript(SprtGroupInf* g, int n, uint32_t* bytes) {
    *bytes = 0;
    if (!g || n < 0 || n >= g->m_scriptCount) return nullptr;
    *bytes = g->m_scriptBytes[n];
    return g->m_scripts[n];
}
const SprtDataInf* envGroupImage(SprtGroupInf* g, int n) {
    if (!g || n < 0 || n >= g->m_spriteCount) return nullptr;
    return &g->m_sprites[n];
}
SprtGroupInf* envSlotGroup(int slot) {
    if (!g_sprtCtrl || slot < 0 || slot >= kAnmSlotCount) return nullptr;
    // Slots are filled by loading threads; with a matching release store, acquire makes the
    // group's contents visible along with the pointer.
    return g_sprtCtrl->m_slots[slot].load(std::memory_order_acquire);
}
// The creation functions report an id, so the pointer the sprite code wants is fetched by a second
// lookup.
SprtInf* envCreateChild(SprtInf* parent, int script, int flags) {
    int32_t id = 0;
    g_sprtCtrl->createChildSprt(&id, parent->m_group, script, parent, flags);
    return g_sprtCtrl->getSprt(id);
}
SprtInf* envCreateFrom(SprtInf* source, int script) {
    int32_t id = 0;
    g_sprtCtrl->createSprtFrom(&id, source->m_group, script, source);
    return g_sprtCtrl->getSprt(id);
}
void envScriptStarted() {
    // Relaxed is enough: scripts may be started on several threads, but the count orders no other
    // data.
    if (g_sprtCtrl) g_sprtCtrl->m_frameCounters[0].fetch_add(1, std::memory_order_relaxed);
}
int envScreenCorners(SprtInf* s, Vec3 out[4]) { return g_sprtCtrl->calcCornersByType(s, out); }
void envDrawFan(SprtInf* s, const sprtVERTEXC* v, int count) { g_sprtCtrl->drawFan(s, v, count); }

}  // namespace

// Switching off writes null rather than leaving the old functions, which would otherwise still be
// called with no manager behind them.
void installSprtEnv(bool on) {
    SprtEnvInf& e = g_sprtEnv;
    e.groupReady = on ? envGroupReady : nullptr;
    e.groupScript = on ? envGroupScript : nullptr;
    e.groupImage = on ? envGroupImage : nullptr;
    e.slotGroup = on ? envSlotGroup : nullptr;
    e.createChild = on ? envCreateChild : nullptr;
    e.createFrom = on ? envCreateFrom : nullptr;
    e.scriptStarted = on ? envScriptStarted : nullptr;
    e.screenCorners = on ? envScreenCorners : nullptr;
    e.drawFan = on ? envDrawFan : nullptr;
}
