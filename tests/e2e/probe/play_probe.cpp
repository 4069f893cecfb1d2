// The program as the player starts it, with a watcher: scripted input presses Enter on the title,
// then in the play scene charges the film, aims at the boss and takes a photo; a late calc task
// notes what the play scene made, then ends the run. Lives beside the program so that it reads the
// same sample data. Usage: mv_play_probe REPORT [dialogue | REQUIRED | SCENE CHARACTER [SEED]]: with
// REQUIRED the scene asks for that many boss photos, the watcher takes them one after another and
// the run ends once the scene is cleared; with a scene id it plays that scene as that character on
// a clock that never waits, on the null device, from a fixed random state (or SEED), played by the
// careful player (support/careful.h) with no shield until the scene is cleared or lost.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

#include "core/hooks.h"
#include "core/kovtask.h"
#include "core/kovtimer.h"
#include "core/sound.h"
#include "e2e/support/careful.h"
#include "e2e/support/hashwrite.h"
#include "e2e/support/probedeadline.h"
#include "e2e/support/probestart.h"
#include "e2e/support/rushclock.h"
#include "game/background.h"
#include "game/bullet.h"
#include "game/card.h"
#include "game/curvelaser.h"
#include "game/effect.h"
#include "game/enemy.h"
#include "game/fps.h"
#include "game/front.h"
#include "game/game.h"
#include "game/item.h"
#include "game/laser.h"
#include "game/message.h"
#include "game/mother.h"
#include "game/pause.h"
#include "game/photo.h"
#include "game/player.h"
#include "game/scene.h"
#include "game/smollscore.h"
#include "game/title.h"
#include "platform/clock.h"
#include "platform/gfx.h"
#include "platform/input.h"

namespace {

constexpr int kProbePriority = 90;       // after every manager's calc task
constexpr int kPromptProbePriority = 5;  // after input polling, before the pause screen
// The meter's check counts every frame of the loop: ahead of the game's calc task, which stops the
// rest of the pass while the game is paused (a tutorial prompt), and of the title's.
constexpr int kMeterProbePriority = 2;
// The sample scene's enemies shoot, its boss is photographed and its card times out (the photo
// holds the game for 35 frames).
constexpr int kGameFrames = 1020;
constexpr int kChargeFrom = 20;      // game frame the film charging starts
constexpr int kReleaseFrames = 4;    // between the charge and the aim
constexpr int kAimFrames = 20;       // the shot button held while the boss is in the frame
constexpr int kAimStartFrames = 10;  // the camera begins to aim this soon after the shot button
constexpr int kGiveUpFrames = 3000;
// With "dialogue": the first SP scene (130), whose director opens with the dialogue; nothing is
// pressed, so each of its three waits of 300 frames runs out.
constexpr int kDialogueLevel = 13, kDialogueIndex = 0;
constexpr int kDialogueFrames = 1150;
constexpr int kLongHold = 100;  // frames on one record that count as a wait

std::string g_report;
int g_required = 0;                 // 0: the scene's own count, one photo taken
constexpr int kClearedFrames = 60;  // watched after the scene is cleared
int g_playScene = -1;               // the scene the run plays to its end, or the first scene's short run
int g_playCharacter = 0;
constexpr int kSceneGiveUpFrames = 20000;  // game frames: the slowest scene clears well within
constexpr int kSceneClearedFrames = 50;    // the clear screen is asked for this far into the cleared state
constexpr uint8_t kSceneFrameSkip = 2;
// From the program's start: on the null device a frame of the rushing clock takes microseconds, so
// a count of frames runs out while the title's loader still reads the archive on a loaded machine.
const ProbeDeadline g_sceneGiveUp;

// A whole-scene run starts its scene from this random state (the scene id added), as a replay does
// from the one it stored: the same case plays the same way on every run and every machine, whatever
// the title ran before. A fifth argument gives another.
constexpr uint16_t kSceneSeedBase = 0x5A17;
uint16_t g_sceneSeed = 0;
constexpr int kSeedPriority = 12;  // after the game's orchestrator (11), before the scene's managers

// Whole-scene runs go on a clock that never waits.
RushClock g_rushClock;
CarefulPlayerInf g_careful;  // plays the whole-scene runs
mvp::ScriptedInput s_keys;
int g_frames = 0;
int g_gameFrames = 0;
bool g_pressed = false;
bool g_dialogue = false;
bool g_decided = false;  // the level select's decide was pressed

struct Seen {
    int created[kGameMgrCount] = {};  // results of each row's create: 1 ok, -1 failed, 0 not called
    bool listed[kGameMgrCount] = {};
    int maxEnemies = 0;
    int maxBullets = 0;
    int maxLasers[3] = {};      // live at once, per kind: line, beam, curve
    float maxCurveSpan = 0.0f;  // the longest distance from a curved laser's first node to its last
    bool setupFailed = false;
    bool player = false, bullet = false, enemy = false, effect = false;
    // The music stream when first heard on the title and in the game: the slot-0 track and level.
    std::string titleTrack, gameTrack;
    int titleLevel = 1, gameLevel = 1;
    bool background = false;
    int stageDrawn = 0;                     // instances the background drew, all frames together
    float minEyeZ = 1e9f, maxEyeZ = -1e9f;  // of the play-field camera block
    float maxRate = 0.0f;                   // the frame-rate meter's highest full second
    // Each second the meter closed, against the loop over that same span: how many were compared,
    // the worst difference between the meter's frames (its rate times its span) and the frames the
    // loop ran, and the meter's spans and the probe's own wall-clock spans added up (ms).
    int meterSeconds = 0;
    int meterWorstFrames = 0;
    double meterSpans = 0.0, loopSpans = 0.0;
    bool meterAlways = true;  // the meter existed on every frame
    // A score pop-up started at game frame kPopUpFrame: shown while it rises, gone after its 60 frames.
    int popUpRise = 0;
    bool popUpShown = false, popUpEnded = false;
    int prompts = 0;  // tutorial prompts opened and passed
    // Enemies showing art of their own files (not the bullets' file) at once, at most; those of
    // them that went away inside the play field (died); whether boss slot 0 was taken.
    int maxArtEnemies = 0;
    int deaths = 0;
    std::map<int32_t, Vec3> artSeen;  // by enemy id, last frame's positions
    bool boss = false;
    // The spell card: its name when it started, the frames it ran, its first stored clear time.
    std::string cardName;
    int cardFrames = 0;
    int32_t clearTime = 0;
    bool photoManager = false;
    float maxGauge = 0.0f;
    int aimed = 0;       // frames the camera was aiming
    int heldFrames = 0;  // frames the photo manager held the game
    int bossPhotos = 0;
    int photoScore = 0;  // the first boss photo's score
    // Items: the most alive at once after the boss photo; the film they added to the gauge (the
    // gauge's change across the items' calc task) and on how many frames.
    int maxItems = 0;
    float itemFilm = 0.0f;
    int itemFilmFrames = 0;
    // The breakdown column: its most lines, and the first and last line's images then.
    int columnLines = 0, columnFirst = -1, columnLast = -1;
    bool front = false, frameShown = false;  // the head-up display and its play-field frame
    // The dialogue: frames it ran, the records it held on for a long wait, both portraits at once,
    // a line shown for each speaker, and the most enemies once it had ended.
    int msgFrames = 0, msgWaits = 0, enemiesAfter = 0;
    bool portraits = false, speakerA = false, speakerB = false, msgEnded = false;
    // The photo manager's display: the most markers alive at once, the darkening's highest alpha
    // while aiming, the scripts of the notices of the photos still to take, the first photo's pin.
    int markers = 0, darkening = 0;
    int noticeWords = -1, noticeNumber = -1;
    bool pinned = false;
    // With a required count: frames the player stood cleared, the camera's last state.
    int clearedFrames = 0, cameraState = -1;
    // A whole-scene run: bullets and laser pieces live at once while the boss was there, at most;
    // the photos the scene requires; whether the player cleared it or was shot down.
    int bossFire = 0;
    int requiredPhotos = 0;
    bool cleared = false, shotDown = false;
    // The scene ended on its own clock (its script's time-out opened the fail screen) before the
    // photos were taken; the pause stops the game's pass there, so this is seen from an early task.
    bool timedOut = false;
} g_seen;

// The gauge before the items' calc task, read by a task between the player's and theirs.
float g_gaugeBeforeItems = 0.0f;
bool g_itemsWatched = false;

int beforeItems(void*) {
    // The set-up thread makes the managers while the game initialises: look only afterwards.
    g_itemsWatched = g_game && !(g_game->m_flags & kGameInitialising) && g_player && g_item;
    if (g_itemsWatched) g_gaugeBeforeItems = g_player->m_camera.m_gauge;
    return kTaskNext;
}

int afterItems(void*) {
    if (!g_itemsWatched || !g_player || !g_item) return kTaskNext;
    const float d = g_player->m_camera.m_gauge - g_gaugeBeforeItems;
    if (d > 0.0f) {
        g_seen.itemFilm += d;
        g_seen.itemFilmFrames++;
    }
    return kTaskNext;
}

void watchPhotoDisplay() {
    if (!g_photo || !g_player) return;
    int live = 0;
    for (SprtID& m : g_photo->m_markers) live += m.getSprt() != nullptr;
    if (live > g_seen.markers) g_seen.markers = live;
    if (g_player->m_camera.m_state == kCameraAiming) {
        const int a = static_cast<int>(g_photo->m_frameSprts[0].m_color >> 24);
        if (a > g_seen.darkening) g_seen.darkening = a;
    }
    SprtInf* words = g_photo->m_notices[0].getSprt();
    SprtInf* number = g_photo->m_notices[1].getSprt();
    if (words && g_seen.noticeWords < 0) g_seen.noticeWords = words->m_scriptNo;
    if (number && g_seen.noticeNumber < 0) g_seen.noticeNumber = number->m_scriptNo;
    g_seen.pinned |= g_photo->m_pins[0].getSprt() != nullptr;
}

void watchItemsAndColumn() {
    if (g_item && g_seen.bossPhotos > 0 && g_item->m_liveCount > g_seen.maxItems)
        g_seen.maxItems = g_item->m_liveCount;
    const PhotoColumnInf* col = g_photo ? &g_photo->m_column : nullptr;
    if (col && col->m_labelCount > g_seen.columnLines) {
        g_seen.columnLines = col->m_labelCount;
        g_seen.columnFirst = col->m_labels[0].m_imageNo;
        g_seen.columnLast = col->m_labels[g_seen.columnLines - 1].m_imageNo;
    }
}

// The photo run: charge (shot and slow held) until the gauge is full, let go, then hold the
// shot button to aim, steer the frame onto the boss with the arrow keys, hold it there a little
// and release the button.
enum PhotoPhase { kWaitCharge, kCharging, kLetGo, kAiming, kOnBoss, kTaken };
PhotoPhase g_phase = kWaitCharge;
int g_phaseFrames = 0;

constexpr float kApproach = 110.0f;  // the player walks up to this far below the boss

// Arrow keys from `from` toward boss slot 0.
mvp::KeySet steerToBoss(const Vec3& from) {
    EnemyInf* b = g_enemyCtrl ? g_enemyCtrl->m_bosses[0] : nullptr;
    return b ? steerTo(from, b->m_data.pos()) : 0;
}

// Where the player walks up to before it aims: a little below the boss, so that the frame is near.
Vec3 approachSpot(const Vec3& boss) { return {boss.x, boss.y + kApproach, 0.0f}; }

mvp::KeySet photoKeys() {
    PlayerCameraInf& c = g_player->m_camera;
    g_phaseFrames++;
    auto next = [](PhotoPhase p) {
        g_phase = p;
        g_phaseFrames = 0;
    };
    const mvp::KeySet shot = mvp::keyBit(mvp::KeyZ);
    switch (g_phase) {
        case kWaitCharge:
            if (g_gameFrames >= kChargeFrom) next(kCharging);
            return 0;
        case kCharging:
            if (c.m_gauge >= 1.0f) next(kLetGo);
            return shot | mvp::keyBit(mvp::KeyLShift);
        case kLetGo: {
            // Until the boss has come, then up to a little below it, so that the frame is near.
            if (g_phaseFrames < kReleaseFrames || !g_enemyCtrl || !g_enemyCtrl->m_bosses[0]) return 0;
            const Vec3 boss = g_enemyCtrl->m_bosses[0]->m_data.pos();
            const mvp::KeySet walk = steerTo(g_player->m_pos, approachSpot(boss));
            if (!walk) next(kAiming);
            return walk;
        }
        case kAiming:
            if (c.m_state == kCameraAiming && g_player->countBossesInFrame(nullptr) > 0) next(kOnBoss);
            return shot | (c.m_state == kCameraAiming ? steerToBoss(c.m_frameCentre) : 0);
        case kOnBoss:
            if (g_phaseFrames >= kAimFrames) {
                next(kTaken);
                return 0;
            }
            return shot | steerToBoss(c.m_frameCentre);
        case kTaken:
            // Again, while the scene asks for more.
            if (c.m_state == kCameraFollow && g_required > 0 && c.m_bossPhotos < c.m_requiredPhotos)
                next(kCharging);
            return 0;
    }
    return 0;
}

constexpr int kPopUpFrame = 100;

constexpr float kInsideX = 176.0f, kInsideTop = 16.0f, kInsideBottom = 432.0f;

void watchEnemies() {
    std::map<int32_t, Vec3> now;
    for (EnemyNodeInf* n = g_enemyCtrl->m_head; n; n = n->m_next) {
        EnemyInf* e = n->m_enemy;
        SprtInf* s = e->mainSprt();
        if (!s || !s->m_image || (e->m_data.m_flags & kEnemyHidden) || !g_sprtCtrl) continue;
        if (s->m_group == g_sprtCtrl->m_slots[kBulletAnmSlot].load()) continue;
        now[e->m_id] = e->m_data.pos();
    }
    for (const auto& [id, p] : g_seen.artSeen)
        if (!now.count(id) && p.x > -kInsideX && p.x < kInsideX && p.y > kInsideTop && p.y < kInsideBottom)
            g_seen.deaths++;
    if (static_cast<int>(now.size()) > g_seen.maxArtEnemies)
        g_seen.maxArtEnemies = static_cast<int>(now.size());
    g_seen.artSeen = std::move(now);
    g_seen.boss |= g_enemyCtrl->m_bosses[0] != nullptr;
}

size_t g_lastPos = 0;
int g_heldOnPos = 0;
void watchDialogue() {
    const MsgInf* m = g_front ? g_front->m_msg : nullptr;
    if (m) {
        g_seen.msgFrames++;
        if (m->m_pos != g_lastPos) {
            g_seen.msgWaits += g_heldOnPos >= kLongHold;
            g_heldOnPos = 0;
            g_lastPos = m->m_pos;
        }
        g_heldOnPos++;
        g_seen.portraits |= m->m_faceA.m_id != 0 && m->m_faceB.m_id != 0;
        const bool line = m->m_text[0].m_id != 0;
        g_seen.speakerA |= line && m->m_style == 0;
        g_seen.speakerB |= line && m->m_style == 1;
    } else if (g_seen.msgFrames > 0) {
        if (!g_seen.msgEnded) g_seen.msgWaits += g_heldOnPos >= kLongHold;
        g_seen.msgEnded = true;
        if (g_enemyCtrl && g_enemyCtrl->m_count > g_seen.enemiesAfter)
            g_seen.enemiesAfter = g_enemyCtrl->m_count;
    }
}

void watchCard() {
    if (!g_card) return;
    if (g_card->running()) {
        if (g_seen.cardName.empty()) g_seen.cardName = g_card->m_name;
        g_seen.cardFrames++;
    }
    if (!g_seen.clearTime) g_seen.clearTime = g_card->m_clearTimes[0];
}

// The playing stream's slot-0 track and level, or false when nothing plays.
bool musicPlaying(std::string* track, int* level) {
    CStreamingSound* s = g_sound.m_stream;
    mvp::AudioBuffer* b = s ? s->GetBuffer() : nullptr;
    if (!b || !b->isPlaying()) return false;
    *track = g_sound.m_bgmNames[0];
    *level = b->volume();
    return true;
}

// Each row's create, remembered and wrapped so that the report says which rows were made.
using CreateFn = int (*)(int, const SceneDataInf*);
CreateFn g_creates[kGameMgrCount] = {};

template <int Row> int countedCreate(int mode, const SceneDataInf* scene) {
    int r = g_creates[Row](mode, scene);
    g_seen.created[Row] = r == 0 ? 1 : -1;
    return r;
}

template <int... Rows> void wrapCreates(std::integer_sequence<int, Rows...>) {
    ((g_creates[Rows] = g_gameManagers.m_mgr[Rows].create, g_seen.listed[Rows] = g_creates[Rows] != nullptr,
      g_gameManagers.m_mgr[Rows].create = g_creates[Rows] ? countedCreate<Rows> : nullptr),
     ...);
}

// The short runs' scripted player stands and walks straight at the boss, and would be shot down
// long before the boss's card ends: the watcher cancels every bullet and laser piece that comes near
// it, after the frame's hit tests, so that none can reach it by the next. Whole-scene runs play
// with the careful player instead, unshielded.
constexpr float kShieldRadius = 40.0f;

void shieldPlayer() {
    if (g_bullet && g_player) g_bullet->cancelInCircle(g_player->m_pos, kShieldRadius);
    if (g_laser && g_player) g_laser->cancelInCircle(g_player->m_pos, kShieldRadius, 0);
}

void writeReport() {
    FILE* f = std::fopen(g_report.c_str(), "w");
    if (!f) return;
    for (int i = 0; i < kGameMgrCount; i++)
        if (g_seen.listed[i]) std::fprintf(f, "row %d created %d\n", i, g_seen.created[i]);
    std::fprintf(f, "managers player %d bullet %d enemy %d effect %d\n", g_seen.player, g_seen.bullet,
                 g_seen.enemy, g_seen.effect);
    std::fprintf(f, "background %d stage drawn %d eye travel %d\n", g_seen.background, g_seen.stageDrawn,
                 g_seen.background ? static_cast<int>(g_seen.maxEyeZ - g_seen.minEyeZ) : 0);
    std::fprintf(f, "setup failed %d game frames %d\n", g_seen.setupFailed, g_gameFrames);
    std::fprintf(f, "max enemies %d max bullets %d\n", g_seen.maxEnemies, g_seen.maxBullets);
    std::fprintf(f, "lasers line %d beam %d curve %d curve span %d\n", g_seen.maxLasers[0],
                 g_seen.maxLasers[1], g_seen.maxLasers[2], static_cast<int>(g_seen.maxCurveSpan));
    std::fprintf(f, "art enemies %d deaths %d boss %d\n", g_seen.maxArtEnemies, g_seen.deaths, g_seen.boss);
    std::fprintf(f, "card frames %d clear time %d name %s\n", g_seen.cardFrames, g_seen.clearTime,
                 g_seen.cardName.c_str());
    std::fprintf(f, "music volume %d effect volume %d\n", g_sound.m_bgmVolume, g_sound.m_seVolume);
    std::fprintf(f, "title music %s level %d\n", g_seen.titleTrack.c_str(), g_seen.titleLevel);
    std::fprintf(f, "game music %s level %d\n", g_seen.gameTrack.c_str(), g_seen.gameLevel);
    std::fprintf(f, "photo phase %d\n", static_cast<int>(g_phase));
    std::fprintf(f, "photo manager %d max gauge %d aimed %d held %d boss photos %d photo score %d\n",
                 g_seen.photoManager, static_cast<int>(g_seen.maxGauge * 100.0f), g_seen.aimed,
                 g_seen.heldFrames, g_seen.bossPhotos, g_seen.photoScore);
    std::fprintf(f, "max items %d item film %d frames %d\n", g_seen.maxItems,
                 static_cast<int>(g_seen.itemFilm * 10000.0f + 0.5f), g_seen.itemFilmFrames);
    std::fprintf(f, "column lines %d first %d last %d\n", g_seen.columnLines, g_seen.columnFirst,
                 g_seen.columnLast);
    std::fprintf(f, "meter always %d max rate %d seconds %d worst frames %d meter ms %d loop ms %d\n",
                 g_seen.meterAlways, static_cast<int>(g_seen.maxRate + 0.5f), g_seen.meterSeconds,
                 g_seen.meterWorstFrames, static_cast<int>(g_seen.meterSpans * 1000.0 + 0.5),
                 static_cast<int>(g_seen.loopSpans * 1000.0 + 0.5));
    std::fprintf(f, "front %d frame %d\n", g_seen.front, g_seen.frameShown);
    std::fprintf(f, "cleared %d camera state %d\n", g_seen.clearedFrames, g_seen.cameraState);
    std::fprintf(f, "markers %d darkening %d notice %d number %d pinned %d\n", g_seen.markers,
                 g_seen.darkening, g_seen.noticeWords, g_seen.noticeNumber, g_seen.pinned);
    std::fprintf(f, "dialogue frames %d waits %d portraits %d speakers %d %d ended %d enemies after %d\n",
                 g_seen.msgFrames, g_seen.msgWaits, g_seen.portraits, g_seen.speakerA, g_seen.speakerB,
                 g_seen.msgEnded, g_seen.enemiesAfter);
    std::fprintf(f, "pop-up shown %d rise %d ended %d\n", g_seen.popUpShown, g_seen.popUpRise,
                 g_seen.popUpEnded);
    std::fprintf(f, "prompts %d\n", g_seen.prompts);
    std::fprintf(f,
                 "scene %d character %d required %d scene clear %d shot down %d timed out %d boss fire %d "
                 "dodge frames %d\n",
                 g_playScene, g_playCharacter, g_seen.requiredPhotos, g_seen.cleared, g_seen.shotDown,
                 g_seen.timedOut, g_seen.bossFire, g_careful.m_dodgeFrames);
    std::fprintf(f, "careful closest %d cornered %d abandoned aims %d game frames %d\n",
                 static_cast<int>(std::floor(g_careful.m_closest)), g_careful.m_cornered,
                 g_careful.m_abandonedAims, g_gameFrames);
    std::fclose(f);
}

mvp::GfxDevice* nullDevice(const mvp::DeviceDesc& desc) { return new mvp::NullGfxDevice(desc); }

// A whole-scene run that can go no further: its fail screen is up though the player was not hit (the
// scene's time ran out), or the run has taken too long on the wall clock. Looked at every pass, paused
// ones too.
bool sceneRunOver() {
    const bool failShown = !(gameFlags() & kGameInitialising) && g_pause &&
                           g_pause->m_state >= PauseInf::kFailShown &&
                           g_pause->m_state <= PauseInf::kFailClosing;
    if (failShown && !g_seen.shotDown) g_seen.timedOut = true;
    return g_seen.timedOut || g_sceneGiveUp.passed();
}

// The scene's first frame of play (the orchestrator's first count; the set-up thread ends the
// initialising state at any point of a pass) starts from the run's random state, and with no key of
// the title's still queued: each of the careful player's choices reaches the game the frame after.
int seedTask(void*) {
    if (g_playScene >= 0 && g_game && g_game->m_frameTimer.m_prev == 0 && g_game->m_frameTimer.m_cur == 1) {
        g_rand.m_state = g_sceneSeed;
        g_rand.m_count = 0;
        s_keys.m_frames.resize(s_keys.m_next);
    }
    return kTaskNext;
}

bool g_inPrompt = false;
int g_promptTicks = 0;
bool g_promptKeysPushed = false;  // this frame's keys came from the prompt task

// A tutorial prompt stops the game, and with it the probe, until the shot button is pressed: this
// task runs before the pause screen and presses Enter on every other frame while a prompt shows.
int promptProbe(void*) {
    if (g_playScene >= 0 && sceneRunOver()) {
        writeReport();
        return kTaskQuit;
    }
    // The set-up thread makes the pause screen: it is looked at only once the set-up has ended.
    const bool prompt = !(gameFlags() & kGameInitialising) && g_pause &&
                        g_pause->m_state >= PauseInf::kPromptOpening &&
                        g_pause->m_state <= PauseInf::kPromptClosing;
    if (!prompt) {
        g_inPrompt = false;
        return kTaskNext;
    }
    g_seen.prompts += !g_inPrompt;
    g_inPrompt = true;
    g_promptTicks++;
    s_keys.push(g_promptTicks % 2 ? mvp::keyBit(mvp::KeyEnter) : 0);
    g_promptKeysPushed = true;
    return kTaskNext;
}

// Checks the meter against what the loop really ran (a loaded machine or a sanitizer runs it below
// 60, and unevenly): when the meter closes a second, the frames this task counted since the one
// before are the frames that second held, and its wall-clock time between the two is that span.
// The meter counts a frame at its present and closes a second there; this task sees the close at
// the next frame's calc, so both counts cover the same frames.
int meterProbe(void*) {
    using Clock = std::chrono::steady_clock;
    static const FPSInf* meter = nullptr;
    static double secondStart = 0.0;  // the meter's start of the second being counted
    static bool counting = false;     // this task saw that second begin
    static Clock::time_point seenAt;
    static int frames = 0;
    if (g_fps != meter) {
        // A second already under way began before this task looked: only the next one counts.
        meter = g_fps;
        if (meter) secondStart = meter->m_secondStart;
        counting = false;
        return kTaskNext;
    }
    if (!meter) return kTaskNext;
    if (meter->m_secondStart != secondStart) {
        const Clock::time_point now = Clock::now();
        const double span = meter->m_secondStart - secondStart;
        // The start moves back only when the clock stepped back: no second closed, and the meter
        // goes on with the frames it had, so this task waits for the next close.
        const bool closed = span >= 1.0;
        if (counting && closed) {
            const int meterFrames = static_cast<int>(std::lround(static_cast<double>(meter->m_rate) * span));
            g_seen.meterWorstFrames = std::max(g_seen.meterWorstFrames, std::abs(meterFrames - frames));
            g_seen.meterSeconds++;
            g_seen.meterSpans += span;
            g_seen.loopSpans += std::chrono::duration<double>(now - seenAt).count();
        }
        secondStart = meter->m_secondStart;
        seenAt = now;
        counting = closed;
        frames = 0;
    }
    frames++;
    return kTaskNext;
}

bool runOver() {
    if (g_seen.setupFailed) return true;
    if (g_playScene < 0) {
        const int frames = g_dialogue ? kDialogueFrames : kGameFrames;
        const bool done = g_required > 0 ? g_seen.clearedFrames >= kClearedFrames : g_gameFrames >= frames;
        return done || g_frames >= kGiveUpFrames;
    }
    const bool clearAsked = g_seen.cleared && g_player && g_player->m_stateTimer.m_cur >= kSceneClearedFrames;
    return clearAsked || g_seen.shotDown || g_gameFrames >= kSceneGiveUpFrames;
}

int probe(void*) {
    g_frames++;
    g_seen.meterAlways &= g_fps != nullptr;
    if (g_fps && g_fps->m_rate > g_seen.maxRate) g_seen.maxRate = g_fps->m_rate;
    if (g_title && !g_game && g_seen.titleTrack.empty()) musicPlaying(&g_seen.titleTrack, &g_seen.titleLevel);
    // Enter once the title's main menu takes input.
    if (g_title && !g_game && !g_pressed && g_title->m_state == kTitleMainMenu && g_title->m_subState == 2) {
        s_keys.push(mvp::keyBit(mvp::KeyEnter));
        s_keys.push(0);
        g_pressed = true;
    }
    // Enter again once the level select takes input: its first scene starts.
    if (g_title && !g_game && !g_decided && g_title->m_state == kTitleLevelSelect &&
        g_title->m_subState == 2) {
        s_keys.push(mvp::keyBit(mvp::KeyEnter));
        s_keys.push(0);
        g_decided = true;
    }
    // The dialogue and whole-scene runs play scenes of levels a fresh score file keeps locked: they
    // replace the select's choice before the game is made.
    if ((g_dialogue || g_playScene >= 0) && g_title && !g_game &&
        (g_title->m_state == kTitleStartGame || g_title->m_state == kTitleWaitScene)) {
        if (g_dialogue) setCurrentScene(kDialogueLevel, kDialogueIndex, &g_gameState);
        if (g_playScene >= 0) {
            setCurrentScene(g_playScene / 10, g_playScene % 10, &g_gameState);
            g_gameState.m_character = g_playCharacter;
        }
    }
    if (g_game) {
        if (g_game->m_flags & kGameSetupFailed) g_seen.setupFailed = true;
        // From the game's first frame of play on: the set-up thread ends the initialising state at any
        // point of a pass, and the game's own calc task may have seen it still set.
        if (!(g_game->m_flags & kGameInitialising) && g_game->m_frameTimer.m_prev >= 0) {
            g_gameFrames++;
            g_seen.player |= g_player != nullptr;
            g_seen.bullet |= g_bullet != nullptr;
            g_seen.enemy |= g_enemyCtrl != nullptr;
            g_seen.effect |= g_effect != nullptr;
            if (g_seen.gameTrack.empty()) musicPlaying(&g_seen.gameTrack, &g_seen.gameLevel);
            if (g_backGround) {
                g_seen.background = true;
                g_seen.stageDrawn = g_backGround->m_drawn;
                float z = g_mother.m_cameras[0].m_position.z;
                if (z < g_seen.minEyeZ) g_seen.minEyeZ = z;
                if (z > g_seen.maxEyeZ) g_seen.maxEyeZ = z;
            }
            // The scene's director is one enemy; the rest are the ones it sent.
            if (g_enemyCtrl && g_enemyCtrl->m_count > g_seen.maxEnemies)
                g_seen.maxEnemies = g_enemyCtrl->m_count;
            const int bullets = liveBullets();
            if (bullets > g_seen.maxBullets) g_seen.maxBullets = bullets;
            if (g_enemyCtrl && g_enemyCtrl->m_bosses[0] && g_laser)
                g_seen.bossFire = std::max(g_seen.bossFire, bullets + g_laser->m_count);
            if (g_laser) {
                int kinds[3] = {};
                for (LaserDataInf* l = g_laser->first(); l; l = l->m_next) {
                    if (l->m_kind >= 0 && l->m_kind < 3) kinds[l->m_kind]++;
                    if (l->m_kind != kLaserCurve || l->m_state == kLaserDeleted) continue;
                    const auto* c = static_cast<const LaserCurveInf*>(l);
                    if (!c->m_nodes || c->nodeCount() < 2) continue;
                    const Vec3 a = c->m_nodes[0].m_pos, b = c->m_nodes[c->nodeCount() - 1].m_pos;
                    const float span = std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
                    if (span > g_seen.maxCurveSpan) g_seen.maxCurveSpan = span;
                }
                for (int k = 0; k < 3; k++)
                    if (kinds[k] > g_seen.maxLasers[k]) g_seen.maxLasers[k] = kinds[k];
            }
            if (g_front) {
                g_seen.front = true;
                g_seen.frameShown |= g_front->m_hud[kFrontClockSprites].m_image != nullptr;
            }
            if (g_smollScore) {
                SmollNumberInf& n = g_smollScore->m_slots[0];
                if (g_gameFrames == kPopUpFrame) g_smollScore->addNumber(1205, Vec3{0.0f, 100.0f, 0.0f});
                if (g_gameFrames == kPopUpFrame + 30 && n.m_active) {
                    g_seen.popUpShown = true;
                    g_seen.popUpRise = static_cast<int>(100.0f - n.m_pos.y + 0.5f);
                }
                if (g_gameFrames == kPopUpFrame + 70) g_seen.popUpEnded = !n.m_active;
            }
            g_seen.photoManager |= g_photo != nullptr;
            if (g_player) {
                PlayerCameraInf& c = g_player->m_camera;
                if (g_required > 0 && c.m_requiredPhotos > g_required) c.m_requiredPhotos = g_required;
                g_seen.cameraState = c.m_state;
                g_seen.clearedFrames += g_player->m_state == kPlayerCleared;
                if (c.m_gauge > g_seen.maxGauge) g_seen.maxGauge = c.m_gauge;
                g_seen.aimed += c.m_state == kCameraAiming;
                if (c.m_bossPhotos > g_seen.bossPhotos && g_photo)
                    g_seen.photoScore = g_photo->m_records[0].m_score;
                g_seen.bossPhotos = c.m_bossPhotos;
                g_seen.requiredPhotos = c.m_requiredPhotos;
                g_seen.cleared |= g_player->m_state == kPlayerCleared;
                g_seen.shotDown |= g_player->m_state == kPlayerShotDown;
                const bool held = g_game->m_flags & (kGamePhotoWaits | kGameCaptureFrame);
                if (!g_promptKeysPushed)
                    s_keys.push(g_dialogue         ? mvp::KeySet{0}
                                : g_playScene >= 0 ? (held ? mvp::KeySet{0} : carefulKeys(&g_careful))
                                                   : photoKeys());
            }
            g_seen.heldFrames += (g_game->m_flags & (kGamePhotoWaits | kGameCaptureFrame)) != 0;
            if (g_enemyCtrl) watchEnemies();
            watchItemsAndColumn();
            watchPhotoDisplay();
            if (g_playScene < 0) shieldPlayer();
            watchCard();
            watchDialogue();
        }
    }
    g_promptKeysPushed = false;
    if (runOver()) {
        writeReport();
        return kTaskQuit;
    }
    return kTaskNext;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: mv_play_probe REPORT [dialogue]\n");
        return 2;
    }
    g_report = argv[1];
    g_dialogue = argc >= 3 && std::string(argv[2]) == "dialogue";
    if (argc >= 4) {
        g_playScene = std::atoi(argv[2]);
        g_playCharacter = std::atoi(argv[3]) == 1 ? 1 : 0;
        g_sceneSeed = argc >= 5 ? static_cast<uint16_t>(std::strtoul(argv[4], nullptr, 0))
                                : static_cast<uint16_t>(kSceneSeedBase + g_playScene);
        if (!findScene(g_playScene / 10, g_playScene % 10)) {
            std::fprintf(stderr, "mv_play_probe: no scene %s\n", argv[2]);
            return 2;
        }
        mvp::setClock(&g_rushClock);
    } else if (argc >= 3 && !g_dialogue) {
        g_required = std::atoi(argv[2]);
    }
    return runProbeGame(
        argv[0],
        {.m_input = &s_keys,
         .m_tasks = {{probe, kProbePriority},
                     {meterProbe, kMeterProbePriority},
                     {promptProbe, kPromptProbePriority},
                     {seedTask, kSeedPriority},
                     // Only the items change the gauge between the player's calc task and the effects' one.
                     {beforeItems, kPlayerCalcPriority + 1},
                     {afterItems, kItemCalcPriority + 1}},
         .m_adjustHooks =
             [] {
                 wrapCreates(std::make_integer_sequence<int, kGameMgrCount>{});
                 if (g_playScene >= 0) g_gameHooks.m_createDevice = nullDevice;
             },
         // A whole-scene run draws every third frame (a setting the player has too): the play is the
         // same, and the table of every scene fits the test run's time.
         .m_afterInitialize =
             [] {
                 if (g_playScene >= 0) g_mother.m_config.m_frameSkip = kSceneFrameSkip;
             }});
}
