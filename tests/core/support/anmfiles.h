// Files of a test served as archive members (names compared as given), with a count of reads, and
// a sprite manager on the null device for one test.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "anmbuild.h"
#include "core/hooks.h"
#include "core/kovfile.h"
#include "core/sprtctrl.h"
#include "core/support/anmload.h"
#include "game/config.h"
#include "platform/gfx.h"
#include "sprtscript.h"

struct MemFiles {
    static std::map<std::string, std::vector<uint8_t>>& files() {
        static std::map<std::string, std::vector<uint8_t>> f;
        return f;
    }
    static std::atomic<int>& reads() {
        static std::atomic<int> n{0};
        return n;
    }
    static int size(const char* name) {
        auto it = files().find(name);
        return it == files().end() ? 0 : static_cast<int>(it->second.size());
    }
    static int read(const char* name, uint8_t* buf, int n) {
        auto it = files().find(name);
        if (it == files().end() || static_cast<int>(it->second.size()) != n) return -1;
        reads()++;
        std::memcpy(buf, it->second.data(), n);
        return 0;
    }
};

class SprtManagerTest : public ::testing::Test {
protected:
    mvp::NullGfxDevice m_dev;
    SprtCtrlInf* m_ctrl = nullptr;
    ConfigInf m_config;
    int (*m_oldSize)(const char*) = nullptr;
    int (*m_oldRead)(const char*, uint8_t*, int) = nullptr;

    void SetUp() override {
        m_oldSize = g_arcMemberSize;
        m_oldRead = g_arcReadMember;
        g_arcMemberSize = MemFiles::size;
        g_arcReadMember = MemFiles::read;
        MemFiles::files().clear();
        MemFiles::reads() = 0;
        m_config.m_options &= ~ConfigInf::kOpt16BitTextures;
        g_gameHooks.m_settings = &m_config;
        g_log.clear();
        m_ctrl = new SprtCtrlInf(&m_dev);
        m_ctrl->initQuadBuffer();
    }
    void TearDown() override {
        delete m_ctrl;
        g_gameHooks.m_settings = nullptr;
        g_arcMemberSize = m_oldSize;
        g_arcReadMember = m_oldRead;
        g_sprtCtrlHooks = SprtCtrlHooksInf();
    }
    void put(const std::string& name, const std::vector<uint8_t>& bytes) { MemFiles::files()[name] = bytes; }
    std::string log() const { return std::string(g_log.m_text); }
    // The file `name` loaded into `slot` as the loader thread would: preloaded, then worked off.
    SprtGroupInf* ready(int slot, const char* name) { return mvtest::loadAnimNow(m_ctrl, name, slot); }
    // A group loaded at once in slot 23 from `b`.
    SprtGroupInf* load(const AnmBuilder& b, const char* name = "t.anm") {
        put(name, b.build());
        return m_ctrl->loadAnim(name);
    }
    // Texels of a texture as 0xAARRGGBB.
    uint32_t texel(mvp::TextureId t, int x, int y) {
        mvp::TextureDesc d;
        m_dev.textureDesc(t, &d);
        int pitch = 0;
        uint8_t* p = m_dev.lockTexture(t, &pitch);
        return mvp::readTexel(d.m_format, p + y * pitch + x * mvp::texFormatBytes(d.m_format));
    }
};

// A script that waits for ever: the sprite stays alive.
inline std::vector<uint8_t> idleScript() { return SprtScript().build(); }
