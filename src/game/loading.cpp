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
#include "game/score.h"

LoadingInf* g_loading = nullptr;

LoadingInf::LoadingInf() { g_loading = this; }

LoadingInf::~LoadingInf() {
    m_thread.stop();
    // The score object lives as long as the boot loader; what it holds is written first, while
    // the photo manager can still hand over a chosen best photo's image.
    if (g_score) g_score->save();
    if (GameManagerHooksInf& photo = g_gameManagers.m_mgr[kGameMgrPhoto]; photo.destroy) photo.destroy();
    if (g_score) ScoreInf::release();
    if (m_calcTask && g_funcCtrl) g_funcCtrl->cut(m_calcTask);
    deleteAsciiInf();
    // The shared files live as long as the boot loader, which is until shut-down.
    if (g_sprtCtrl) {
        g_sprtCtrl->releaseAnim(kAnmSlotScene);
        g_sprtCtrl->releaseAnim(kAnmSlotText);
    }
    if (g_loading == this) g_loading = nullptr;
}

LoadingInf* LoadingInf::create() {
    if (!g_funcCtrl) return nullptr;
    auto* l = new (std::nothrow) LoadingInf();
    if (!l) return nullptr;
    l->m_calcTask = g_funcCtrl->addCalcActive(calc, l, 3);
    if (!l->m_calcTask) {
        delete l;
        return nullptr;
    }
    return l;
}

namespace {
constexpr const char* kMusicArchive = "mvbgm.dat";

// The track table from the data archive, the sound start-up's end (the settings' volumes), then
// the music archive beside the program: opened for streaming, or only named when the tracks are
// read into memory. Without music the program goes on silent.
void loadMusic() {
    if (g_sound.loadBgmTable() != 0) g_log.print("error : BGM initialization failed.\r\n");
    g_sound.completeInit();
    if (!fileExists(kMusicArchive)) return;
    if (g_mother.m_config.m_options & ConfigInf::kOptMusicInMemory) g_sound.nameBgmArchive(kMusicArchive);
    else g_sound.openBgmArchive(kMusicArchive);
}

// The files every later scene shares, read on the loader thread while the main thread makes
// their textures one entry per frame.
unsigned loadFiles(void* arg) {
    auto* l = static_cast<LoadingInf*>(arg);
    if (g_sprtCtrl) {
        // Without its glyph file the text renderer is missing and the scenes show no texts.
        if (!createAsciiInf()) g_log.print("error : Literal initialization failed.\r\n");
        if (g_sprtCtrl->preloadAnim(kAnmSlotText, "text.anm"))
            g_sprtCtrl->preloadAnim(kAnmSlotScene, "testscene.anm");
        // The photo manager's art and photo textures, kept until shut-down.
        g_sprtCtrl->preloadAnim(kPhotoAnmSlot, "photo.anm");
    }
    loadMusic();
    if (!g_score) ScoreInf::create();
    l->m_loaded = 1;
    return 0;
}
}  // namespace

int LoadingInf::calc(void* self) {
    auto* l = static_cast<LoadingInf*>(self);
    if (l->m_frames++ == 0 && l->m_thread.start(loadFiles, l) != 0) l->m_loaded = 1;
    if (!l->m_loaded.load() || l->m_handedOver) return kTaskNext;
    l->m_handedOver = 1;
    g_mother.setupRenderTargets();
    // The photo manager outlives the games; without its file the camera's photos are not kept.
    if (GameManagerHooksInf& photo = g_gameManagers.m_mgr[kGameMgrPhoto]; photo.create)
        photo.create(0, nullptr);
    selectSleepEntry(1);
    if (g_ascii) g_ascii->enable();
    // Cleared before the request, so that the title is what the request asks for.
    g_mother.m_mainFlags &= ~kMainDebugScenes;
    // Missing files leave the scenes without their pictures (the frame is then drawn straight to
    // the back buffer), but the program still runs.
    g_mother.setNextScene(kSceneTitle);
    return kTaskNext;
}
