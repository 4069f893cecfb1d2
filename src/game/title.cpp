#include "game/title.h"

#include <new>

#include "core/kovinput.h"
#include "core/sprtctrl.h"
#include "game/ascii.h"
#include "game/loading.h"
#include "game/mother.h"

TitleInf* g_title = nullptr;

namespace {
constexpr const char* kTitleMusic = "bgm/mv580_00.wav";
}

TitleInf::TitleInf() { g_title = this; }

TitleInf::~TitleInf() {
    if (m_calcTask && g_funcCtrl) g_funcCtrl->cut(m_calcTask);
    if (g_sprtCtrl)
        for (int32_t id : m_sprites) g_sprtCtrl->deleteSprt(id);
    if (g_title == this) g_title = nullptr;
}

TitleInf* TitleInf::create(int mode) {
    if (!g_funcCtrl) return nullptr;
    auto* t = new (std::nothrow) TitleInf();
    if (!t) return nullptr;
    t->m_mode = mode;
    // The loading icon of the boot or of a game's tear-down ends when the title comes up.
    if (g_ascii) g_ascii->hideLoadingIcon();
    if (g_sprtCtrl) {
        if (SprtGroupInf* g = g_sprtCtrl->m_slots[kAnmSlotScene].load()) {
            for (int i = 0; i < 3; i++) {
                Vec3 p = {200.0f + 120.0f * i, 240.0f, 0.0f};
                g_sprtCtrl->createSprt(&t->m_sprites[i], &p, g, 0, 23, kCreateUi);
            }
        }
    }
    // The title's own music, from the start of the track.
    haltBgm();
    loadBgm(0, kTitleMusic);
    playBgm(0, 0);
    t->m_calcTask = g_funcCtrl->addCalcActive(calc, t, 4);
    if (!t->m_calcTask) {
        delete t;
        return nullptr;
    }
    return t;
}

int TitleInf::calc(void* self) {
    auto* t = static_cast<TitleInf*>(self);
    t->m_frames++;
    // Only the screen on top of the scene switch reads keys: once a game runs, the title waits.
    if (g_mother.m_scene != kSceneTitle || g_mother.m_nextScene != kSceneTitle) return kTaskNext;
    uint32_t pressed = g_input[0].m_pressed;
    if (pressed & kBtnDecide) g_mother.setNextScene(kSceneGame);
    else if (pressed & kBtnEsc) g_mother.setNextScene(kSceneQuit);
    return kTaskNext;
}
