/*
 * Runs the title screen, from its loading to the hand-over to a game, a replay or the exit. create
 * registers a calc and a draw task and starts a loader thread; both tasks idle until the loader
 * sets m_ready as its last act. Each calc tick then handles a hide request, the clear screens and
 * the current state, in that order, and the first two can take the whole tick. States step through
 * m_subState and time their steps with m_timerA, which the state and sub-state setters restart. On
 * the way out, a state waits for the job thread, names the next scene and parks in
 * kTitleWaitScene.
 */
#include "game/title.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "core/kovfile.h"
#include "core/kovinput.h"
#include "core/main.h"
#include "core/sound.h"
#include "game/ascii.h"
#include "game/game.h"
#include "game/help.h"
#include "game/loading.h"
#include "game/menucursor.h"
#include "game/mother.h"
#include "game/replay.h"
#include "game/replaykeys.h"
#include "game/score.h"
#include "game/titleselect.h"
#include "platform/clock.h"

TitleInf* g_title = nullptr;
// These counters are globals because they must outlast the title object: the demo number moves on
// from one title to the next, and g_backFromDemo is set by one title and read by a later start.
int32_t g_demoNumber = 0;
int32_t g_idleCount = 0;
int32_t g_backFromDemo = 0;

namespace {
constexpr const char* kLoadFailed = "Couldn't find title data. Load failed.\r\n";
constexpr const char* kMissionFailed = "data not found. Load failed.\r\n";
constexpr int kLoaderSleepMs = 16;
constexpr int kParticleScript = 15;
constexpr int kParticlePeriod = 5;
constexpr int kFadeFrames = 60;
constexpr int kMusicFadeSeconds = 2;
// Scripts of "title.anm" the main menu and the manual run.
constexpr int kMenuScript = 2;          // the menu; its children 3 + entry are the entries
constexpr int kMenuBackdropScript = 0;  // backdrop and logo, made with the menu
constexpr int kMenuLogoScript = 127;
constexpr int kFrameScript = 130;  // the shared frame of the screens behind the menu
constexpr int kManualCaptionScript = 136;
constexpr int kBackgroundScripts[2] = {104, 105};
// Menu sprite interrupts: 3 all entries dim, 7 + entry lights one, 6 the chosen one flashes.
constexpr int kIntEnd = 1;
constexpr int kIntDim = 3;
constexpr int kIntChosen = 6;
constexpr int kIntLit = 7;
constexpr int kMenuAppearFrames = 60;
constexpr int kMenuLeaveFrames = 30;
// Clear screens.
constexpr int kClearHoldFrames = 120;
constexpr int kClearLeaveFrames = 60;
constexpr int kAllClearScenes[2] = {108, 99};

float s_titleSpeed = 1.0f;

// States poll this each tick and try again later, so the screen keeps running while a job
// finishes.
bool jobRunning() { return g_mother.m_jobThread.m_running.load() != 0; }

// Both characters must reach their own count: 108 and 98 cleared scenes are not enough.
bool allClear() {
    if (!g_score) return false;
    return g_score->countClearedScenes(0) >= kAllClearScenes[0] &&
           g_score->countClearedScenes(1) >= kAllClearScenes[1];
}

// Replaces the low three bytes and keeps the alpha in the top one: {64, 64, 255} over an alpha of
// 0x80 gives 0x80FF4040.
void setColour(SprtInf* s, const uint8_t bgr[3]) {
    if (!s) return;
    s->m_color = (s->m_color & 0xFF000000u) | bgr[0] | (uint32_t(bgr[1]) << 8) | (uint32_t(bgr[2]) << 16);
}
}  // namespace

// ---- TitleQueueInf ----

int TitleQueueInf::push(int32_t item) {
    // The limit is the smaller of the set capacity and the array, so a capacity set too high
    // cannot write past m_items.
    const int cap = m_capacity < kTitleQueueItems ? m_capacity : kTitleQueueItems;
    if (m_count >= cap) return -1;
    m_items[m_count++] = item;
    return m_count;
}

// Never refuses an item for lack of room: a full queue loses its newest one. With capacity 2 and
// {4, 7} queued, adding 9 leaves {4, 9}.
int TitleQueueInf::pushReplace(int32_t item) {
    const int cap = m_capacity < kTitleQueueItems ? m_capacity : kTitleQueueItems;
    if (cap <= 0) return -1;
    if (m_count >= cap) {
        m_items[cap - 1] = item;
        return m_count;
    }
    return push(item);
}

// Takes the oldest item and moves the rest down. An empty queue gives 0, which looks the same as a
// queued 0, so a caller that must tell them apart checks m_count first.
int32_t TitleQueueInf::pop() {
    if (m_count <= 0) return 0;
    const int32_t first = m_items[0];
    for (int i = 1; i < m_count; i++) m_items[i - 1] = m_items[i];
    m_count--;
    return first;
}

// ---- Life ----

TitleInf* TitleInf::create(int mode) {
    if (!g_funcCtrl) return nullptr;
    auto* t = new (std::nothrow) TitleInf();
    if (!t) return nullptr;
    // Set before the thread starts, so the loader never runs without the global; the destructor
    // clears it again if creation fails.
    g_title = t;
    // The title's timers keep whole frames; the game speed is the game's (a game's set-up job
    // runs sprite scripts that change it while the title still ticks).
    t->m_timerA.set(0);
    t->m_timerB.set(0);
    t->m_timerA.m_speed = t->m_timerB.m_speed = &s_titleSpeed;
    selectSleepEntry(0);
    t->m_entryMode = mode;
    // Both tasks wait for the loader's go; they are registered here on the main thread so that
    // the loader only ever flips an atomic.
    t->m_calcTask = g_funcCtrl->addCalcActive(calc, t, kTitleCalcPriority);
    t->m_drawTask = g_funcCtrl->addDrawActive(draw, t, kTitleDrawPriority);
    // The thread starts only once both tasks exist. A failure at any of the three needs no
    // clean-up of its own, because the destructor cuts just the tasks that were made.
    if (!t->m_calcTask || !t->m_drawTask || t->m_thread.start(loadThread, t) != 0) {
        delete t;
        return nullptr;
    }
    return t;
}

// The job thread is stopped first, since a job may still be filling the title's data. Without a
// title the delete does nothing.
void TitleInf::release() {
    g_mother.stopJobThread();
    delete g_title;
}

TitleInf::~TitleInf() {
    // The loader writes into this object and the scene table: it ends before anything goes.
    m_thread.stop();
    if (m_help) {
        // The global help screen goes through its own release; one that is no longer the global is
        // deleted directly.
        if (g_help == m_help) HelpInf::release();
        else delete m_help;
        m_help = nullptr;
    }
    if (g_score) g_score->save();
    // Has to come before g_title is cleared below, because releaseAnims resets the animation
    // pointers through that global.
    releaseAnims();
    if (g_funcCtrl) {
        // Both tasks carry this object as their argument, so they are cut before its memory goes.
        if (m_calcTask) g_funcCtrl->cut(m_calcTask);
        if (m_drawTask) g_funcCtrl->cut(m_drawTask);
    }
    m_calcTask = m_drawTask = nullptr;
    // Leaves the global alone if it already names another title.
    if (g_title == this) g_title = nullptr;
    releaseSelectImages();
    // The list's loader fills the entries: it ends before they go.
    if (m_replayWorker.load()) g_mother.stopJobThread();
    releaseReplayEntries();
    clearMissionTexts(m_extra);
    freeMusicText();
    std::free(m_mission);
    m_mission = nullptr;
    for (TitleQueueInf& q : m_queues) q.clear();
}

void TitleInf::releaseAnims() {
    if (!g_sprtCtrl) return;
    for (int slot : {kTitleClearAnmSlot, kTitleAnmSlot, kTitleSecondAnmSlot})
        if (g_sprtCtrl->m_slots[slot].load()) g_sprtCtrl->releaseAnim(slot);
    if (g_title) g_title->m_titleAnm = g_title->m_secondAnm = nullptr;
}

// ---- Loader ----

int TitleInf::load() {
    if (!g_sprtCtrl) return -1;
    m_titleAnm = g_sprtCtrl->preloadAnim(kTitleAnmSlot, "title.anm");
    // The second file is tried only if the first one loaded. Whatever did load stays in its slot
    // on failure, for the destructor to release.
    m_secondAnm = m_titleAnm.load() ? g_sprtCtrl->preloadAnim(kTitleSecondAnmSlot, "title_v.anm") : nullptr;
    if (!m_titleAnm.load() || !m_secondAnm.load()) {
        g_log.print(kLoadFailed);
        return -1;
    }
    int size = 0;
    m_mission = loadFile("mission.msg", &size, 0);
    if (!m_mission) {
        g_log.print(kMissionFailed);
        return -1;
    }
    m_missionSize = size;
    applyMissionFile(m_mission, static_cast<size_t>(size), m_extra);
    m_timerA.set(0);
    m_timerB.set(0);
    m_playerPicture = kSelectNoPicture;
    m_flags |= kTitleLoaded;
    g_gameState.m_flags &= ~kGameStateDemo;
    completeSoundStartup();
    return 0;
}

// Runs on the loader thread. If loading fails it asks for the quit scene and leaves m_ready unset,
// so the title's tasks never start on half-loaded data.
unsigned TitleInf::loadThread(void* self) {
    auto* t = static_cast<TitleInf*>(self);
    auto quitting = [] { return g_mother.jobStopping(); };
    if (t->load() != 0) {
        g_mother.setNextScene(kSceneQuit);
        t->m_loadFailed = 1;
        return 0;
    }
    // The boot logo keeps its time on screen.
    while (g_loading && g_loading->m_frames.load() < kTitleLogoFrames && !quitting())
        mvp::clock().sleepMs(kLoaderSleepMs);
    // A stop during the wait also ends without m_ready, so no title begins while the program is
    // closing.
    if (quitting()) return 0;
    // Must stay the last step: from here on the main thread uses all that load has filled in.
    t->m_ready = 1;
    return 0;
}

// ---- Sprite helpers ----

SprtID* TitleInf::sprt(int script) {
    // The script number is also the index of its sprite, so one sprite per script is tracked. The
    // helpers below do nothing for a number out of range.
    return script >= 0 && script < kTitleSprtCount ? &m_sprites[script] : nullptr;
}

void TitleInf::fadeToParticleColour(SprtInf* s) {
    if (!s) return;
    // Unpacks the channels from the low byte up, the order setColour packs them in, so the fade
    // starts from the colour now shown.
    const Int3 from = {int32_t(s->m_color & 0xFF), int32_t((s->m_color >> 8) & 0xFF),
                       int32_t((s->m_color >> 16) & 0xFF)};
    s->startColorInterp({m_particleColour[0], m_particleColour[1], m_particleColour[2]}, from, kFadeFrames,
                        0);
}

void TitleInf::fadeBackground() {
    for (int s : kBackgroundScripts) fadeToParticleColour(m_sprites[s].getSprt());
}

int32_t TitleInf::createSprt(int script) {
    SprtID* id = sprt(script);
    SprtGroupInf* g = m_titleAnm.load();
    // The file may hold fewer scripts than the table has places, so the number is checked against
    // both. 0 means that no sprite was made.
    if (!id || !g || !g_sprtCtrl || script >= g->m_scriptCount) return 0;
    Vec3 origin = {0.0f, 0.0f, 0.0f};
    g_sprtCtrl->createSprt(&id->m_id, &origin, g, script, kTitleLayer, 0);
    return id->m_id;
}

void TitleInf::interrupt(int script, int n) {
    if (SprtID* id = sprt(script)) id->interrupt(n);
}
void TitleInf::interruptRun(int script, int n) {
    if (SprtID* id = sprt(script)) id->interruptRun(n);
}
void TitleInf::setImage(int script, int image) {
    if (SprtID* id = sprt(script)) id->setImage(image);
}
void TitleInf::setShown(int script, bool shown) {
    if (SprtID* id = sprt(script)) shown ? id->show() : id->hide();
}
int32_t TitleInf::findChild(int script, int childScript) {
    SprtID* id = sprt(script);
    return id ? id->findChild(childScript) : 0;
}
SprtInf* TitleInf::findChildSprt(int script, int childScript) {
    SprtID* id = sprt(script);
    return id ? id->findChildSprt(childScript) : nullptr;
}

// Only leaves a request; the sprites are touched in calcStep at the next tick.
void TitleInf::hideMenuSprts() { m_hideRequest = 1; }

// calcStep restarts m_timerA when it hides the menu, so this counts the frames since then.
bool TitleInf::menuGone() const { return m_menuHidden && m_timerA.m_cur >= kTitleHideFrames; }

// ---- State machine ----

void TitleInf::setState(int32_t state) {
    // The main menu reads m_prevState to choose its entrance. Code that writes m_state directly
    // skips this along with the sub-state and timer resets.
    m_prevState = m_state;
    m_state = state;
    m_subState = 0;
    m_timerA.set(0);
}

void TitleInf::setSubState(int32_t n) {
    // The timer restarts so that each step counts its own frames from 0.
    m_subState = n;
    m_timerA.set(0);
}

int TitleInf::calc(void* self) {
    auto* t = static_cast<TitleInf*>(self);
    // Until the loader is done nothing else in the object may be read here.
    if (!t->m_ready.load()) return kTaskNext;
    if (!t->m_started) {
        // The loader's go: the boot logo has had its time; it goes here, on the main thread.
        t->m_started = 1;
        if (g_sprtCtrl && g_sprtCtrl->m_slots[kBootLogoSlot].load()) g_sprtCtrl->releaseAnim(kBootLogoSlot);
        selectSleepEntry(1);
    }
    return t->calcStep();
}

int TitleInf::draw(void* self) {
    auto* t = static_cast<TitleInf*>(self);
    if (t->m_ready.load() && t->m_state == kTitleLevelSelect) t->drawSelectRecords();
    if (t->m_ready.load() && t->m_state == kTitleReplayList) t->drawReplayRows();
    return kTaskNext;
}

int TitleInf::calcStep() {
    // The exchange takes the request and clears it in one step, so a request is acted on once.
    if (m_hideRequest.exchange(0)) {
        // A game's set-up asked: the frame and the background fade out while it starts.
        for (int s : {kFrameScript, kBackgroundScripts[0], kBackgroundScripts[1]}) interruptRun(s, kIntEnd);
        m_timerA.set(0);
        m_menuHidden = 1;
    }
    // A hidden menu takes no more keys: the game that hid it has them.
    if (m_menuHidden) {
        // The timers go on although the menu is hidden, because menuGone waits on m_timerA.
        m_timerA.tick();
        m_timerB.tick();
        return kTaskNext;
    }
    // While a clear screen runs, the state machine and the falling particles stand still.
    if (clearScreens()) {
        m_timerA.tick();
        m_timerB.tick();
        return kTaskNext;
    }
    switch (m_state) {
        case kTitleStart:
            // A start held up by a running job ends the tick here, before particles and timers;
            // the state is unchanged and tried again.
            if (!startState()) return kTaskStop;
            break;
        case kTitleMainMenu: mainMenu(); break;
        case kTitleLevelSelect: levelSelect(); break;
        case kTitleReplayList: replayList(); break;
        case kTitleOptions: options(); break;
        case kTitleMusicRoom: musicRoom(); break;
        case kTitleManual: manual(); break;
        case kTitleQuit:
            // Returning, where the other waits break, also skips the particles and the timers.
            if (jobRunning()) return kTaskNext;
            g_mother.stopJobThread();
            g_mother.setNextScene(kSceneQuit);
            haltBgm();
            setState(kTitleWaitScene);
            break;
        case kTitleStartGame:
            // This state repeats every tick while a job runs; the flag keeps the fade from being
            // started again each time.
            if (!m_fadeQueued) {
                fadeOutBgm(kMusicFadeSeconds);
                m_fadeQueued = 1;
            }
            if (jobRunning()) break;
            g_mother.stopJobThread();
            g_mother.setNextScene(kSceneGame);
            m_state = kTitleWaitScene;
            break;
        case kTitleFadeToReplay:
            if (!m_fadeQueued) {
                fadeOutBgm(kMusicFadeSeconds);
                m_fadeQueued = 1;
            }
            // Goes on in the same tick. Changing the state first means that later waiting ticks
            // enter below and skip the fade.
            m_state = kTitleStartReplay;
            [[fallthrough]];
        case kTitleStartReplay:
            if (jobRunning()) break;
            g_mother.stopJobThread();
            g_mother.setNextScene(kSceneReplay);
            m_state = kTitleWaitScene;
            break;
        case kTitleWaitScene:
        default: break;
    }
    // Falling particles in the title's colour.
    if (m_timerB.m_cur % kParticlePeriod == 0) {
        int32_t id = 0;
        SprtGroupInf* g = m_titleAnm.load();
        if (g && g_sprtCtrl && kParticleScript < g->m_scriptCount) {
            Vec3 origin = {0.0f, 0.0f, 0.0f};
            g_sprtCtrl->createSprt(&id, &origin, g, kParticleScript, kTitleLayer, 0);
            setColour(g_sprtCtrl->getSprt(id), m_particleColour);
        }
    }
    m_timerA.tick();
    m_timerB.tick();
    return kTaskNext;
}

bool TitleInf::startState() {
    if (jobRunning()) return false;
    g_mother.stopJobThread();
    g_idleCount = 0;
    // After a demo the music is neither stopped nor loaded again, and the title opens on the main
    // menu.
    if (g_backFromDemo) {
        g_backFromDemo = 0;
        m_entryMode = kTitleFromBoot;
    } else {
        haltBgm();
        loadBgm(0, kTitleMusic);
        playBgm(0, 0);
    }
    m_particleColour[0] = 64;
    m_particleColour[1] = 64;
    m_particleColour[2] = 255;
    if (g_sprtCtrl) {
        for (int slot : {5, 6, 2, 0})
            if (SprtGroupInf* g = g_sprtCtrl->m_slots[slot].load()) g_sprtCtrl->deleteSprtOfAnim(g);
    }
    if (g_ascii) g_ascii->hideLoadingIcon();
    fadeBackground();
    // The entry mode is used once and then reset, so a later pass through the start state leads to
    // the main menu.
    const int32_t mode = m_entryMode;
    m_entryMode = kTitleFromBoot;
    if (mode == kTitleFromGame) {
        setState(kTitleLevelSelect);
    } else if (mode == kTitleFromReplay) {
        setState(kTitleReplayList);
        // Puts the cursor on the replay entry, where leaving the list should find it.
        m_mainCursor.m_cursor = kTitleEntryReplay;
    } else {
        setState(kTitleMainMenu);
        // The menu's first step runs at once, so its backdrop and logo are made in this tick.
        mainMenu();
    }
    return true;
}

// ---- Clear screens ----

bool TitleInf::clearScreens() {
    // Returns true while a clear screen owns the tick, and false when there is none or it has just
    // ended.
    if (!g_score) return false;
    uint32_t& flags = g_score->m_system.m_flags;
    const bool all = allClear();
    const bool announce = (flags & kScoreSecondCharacter) && !(flags & kScoreSecondAnnounced);
    if (!m_clearRunning) {
        if (!announce && !(all && !(flags & kScoreAllClearShown))) {
            // Once the scenes no longer count as all clear, the mark is dropped, so reaching it
            // again shows the screen again.
            if (!all) flags &= ~kScoreAllClearShown;
            return false;
        }
        m_clearRunning = 1;
        m_clearStep = 0;
        m_timerA.set(0);
        // Read and made at once on the main thread, into the clear screens' slot.
        if (g_sprtCtrl && g_sprtCtrl->m_slots[kTitleClearAnmSlot].load())
            g_sprtCtrl->releaseAnim(kTitleClearAnmSlot);
        // If both screens are due, only the all-clear one is shown; the end of this method then
        // marks both as seen.
        SprtGroupInf* g = g_sprtCtrl ? g_sprtCtrl->loadAnim(all ? "clear1.anm" : "clear0.anm") : nullptr;
        if (g) {
            Vec3 origin = {0.0f, 0.0f, 0.0f};
            g_sprtCtrl->createSprt(&m_clearSprt.m_id, &origin, g, 0, kTitleLayer, 0);
            loadBgm(0, kTitleClearMusic);
            playBgm(0, 0);
        } else {
            // Without its file the screen is skipped, but counts as shown.
            m_clearStep = 2;
        }
        if (g_ascii) g_ascii->hideLoadingIcon();
    }
    switch (m_clearStep) {
        case 0:
            // Needs a new press after more than 120 frames, so a key held from before does not
            // skip the screen.
            if (m_timerA.m_cur > kClearHoldFrames && (g_input[0].m_pressed & kTitleAwake)) {
                m_clearSprt.interrupt(kIntEnd);
                m_clearStep = 1;
                m_timerA.set(0);
            }
            return true;
        case 1:
            if (m_timerA.m_cur > kClearLeaveFrames) {
                m_clearStep = 2;
                m_timerA.set(0);
            }
            return true;
        default: break;
    }
    g_score->m_system.m_lastLevel = 0;
    g_score->m_system.m_lastIndex = 0;
    m_entryMode = kTitleFromBoot;
    // Since this call returns false, calcStep goes on to the start state in the same tick, which
    // sets up the music and menu for the title.
    m_state = kTitleStart;
    flags |= kScoreSecondAnnounced;
    if (g_sprtCtrl && g_sprtCtrl->m_slots[kTitleClearAnmSlot].load())
        g_sprtCtrl->releaseAnim(kTitleClearAnmSlot);
    m_clearSprt.m_id = 0;
    if (all) flags |= kScoreAllClearShown;
    m_clearRunning = 0;
    return false;
}

// ---- Main menu ----

void TitleInf::mainMenu() {
    const InputInf& in = g_input[0];
    switch (m_subState) {
        case 0:
            m_mainCursor.m_count = kTitleMainEntries;
            m_mainCursor.m_wrap = 1;
            if (m_mainCursor.m_cursor < 0 || m_mainCursor.m_cursor >= kTitleMainEntries)
                m_mainCursor.m_cursor = 0;
            createSprt(kMenuLogoScript);
            createSprt(kMenuBackdropScript);
            // Coming from the start, the logo stands alone for 60 frames before the entries
            // appear; coming back from another screen, they appear at once.
            if (m_prevState != kTitleStart) {
                showMenu();
                setSubState(2);
            } else {
                setSubState(1);
            }
            return;
        case 1:
            if (m_timerA.m_cur >= kMenuAppearFrames) {
                showMenu();
                setSubState(2);
            }
            return;
        case 2: {
            const uint32_t moved = in.m_pressed | in.m_repeat;
            if (moved & (kBtnUp | kBtnDown)) {
                // Up wins if both directions are down.
                m_mainCursor.move((moved & kBtnUp) ? -1 : 1);
                g_sound.playSe(kMenuSeMove);
                // The order matters: the first interrupt dims all entries, so the lit one must
                // follow. For entry 2 that is interrupt 7 + 2 = 9.
                interrupt(kMenuScript, kIntDim);
                interrupt(kMenuScript, kIntLit + m_mainCursor.m_cursor);
            }
            // Any of these keys, even just held, restarts the idle count. If the demo cannot
            // start, the tick carries on with the count back at 0.
            if (in.m_cur & kTitleAwake) g_idleCount = 0;
            else if (++g_idleCount >= kTitleIdleFrames && startDemo()) return;
            bool chosen = (in.m_pressed & kTitleDecide) != 0;
            if (!chosen && (in.m_pressed & kTitleCancel)) {
                // Cancel first moves to the quit entry and only chooses it when the cursor is
                // already there, so leaving takes two presses.
                if (m_mainCursor.m_cursor == kTitleEntryQuit) {
                    chosen = true;
                } else {
                    g_sound.playSe(kMenuSeCancel);
                    m_mainCursor.m_cursor = kTitleEntryQuit;
                    interrupt(kMenuScript, kIntDim);
                    interrupt(kMenuScript, kIntLit + m_mainCursor.m_cursor);
                }
            }
            if (chosen) {
                g_sound.playSe(kMenuSeDecide);
                setSubState(3);
                if (SprtID* menu = sprt(kMenuScript)) {
                    // Only the chosen entry flashes, so the interrupt goes to its child sprite:
                    // script 2 + 1 + cursor, the same 3 + entry as above.
                    SprtID child = {menu->findChild(kMenuScript + 1 + m_mainCursor.m_cursor)};
                    child.interrupt(kIntChosen);
                }
                interrupt(kMenuBackdropScript, kIntEnd);
                interrupt(kMenuLogoScript, kIntEnd);
            }
            return;
        }
        case 3:
            // Gives the chosen entry 30 frames to flash before the whole menu leaves.
            if (m_timerA.m_cur >= kMenuLeaveFrames) {
                interrupt(kMenuScript, kIntEnd);
                setSubState(4);
            }
            return;
        case 4:
            switch (m_mainCursor.m_cursor) {
                case kTitleEntryStart:
                    // The sub-state stays at 4 while a job runs, so this is tried again each tick.
                    // The queues are emptied only after the job thread has stopped.
                    if (jobRunning()) return;
                    g_mother.stopJobThread();
                    for (TitleQueueInf& q : m_queues) q.clear();
                    setState(kTitleLevelSelect);
                    return;
                case kTitleEntryReplay: setState(kTitleReplayList); return;
                case kTitleEntryMusicRoom: setState(kTitleMusicRoom); return;
                case kTitleEntryOptions: setState(kTitleOptions); return;
                case kTitleEntryManual: setState(kTitleManual); return;
                default: setState(kTitleQuit); return;
            }
        default: return;
    }
}

void TitleInf::showMenu() {
    createSprt(kMenuScript);
    interrupt(kMenuScript, kIntDim);
    interrupt(kMenuScript, kIntLit + m_mainCursor.m_cursor);
}

bool TitleInf::startDemo() {
    g_idleCount = 0;
    char name[32];
    std::snprintf(name, sizeof name, REPLAY_DEMO_FORMAT, g_demoNumber);
    // Moves on before the outcome is known, so a demo that cannot be read does not hold up the
    // ones after it; the last wraps to 0.
    g_demoNumber = (g_demoNumber + 1) % kTitleDemoCount;
    // A job left from the replay list reads slot files; the demo flag sends reads to the archive.
    g_mother.stopJobThread();
    g_gameState.m_flags |= kGameStateDemo;
    loadReplayInfo(0, name);
    int chosen = -1;
    {
        // The lock covers just the use of the loaded replay and is let go before any sprite is
        // touched.
        LockHoldInf hold(LOCK_TITLE_QUEUES);
        if (m_replays[0]) chosen = selectLoadedReplay(*m_replays[0]);
    }
    if (chosen != 0) {
        // A missing or unreadable demo leaves the title idle; the next idle spell tries the next.
        g_gameState.m_flags &= ~kGameStateDemo;
        return false;
    }
    // Tells the next start of the title to leave the music as it is.
    g_backFromDemo = 1;
    for (int s : {kMenuScript, kMenuBackdropScript, kMenuLogoScript}) interrupt(s, kIntEnd);
    // Skips the fade state that precedes this one, so the title music is not faded out for a demo.
    m_state = kTitleStartReplay;
    return true;
}

// ---- Manual ----

void TitleInf::manual() {
    switch (m_subState) {
        case 0:
            // The help screen runs on its own from here; later ticks only look at its m_done.
            m_help = HelpInf::create();
            createSprt(kFrameScript);
            createSprt(kManualCaptionScript);
            setSubState(1);
            return;
        default:
            // Without a help screen (it could not be made) the manual is over at once.
            if (m_help && !m_help->m_done.load()) return;
            interrupt(kFrameScript, kIntEnd);
            interrupt(kManualCaptionScript, kIntEnd);
            if (m_help) {
                // The same two ways out as in the destructor. Clearing m_help afterwards keeps the
                // destructor from releasing it twice.
                if (g_help == m_help) HelpInf::release();
                else delete m_help;
                m_help = nullptr;
            }
            // The previous state is now the manual and not the start, so the menu comes back
            // without its 60-frame wait.
            setState(kTitleMainMenu);
            return;
    }
}
