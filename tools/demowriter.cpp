#include "demowriter.h"

#include "core/kovinput.h"
#include "game/config.h"
#include "game/player.h"
#include "game/replaykeys.h"
#include "replaywriter.h"

namespace {

constexpr uint32_t kSeeds[kSampleDemoCount] = {0x6d2b79f5u, 0x1b873593u, 0xcc9e2d51u, 0x85ebca6bu};
constexpr uint16_t kRandomStates[kSampleDemoCount] = {0x2f1d, 0x7a44, 0x0c93, 0x55e0};
constexpr uint8_t kRate = 60;

uint32_t xorshift(uint32_t* s) {
    *s ^= *s << 13;
    *s ^= *s >> 17;
    *s ^= *s << 5;
    return *s;
}

}  // namespace

std::vector<uint8_t> sampleDemoInput(int n) {
    uint32_t state = kSeeds[n % kSampleDemoCount];
    std::vector<uint8_t> held;
    uint8_t dir = 0;
    int hold = 0;
    const uint8_t dirs[4] = {kBtnLeft, kBtnRight, kBtnUp, kBtnDown};
    for (int f = 0; f < kSampleDemoFrames; f++) {
        if (hold-- <= 0) {
            const uint32_t r = xorshift(&state);
            hold = 10 + static_cast<int>(r % 40);
            dir = 0;
            // Never both of a pair, so the player visibly walks.
            dir |= dirs[(r >> 8) & 1];
            if ((r >> 9) & 1) dir |= dirs[2 + ((r >> 10) & 1)];
        }
        const uint32_t r = xorshift(&state);
        uint8_t b = dir;
        if ((r & 7) != 0) b |= kBtnShot;
        if (((r >> 3) & 7) == 0) b |= kBtnSlow;
        held.push_back(b);
    }
    return held;
}

std::vector<uint8_t> sampleDemo(int n) {
    ReplaySpec s;
    s.name = "DEMO    ";
    s.character = n % 2;
    s.level = 0;
    s.index = n % kSampleDemoCount;
    s.randState = kRandomStates[n % kSampleDemoCount];
    s.playerX = kPlayerStartX;
    s.playerY = kPlayerStartY;
    ConfigInf cfg;
    s.settings.resize(REPLAY_SETTINGS_SIZE);
    cfg.toBytes(s.settings.data());
    s.input = replayFrames(sampleDemoInput(n));
    for (int f = 0; f < kSampleDemoFrames; f += REPLAY_RATE_PERIOD) s.rates.push_back(kRate);
    return buildReplayBytes(replayPayload(s));
}
