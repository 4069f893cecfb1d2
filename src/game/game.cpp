#include "game/game.h"

#include <new>

#include "core/kovinput.h"
#include "core/sprtctrl.h"
#include "game/loading.h"
#include "game/mother.h"
#include "game/replay.h"
#include "game/title.h"

GameInf* g_game = nullptr;
int32_t g_sceneIndex = 0;

GameInf::GameInf() { g_game = this; }

GameInf::~GameInf() {
    if (m_calcTask && g_funcCtrl) g_funcCtrl->cut(m_calcTask);
    if (g_sprtCtrl)
        for (int32_t id : m_sprites) g_sprtCtrl->deleteSprt(id);
    if (m_mode == 1) delete g_replay;
    if (g_game == this) g_game = nullptr;
}

GameInf* GameInf::create(int mode) {
    if (!g_funcCtrl) return nullptr;
    auto* g = new (std::nothrow) GameInf();
    if (!g) return nullptr;
    g->m_mode = mode;
    if (mode == 1 && !g_replay) new (std::nothrow) ReplayInf();
    if (g_sprtCtrl) {
        if (SprtGroupInf* grp = g_sprtCtrl->m_slots[kAnmSlotScene].load()) {
            // Inside the play field (128..512 x 16..464): the lowest layer goes through every copy
            // of the frame composition, the others join it on the way.
            const struct {
                float x, y;
                int script, layer;
            } place[4] = {{320, 120, 1, 0}, {320, 240, 0, 0}, {260, 360, 1, 6}, {380, 400, 0, 16}};
            for (int i = 0; i < 4; i++) {
                Vec3 p = {place[i].x, place[i].y, 0.0f};
                g_sprtCtrl->createSprt(&g->m_sprites[i], &p, grp, place[i].script, place[i].layer, 0);
            }
        }
    }
    g->m_calcTask = g_funcCtrl->addCalcActive(calc, g, 5);
    if (!g->m_calcTask) {
        delete g;
        return nullptr;
    }
    return g;
}

int GameInf::calc(void* self) {
    auto* g = static_cast<GameInf*>(self);
    g->m_frames++;
    // The title fades out on its own frames; once it has run a second the game removes it.
    if (g_title && g_title->m_frames > 59) {
        g_mother.stopJobThread();
        delete g_title;
    }
    if (g_input[0].m_pressed & kBtnEsc) g_mother.setNextScene(kSceneTitle);
    return kTaskNext;
}

// A retry plays the scene it was in again: the index stays.
void reselectCurrentScene() {}

void selectNextScene() { g_sceneIndex++; }
