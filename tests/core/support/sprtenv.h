// A stand-in animation file and sprite environment for sprite tests: scripts built by SprtScript,
// image records, the text file of slot 2, a recording child factory, a paused flag and a stage
// camera, all installed into g_sprtEnv for one test and removed after it.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

#include "core/kovlib.h"
#include "core/sprtfunc.h"
#include "core/sprtlib.h"
#include "sprtscript.h"

// Lets sprite scripts run with no real animation file behind them. A test adds scripts and images
// to a FakeAnm and starts a sprite on its address, disguised as a group pointer; the hooks in
// g_sprtEnv cast that pointer back to look up script bytes and image records. The hooks capture
// nothing, so those that need the fixture reach it through the static cur, which is set for the
// length of one test.
struct FakeAnm {
    std::vector<std::vector<uint8_t>> scripts;
    std::vector<SprtDataInf> images;
    bool ready = true;
    // Only a handle: no SprtGroupInf lies behind it, so its fields must not be read, only passed
    // back through of().
    SprtGroupInf* group() { return reinterpret_cast<SprtGroupInf*>(this); }
    static FakeAnm* of(const SprtGroupInf* g) {
        return reinterpret_cast<FakeAnm*>(const_cast<SprtGroupInf*>(g));
    }
    int add(const SprtScript& s) {
        scripts.push_back(s.build());
        return (int)scripts.size() - 1;
    }
    // An image of w x h texels at (x, y) of a 256 x 256 texture.
    int addImage(float x, float y, float w, float h) {
        SprtDataInf d = {};
        d.m_left = x, d.m_top = y, d.m_right = x + w, d.m_bottom = y + h;
        d.m_texWidth = d.m_texHeight = 256;
        // Texture coordinates are fractions of the 256-texel side: x = 64 with w = 32 gives 0.25
        // to 0.375.
        d.m_uvLeft = x / 256, d.m_uvTop = y / 256, d.m_uvRight = (x + w) / 256, d.m_uvBottom = (y + h) / 256;
        d.m_width = w, d.m_height = h;
        d.m_scaleX = d.m_scaleY = 1;
        images.push_back(d);
        return (int)images.size() - 1;
    }
};

struct ChildCall {
    SprtInf* parent;
    int script;
    int flags;  // -1: made by createFrom
    SprtInf* made;
};

class SprtEnvTest : public ::testing::Test {
protected:
    FakeAnm anm;
    FakeAnm text;  // slot 2
    bool paused = false;
    Vec3 camPos{}, camDir{}, camMove{};
    std::vector<ChildCall> children;
    // Owns the sprites that ChildCall points to, so those pointers hold until TearDown.
    std::deque<std::unique_ptr<SprtInf>> made;
    SprtEnvInf saved;
    float savedSpeed;
    RandInf savedRand, savedAux;
    static SprtEnvTest* cur;

    void SetUp() override {
        cur = this;
        saved = g_sprtEnv;
        savedSpeed = g_gameSpeed;
        savedRand = g_rand;
        savedAux = g_randAux;
        g_gameSpeed = 1.0f;
        // Fixed seeds give each test the same random sequence.
        g_rand.m_state = 0x1234;
        g_rand.m_count = 0;
        g_randAux.m_state = 0x4321;
        g_randAux.m_count = 0;
        g_sprtEnv = {};
        g_sprtEnv.groupReady = [](const SprtGroupInf* g) { return FakeAnm::of(g)->ready ? 1 : 0; };
        g_sprtEnv.groupScript = [](SprtGroupInf* g, int n, uint32_t* bytes) -> uint8_t* {
            FakeAnm* a = FakeAnm::of(g);
            // A number outside the list yields null and leaves *bytes unwritten.
            if (n < 0 || n >= (int)a->scripts.size()) return nullptr;
            *bytes = (uint32_t)a->scripts[n].size();
            return a->scripts[n].data();
        };
        g_sprtEnv.groupImage = [](SprtGroupInf* g, int n) -> const SprtDataInf* {
            FakeAnm* a = FakeAnm::of(g);
            if (n < 0 || n >= (int)a->images.size()) return nullptr;
            return &a->images[n];
        };
        g_sprtEnv.slotGroup = [](int slot) -> SprtGroupInf* {
            return slot == 2 ? cur->text.group() : nullptr;
        };
        g_sprtEnv.createChild = [](SprtInf* parent, int script, int flags) {
            return cur->make(parent, script, flags);
        };
        g_sprtEnv.createFrom = [](SprtInf* source, int script) { return cur->make(source, script, -1); };
        g_sprtEnv.gamePaused = []() { return cur->paused ? 1 : 0; };
        g_sprtEnv.stageCamera = [](Vec3* pos, Vec3* dir, Vec3* move) {
            *pos = cur->camPos;
            *dir = cur->camDir;
            *move = cur->camMove;
        };
    }
    void TearDown() override {
        // Child sprites are destroyed first, while the test's hooks and cur are still in place.
        made.clear();
        g_sprtEnv = saved;
        g_gameSpeed = savedSpeed;
        g_rand = savedRand;
        g_randAux = savedAux;
        cur = nullptr;
    }
    SprtInf* make(SprtInf* from, int script, int flags) {
        made.push_back(std::make_unique<SprtInf>());
        SprtInf* s = made.back().get();
        s->m_layer = from->m_layer;
        // Sprites from createFrom arrive with -1 and get no parent set here, only the source's
        // layer and group.
        if (flags >= 0) s->m_parent = from;
        // Layer and parent are set by now because the script's first frame runs inside this call.
        // If that frame creates a child itself, make is re-entered and the inner call is recorded
        // first: children then lists the grandchild before the child, while made keeps them in
        // creation order.
        s->startScript(from->m_group, script);
        children.push_back({from, script, flags, s});
        return s;
    }
    // Starts script n on a fresh sprite (its first frame runs inside the start).
    std::unique_ptr<SprtInf> start(int n) {
        auto s = std::make_unique<SprtInf>();
        s->startScript(anm.group(), n);
        return s;
    }
    std::unique_ptr<SprtInf> start(const SprtScript& sc) { return start(anm.add(sc)); }
};
inline SprtEnvTest* SprtEnvTest::cur = nullptr;
