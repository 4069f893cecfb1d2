#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include <atomic>
#include <thread>

#include "core/kovtask.h"
#include "core/kovthread.h"
#include "core/sprtfunc.h"
#include "support/anmfiles.h"

namespace {

class Ctrl : public SprtManagerTest {
protected:
    SprtGroupInf* m_group = nullptr;
    void SetUp() override {
        SprtManagerTest::SetUp();
        AnmBuilder b;
        b.entry(16, 16, 1, "@")
            .sprite(0, 0, 16, 16)
            .script(idleScript())
            .script(SprtScript().op(0, 1).build())
            .script(SprtScript().op(1, 6, {sI(kSprtVarFirst), sI(1)}).build());  // I0 = 1 at time 1
        m_group = load(b);
        ASSERT_NE(m_group, nullptr);
    }
    int32_t make(int layer, int flags, int script = 0, const Vec3* pos = nullptr) {
        int32_t id = 0;
        m_ctrl->createSprt(&id, pos, m_group, script, layer, flags);
        return id;
    }
    // Ids of the list from head to tail.
    std::vector<int32_t> list(bool ui) {
        std::vector<int32_t> r;
        for (SprtNodeInf* n = ui ? m_ctrl->m_uiHead : m_ctrl->m_worldHead; n; n = n->m_next)
            r.push_back(n->m_owner->m_id);
        return r;
    }
};

TEST_F(Ctrl, IdsSkipZeroAndRunThroughNegativeValues) {
    EXPECT_EQ(m_ctrl->getSprt(0), nullptr);
    m_ctrl->m_idCounter = INT_MAX;
    int32_t a = make(1, 0);
    EXPECT_EQ(a, INT_MIN);
    m_ctrl->m_idCounter = -1;
    int32_t b = make(1, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(m_ctrl->getSprt(a)->m_id, a);
    EXPECT_EQ(m_ctrl->getSprt(b)->m_id, b);
}

TEST_F(Ctrl, CreationFlagsChooseListEndPositionAndPause) {
    Vec3 p{10, 20, 30};
    int32_t tail = make(3, 0, 0, &p);
    int32_t head = make(3, kCreateHead);
    int32_t game = make(3, kCreateGamePos, 0, &p);
    int32_t uiTail = make(31, kCreateUi);
    int32_t uiHead = make(31, kCreateUi | kCreateHead);
    EXPECT_EQ(list(false), (std::vector<int32_t>{head, tail, game}));
    EXPECT_EQ(list(true), (std::vector<int32_t>{uiHead, uiTail}));
    EXPECT_FLOAT_EQ(m_ctrl->getSprt(tail)->m_entityPos.y, 20);
    EXPECT_FLOAT_EQ(m_ctrl->getSprt(head)->m_entityPos.x, 0);
    EXPECT_FLOAT_EQ(m_ctrl->getSprt(game)->m_entityPos.x, 330);
    EXPECT_FLOAT_EQ(m_ctrl->getSprt(game)->m_entityPos.y, 36);
    EXPECT_EQ(m_ctrl->getSprt(uiHead)->pauseMode(), 0);  // keeps running while paused
    EXPECT_EQ(m_ctrl->getSprt(tail)->pauseMode(), 1);
    EXPECT_EQ(m_ctrl->getSprt(tail)->m_layer, 3);
    int32_t at = make(2, kCreateAtPos, 0, &p);
    EXPECT_FLOAT_EQ(m_ctrl->getSprt(at)->m_scriptPos.z, 30);
}

TEST_F(Ctrl, PoolFallsBackToTheHeapAfterTwoProbes) {
    m_ctrl->m_inUse[10] = m_ctrl->m_inUse[11] = 1;
    m_ctrl->m_poolCursor = 10;
    SprtInf* s = m_ctrl->allocSprt();
    EXPECT_FALSE(m_ctrl->isPoolSprt(s));
    EXPECT_EQ(m_ctrl->m_poolCursor, 12);
    int32_t id;
    m_ctrl->addSprt(s, &id);
    s->m_flags |= kSprtDelete;
    m_ctrl->calcWorldList();  // frees the heap record (ASan checks the delete)
    EXPECT_EQ(m_ctrl->getSprt(id), nullptr);
    m_ctrl->m_poolCursor = 4095;
    SprtInf* p = m_ctrl->allocSprt();
    EXPECT_EQ(p, &m_ctrl->m_pool[4095]);
    EXPECT_EQ(m_ctrl->m_poolCursor, 0);
}

int g_freed[8];
int g_freedCount;
void recordFree(SprtInf* s) { g_freed[g_freedCount++] = s->m_id; }

TEST_F(Ctrl, DeletingARootMarksItsChildrenWhoAreFreedByTheirNextPass) {
    int32_t root = make(5, 0);
    SprtInf* r = m_ctrl->getSprt(root);
    int32_t c1 = 0, c2 = 0;
    m_ctrl->createChildSprt(&c1, m_group, 0, r, 0);
    m_ctrl->createChildSprt(&c2, m_group, 0, r, kCreateUi);
    EXPECT_EQ(m_ctrl->getSprt(c1)->m_layer, 5);
    EXPECT_EQ(m_ctrl->getSprt(c1)->m_parent, r);
    SprtID h{root};
    EXPECT_EQ(h.findChild(-1), root);
    EXPECT_EQ(h.findChildSprt(-1)->m_id, c2);  // the newest child comes first
    // A child alone: only itself.
    m_ctrl->setInterrupt(c1, 3);
    EXPECT_EQ(m_ctrl->getSprt(c1)->m_pendingInt, 3);
    EXPECT_EQ(r->m_pendingInt, 0);
    m_ctrl->setInterrupt(root, 4);
    EXPECT_EQ(m_ctrl->getSprt(c2)->m_pendingInt, 4);
    g_freedCount = 0;
    m_ctrl->getSprt(c1)->m_onFree = recordFree;
    m_ctrl->getSprt(c2)->m_onFree = recordFree;
    h.deleteSprt();
    EXPECT_EQ(h.m_id, 0);
    m_ctrl->calcWorldList();
    EXPECT_EQ(m_ctrl->getSprt(root), nullptr);
    EXPECT_EQ(m_ctrl->getSprt(c1), nullptr);
    EXPECT_NE(m_ctrl->getSprt(c2), nullptr);  // in the UI list: its own pass frees it
    m_ctrl->calcUiList();
    EXPECT_EQ(m_ctrl->getSprt(c2), nullptr);
    EXPECT_EQ(g_freedCount, 2);
}

TEST_F(Ctrl, LookupFailsOnceTheSpriteIsGoneAndHoldersForgetIt) {
    int32_t a = make(1, 0);
    int32_t fin = make(1, 0, 1);  // its script ends at its first run
    SprtID h{a};
    EXPECT_NE(h.getSprt(), nullptr);
    m_ctrl->deleteSprt(a);
    EXPECT_NE(m_ctrl->getSprt(a), nullptr);  // marked, freed by the next pass
    m_ctrl->calcWorldList();
    EXPECT_EQ(m_ctrl->getSprt(a), nullptr);
    EXPECT_EQ(m_ctrl->getSprt(fin), nullptr);
    EXPECT_EQ(h.getSprt(), nullptr);
    EXPECT_EQ(h.m_id, 0);
    h.show();  // nothing to act on
}

std::vector<int32_t> g_drawn;
void recordDraw(SprtInf* s) { g_drawn.push_back(s->m_id); }

TEST_F(Ctrl, LayersDrawInListOrderAndUiSpritesLandOnLayer31) {
    int32_t a = make(7, 0), b = make(7, kCreateHead), c = make(8, 0), d = make(7, 0);
    int32_t u = make(12, kCreateUi);  // a UI sprite on a world layer
    for (int32_t id : {a, b, c, d, u}) m_ctrl->getSprt(id)->m_onDraw = recordDraw;
    m_ctrl->calcUiList();
    m_ctrl->calcWorldList();
    g_drawn.clear();
    m_ctrl->drawLayer(7);
    EXPECT_EQ(g_drawn, (std::vector<int32_t>{b, a, d}));
    g_drawn.clear();
    m_ctrl->drawLayer(31);
    EXPECT_EQ(g_drawn, (std::vector<int32_t>{u}));
    EXPECT_EQ(m_ctrl->getSprt(u)->m_layer, 31);
    // Frozen world: no run, no free; marked sprites are no longer drawn.
    g_sprtCtrlHooks.worldFrozen = [] { return 1; };
    m_ctrl->deleteSprt(a);
    m_ctrl->calcWorldList();
    EXPECT_NE(m_ctrl->getSprt(a), nullptr);
    g_drawn.clear();
    m_ctrl->drawLayer(7);
    EXPECT_EQ(g_drawn, (std::vector<int32_t>{b, d}));
}

SprtCtrlInf* g_ctrl;
SprtGroupInf* g_grp;
int g_spawned;
int spawnOnce(SprtInf* s) {
    if (!g_spawned) {
        g_spawned = 1;
        int32_t id;
        g_ctrl->createSprt(&id, nullptr, g_grp, 0, s->m_layer, 0);
        g_ctrl->getSprt(id)->m_onFrame = [](SprtInf*) {
            g_spawned++;
            return 0;
        };
    }
    return 0;
}

TEST_F(Ctrl, SpritesLinkedAtTheTailDuringAPassRunInIt) {
    int32_t a = make(2, 0);
    make(2, 0);  // a is not the tail
    m_ctrl->getSprt(a)->m_onFrame = spawnOnce;
    g_ctrl = m_ctrl;
    g_grp = m_group;
    g_spawned = 0;
    m_ctrl->calcWorldList();
    EXPECT_EQ(g_spawned, 2);  // created, then visited by the same pass
    EXPECT_EQ(m_ctrl->m_sprtRun, 3);
}

int g_oldCallbacks;
int oldFrame(SprtInf*) {
    g_oldCallbacks++;
    return 0;
}
void oldDraw(SprtInf*) { g_oldCallbacks++; }
void oldInterrupt(SprtInf*, int) { g_oldCallbacks++; }

TEST_F(Ctrl, AUiSpriteOnARecycledRecordKeepsNothingOfItsPredecessor) {
    int32_t first = make(31, kCreateUi);
    m_ctrl->m_poolCursor = 20;
    int32_t old = make(6, 0);
    SprtInf* rec = m_ctrl->getSprt(old);
    ASSERT_EQ(rec, &m_ctrl->m_pool[20]);
    rec->m_onFrame = oldFrame;
    rec->m_onDraw = oldDraw;
    rec->m_onInterrupt = oldInterrupt;
    rec->m_color = 0x12345678u;
    rec->m_flags2 |= kSprt2Point | kSprt2FullSpeed;
    rec->m_flags |= kSprtDelete;
    m_ctrl->calcWorldList();  // frees it: the record is free again
    ASSERT_EQ(m_ctrl->m_inUse[20], 0);

    int made = m_group->m_sprtCount;
    g_oldCallbacks = 0;
    m_ctrl->m_poolCursor = 20;
    int32_t id = 0;
    EXPECT_EQ(m_ctrl->createSprtUi(&id, m_group, 0), &id);
    SprtInf* s = m_ctrl->getSprt(id);
    ASSERT_EQ(s, &m_ctrl->m_pool[20]);
    EXPECT_EQ(m_group->m_sprtCount, made + 1);
    EXPECT_EQ(s->m_onFrame, nullptr);
    EXPECT_EQ(s->m_onDraw, nullptr);
    EXPECT_EQ(s->m_onInterrupt, nullptr);
    EXPECT_EQ(s->m_color, 0xFFFFFFFFu);
    EXPECT_EQ(s->m_flags2 & (kSprt2Point | kSprt2FullSpeed), 0u);
    EXPECT_NE(s->m_flags2 & kSprt2AuxRand, 0u);  // random numbers from the auxiliary generator
    EXPECT_EQ(s->pauseMode(), 0);                // runs while paused
    EXPECT_EQ(s->m_scriptNo, 0);
    EXPECT_FLOAT_EQ(s->m_entityPos.x, 0);
    EXPECT_EQ(list(true), (std::vector<int32_t>{first, id}));  // at the UI list's tail
    // Neither the passes, the drawing nor an interrupt reach the old owner's functions.
    m_ctrl->calcUiList();
    m_ctrl->drawLayer(31);
    m_ctrl->setInterrupt(id, 2);
    EXPECT_EQ(g_oldCallbacks, 0);
    EXPECT_EQ(s->m_pendingInt, 2);
}

TEST_F(Ctrl, CreationOnAGroupStillLoadingGivesALinkedSpriteThatEndsNextPass) {
    m_group->m_cursor.store(1);
    int32_t id = make(1, 0);
    EXPECT_NE(m_ctrl->getSprt(id), nullptr);
    m_group->m_cursor.store(0);
    m_ctrl->calcWorldList();
    EXPECT_EQ(m_ctrl->getSprt(id), nullptr);
}

std::vector<int> g_selected;

TEST_F(Ctrl, LayerTasksSwitchCamerasAndDepthStates) {
    g_selected.clear();
    g_sprtCtrlHooks.selectCamera = [](int block) { g_selected.push_back(block); };
    m_ctrl->m_drawOffsetX = 5;
    for (int layer : {3, 4, 20, 21, 24, 32, 31}) m_ctrl->onDrawLayer(layer);
    EXPECT_EQ(g_selected, (std::vector<int>{2, 1, 0, 1, 0, 1, 1}));
    EXPECT_EQ(m_ctrl->m_currentBlock, 1);
    EXPECT_FLOAT_EQ(m_ctrl->m_drawOffsetX, 0);
    EXPECT_FALSE(m_dev.renderStates().m_depthWrite);
    EXPECT_EQ(m_dev.renderStates().m_depthFunc, mvp::CmpFunc::Always);
}

TEST_F(Ctrl, TasksRunTheUiPassBeforeTheWorldPassAndDrawLayersByPriority) {
    FuncCtrlInf chains;
    g_funcCtrl = &chains;
    ASSERT_EQ(m_ctrl->registerTasks(), 0);
    g_funcCtrl = nullptr;
    // The draw chain holds 29 layer tasks; layer 32's (68) comes before layer 31's (69).
    int n = 0, last = -1, pos31 = -1, pos32 = -1;
    for (funcChainNode* node = chains.m_drawRoot.m_node.m_next; node; node = node->m_next) {
        funcChainInf* t = node->m_owner;
        EXPECT_GE(t->m_priority, last);
        last = t->m_priority;
        if (t->m_priority == 68) pos32 = n;
        if (t->m_priority == 69) pos31 = n;
        n++;
    }
    EXPECT_EQ(n, 29);
    EXPECT_LT(pos32, pos31);
    int calc = 0;
    for (funcChainNode* node = chains.m_calcRoot.m_node.m_next; node; node = node->m_next) {
        EXPECT_EQ(node->m_owner->m_priority, calc == 0 ? 8 : 29);
        calc++;
    }
    EXPECT_EQ(calc, 2);
}

std::vector<int> g_layersDrawn;
void recordLayer(SprtInf* s) { g_layersDrawn.push_back(s->m_layer); }

TEST_F(Ctrl, EachLayerIsDrawnByItsTaskAtItsPriority) {
    // (priority, layer) of the 29 layer tasks, in draw order; 27-30 are drawn by others.
    const std::vector<std::pair<int, int>> table = {
        {4, 0},   {6, 1},   {8, 2},   {9, 3},   {11, 4},  {13, 5},  {16, 6},  {17, 7},  {18, 8},  {19, 9},
        {20, 10}, {23, 11}, {25, 12}, {26, 13}, {28, 14}, {30, 15}, {35, 16}, {37, 17}, {39, 18}, {42, 19},
        {43, 20}, {52, 21}, {53, 22}, {54, 23}, {55, 24}, {66, 25}, {67, 26}, {68, 32}, {69, 31}};
    for (int l = 0; l < kSprtLayerCount; l++) {
        int32_t id = make(l, l >= 31 ? kCreateUi : 0);
        m_ctrl->getSprt(id)->m_onDraw = recordLayer;
    }
    m_ctrl->calcUiList();
    m_ctrl->calcWorldList();
    FuncCtrlInf chains;
    g_funcCtrl = &chains;
    ASSERT_EQ(m_ctrl->registerTasks(), 0);
    g_funcCtrl = nullptr;
    std::vector<std::pair<int, int>> got;
    for (funcChainNode* node = chains.m_drawRoot.m_node.m_next; node; node = node->m_next) {
        funcChainInf* t = node->m_owner;
        g_layersDrawn.clear();
        EXPECT_EQ(t->m_func(t->m_user), 1);  // keep the task, go on
        ASSERT_EQ(g_layersDrawn.size(), 1u) << "priority " << t->m_priority;
        got.push_back({t->m_priority, g_layersDrawn[0]});
    }
    EXPECT_EQ(got, table);
    // The layers without a task are drawn when asked.
    for (int l = 27; l <= 30; l++) {
        g_layersDrawn.clear();
        m_ctrl->drawLayer(l);
        EXPECT_EQ(g_layersDrawn, std::vector<int>{l});
    }
}

// Creation inside a pass: which new sprites the same pass still visits. The next sprite is noted
// before the current one is handled, so a sprite added after the last one, or at the head, waits.
struct PassCase {
    const char* what;
    bool ui;
    bool creatorIsTail;
    int flags;
    int visits;  // runs of the new sprite in the pass that made it
};
int g_newRuns;
int g_spawnFlags;
int spawnFromCallback(SprtInf* s) {
    if (s->m_i[3] == 0) {
        s->m_i[3] = 1;
        int32_t id;
        g_ctrl->createSprt(&id, nullptr, g_grp, 0, s->m_layer, g_spawnFlags);
        g_ctrl->getSprt(id)->m_onFrame = [](SprtInf*) {
            g_newRuns++;
            return 0;
        };
    }
    return 0;
}

TEST_F(Ctrl, SpritesCreatedDuringAPassRunInItOnlyWhenLinkedAfterTheNotedNext) {
    const PassCase cases[] = {
        {"world, tail, creator not last", false, false, 0, 1},
        {"world, tail, creator last", false, true, 0, 0},
        {"world, head", false, false, kCreateHead, 0},
        {"UI, tail, creator not last", true, false, kCreateUi, 1},
        {"UI, tail, creator last", true, true, kCreateUi, 0},
        {"UI, head", true, false, kCreateUi | kCreateHead, 0},
    };
    g_ctrl = m_ctrl;
    g_grp = m_group;
    for (const PassCase& c : cases) {
        int32_t other = 0;
        if (!c.creatorIsTail) other = make(c.ui ? 31 : 2, c.ui ? kCreateUi : 0);
        int32_t creator = make(c.ui ? 31 : 2, (c.ui ? kCreateUi : 0) | (c.creatorIsTail ? 0 : kCreateHead));
        m_ctrl->getSprt(creator)->m_onFrame = spawnFromCallback;
        g_spawnFlags = c.flags;
        g_newRuns = 0;
        if (c.ui) m_ctrl->calcUiList();
        else m_ctrl->calcWorldList();
        EXPECT_EQ(g_newRuns, c.visits) << c.what;
        // Clear the lists for the next case.
        for (SprtNodeInf* n = m_ctrl->m_worldHead; n; n = n->m_next) n->m_owner->m_flags |= kSprtDelete;
        for (SprtNodeInf* n = m_ctrl->m_uiHead; n; n = n->m_next) n->m_owner->m_flags |= kSprtDelete;
        m_ctrl->calcWorldList();
        m_ctrl->calcUiList();
        ASSERT_EQ(m_ctrl->m_worldHead, nullptr);
        ASSERT_EQ(m_ctrl->m_uiHead, nullptr);
        (void)other;
    }
}

int g_frameCalls;
int countFrame(SprtInf*) {
    g_frameCalls++;
    return 0;
}

// What the script had done when the callback ran, and when the sprite was freed.
std::vector<int> g_seenByCallback;
std::vector<int> g_seenAtFree;
int recordScriptState(SprtInf* s) {
    g_seenByCallback.push_back(s->m_i[0]);
    return 0;
}
int recordAndEnd(SprtInf* s) {
    g_seenByCallback.push_back(s->m_i[0]);
    return 1;
}
void recordFreedState(SprtInf* s) { g_seenAtFree.push_back(s->m_i[0]); }

TEST_F(Ctrl, BothPassesCallTheFrameCallbackBeforeTheScriptWhichStillRuns) {
    struct Case {
        const char* what;
        int layer;
        int flags;
        int script;
        SprtFrameFunc onFrame;
        bool freed;
        std::vector<int> seenByCallback;  // after two passes
        std::vector<int> seenAtFree;
    } cases[] = {
        // Script 2 sets I0 to 1 in its first run by a pass, after the callback looked.
        {"world, callback keeps", 3, 0, 2, recordScriptState, false, {0, 1}, {}},
        {"ui, callback keeps", 31, kCreateUi, 2, recordScriptState, false, {0, 1}, {}},
        // Script 1 ends at its first run: the sprite goes in the pass that ran it.
        {"world, script ends", 3, 0, 1, recordScriptState, true, {0}, {0}},
        {"ui, script ends", 31, kCreateUi, 1, recordScriptState, true, {0}, {0}},
        // In the world list a nonzero callback result frees the sprite before its script runs.
        {"world, callback ends", 3, 0, 2, recordAndEnd, true, {0}, {0}},
    };
    for (const Case& c : cases) {
        int32_t id = make(c.layer, c.flags);
        SprtInf* s = m_ctrl->getSprt(id);
        s->restartScript(m_group, c.script);  // switched without running it
        s->m_onFrame = c.onFrame;
        s->m_onFree = recordFreedState;
        g_seenByCallback.clear();
        g_seenAtFree.clear();
        for (int k = 0; k < 2; k++) {
            if (c.flags & kCreateUi) m_ctrl->calcUiList();
            else m_ctrl->calcWorldList();
        }
        EXPECT_EQ(m_ctrl->getSprt(id) == nullptr, c.freed) << c.what;
        EXPECT_EQ(g_seenByCallback, c.seenByCallback) << c.what;
        EXPECT_EQ(g_seenAtFree, c.seenAtFree) << c.what;
        if (SprtInf* left = m_ctrl->getSprt(id)) {
            EXPECT_EQ(left->m_i[0], 1) << c.what;
            left->m_onFree = nullptr;
            m_ctrl->deleteSprt(id);
        }
    }
}

TEST_F(Ctrl, WorldSpritesOnLayersOutsideTheWorldRangeRunButAreNotDrawn) {
    g_frameCalls = 0;
    g_drawn.clear();
    for (int layer : {31, 32, 200, -5}) {
        SprtInf* s = m_ctrl->getSprt(make(0, 0));
        s->m_layer = layer;  // as a script's layer instruction may set any byte
        s->m_onFrame = countFrame;
        s->m_onDraw = recordDraw;
    }
    m_ctrl->calcUiList();
    m_ctrl->calcWorldList();
    EXPECT_EQ(g_frameCalls, 4);
    EXPECT_EQ(list(false).size(), 4u);
    for (int l = 0; l < kSprtLayerCount; l++) m_ctrl->drawLayer(l);
    EXPECT_TRUE(g_drawn.empty());
}

TEST_F(Ctrl, CreationFromASourceAndTheByIdSetters) {
    int32_t src = make(9, 0);
    SprtInf* s = m_ctrl->getSprt(src);
    s->m_entityPos = {1, 2, 3};
    s->m_scriptPos = {4, 5, 6};
    s->m_rot = {0.1f, 0.2f, 0.3f};
    make(9, 0);  // the source is not the tail
    int32_t id = 0;
    m_ctrl->createSprtFrom(&id, m_group, 0, s);
    SprtInf* f = m_ctrl->getSprt(id);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->m_layer, 9);
    EXPECT_FLOAT_EQ(f->m_entityPos.z, 3);
    EXPECT_FLOAT_EQ(f->m_offset2.x, 4);
    EXPECT_FLOAT_EQ(f->m_offset2.z, 6);
    EXPECT_FLOAT_EQ(f->m_rot.y, 0.2f);
    EXPECT_EQ(f->m_parent, nullptr);
    EXPECT_EQ(list(false).back(), id);
    m_ctrl->setSprtGamePos(id, {10, 20, 30});
    EXPECT_FLOAT_EQ(f->m_entityPos.x, 330);
    EXPECT_FLOAT_EQ(f->m_entityPos.y, 36);
    EXPECT_FLOAT_EQ(f->m_entityPos.z, 30);
    m_ctrl->setSprtPos(id, {7, 8, 9});
    EXPECT_FLOAT_EQ(m_ctrl->getSprtPos(id)->y, 8);
    f->m_flags &= ~kSprtRotChanged;
    m_ctrl->setSprtRotation(id, 1.5f);
    EXPECT_FLOAT_EQ(f->m_rot.z, 1.5f);
    EXPECT_NE(f->m_flags & kSprtRotChanged, 0u);
    EXPECT_EQ(m_ctrl->getSprtPos(0), nullptr);
    // Holders act on a root and its children.
    int32_t child = 0;
    m_ctrl->createChildSprt(&child, m_group, 0, s, 0);
    SprtID h{src};
    h.hideAndFreeze();
    for (SprtInf* x : {s, m_ctrl->getSprt(child)}) {
        EXPECT_EQ(x->m_flags & kSprtShown, 0u);
        EXPECT_NE(x->m_flags & kSprtFrozen, 0u);
    }
    h.showAndResume();
    for (SprtInf* x : {s, m_ctrl->getSprt(child)}) {
        EXPECT_NE(x->m_flags & kSprtShown, 0u);
        EXPECT_EQ(x->m_flags & kSprtFrozen, 0u);
    }
    EXPECT_FALSE(f->m_flags & kSprtFrozen);  // not a child: untouched
}

TEST_F(Ctrl, ALoadingThreadCreatesSpritesWhileTheMainThreadRunsAndLooksUp) {
    initSharedLocks();
    std::atomic<int32_t> lastId{0};
    std::atomic<bool> done{false};
    // The loader also gives a root of the main thread's children while the main thread walks the
    // root's family by id.
    SprtID root{make(3, 0)};
    SprtInf* rootSprt = root.getSprt();
    std::thread loader([&] {
        for (int i = 0; i < 300; i++) {
            int32_t id = 0;
            m_ctrl->createSprt(&id, nullptr, m_group, 0, i % 31, i % 3 == 0 ? kCreateHead : 0);
            lastId.store(id);
            if (i % 10 == 0) {
                LockHoldInf hold(LOCK_SPRITES);  // as a script's child instruction runs
                m_ctrl->createChildSprt(&id, m_group, 0, rootSprt, 0);
            }
        }
        done.store(true);
    });
    while (!done.load()) {
        m_ctrl->calcUiList();
        m_ctrl->calcWorldList();
        for (int l = 0; l < 31; l++) m_ctrl->drawLayer(l);
        root.hide();
        root.show();
        m_ctrl->setInterrupt(root.m_id, 2);
        // A sprite the loader has finished creating can always be found.
        if (int32_t id = lastId.load()) {
            ASSERT_NE(m_ctrl->getSprt(id), nullptr);
        }
    }
    loader.join();
    m_ctrl->calcWorldList();
    EXPECT_EQ(list(false).size(), 331u);  // 300, the root and its 30 children
    EXPECT_NE(m_ctrl->getSprt(lastId.load()), nullptr);
    root.deleteSprt();
    m_ctrl->calcWorldList();
    EXPECT_EQ(list(false).size(), 300u);
    deleteSharedLocks();
}

// Two live sprites whose ids share a slot of the id table (the older one is displaced): each is
// still found, whichever goes first, and neither is found once freed.
TEST_F(Ctrl, LookupByIdFindsSpritesWhoseIdsShareASlot) {
    for (bool newerFirst : {true, false}) {
        SCOPED_TRACE(newerFirst ? "newer freed first" : "older freed first");
        int32_t older = make(1, 0);
        m_ctrl->m_idCounter = older + kSprtIdSlots - 1;
        int32_t newer = make(1, kCreateUi);
        ASSERT_EQ(SprtCtrlInf::idSlot(older), SprtCtrlInf::idSlot(newer));
        EXPECT_EQ(m_ctrl->getSprt(older)->m_id, older);
        EXPECT_EQ(m_ctrl->getSprt(newer)->m_id, newer);
        int32_t first = newerFirst ? newer : older, second = newerFirst ? older : newer;
        m_ctrl->freeSprt(m_ctrl->getSprt(first));
        EXPECT_EQ(m_ctrl->getSprt(first), nullptr);
        ASSERT_NE(m_ctrl->getSprt(second), nullptr);
        EXPECT_EQ(m_ctrl->getSprt(second)->m_id, second);
        m_ctrl->freeSprt(m_ctrl->getSprt(second));
        EXPECT_EQ(m_ctrl->getSprt(second), nullptr);
        EXPECT_EQ(m_ctrl->m_idDisplaced, 0);
        // A freed id's slot holds no stale record: a recycled pool record answers only to its new id.
        int32_t again = make(1, 0);
        EXPECT_EQ(m_ctrl->getSprt(first), nullptr);
        EXPECT_EQ(m_ctrl->getSprt(again)->m_id, again);
        m_ctrl->freeSprt(m_ctrl->getSprt(again));
    }
}

}  // namespace
