// The in-game orchestrator. This counterpart runs a play field of swinging sprites of the sample
// scene file that goes back to the title on Esc; in replay mode it holds the current replay.
#pragma once
#include <cstdint>

#include "core/kovtask.h"

class GameInf {
public:
    funcChainInf* m_calcTask = nullptr;
    int32_t m_mode = 0;   // 0 play, 1 replay playback
    int32_t m_frames = 0;
    int32_t m_sprites[4] = {};

    static GameInf* create(int mode);
    ~GameInf();
    static int calc(void* self);

private:
    GameInf();
};

extern GameInf* g_game;

// The scene the next game plays: a retry plays the same again, a stage clear the next one.
extern int32_t g_sceneIndex;
void reselectCurrentScene();
void selectNextScene();
