/*
 * Runs three debug screens: a viewer that spawns enemies from a chosen script, a sound-effect test
 * and a bare script runner. Their calc tasks drive a small state machine that fills the menus on
 * the first call and then acts on input, while the draw tasks show the current state. In the two
 * file screens, choosing a file hands the work to a loader, which puts the state back to the menu
 * as its last act; until then calc leaves the screen's data alone. Creating a screen first deletes
 * the previous one of its kind, and the destructor takes down tasks and loaded data.
 */
#include "game/debugview.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>
#include <vector>

#include "core/kovfile.h"
#include "core/sound.h"
#include "game/ascii.h"
#include "game/bullet.h"
#include "game/enemy.h"
#include "game/front.h"
#include "game/game.h"
#include "game/item.h"
#include "game/menucursor.h"
#include "game/mother.h"
#include "game/player.h"
#include "game/scene.h"
#include "game/smollscore.h"
#include "platform/files.h"
#include "script/sptlib.h"

// These are set in startScreen and cleared by the screens' destructors, so deleting a screen
// through release leaves no dangling pointer.
EclViewInf* g_eclView = nullptr;
SoundTestInf* g_soundTest = nullptr;
SptTestInf* g_sptTest = nullptr;

namespace {

constexpr int kViewerCalcPriority = 5;
constexpr int kViewerDrawPriority = 47;
constexpr int kSoundTestCalcPriority = 7;
constexpr int kSoundTestDrawPriority = 71;

constexpr uint32_t kLoadingColour = 0xFFFF4040u;
constexpr uint32_t kRunningColour = 0xFFA0A0A0u;
constexpr float kMenuX = 42.0f, kCursorX = 32.0f, kMenuY = 16.0f, kMenuStep = 10.0f;
constexpr Vec3 kTitlePos = {0.0f, 0.0f, 0.0f};
constexpr Vec3 kStatusPos = {kCursorX, kMenuY, 0.0f};
constexpr Vec3 kEnemyCountPos = {500.0f, 240.0f, 0.0f};
// The game buttons of the input word, as the replay recorder takes them from the live state.
constexpr uint32_t kGameButtons = 0xFFFF;

// EclViewInf flags: the viewer deleted the game's managers and made its own, so it deletes them.
constexpr uint32_t kViewerOwnsManagers = 0x1;

// One step of a cursor on a pair of directions in `moving`; true on a change. The screens play
// nothing on a move, so that only the effect under test is heard.
bool stepCursor(MenuCursorInf& c, uint32_t moving, uint32_t back, uint32_t forward) {
    const bool b = (moving & back) != 0, f = (moving & forward) != 0;
    // Both directions together cancel out, just like neither.
    if (b == f) return false;
    const int32_t before = c.m_cursor;
    c.move(b ? -1 : 1);
    return c.m_cursor != before;
}

// The game state a screen starts from: level 0's first scene, the scene ids 0, and the rank value
// every game plays with, so enemies run the instructions they run in the game.
void startFromFirstScene() {
    setCurrentScene(0, 0, &g_gameState);
    g_gameState.m_rank = 1;
}

// The lock is held over the whole list, so the tasks switch as one group. Null entries are
// skipped, which lets callers pass a manager's task pointers unchecked.
void setTasks(bool on, std::initializer_list<funcChainInf*> tasks) {
    LockHoldInf hold(LOCK_TASKS);
    for (funcChainInf* t : tasks)
        if (t) t->setActive(on);
}

// Takes the pointers by reference and nulls them even when there is no task controller, so the
// owner keeps no pointer to a cut task.
void cutTasks(funcChainInf*& calc, funcChainInf*& draw) {
    if (g_funcCtrl) {
        g_funcCtrl->cutLocked(calc);
        g_funcCtrl->cutLocked(draw);
    }
    calc = draw = nullptr;
}

// The in-game managers the viewer's loader makes (the game's, before the viewer's first load).
void releaseGameManagers() {
    FrontInf::release();
    PlayerInf::release();
    BulletInf::release();
    ItemInf::release();
    SmollScoreInf::release();
    EnemyCtrlInf::release();
}

// A screen just made (null without memory) as the singleton `single`, from the first scene, with
// its tasks running; null (and the screen deleted) without them.
template <class Screen> Screen* startScreen(Screen* s, Screen*& single, int calcPriority, int drawPriority) {
    if (!s) return nullptr;
    // Stored before the tasks are added, so a callback can already find the screen through its
    // global. It also lets the destructor clear the global if the start fails below.
    single = s;
    startFromFirstScene();
    if (g_funcCtrl) {
        s->m_calcTask = g_funcCtrl->addCalcActive(Screen::onCalc, s, calcPriority);
        s->m_drawTask = g_funcCtrl->addDrawActive(Screen::onDraw, s, drawPriority);
    }
    // Without a task controller both pointers are still null and the screen is deleted too. If
    // just one task was made, the destructor cuts it.
    if (!s->m_calcTask || !s->m_drawTask) {
        delete s;
        return nullptr;
    }
    return s;
}

// The path of a listed name inside the listed folder, or false (logged) for a name that may not
// be asked for or does not fit.
bool listedPath(const char* name, char* out, size_t cap) {
    // A refused name gives -1, the same as a formatting error. snprintf returns the length it
    // wanted to write, so a result equal to cap already means a cut path: the terminator needs the
    // last byte.
    const int n = name && debugNameSafe(name) ? std::snprintf(out, cap, "%s/%s", kDebugDataFolder, name) : -1;
    if (n < 0 || static_cast<size_t>(n) >= cap) {
        g_log.print("Debug screens: %s is not loaded.\r\n", name ? name : "");
        return false;
    }
    return true;
}

// Rows are 10 apart from y = 16, so row 2 lies at y = 36. The cursor mark uses the same row with a
// smaller x.
Vec3 menuPos(int row, float x = kMenuX) { return {x, kMenuY + kMenuStep * static_cast<float>(row), 0.0f}; }

// Puts the previous colour back afterwards, because g_ascii is shared and later text would
// otherwise take this one.
void printIn(uint32_t colour, const Vec3& pos, const char* format, int a, int b) {
    const uint32_t before = g_ascii->m_color;
    g_ascii->setColor(colour);
    g_ascii->printSmall(pos, format, a, b);
    g_ascii->setColor(before);
}

// The menu the viewer and the script test share: the file, the sub-routine (or what stands for
// it), quit and the cursor.
void drawFileMenu(const DebugFileListInf& files, const MenuCursorInf& fileCursor, const char* subName,
                  const MenuCursorInf& menu) {
    if (const char* f = files.name(fileCursor.m_cursor)) g_ascii->printSmall(menuPos(0), "File %s", f);
    else g_ascii->printSmall(menuPos(0), "File not found.");
    if (subName) g_ascii->printSmall(menuPos(1), "Ecl %s", subName);
    else g_ascii->printSmall(menuPos(1), "Ecl not load");
    g_ascii->printSmall(menuPos(2), "Quit");
    // The mark's row is the cursor value itself, so the three lines above must stay in the order
    // of the menu entry values.
    g_ascii->printSmall(menuPos(menu.m_cursor, kCursorX), ">");
}

void drawLoading(const DebugFileListInf& files, const MenuCursorInf& fileCursor) {
    const uint32_t before = g_ascii->m_color;
    g_ascii->setColor(kLoadingColour);
    const char* f = files.name(fileCursor.m_cursor);
    g_ascii->printSmall(kStatusPos, "Loading %s", f ? f : "");
    g_ascii->setColor(before);
}

// The name of sub i of a resource, or null.
const char* subName(const SptResourceInf* r, int i) {
    // Checks the resource, its table and the range together, so callers can pass a cursor that has
    // nothing loaded behind it and treat null as no sub.
    return r && r->m_subTable && i >= 0 && i < r->m_subCount ? r->m_subTable[i].m_name : nullptr;
}

// The menu step both file screens share: the entry decided on, or kDecidedNone.
constexpr int kDecidedNone = -1;
// Moves the menu cursor first, so a decision in the same frame applies to the row just reached.
// Left and right change the file or the sub only while that row is selected. The file and quit
// rows answer to the press of the decide button, the sub row to its release.
int fileMenuStep(MenuCursorInf& menu, MenuCursorInf& files, MenuCursorInf& subs) {
    const uint32_t moving = menuMoving(), pressed = menuPressed(), released = g_input[0].m_released;
    stepCursor(menu, moving, kBtnUp, kBtnDown);
    switch (menu.m_cursor) {
        case kDebugEntryFile:
            stepCursor(files, moving, kBtnLeft, kBtnRight);
            return pressed & kBtnDecide ? int{kDebugEntryFile} : kDecidedNone;
        case kDebugEntrySub:
            stepCursor(subs, moving, kBtnLeft, kBtnRight);
            return released & kBtnDecide ? int{kDebugEntrySub} : kDecidedNone;
        default: return pressed & kBtnDecide ? int{kDebugEntryQuit} : kDecidedNone;
    }
}

// The file cursor's range comes from the list, so the list has to be filled first. The sub cursor
// gets a range of one until a loader knows the real number of subs.
void resetFileMenu(DebugFileListInf& list, MenuCursorInf& menu, MenuCursorInf& files, MenuCursorInf& subs) {
    list.free();
    list.list(kDebugDataFolder, kDebugScriptSuffix);
    menuCursorReset(menu, kDebugEntries, 1, kDebugEntryFile);
    menuCursorReset(files, list.m_count, 0, 0);
    menuCursorReset(subs, 1, 0, 0);
}

}  // namespace

// ---- File lists ----

bool debugNameSafe(const char* name) {
    // Accepts a single path component only, so a name joined to the folder cannot lead out of it.
    // The test for two dots looks anywhere in the name, so "a..b" is refused as well.
    return name && *name && !std::strchr(name, '/') && !std::strchr(name, '\\') && !std::strstr(name, "..");
}

// Gives -1 when the folder cannot be read or the array cannot be allocated, and 0 otherwise, also
// when no name matches. The old list is gone in each case.
int DebugFileListInf::list(const char* folder, const char* suffix) {
    free();
    std::vector<std::string> all;
    if (mvp::listFolder(folder, &all) != 0) {
        g_log.print("Debug screens: folder %s cannot be read.\r\n", folder);
        return -1;
    }
    const size_t sl = std::strlen(suffix);
    // Points into the strings of `all`, which must not change from here on.
    std::vector<const std::string*> keep;
    for (const std::string& n : all) {
        // The length test comes first: it keeps the subtraction from wrapping below zero and also
        // drops a name that is nothing but the suffix. Upper and lower case count as equal.
        if (n.size() <= sl || strcasecmp(n.c_str() + n.size() - sl, suffix) != 0) continue;
        if (!debugNameSafe(n.c_str())) {
            g_log.print("Debug screens: %s is not listed.\r\n", n.c_str());
            continue;
        }
        keep.push_back(&n);
    }
    if (keep.empty()) return 0;
    m_names = static_cast<char**>(std::calloc(keep.size(), sizeof(char*)));
    if (!m_names) return -1;
    for (const std::string* n : keep) {
        char* copy = strdup(n->c_str());
        // Out of memory ends the list early but leaves it usable, since m_count covers just the
        // copies made and free() releases exactly those.
        if (!copy) break;
        m_names[m_count++] = copy;
    }
    return 0;
}

// Resets the pointer and the count, so a second call or a call on an empty list does nothing.
// Inside this class the plain name `free` means this method, hence the std:: on the library calls.
void DebugFileListInf::free() {
    for (int i = 0; i < m_count; i++) std::free(m_names[i]);
    std::free(m_names);
    m_names = nullptr;
    m_count = 0;
}

// ---- Enemy-script viewer ----

EclViewInf* EclViewInf::create() {
    // The old screen has to go before the new one is stored, or its pointer would be overwritten
    // and its tasks would keep running.
    release();
    return startScreen(new (std::nothrow) EclViewInf(), g_eclView, kViewerCalcPriority, kViewerDrawPriority);
}

void EclViewInf::release() { delete g_eclView; }

EclViewInf::~EclViewInf() {
    // First: the loader builds managers and writes into this object.
    m_loader.stop();
    freeFileList();
    // The tasks go before the managers, because calc and draw read them.
    cutTasks(m_calcTask, m_drawTask);
    // Until the first load the managers are not the viewer's own and are left alone.
    if (m_flags & kViewerOwnsManagers) releaseGameManagers();
    if (g_eclView == this) g_eclView = nullptr;
}

int EclViewInf::onCalc(void* self) {
    static_cast<EclViewInf*>(self)->calc();
    return kTaskNext;
}

int EclViewInf::onDraw(void* self) {
    static_cast<EclViewInf*>(self)->draw();
    return kTaskNext;
}

void EclViewInf::calc() {
    switch (m_state.load()) {
        case kDebugStateList:
            resetFileMenu(m_files, m_menu, m_fileCursor, m_subCursor);
            m_state = kDebugStateMenu;
            break;
        case kDebugStateMenu: menu(); break;
        case kDebugStateRunning: running(); break;
        default: break;  // the loader ends the loading state
    }
}

void EclViewInf::menu() {
    switch (fileMenuStep(m_menu, m_fileCursor, m_subCursor)) {
        case kDebugEntryFile: startLoading(); break;
        case kDebugEntrySub: startEnemy(); break;
        case kDebugEntryQuit: g_mother.setNextScene(kSceneQuit); break;
        default: break;
    }
}

// A refused path returns before anything is released, so the previous load stays usable. From
// there on the old managers are gone, even if the loader then fails to start.
void EclViewInf::startLoading() {
    if (!listedPath(m_files.name(m_fileCursor.m_cursor), m_loadPath, sizeof m_loadPath)) return;
    releaseGameManagers();
    // Set before the loader starts, so the destructor also releases managers from a load that was
    // interrupted.
    m_flags |= kViewerOwnsManagers;
    m_enemyId = 0;
    // Must come before start(): a quick loader could otherwise set the menu state first and have
    // it overwritten with loading, which nothing would end.
    m_state = kDebugStateLoading;
    if (m_loader.start(loaderProc, this) != 0) {
        g_log.print("Debug screens: the loader cannot start.\r\n");
        m_state = kDebugStateMenu;
    }
}

unsigned EclViewInf::loaderProc(void* self) {
    auto* v = static_cast<EclViewInf*>(self);
    PlayerInf::create(kGamePlay);
    BulletInf::create();
    ItemInf::create();
    SmollScoreInf::create();
    EnemyCtrlInf::create(v->m_loadPath);
    FrontInf::create();
    // Without an enemy manager or resource the sub count is 0, and the menu then shows that no
    // script is loaded.
    const SptResourceInf* r = g_enemyCtrl ? g_enemyCtrl->m_resource : nullptr;
    menuCursorReset(v->m_subCursor, r ? r->m_subCount : 0, 0, 0);
    // Comes last: this hands the managers and the sub cursor back to calc and draw, which use them
    // again as soon as they see the menu state.
    v->m_state = kDebugStateMenu;
    return 0;
}

void EclViewInf::startEnemy() {
    const char* sub = g_enemyCtrl ? subName(g_enemyCtrl->m_resource, m_subCursor.m_cursor) : nullptr;
    // A name can only come from an existing enemy manager, so g_enemyCtrl needs no further check
    // below. The other managers may be missing and are tested one by one.
    if (!sub) return;
    if (g_player) {
        g_player->restart();
        g_player->reset();
    }
    if (g_bullet) {
        g_bullet->reset();
        g_bullet->enable();
    }
    // Clears the enemies of the previous run; it has to come before the spawn, or the new enemy
    // would go with them.
    g_enemyCtrl->clearAll();
    g_enemyCtrl->enableTasks();
    if (g_front) g_front->resetHud();
    if (g_item) {
        g_item->enable();
        g_item->reset();
    }
    // Enemies otherwise stand still without a game.
    g_enemyCtrl->m_runsWithoutGame = true;
    const EnemySpawnInf rec = {};
    EnemyInf* e = g_enemyCtrl->spawnEnemy(rec, sub);
    // Keeps the id and not the pointer, since the enemy can end while the viewer runs; running()
    // looks it up again on each call. A failed spawn leaves id 0, and the running state is entered
    // all the same, to be left with the stop button.
    m_enemyId = e ? e->m_id : 0;
    m_pos = e ? e->m_data.pos() : Vec3{};
    m_state = kDebugStateRunning;
}

void EclViewInf::running() {
    InputInf& in = g_input[0];
    // The previous value must be saved before the current one is replaced, since updateGame
    // compares game input between frames. The mask keeps the low 16 bits: 0x10001 becomes 0x0001.
    in.m_gamePrev = in.m_gameCur;
    in.m_gameCur = in.m_cur & kGameButtons;
    in.updateGame();
    // When the enemy is no longer found, m_pos keeps its last position and the display stands
    // still.
    if (g_enemyCtrl)
        if (EnemyInf* e = g_enemyCtrl->findEnemy(m_enemyId)) m_pos = e->m_data.pos();
    if (!(in.m_pressed & kDebugStopButton)) return;
    // Stopping switches the tasks off but keeps the managers and the loaded script, so startEnemy
    // can run a sub again without another load.
    if (g_player) setTasks(false, {g_player->m_calcTask, g_player->m_drawTask, g_player->m_cameraDrawTask});
    if (g_bullet) setTasks(false, {g_bullet->m_calcTask, g_bullet->m_drawTask});
    if (g_enemyCtrl) {
        setTasks(false, {g_enemyCtrl->m_calcTask, g_enemyCtrl->m_drawTask});
        g_enemyCtrl->clearAll();
    }
    if (g_item) setTasks(false, {g_item->m_calcTask, g_item->m_drawTask});
    m_enemyId = 0;
    m_state = kDebugStateMenu;
}

void EclViewInf::draw() {
    if (!g_ascii) return;
    g_ascii->printSmall(kTitlePos, "SprtView\n");
    switch (m_state.load()) {
        case kDebugStateMenu: {
            // The resource is looked up in the menu state only. While loading, draw uses just the
            // file list, because the loader is then building the managers.
            const SptResourceInf* r = g_enemyCtrl ? g_enemyCtrl->m_resource : nullptr;
            drawFileMenu(m_files, m_fileCursor, subName(r, m_subCursor.m_cursor), m_menu);
            break;
        }
        case kDebugStateLoading: drawLoading(m_files, m_fileCursor); break;
        case kDebugStateRunning:
            // The casts cut towards zero and the format pads to three digits: 7.9 prints as 007
            // and -5.2 as -005.
            printIn(kRunningColour, kStatusPos, "Pos %.3d %.3d", static_cast<int>(m_pos.x),
                    static_cast<int>(m_pos.y));
            g_ascii->printSmall(kEnemyCountPos, "Enemy %d", g_enemyCtrl ? g_enemyCtrl->m_count : 0);
            break;
        default: break;
    }
}

// ---- Sound-effect test ----

SoundTestInf* SoundTestInf::create() {
    release();
    return startScreen(new (std::nothrow) SoundTestInf(), g_soundTest, kSoundTestCalcPriority,
                       kSoundTestDrawPriority);
}

void SoundTestInf::release() { delete g_soundTest; }

SoundTestInf::~SoundTestInf() {
    cutTasks(m_calcTask, m_drawTask);
    // Follows the cutting of the tasks, so calc can start no further effect after the stop.
    stopAllSoundEffects();
    if (g_soundTest == this) g_soundTest = nullptr;
}

int SoundTestInf::onCalc(void* self) {
    static_cast<SoundTestInf*>(self)->calc();
    return kTaskNext;
}

int SoundTestInf::onDraw(void* self) {
    static_cast<SoundTestInf*>(self)->draw();
    return kTaskNext;
}

void SoundTestInf::calc() {
    // The first call only sets up the menus and takes no input; until then draw shows nothing but
    // the title.
    if (m_state == kDebugStateList) {
        menuCursorReset(m_menu, kEntries, 1, kEntryEffect);
        // The cursor runs over the effect ids themselves, so its value goes to playSe and stopSe
        // unchanged.
        menuCursorReset(m_effect, SE_ID_COUNT, 0, 0);
        m_state = kDebugStateMenu;
        return;
    }
    const uint32_t moving = menuMoving(), pressed = menuPressed();
    stepCursor(m_menu, moving, kBtnUp, kBtnDown);
    if (m_menu.m_cursor == kEntryEffect) {
        stepCursor(m_effect, moving, kBtnLeft, kBtnRight);
        // Decide wins if both buttons are pressed in the same frame.
        if (pressed & kBtnDecide) g_sound.playSe(m_effect.m_cursor);
        else if (pressed & kBtnCancel) g_sound.stopSe(m_effect.m_cursor);
    } else if (pressed & kBtnDecide) {
        g_mother.setNextScene(kSceneQuit);
    }
}

void SoundTestInf::draw() {
    if (!g_ascii) return;
    g_ascii->printSmall(kTitlePos, "Sound Test\n");
    if (m_state != kDebugStateMenu) return;
    g_ascii->printSmall(menuPos(0), "S.E. %d", m_effect.m_cursor);
    g_ascii->printSmall(menuPos(1), "Quit");
    g_ascii->printSmall(menuPos(m_menu.m_cursor, kCursorX), ">");
}

// ---- Script test ----

SptTestInf* SptTestInf::create() {
    release();
    return startScreen(new (std::nothrow) SptTestInf(), g_sptTest, kViewerCalcPriority, kViewerDrawPriority);
}

void SptTestInf::release() { delete g_sptTest; }

SptTestInf::~SptTestInf() {
    // The loader writes m_file and m_resource, so it has to end before they are freed.
    m_loader.stop();
    m_files.free();
    freeScript();
    cutTasks(m_calcTask, m_drawTask);
    if (g_sptTest == this) g_sptTest = nullptr;
}

// Works on a partly loaded or empty set too, since deleting or freeing null does nothing. The
// nulled pointers make repeated calls harmless and tell the menu that no sub can be run.
void SptTestInf::freeScript() {
    // The script reads the resource, the resource the file.
    delete m_script;
    m_script = nullptr;
    delete m_resource;
    m_resource = nullptr;
    std::free(m_file);
    m_file = nullptr;
}

int SptTestInf::onCalc(void* self) {
    static_cast<SptTestInf*>(self)->calc();
    return kTaskNext;
}

int SptTestInf::onDraw(void* self) {
    static_cast<SptTestInf*>(self)->draw();
    return kTaskNext;
}

void SptTestInf::calc() {
    switch (m_state.load()) {
        case kDebugStateList:
            resetFileMenu(m_files, m_menu, m_fileCursor, m_subCursor);
            m_state = kDebugStateMenu;
            break;
        case kDebugStateMenu: menu(); break;
        case kDebugStateRunning:
            // Runs the script by one frame per call. A result of -1 counts as its end: only the
            // script object is deleted, while the resource and file stay, so the same sub can be
            // started again from the menu.
            if (m_script && m_script->run(1.0f) != -1) break;
            delete m_script;
            m_script = nullptr;
            m_state = kDebugStateMenu;
            break;
        default: break;
    }
}

void SptTestInf::menu() {
    switch (fileMenuStep(m_menu, m_fileCursor, m_subCursor)) {
        case kDebugEntryFile:
            if (!listedPath(m_files.name(m_fileCursor.m_cursor), m_loadPath, sizeof m_loadPath)) break;
            // The loader assigns m_file and m_resource without freeing old ones, so they must be
            // released before it starts.
            freeScript();
            m_state = kDebugStateLoading;
            if (m_loader.start(loaderProc, this) != 0) {
                g_log.print("Debug screens: the loader cannot start.\r\n");
                m_state = kDebugStateMenu;
            }
            break;
        case kDebugEntrySub:
            if (const char* sub = subName(m_resource, m_subCursor.m_cursor)) {
                // m_script is null here, since both a finished run and a new load clear it, so
                // nothing is overwritten. If no script can be made, the menu simply stays.
                m_script = newSptInf(m_resource, sub);
                if (m_script) m_state = kDebugStateRunning;
            }
            break;
        case kDebugEntryQuit: g_mother.setNextScene(kSceneQuit); break;
        default: break;
    }
}

// Ends with either both the file and the resource set or both null. Each step runs only if the one
// before worked, and a resource that fails to load is deleted before its file is freed.
unsigned SptTestInf::loaderProc(void* self) {
    auto* t = static_cast<SptTestInf*>(self);
    int size = 0;
    t->m_file = loadFile(t->m_loadPath, &size, 0);
    if (t->m_file) t->m_resource = new (std::nothrow) SptResourceInf();
    if (t->m_resource && t->m_resource->load(t->m_file, static_cast<uint32_t>(size)) < 0) {
        delete t->m_resource;
        t->m_resource = nullptr;
    }
    if (!t->m_resource) {
        g_log.print("Debug screens: %s cannot be run.\r\n", t->m_loadPath);
        std::free(t->m_file);
        t->m_file = nullptr;
    }
    // Set before the state changes, because the menu uses this cursor as soon as it is active
    // again. A failed load gives a count of 0.
    menuCursorReset(t->m_subCursor, t->m_resource ? t->m_resource->m_subCount : 0, 0, 0);
    t->m_state = kDebugStateMenu;
    return 0;
}

void SptTestInf::draw() {
    if (!g_ascii) return;
    g_ascii->printSmall(kTitlePos, "Spt Test\n");
    switch (m_state.load()) {
        case kDebugStateMenu:
            drawFileMenu(m_files, m_fileCursor, subName(m_resource, m_subCursor.m_cursor), m_menu);
            break;
        case kDebugStateLoading: drawLoading(m_files, m_fileCursor); break;
        case kDebugStateRunning: {
            // Where the sub has got to: the instruction's offset in its file and the clock.
            const SptBaseInf& c = m_script->m_main;
            // Shows 0 when either pointer is null, so the difference is only taken between two
            // real positions.
            const int at = c.m_ip && c.m_codeBase ? static_cast<int>(c.m_ip - c.m_codeBase) : 0;
            printIn(kRunningColour, kStatusPos, "Pos %.3d %.3d", at, static_cast<int>(c.m_time));
            break;
        }
        default: break;
    }
}
