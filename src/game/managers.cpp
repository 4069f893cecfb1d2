// One place that plugs every in-game manager that exists into the orchestrator's table, and the
// orchestrator's other calls into the managers that answer them.
#include "game/ascii.h"
#include "game/background.h"
#include "game/bullet.h"
#include "game/card.h"
#include "game/effect.h"
#include "game/enemy.h"
#include "game/fps.h"
#include "game/front.h"
#include "game/game.h"
#include "game/item.h"
#include "game/laser.h"
#include "game/pause.h"
#include "game/photo.h"
#include "game/player.h"
#include "game/replay.h"
#include "game/score.h"
#include "game/smollscore.h"

namespace {

void installScoreCalls() {
    GameManagersInf& m = g_gameManagers;
    m.highScore = [](int character, int sceneId) {
        return g_score ? g_score->highScore(character, sceneId) : 0;
    };
    m.addPlayTime = [](int64_t hundredths) {
        if (g_score) g_score->addPlayTime(hundredths);
    };
    m.saveScore = [] {
        if (g_score) g_score->save();
    };
    m.setLastSelection = [](int level, int index) {
        if (g_score) g_score->setLastSelection(level, index);
    };
}

void installTextCalls() {
    GameManagersInf& m = g_gameManagers;
    m.showLoadingIcon = [](float x, float y) {
        if (g_ascii) g_ascii->showLoadingIcon(x, y);
    };
    m.endLoadingIcons = [] {
        if (g_ascii) g_ascii->hideLoadingIcon();
    };
    m.clearTextQueue = [] {
        if (g_ascii) g_ascii->clearQueue();
    };
}

}  // namespace

void installManagers() {
    installPlayerManager();
    installBulletManager();
    installEnemyManager();
    installLaserManager();
    installEffectManager();
    installBackGroundManager();
    installCardManager();
    installItemManager();
    installFrontManager();
    installSmollScoreManager();
    installFpsMeter();  // after the card: the after-present step runs both
    installPhotoManager();
    installPauseManager();
    installScoreCalls();
    installTextCalls();
    installReplayManager();
    // Not built yet, so its row stays empty: the title menu's hiding.
}
