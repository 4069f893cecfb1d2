#include "game/loading.h"

#include <cstdio>
#include <new>

#include "core/kovfile.h"
#include "core/main.h"
#include "core/sound.h"
#include "core/sprtctrl.h"
#include "game/ascii.h"
#include "game/camera.h"
#include "game/game.h"
#include "game/mother.h"
#include "game/photo.h"
#include "game/score.h"

LoadingInf* g_loading = nullptr;

namespace {
constexpr const char* kMusicArchive = "mvbgm.dat";
std::atomic<int> g_soundStartupDone{0};

SprtGroupInf* load(int slot, const char* name) {
    return g_sprtCtrl ? g_sprtCtrl->preloadAnim(slot, name) : nullptr;
}
}  // namespace

void completeSoundStartup() {
    if (g_soundStartupDone.exchange(1)) return;
    g_sound.completeInit();
    if (!fileExists(kMusicArchive)) return;
    // With the tracks read into memory only the name is kept here.
    if (g_mother.m_config.m_options & ConfigInf::kOptMusicInMemory) g_sound.nameBgmArchive(kMusicArchive);
    else g_sound.openBgmArchive(kMusicArchive);
}

LoadingInf* LoadingInf::create() {
    if (!g_funcCtrl) return nullptr;
    auto* l = new (std::nothrow) LoadingInf();
    if (!l) return nullptr;
    g_loading = l;
    l->m_calcTask = g_funcCtrl->addCalcActive(calc, l, kBootCalcPriority);
    l->m_drawTask = g_funcCtrl->addDrawActive(draw, l, kBootDrawPriority);
    if (!l->m_calcTask || !l->m_drawTask || l->m_thread.start(loadThread, l) != 0) {
        delete l;
        return nullptr;
    }
    return l;
}

void LoadingInf::release() { delete g_loading; }

LoadingInf::~LoadingInf() {
    m_thread.stop();
    if (g_funcCtrl) {
        if (m_calcTask) g_funcCtrl->cut(m_calcTask);
        if (m_drawTask) g_funcCtrl->cut(m_drawTask);
    }
    m_calcTask = m_drawTask = nullptr;
    // The score object lives as long as the boot loader; what it holds is written first, while
    // the photo manager can still hand over a chosen best photo's image.
    if (g_score) g_score->save();
    releaseGameData();
    if (g_sprtCtrl) g_sprtCtrl->releaseAnim(kBootLogoSlot);
    if (g_loading == this) g_loading = nullptr;
    deleteAsciiInf();
    if (g_sprtCtrl) g_sprtCtrl->releaseAnim(kAnmSlotText);
    if (g_score) ScoreInf::release();
}

int LoadingInf::preloadGameData() {
    int result = 0;
    if (!load(kAnmSlotFront, "front.anm")) {
        g_log.print("Couldn't find screen config data. Load failed.\r\n");
        result = -1;
    }
    if (!load(kAnmSlotBullet, "bullet.anm")) {
        g_log.print("Couldn't find enemy bullet data. Load failed.\r\n");
        result = -1;
    }
    // The photo manager's art; the manager itself (made on the main thread at the hand-over)
    // outlives the games.
    if (!load(kPhotoAnmSlot, "photo.anm")) result = -1;
    return result;
}

void LoadingInf::releaseGameData() {
    if (g_sprtCtrl) {
        g_sprtCtrl->releaseAnim(kAnmSlotFront);
        g_sprtCtrl->releaseAnim(kAnmSlotBullet);
    }
    delete g_photo;
    if (g_sprtCtrl) g_sprtCtrl->releaseAnim(kPhotoAnmSlot);
}

unsigned LoadingInf::loadThread(void* self) {
    auto* l = static_cast<LoadingInf*>(self);
    bool ok = load(kBootLogoSlot, "sig.anm") != nullptr;
    if (ok) {
        l->m_drawOn = 1;
        l->m_logoState = 1;
        if (!createAsciiInf()) {
            g_log.print("error : Literal initialization failed.\r\n");
            ok = false;
        }
    }
    if (ok) {
        l->m_iconState = 1;
        // The root takes its render targets from it at the hand-over, on the main thread.
        ok = load(kAnmSlotText, "text.anm") != nullptr;
    }
    if (ok) {
        if (g_sound.loadBgmTable() != 0) g_log.print("error : BGM initialization failed.\r\n");
        completeSoundStartup();
        preloadGameData();
        // The score object is there before the title can be asked for.
        if (!g_score) ScoreInf::create();
    } else {
        // The request first: whoever sees the failure sees the request.
        g_mother.setNextScene(kSceneQuit);
        l->m_failed = 1;
    }
    l->m_calcOn = 1;
    return 0;
}

int LoadingInf::draw(void* self) {
    auto* l = static_cast<LoadingInf*>(self);
    if (!l->m_drawOn.load()) return kTaskNext;
    if (l->m_logoState.load() == 1 && g_sprtCtrl) {
        if (SprtGroupInf* g = g_sprtCtrl->m_slots[kBootLogoSlot].load()) {
            Vec3 origin = {0.0f, 0.0f, 0.0f};
            g_sprtCtrl->createSprt(&l->m_logoSprt, &origin, g, 0, kBootLogoLayer, 0);
        }
        l->m_logoState = 2;
    }
    if (l->m_iconState.load() == 1) {
        if (g_ascii) g_ascii->showLoadingIcon(kBootIconX, kBootIconY);
        l->m_iconState = 2;
    }
    l->m_frames.fetch_add(1);
    return kTaskNext;
}

int LoadingInf::calc(void* self) {
    auto* l = static_cast<LoadingInf*>(self);
    if (!l->m_calcOn.load() || l->m_failed.load() || !(l->m_flags.load() & kLoadingHandOver))
        return kTaskNext;
    g_mother.setupRenderTargets();
    // The photo manager outlives the games; without its file the camera's photos are not kept.
    if (GameManagerHooksInf& photo = g_gameManagers.m_mgr[kGameMgrPhoto]; photo.create)
        photo.create(0, nullptr);
    selectSleepEntry(1);
    if (g_ascii) g_ascii->enable();
    // Cleared before the request, so that the title is what the request asks for.
    g_mother.m_mainFlags &= ~kMainDebugScenes;
    g_mother.setNextScene(kSceneTitle);
    l->m_flags &= ~kLoadingHandOver;
    return kTaskNext;
}
