// The level and scene select of the title.
#include "game/titleselect.h"

#include <cstdio>

#include "game/missiontext.h"
#include "game/scene.h"

namespace {

constexpr int kFewLevelsUpTo = 1;  // up to this open level, kFewLevels are listed
constexpr int kFewLevels = 3;
constexpr int kSomeLevelsUpTo = 4;  // up to this one, kSomeLevels
constexpr int kSomeLevels = 6;
constexpr int kFirstSecondOnlyScene = 134;  // scene ids 130 to 133 belong to the first character,
constexpr int kFirstFirstOnlyScene = 130;   // 134 to 138 to the second
constexpr int kLastSpScene = 138;
constexpr int kLevelNameFirstImage = 57;
constexpr int kSecondCharacterPictures = 100;
constexpr int kFirstNumberLine = 3;  // mission lines 3 to 5 show their line record's value

// Extra entries by the state of a scene.
enum { kExtraLocked = 0, kExtraUnplayed = 1, kExtraLowScore = 2, kExtraBestShotOnly = 3 };

constexpr uint32_t kExtraTextColour = 0x202020;
constexpr uint32_t kSceneTextShadow = 0x102030;

constexpr uint32_t kLevelColours[kLevelCount] = {
    0xFF4040, 0x4040FF, 0xE0C060, 0x80C0FF, 0xFF40FF, 0xC00000, 0xFFC040,
    0x8040FF, 0xA0D0FF, 0xD0F0D0, 0x40E0D0, 0xA000A0, 0xD04060, 0xFF0000,
};

}  // namespace

int selectLevelsListed(int h) {
    if (h <= kFewLevelsUpTo) return kFewLevels;
    if (h <= kSomeLevelsUpTo) return kSomeLevels;
    return h + 2 < kLevelCount ? h + 2 : kLevelCount;
}

int selectRecordCharacter(int sceneId, int cursor) {
    if (sceneId >= kFirstFirstOnlyScene && sceneId < kFirstSecondOnlyScene) return 0;
    if (sceneId >= kFirstSecondOnlyScene && sceneId <= kLastSpScene) return 1;
    return cursor;
}

int selectGradeImage(bool cleared, int32_t highScore, const int32_t thresholds[2]) {
    if (!cleared) return -1;
    if (highScore < thresholds[0]) return kSelectGradeLow;
    if (highScore < thresholds[1]) return kSelectGradeMid;
    return kSelectGradeTop;
}

uint32_t selectLevelColour(int level) {
    return level >= 0 && level < kLevelCount ? kLevelColours[level] : kLevelColours[1];
}

int selectLevelNameImage(int level) { return kLevelNameFirstImage + level; }

int selectExtraEntry(const SelectSceneStateInf& st, int32_t firstThreshold) {
    if (!st.m_levelOpen) return kExtraLocked;
    if (st.m_highScore <= 0) return st.m_hasBestShot ? kExtraBestShotOnly : kExtraUnplayed;
    if (st.m_highScore < firstThreshold) return kExtraLowScore;
    return -1;
}

int selectCharacterPicture(const SceneDataInf& scene, int c, const SelectSceneStateInf& st,
                           const MissionExtraInf (*extra)[kMissionExtraCount]) {
    if (scene.m_sceneId == kFirstSecondOnlyScene && !st.m_cleared) return kSelectNoPicture;
    int e = selectExtraEntry(st, scene.m_scoreThreshold[c][0]);
    return e < 0 ? scene.m_playerPicture[c] : extra[c][e].m_playerPicture;
}

SelectMissionTextInf selectMissionText(const SceneDataInf& scene, int c, const SelectSceneStateInf& st,
                                       const MissionExtraInf (*extra)[kMissionExtraCount]) {
    int e = selectExtraEntry(st, scene.m_scoreThreshold[c][0]);
    if (e >= 0) {
        const MissionExtraInf& x = extra[c][e];
        return {reinterpret_cast<const uint8_t*>(x.m_text),
                x.m_lines,
                kMissionExtraKeyLevel,
                e,
                kExtraTextColour,
                0};
    }
    return {reinterpret_cast<const uint8_t*>(scene.m_missionText[c]),
            scene.m_lines[c],
            scene.m_level,
            scene.m_index,
            0,
            kSceneTextShadow};
}

void selectMissionLine(const SelectMissionTextInf& t, int k, int character, char* out, int cap) {
    const MissionLineInf* record =
        k >= kFirstNumberLine && t.m_lines ? &t.m_lines[k - kFirstNumberLine] : nullptr;
    if (!t.m_block || (record && record->m_value < 0)) {
        formatMissionLine(out, cap, " ", nullptr);
        return;
    }
    const char* plain = descrambleMissionLine(k, t.m_block, t.m_keyLevel, t.m_keyIndex, character);
    formatMissionLine(out, cap, plain, record ? &record->m_value : nullptr);
}

int selectMissionRequest(const SceneDataInf& scene, bool levelOpen) {
    if (!levelOpen) return ~scene.m_level;
    bool opening = scene.m_sceneId == kFirstFirstOnlyScene || scene.m_sceneId == kFirstSecondOnlyScene;
    return opening ? kSelectOpeningPicture : scene.m_pictureNumber;
}

void selectMissionImageName(char* out, int cap, int request) {
    if (request < 0) std::snprintf(out, cap, "mission_%.2d.png", ~request + 1);
    else std::snprintf(out, cap, "mission%.3d.png", request);
}

void selectPictureName(char* out, int cap, int picture) {
    if (picture >= kSecondCharacterPictures)
        std::snprintf(out, cap, "pl01_%.2d.png", picture - kSecondCharacterPictures);
    else std::snprintf(out, cap, "pl00_%.2d.png", picture);
}

// ---------------------------------------------------------------- the title's state 2

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/kovfile.h"
#include "core/main.h"
#include "core/sound.h"
#include "core/sprttext.h"
#include "game/ascii.h"
#include "game/game.h"
#include "game/menucursor.h"
#include "game/mother.h"
#include "game/photo.h"
#include "game/score.h"
#include "game/title.h"
#include "platform/clock.h"

namespace {

// The capacities of the select's queues.
constexpr int kQCapacity[kQSelectCount] = {5, 5, 16, 5, 5, 16, 3};

// "title.anm" scripts.
enum : int {
    kScrFrame = 130,
    kScrFrameChild = 131,
    kScrPanel = 132,
    kScrInfo = 101,  // records panel; children below
    kScrCursor = 90,
    kScrRecordAlpha = 98,
    kScrLock = 99,
    kScrThreshold = 100,
    kScrCells = 103,
    kScrFirstCell = 48,  // scene i: 48 + 4i face, 49 + 4i grade mark, 50 + 4i and 51 + 4i trim
    kScrLevelName = 102,
    kScrLevelNameImage = 45,
    kScrArrowLeft = 46,
    kScrArrowRight = 47,
    kScrPhoto = 41,
    kScrMission = 42,
    kScrPicture = 43,
    kScrAttack = 106,
    kScrFirstText = 121,  // 121 to 123 lines 0 to 2, 124 to 126 lines 3 to 5
    kScrOneCharacter = 140,
    kScrTwoCharacters = 144,
};
constexpr int kCellsPerScene = 4;
constexpr int kMaxCells = 10;
constexpr int kCellFaceImage = 73;
constexpr int kTextLinesPerColumn = 3;

// Interrupts.
enum : int {
    kIntEnd = 1,
    kIntOn = 2,
    kIntOff = 3,
    kIntLoaded = 4,
    kIntChange = 5,
    kIntCursorRow = 7,  // + scene index, to the cursor
    kIntOutRight = 7,   // the old cells, moving right
    kIntOutLeft = 8,
    kIntInLeft = 9,
    kIntInRight = 10,
};

// Texture entries.
constexpr int kPhotoTexture = 1;
constexpr int kMissionTexture = 2;
constexpr int kPictureTexture = 3;

constexpr int kEnterFrames = 30;
constexpr int kLevelChangeFrames = 20;  // timer A starts here: the cells refresh 10 frames later
constexpr int kMissionTextStart = 100;
constexpr int kMissionTextFrames[kTextLinesPerColumn] = {8, 12, 16};
constexpr int kMissionTextSize = 19;
constexpr uint32_t kAttackColour = 0x8FDFEF;
constexpr Vec3 kBreakdownPos = {396.0f, 96.0f, 0.0f};
constexpr uint32_t kCharacterButtons = kBtnC | kBtnJoypadPause;
constexpr int32_t kNoShot = -1;  // a best-photo result: the request's key, or this when none loaded
constexpr int kWorkerIdleMs = 1;
constexpr int kWorkerWaitMs = 10;

constexpr int kSeLockOn = 37;  // beside the menu sounds

// Records.
constexpr int kRecordFont = kSelectRecordFont;
constexpr int kThresholdFont = kSelectThresholdFont;
constexpr int kDashOffset = 16;

int recordCharacter(const TitleInf* t) {
    return selectRecordCharacter(g_currentScene ? g_currentScene->m_sceneId : 0, t->m_charCursor);
}

ScoreSceneDataInf* sceneRecord(int c, int sceneId) {
    return g_score ? g_score->sceneData(c, sceneId) : nullptr;
}

bool hasBestShot(int c, int sceneId) {
    const ScoreSceneDataInf* r = sceneRecord(c, sceneId);
    return r && r->inUse() && r->m_bestShotTime != 0;
}

int32_t highScore(int c, int sceneId) { return g_score ? g_score->highScore(c, sceneId) : 0; }

bool levelOpen(int level) { return g_score ? g_score->isLevelUnlocked(level) != 0 : level == 0; }

SelectSceneStateInf sceneState(const SceneDataInf& s, int c) {
    const ScoreSceneDataInf* r = sceneRecord(c, s.m_sceneId);
    return {levelOpen(s.m_level), highScore(c, s.m_sceneId), hasBestShot(c, s.m_sceneId), r && r->cleared()};
}

bool keepFlag(int c, int sceneId) {
    const ScoreSceneDataInf* r = sceneRecord(c, sceneId);
    return r && r->inUse() && (r->m_flags & kSceneBestShotKept);
}

SprtGroupTexInf* titleTexture(TitleInf* t, int entry) {
    SprtGroupInf* g = t->m_titleAnm.load();
    return g && entry < g->m_entryCount ? &g->m_textures[entry] : nullptr;
}

int titleTextureFormat(TitleInf* t, int entry) {
    SprtGroupInf* g = t->m_titleAnm.load();
    return g && entry < g->m_entryCount ? anmEntryFormat(g, entry) : 1;
}

void selectScene(TitleInf* t) {
    const int level = t->m_mainCursor.m_cursor;
    g_currentScene = findScene(level, t->m_sceneCursors[level].m_cursor);
    t->m_selectedSceneId = g_currentScene ? g_currentScene->m_sceneId : 0;
}

void storeLastSelection(TitleInf* t) {
    if (!g_score) return;
    const int level = t->m_mainCursor.m_cursor;
    g_score->m_system.m_lastLevel = static_cast<uint16_t>(level);
    g_score->m_system.m_lastIndex = static_cast<uint16_t>(t->m_sceneCursors[level].m_cursor);
    g_score->m_system.m_lastCharacter = static_cast<uint8_t>(t->m_charCursor);
}

void hideBreakdown(TitleInf* t) {
    (void)t;
    if (g_photo) g_photo->hideScoreBreakdown();
}

void showBreakdown(TitleInf* t) {
    if (!g_photo) return;
    g_photo->showScoreBreakdown(kBreakdownPos, readPhotoBreakdown(t->m_selShot.m_breakdown), 0);
}

// A child of a title sprite, as a handle.
SprtID childOf(TitleInf* t, int script, int child) { return {t->findChild(script, child)}; }

void leaveSelect(TitleInf* t) {
    t->m_mainCursor.pop();
    for (int k = 0; k < 2 * kTextLinesPerColumn; k++)
        if (SprtID* id = t->sprt(kScrFirstText + k)) id->deleteSprt();
    if (g_score) {
        const int id = t->m_selectedSceneId;
        g_score->m_system.m_lastCharacter =
            static_cast<uint8_t>(id >= kFirstFirstOnlyScene && id <= kLastSpScene ? 0 : t->m_charCursor);
    }
    for (int s : {kScrPanel, kScrLevelName, kScrCells, kScrInfo, kScrPhoto, kScrMission, kScrAttack,
                  kScrPicture, kScrOneCharacter, kScrTwoCharacters})
        t->interrupt(s, kIntEnd);
    hideBreakdown(t);
    t->m_flags &= ~kTitleBreakdownShown;
}

// Best-shot keys: character * 65536 + level * 256 + index.
int32_t shotKey(int c, int level, int index) { return c * 65536 + level * 256 + index; }
int shotKeyCharacter(int32_t key) { return key >> 16; }
int shotKeyLevel(int32_t key) { return (key >> 8) & 0xFF; }
int shotKeyIndex(int32_t key) { return key & 0xFF; }
int shotKeySceneId(int32_t key) { return shotKeyLevel(key) * 10 + shotKeyIndex(key); }

void freeShotOfKey(int32_t key) {
    if (g_score) g_score->freeBestShot(shotKeyCharacter(key), shotKeySceneId(key));
}

void stopWorker(TitleInf* t) {
    t->m_flags |= kTitleLeaving;
    g_mother.m_jobThread.m_quitRequest = 1;
}

}  // namespace

void TitleInf::levelSelect() {
    updateImages();
    const InputInf& in = g_input[0];
    switch (m_subState) {
        case 0: {
            m_mainCursor.push();
            for (int e : {kPhotoTexture, kMissionTexture, kPictureTexture})
                if (SprtGroupTexInf* tex = titleTexture(this, e)) clearTexture(tex);
            if (g_mother.m_textGroup && g_mother.m_textGroup->m_entryCount > 0)
                clearTexture(&g_mother.m_textGroup->m_textures[0]);
            m_missionTextFrames = kMissionTextStart;
            g_mother.stopJobThread();
            m_flags &= ~kTitleLeaving;
            {
                LockHoldInf hold(LOCK_TITLE_QUEUES);
                for (int q = 0; q < kQSelectCount; q++) {
                    m_queues[q].clear();
                    m_queues[q].m_capacity = kQCapacity[q];
                }
                m_selPictureCount = 0;
                m_selShotBusy = 0;
            }
            m_selPrevKey = -1;
            m_playerPicture = kSelectNoPicture;
            g_mother.StartSubThread(imageWorker, this);
            m_flags |= kTitleImagesWaiting;
            for (int s : {kScrFrame, kScrPanel, kScrInfo, kScrCells, kScrLevelName, kScrPicture, kScrPhoto,
                          kScrMission})
                createSprt(s);
            m_flags &= ~kTitleBreakdownShown;
            const bool two = g_score && g_score->isSecondCharacterAvailable();
            m_charCount = two ? 2 : 1;
            m_charCursor = two ? (g_gameState.m_character == 1 ? 1 : 0) : 0;
            createSprt(two ? kScrTwoCharacters : kScrOneCharacter);
            m_mainCursor.m_count = selectLevelsListed(g_score ? g_score->highestUnlockedLevel() : 0);
            m_mainCursor.m_wrap = 1;
            for (int l = 0; l < kLevelCount; l++) {
                m_sceneCursors[l].m_count = g_levelSceneCount[l];
                m_sceneCursors[l].m_wrap = 1;
                m_sceneCursors[l].m_cursor = 0;
            }
            int level = 0, index = 0;
            if (g_score) {
                level = g_score->m_system.m_lastLevel;
                index = g_score->m_system.m_lastIndex;
                // Values from the score file: kept inside the lists.
                if (two) m_charCursor = g_score->m_system.m_lastCharacter == 1 ? 1 : 0;
            }
            m_mainCursor.m_cursor = level < m_mainCursor.m_count ? level : m_mainCursor.m_count - 1;
            MenuCursorInf& sc = m_sceneCursors[m_mainCursor.m_cursor];
            sc.m_cursor = index < sc.m_count ? index : sc.m_count - 1;
            selectScene(this);
            refreshLevelList();
            setSubState(1);
            return;
        }
        case 1:
            if (m_timerA.m_cur >= kEnterFrames) {
                refreshSceneCells();
                requestSceneImages();
                setSubState(2);
            }
            break;
        default: {
            const int c = recordCharacter(this);
            const int sceneId = m_selectedSceneId;
            // 1. L locks or frees the best photo.
            if ((in.m_pressed & kBtnL) && hasBestShot(c, sceneId)) {
                ScoreSceneDataInf* r = sceneRecord(c, sceneId);
                r->m_flags ^= kSceneBestShotKept;
                const bool kept = (r->m_flags & kSceneBestShotKept) != 0;
                SprtID lock = childOf(this, kScrInfo, kScrLock);
                kept ? lock.show() : lock.hide();
                g_sound.playSe(kept ? kSeLockOn : kMenuSeCancel);
            }
            // 2. Left and right change the level.
            const int oldLevel = m_mainCursor.m_cursor;
            if (in.m_pressed & kBtnLeft) m_mainCursor.move(-1);
            else if (in.m_pressed & kBtnRight) m_mainCursor.move(1);
            const int level = m_mainCursor.m_cursor;
            if (level == oldLevel) {
                if ((in.m_pressed & kCharacterButtons) && level != kSpLevel && m_charCount == 2) {
                    g_sound.playSe(kMenuSeDecide);
                    setSubState(1);
                    m_timerA.set(kLevelChangeFrames);
                    m_charCursor = (m_charCursor + 1) % m_charCount;
                    g_gameState.m_character = m_charCursor;
                    m_mainCursor.m_count = kLevelCount;
                    refreshLevelList();
                    break;
                }
                if (in.m_pressed & kBtnS) {
                    m_flags ^= kTitleBreakdownShown;
                    hideBreakdown(this);
                    if ((m_flags & kTitleBreakdownShown) && hasBestShot(c, sceneId)) showBreakdown(this);
                }
                const bool open = levelOpen(level);
                if (open) {
                    MenuCursorInf& sc = m_sceneCursors[level];
                    const uint32_t moving = in.m_pressed | in.m_repeat;
                    const int before = sc.m_cursor;
                    if (moving & kBtnUp) sc.move(-1);
                    else if (moving & kBtnDown) sc.move(1);
                    if (sc.m_cursor != before) {
                        g_sound.playSe(kMenuSeMove);
                        selectScene(this);
                        refreshSceneCells();
                        requestSceneImages();
                        interrupt(kScrPhoto, kIntChange);
                        interrupt(kScrMission, kIntChange);
                        if (g_score) g_score->m_system.m_lastIndex = static_cast<uint16_t>(sc.m_cursor);
                    }
                }
                if (open && (in.m_pressed & kTitleDecide)) {
                    g_sound.playSe(kMenuSeDecide);
                    g_gameState.m_rank = 1;
                    g_gameState.m_character = selectRecordCharacter(m_selectedSceneId, m_charCursor);
                    setCurrentScene(level, m_sceneCursors[level].m_cursor, &g_gameState);
                    setState(kTitleStartGame);
                    stopWorker(this);
                    leaveSelect(this);
                    return;
                }
                if (in.m_pressed & kTitleCancel) {
                    g_sound.playSe(kMenuSeCancel);
                    selectScene(this);
                    setState(kTitleMainMenu);
                    stopWorker(this);
                    interrupt(kScrFrame, kIntEnd);
                    m_particleColour[0] = 255;  // (64, 64, 255), blue first
                    m_particleColour[1] = 64;
                    m_particleColour[2] = 64;
                    fadeBackground();
                    leaveSelect(this);
                    return;
                }
            } else {
                // 4. A new level: the cells slide out and in, the photo comes again.
                const bool left = (in.m_pressed & kBtnLeft) != 0;
                g_sound.playSe(kMenuSeMove);
                selectScene(this);
                interrupt(kScrCells, left ? kIntOutLeft : kIntOutRight);
                createSprt(kScrCells);
                interrupt(kScrCells, left ? kIntInLeft : kIntInRight);
                interrupt(kScrPhoto, kIntEnd);
                createSprt(kScrPhoto);
                interrupt(kScrPhoto, kIntChange);
                interrupt(kScrPhoto, left ? kIntInLeft : kIntInRight);
                interrupt(kScrMission, kIntChange);
                setSubState(1);
                m_timerA.set(kLevelChangeFrames);
                refreshLevelList();
                storeLastSelection(this);
                break;
            }
            // 5. The photo panel follows the worker.
            bool queued = false, valid = false;
            {
                LockHoldInf hold(LOCK_TITLE_QUEUES);
                queued = m_queues[kQShotRequests].m_count > 0 || m_queues[kQShotResults].m_count > 0 ||
                         m_selShotBusy;
                if (!queued && (m_flags & kTitleImagesWaiting)) {
                    const BestShotDataInf* b = g_score ? g_score->bestShot(c, sceneId) : nullptr;
                    valid = b && b->m_valid;
                }
            }
            if (queued) {
                if (!(m_flags & kTitleImagesWaiting)) {
                    interrupt(kScrPhoto, kIntOff);
                    m_flags |= kTitleImagesWaiting;
                }
            } else if (m_flags & kTitleImagesWaiting) {
                SprtID* photo = sprt(kScrPhoto);
                SprtInf* s = photo ? photo->getSprt() : nullptr;
                if (valid && s && s->m_image) {
                    const float w = static_cast<float>(m_selShot.m_width),
                                h = static_cast<float>(m_selShot.m_height);
                    m_selShotImage = *s->m_image;
                    m_selShotImage.m_right = m_selShotImage.m_left + w;
                    m_selShotImage.m_bottom = m_selShotImage.m_top + h;
                    m_selShotImage.m_uvLeft = m_selShotImage.m_uvTop = 0.0f;
                    m_selShotImage.m_uvRight = w / static_cast<float>(kPhotoTextureSize);
                    m_selShotImage.m_uvBottom = h / static_cast<float>(kPhotoTextureSize);
                    m_selShotImage.m_width = w;
                    m_selShotImage.m_height = h;
                    s->m_image = &m_selShotImage;
                    s->refreshImage();
                    s->setSize(w, h);
                    photo->show();
                } else if (photo) {
                    photo->hide();
                }
                interrupt(kScrPhoto, kIntOn);
                m_flags &= ~kTitleImagesWaiting;
            }
            break;
        }
    }
    stepMissionText();
}

void TitleInf::refreshLevelList() {
    const int level = m_mainCursor.m_cursor;
    const uint32_t rgb = selectLevelColour(level);
    m_particleColour[0] = static_cast<uint8_t>(rgb & 0xFF);
    m_particleColour[1] = static_cast<uint8_t>((rgb >> 8) & 0xFF);
    m_particleColour[2] = static_cast<uint8_t>((rgb >> 16) & 0xFF);
    setImage(kScrLevelName, selectLevelNameImage(level));
    childOf(this, kScrLevelName, kScrLevelNameImage).hide();
    SprtID left = childOf(this, kScrLevelName, kScrArrowLeft),
           right = childOf(this, kScrLevelName, kScrArrowRight);
    level != 0 ? left.show() : left.hide();
    level != m_mainCursor.m_count - 1 ? right.show() : right.hide();
    const bool open = levelOpen(level);
    const int c0 = m_charCursor;
    for (int i = 0; i < kMaxCells; i++) {
        SprtID face = childOf(this, kScrCells, kScrFirstCell + kCellsPerScene * i);
        SprtID mark = childOf(this, kScrCells, kScrFirstCell + kCellsPerScene * i + 1);
        const SceneDataInf* s = open ? findScene(level, i) : nullptr;
        if (!s) {
            for (int k = 0; k < kCellsPerScene; k++)
                childOf(this, kScrCells, kScrFirstCell + kCellsPerScene * i + k).hide();
            continue;
        }
        face.setImage(kCellFaceImage + level);
        const int c = selectRecordCharacter(s->m_sceneId, c0);
        const ScoreSceneDataInf* r = sceneRecord(c, s->m_sceneId);
        const int grade =
            selectGradeImage(r && r->cleared(), highScore(c, s->m_sceneId), s->m_scoreThreshold[c]);
        if (grade >= 0) mark.setImage(grade);
        else mark.hide();
    }
    if (SprtID* frame = sprt(kScrFrame)) fadeToParticleColour(frame->findChildSprt(kScrFrameChild));
    fadeBackground();
    SprtID lock = childOf(this, kScrInfo, kScrLock);
    keepFlag(recordCharacter(this), m_selectedSceneId) ? lock.show() : lock.hide();
}

void TitleInf::refreshSceneCells() {
    const int level = m_mainCursor.m_cursor;
    const int cursor = m_sceneCursors[level].m_cursor;
    for (int i = 0; i < kMaxCells; i++)
        for (int k = 0; k < kCellsPerScene; k++)
            childOf(this, kScrCells, kScrFirstCell + kCellsPerScene * i + k)
                .interrupt(i == cursor ? kIntOn : kIntOff);
    const int c = recordCharacter(this);
    SprtID lock = childOf(this, kScrInfo, kScrLock);
    keepFlag(c, m_selectedSceneId) ? lock.show() : lock.hide();
    interrupt(kScrMission, highScore(c, m_selectedSceneId) != 0 ? kIntOn : kIntOff);
    interrupt(kScrInfo, hasBestShot(c, m_selectedSceneId) ? kIntOn : kIntOff);
    // The panel's interrupt reaches all its children and a sprite keeps only its last one: the
    // cursor's row goes after it, or the cursor would never move.
    childOf(this, kScrInfo, kScrCursor).interrupt(kIntCursorRow + cursor);
}

void TitleInf::requestSceneImages() {
    if (!g_currentScene) return;
    const SceneDataInf& s = *g_currentScene;
    const int c = recordCharacter(this);
    const SelectSceneStateInf st = sceneState(s, c);
    int picture = -1;
    {
        LockHoldInf hold(LOCK_TITLE_QUEUES);
        interrupt(kScrAttack, kIntEnd);
        if (m_selPrevKey >= 0) m_queues[kQShotReleases].pushReplace(m_selPrevKey);
        const int key = shotKey(c, s.m_level, s.m_index);
        m_queues[kQShotRequests].pushReplace(key);
        m_selPrevKey = key;
        if (SprtGroupTexInf* tex = titleTexture(this, kPhotoTexture)) clearTexture(tex);
        m_queues[kQMissionRequests].pushReplace(selectMissionRequest(s, st.m_levelOpen));
        m_queues[kQRequiredPhotos].pushReplace(st.m_levelOpen ? s.m_requiredPhotos[c] : 0);
        picture = selectCharacterPicture(s, c, st, m_extra);
        if (picture == kSelectNoPicture) {
            interrupt(kScrPicture, kIntChange);
            m_playerPicture = kSelectNoPicture;
        } else if (picture != m_playerPicture) {
            m_queues[kQPendingPictures].pushReplace(picture);
            m_playerPicture = picture;
            interrupt(kScrPicture, kIntChange);
        }
    }
    m_missionTextFrames = 0;
}

unsigned TitleInf::imageWorker(void* self) {
    auto* t = static_cast<TitleInf*>(self);
    auto stopping = [t] { return g_mother.jobStopping() || (t->m_flags.load() & kTitleLeaving); };
    while (!stopping()) {
        int picture = -1, key = -1, release = -1, request = 0, paired = 0;
        bool haveShot = false, haveMission = false;
        {
            LockHoldInf hold(LOCK_TITLE_QUEUES);
            TitleQueueInf* q = t->m_queues;
            if (q[kQPendingPictures].m_count > 0) {
                picture = q[kQPendingPictures].m_items[0];
            } else if (q[kQShotRequests].m_count > 0) {
                if (q[kQShotReleases].m_count > 0) release = q[kQShotReleases].pop();
                key = q[kQShotRequests].pop();
                t->m_selShotBusy = 1;
                haveShot = true;
            } else if (q[kQMissionRequests].m_count > 0) {
                request = q[kQMissionRequests].m_items[0];
                paired = q[kQRequiredPhotos].m_count > 0 ? q[kQRequiredPhotos].m_items[0] : 0;
                haveMission = true;
            }
            // The record shown before goes under the lock: the main thread may be copying it.
            if (release >= 0) freeShotOfKey(release);
        }
        if (picture >= 0) {
            char name[32];
            selectPictureName(name, sizeof name, picture);
            int size = 0;
            uint8_t* data = loadFile(name, &size, 0);
            LockHoldInf hold(LOCK_TITLE_QUEUES);
            if (data) {
                if (t->m_selPictureCount >= kTitleLoadedPictures) {
                    std::free(t->m_selPictures[0].m_data);
                    std::memmove(t->m_selPictures, t->m_selPictures + 1,
                                 sizeof t->m_selPictures[0] * (kTitleLoadedPictures - 1));
                    t->m_selPictureCount--;
                }
                t->m_selPictures[t->m_selPictureCount++] = {data, size};
            }
            // A newer picture may have replaced this one while it loaded: only the one loaded goes.
            TitleQueueInf& pending = t->m_queues[kQPendingPictures];
            if (pending.m_count > 0 && pending.m_items[0] == picture) pending.pop();
            continue;
        }
        if (haveShot) {
            const int c = shotKeyCharacter(key), level = shotKeyLevel(key), index = shotKeyIndex(key);
            const int ok = g_score ? g_score->loadBestShot(level, index, c) : -1;
            // At most one best photo is in flight: its result waits until the last was taken.
            for (;;) {
                {
                    LockHoldInf hold(LOCK_TITLE_QUEUES);
                    if (t->m_queues[kQShotResults].m_count == 0 || stopping()) {
                        const BestShotDataInf* b =
                            g_score ? g_score->bestShot(c, shotKeySceneId(key)) : nullptr;
                        if (ok == 0 && b) {
                            t->m_selShot.m_width = b->m_header.m_width;
                            t->m_selShot.m_height = b->m_header.m_height;
                            std::memcpy(t->m_selShot.m_breakdown, b->m_header.m_breakdown,
                                        sizeof t->m_selShot.m_breakdown);
                            std::memcpy(t->m_selShot.m_attackName, b->m_attackName,
                                        sizeof t->m_selShot.m_attackName);
                            t->m_selShot.m_attackName[sizeof t->m_selShot.m_attackName - 1] = 0;
                        }
                        t->m_queues[kQShotResults].push(ok == 0 ? key : kNoShot);
                        t->m_selShotBusy = 0;
                        break;
                    }
                }
                mvp::clock().sleepMs(kWorkerWaitMs);
            }
            continue;
        }
        if (haveMission) {
            char name[32];
            selectMissionImageName(name, sizeof name, request);
            int aSize = 0, bSize = 0;
            uint8_t* a = loadFile(name, &aSize, 0);
            uint8_t* b = nullptr;
            if (a && request >= 0) {
                selectMissionImageName(name, sizeof name, paired + 100);
                b = loadFile(name, &bSize, 0);
            }
            LockHoldInf hold(LOCK_TITLE_QUEUES);
            TitleQueueInf& keys = t->m_queues[kQImageKeys];
            if (a && keys.m_count < kTitleQueueItems) {
                t->m_selImages[keys.m_count] = {a, aSize, b, bSize};
                keys.push(request);
            } else {
                std::free(a);
                std::free(b);
            }
            t->m_queues[kQMissionRequests].pop();
            t->m_queues[kQRequiredPhotos].pop();
            continue;
        }
        mvp::clock().sleepMs(kWorkerIdleMs);
    }
    g_mother.endJob();
    return 0;
}

void TitleInf::updateImages() {
    SprtGroupTexInf* pictureTex = titleTexture(this, kPictureTexture);
    SprtGroupTexInf* missionTex = titleTexture(this, kMissionTexture);
    // 1. Character pictures: only the newest one waiting is shown.
    {
        SelectFileInf file = {};
        bool last = false;
        {
            LockHoldInf hold(LOCK_TITLE_QUEUES);
            if (m_selPictureCount > 0) {
                file = m_selPictures[0];
                last = m_selPictureCount == 1;
                std::memmove(m_selPictures, m_selPictures + 1,
                             sizeof m_selPictures[0] * (kTitleLoadedPictures - 1));
                m_selPictures[kTitleLoadedPictures - 1] = {};
                m_selPictureCount--;
            }
        }
        if (file.m_data) {
            if (last && pictureTex)
                loadTextureImage(pictureTex, titleTextureFormat(this, kPictureTexture), file.m_data,
                                 file.m_size);
            std::free(file.m_data);
            if (last) interrupt(kScrPicture, kIntLoaded);
        }
    }
    // 2. Mission images: the newest one goes into texture 2, image B below its band.
    {
        SelectImageInf img = {};
        int32_t key = 0;
        bool have = false, last = false;
        {
            LockHoldInf hold(LOCK_TITLE_QUEUES);
            TitleQueueInf& keys = m_queues[kQImageKeys];
            if (keys.m_count > 0) {
                img = m_selImages[0];
                last = keys.m_count == 1;
                std::memmove(m_selImages, m_selImages + 1, sizeof m_selImages[0] * (kTitleQueueItems - 1));
                m_selImages[kTitleQueueItems - 1] = {};
                key = keys.pop();
                have = true;
            }
        }
        if (have) {
            if (last && missionTex) {
                loadTextureImage(missionTex, titleTextureFormat(this, kMissionTexture), img.m_a, img.m_aSize);
                if (key >= 0 && img.m_b) loadTextureImageOffset(missionTex, img.m_b, img.m_bSize);
            }
            std::free(img.m_a);
            std::free(img.m_b);
            if (last) interrupt(kScrMission, kIntLoaded);
            // A sprite keeps one pending interrupt: the photo's result to the same panel waits a
            // frame instead of overwriting this one.
            if (last) return;
        }
    }
    // 3. The best photo.
    LockHoldInf hold(LOCK_TITLE_QUEUES);
    TitleQueueInf& results = m_queues[kQShotResults];
    if (results.m_count != 1) return;
    const int32_t result = results.m_items[0];
    hideBreakdown(this);
    if (result == kNoShot) {
        interrupt(kScrMission, kIntOff);
    } else {
        if (g_score)
            g_score->loadBestShotTexture(titleTexture(this, kPhotoTexture), shotKeyCharacter(result),
                                         shotKeySceneId(result));
        interrupt(kScrAttack, kIntEnd);
        createSprt(kScrAttack);
        if (SprtID* id = sprt(kScrAttack))
            if (SprtInf* s = id->getSprt())
                sprtTextOutRight(s, kAttackColour, 0, 0, 0, "%s", m_selShot.m_attackName);
        interrupt(kScrMission, kIntOn);
        if (m_flags & kTitleBreakdownShown) showBreakdown(this);
    }
    results.pop();
}

void TitleInf::stepMissionText() {
    if (m_missionTextFrames == 0)
        for (int k = 0; k < 2 * kTextLinesPerColumn; k++) interrupt(kScrFirstText + k, kIntEnd);
    for (int k = 0; k < kTextLinesPerColumn; k++)
        if (m_missionTextFrames == kMissionTextFrames[k]) drawMissionText(k);
    if (m_missionTextFrames < kMissionTextStart) m_missionTextFrames++;
}

void TitleInf::drawMissionText(int line) {
    if (!g_currentScene) return;
    const int c = recordCharacter(this);
    const SelectMissionTextInf text =
        selectMissionText(*g_currentScene, c, sceneState(*g_currentScene, c), m_extra);
    for (int k : {line, line + kTextLinesPerColumn}) {
        const int script = kScrFirstText + k;
        createSprt(script);
        SprtID* id = sprt(script);
        SprtInf* s = id ? id->getSprt() : nullptr;
        if (!s) continue;
        s->m_textSize[0] = s->m_textSize[1] = kMissionTextSize;
        s->m_flags2 |= kSprt2PlainText;
        char out[kMissionPlainBytes];
        selectMissionLine(text, k, c, out, sizeof out);
        sprtTextOut(s, 0, 0, text.m_mainColour, text.m_shadowColour, 0, "%s", out);
    }
}

void TitleInf::drawSelectRecords() {
    if (!g_ascii || !g_currentScene || m_subState < 1) return;
    SprtInf* alphaSprt = findChildSprt(kScrInfo, kScrRecordAlpha);
    if (!alphaSprt) return;
    const SceneDataInf& s = *g_currentScene;
    const int c = recordCharacter(this);
    const ScoreSceneDataInf* r = sceneRecord(c, s.m_sceneId);
    const int32_t font = g_ascii->m_font, alignH = g_ascii->m_alignH, alignV = g_ascii->m_alignV;
    const uint32_t colour = g_ascii->m_color;
    g_ascii->setFont(kRecordFont);
    g_ascii->setColor((alphaSprt->m_color & 0xFF000000u) | 0x00FFFFFFu);
    auto numberOrDash = [](float x, float y, const char* format, int64_t v, float dashX) {
        if (v > 0) g_ascii->drawTextNow({x, y, 0.0f}, format, static_cast<int>(v));
        else g_ascii->drawTextNow({dashX, y, 0.0f}, "--");
    };
    const int32_t high = highScore(c, s.m_sceneId);
    numberOrDash(340.0f, 323.0f, "%7d", high, 380.0f);
    numberOrDash(364.0f, 338.0f, "%4d", r ? r->m_photoCount : 0, 364.0f + kDashOffset);
    numberOrDash(364.0f, 353.0f, "%4d", r ? r->m_firstClearPhotos : 0, 364.0f + kDashOffset);
    g_ascii->m_alignH = kAsciiAlignEnd;
    g_ascii->m_alignV = kAsciiAlignStart;
    if (hasBestShot(c, s.m_sceneId)) {
        const std::time_t stamp = static_cast<std::time_t>(r->m_bestShotTime);
        std::tm tmv;
        if (localtime_r(&stamp, &tmv))
            g_ascii->drawTextNow({608.0f, 353.0f, 0.0f}, "%.2d/%.2d/%.2d %.2d:%.2d %d", tmv.tm_year % 100,
                                 tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_hour, tmv.tm_min, r->m_bestShotScore);
        else g_ascii->drawTextNow({608.0f, 353.0f, 0.0f}, "--");
    }
    const int totalChar = s.m_level == kSpLevel ? 0 : c;
    if (g_score) {
        g_ascii->drawTextNow({kSelectTotalX[kSelectTotalScore], kSelectTotalY[kSelectTotalScore], 0.0f},
                             "%8d", static_cast<int>(g_score->totalHighScore(totalChar)));
        g_ascii->drawTextNow({kSelectTotalX[kSelectTotalCleared], kSelectTotalY[kSelectTotalCleared], 0.0f},
                             "%2d/%2d", g_score->countClearedScenes(totalChar),
                             ScoreInf::getTotalSceneCount(totalChar));
        const uint64_t seconds = g_score->m_system.m_playTime / 100;
        g_ascii->drawTextNow({kSelectTotalX[kSelectTotalTime], kSelectTotalY[kSelectTotalTime], 0.0f},
                             "%.2d:%.2d.%.2d", static_cast<int>(seconds / 3600),
                             static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    }
    if (levelOpen(s.m_level))
        if (SprtInf* anchor = findChildSprt(kScrInfo, kScrThreshold)) {
            g_ascii->setFont(kThresholdFont);
            // A child is drawn at its parent's position plus its own.
            Vec3 p = anchor->getWorldPos();
            if (const SprtInf* parent = anchor->m_parent) {
                const Vec3 q = parent->getWorldPos();
                p = {p.x + q.x, p.y + q.y, p.z + q.z};
            }
            g_ascii->drawTextNow({p.x + 40.0f, p.y + 5.0f, 0.0f}, "%d", s.m_scoreThreshold[c][0]);
        }
    g_ascii->m_font = font;
    g_ascii->m_alignH = alignH;
    g_ascii->m_alignV = alignV;
    g_ascii->m_color = colour;
}

void TitleInf::releaseSelectImages() {
    LockHoldInf hold(LOCK_TITLE_QUEUES);
    for (SelectImageInf& img : m_selImages) {
        std::free(img.m_a);
        std::free(img.m_b);
        img = {};
    }
    for (SelectFileInf& f : m_selPictures) {
        std::free(f.m_data);
        f = {};
    }
    m_selPictureCount = 0;
    m_queues[kQImageKeys].clear();
    if (m_selPrevKey >= 0) freeShotOfKey(m_selPrevKey);
    m_selPrevKey = -1;
}
