// Development screens that no scene and no menu opens; a developer creates them by hand. The
// enemy-script viewer lists the enemy script files of the data folder, builds the in-game
// managers with the chosen one on a loader thread and plays one enemy running a chosen sub; the
// sound test plays and stops any sound effect; the script test runs one sub of a script file
// with the base script runner. Their singletons are apart from the game's.
//
// The listing comes from the folder "../../data" (relative to the working folder); a listed
// name is only a name: the file itself is the data archive's member of that name, as the game
// loads every script (from the folder while no archive is open). Names with a path separator or
// ".." are not listed, so nothing outside that folder is ever asked for.
#pragma once
#include <atomic>
#include <cstdint>

#include "core/kovinput.h"
#include "core/kovmath.h"
#include "core/kovtask.h"
#include "core/kovthread.h"

class SptResourceInf;
class SptInf;

// The folder listed and the file name pattern.
constexpr const char* kDebugDataFolder = "../../data";
constexpr const char* kDebugScriptSuffix = ".ecl";

// A list of file names: a count and a heap array of heap strings.
struct DebugFileListInf {
    int32_t m_count = 0;
    char** m_names = nullptr;

    // The regular files of folder whose names end in suffix (compared without case), sorted,
    // without names that hold a path separator or ".." (logged). 0, or -1 when the folder cannot
    // be read (the list is then empty).
    int list(const char* folder, const char* suffix);
    // Frees each name, then the array.
    void free();
    const char* name(int i) const { return i >= 0 && i < m_count ? m_names[i] : nullptr; }
};

// Whether a listed name may be asked for: no path separator of either kind, no "..", not empty.
bool debugNameSafe(const char* name);

// The three entries of the viewers' menu.
enum : int32_t { kDebugEntryFile = 0, kDebugEntrySub = 1, kDebugEntryQuit = 2, kDebugEntries = 3 };
// Their states.
enum : int32_t { kDebugStateList = 0, kDebugStateMenu = 1, kDebugStateLoading = 2, kDebugStateRunning = 4 };

// The joypad-only button that ends a running enemy.
constexpr uint32_t kDebugStopButton = kBtnJoypadPause;

class EclViewInf {
public:
    uint32_t m_flags = 0;
    funcChainInf* m_calcTask = nullptr;  // priority 5
    funcChainInf* m_drawTask = nullptr;  // priority 47
    ThreadInf m_loader;
    std::atomic<int32_t> m_state{kDebugStateList};
    DebugFileListInf m_files;
    MenuCursorInf m_menu;
    MenuCursorInf m_fileCursor;
    MenuCursorInf m_subCursor;
    Vec3 m_pos{};               // the running enemy's position, shown while it runs
    int32_t m_enemyId = 0;      // the enemy the viewer spawned
    char m_loadPath[256] = {};  // the file the loader builds the enemy manager with

    // The viewer (also the singleton) with its tasks running; null without memory or tasks.
    static EclViewInf* create();
    static void release();
    // Stops the loader, frees the list, removes the tasks, deletes the managers it made.
    ~EclViewInf();
    EclViewInf(const EclViewInf&) = delete;
    EclViewInf& operator=(const EclViewInf&) = delete;

    void freeFileList() { m_files.free(); }
    static int onCalc(void* self);
    static int onDraw(void* self);
    void calc();
    void draw();
    static unsigned loaderProc(void* self);

private:
    EclViewInf() = default;
    void menu();
    void startLoading();
    void startEnemy();
    void running();
};

class SoundTestInf {
public:
    enum : int32_t { kEntryEffect = 0, kEntryQuit = 1, kEntries = 2 };

    uint32_t m_flags = 0;
    funcChainInf* m_calcTask = nullptr;  // priority 7
    funcChainInf* m_drawTask = nullptr;  // priority 71
    int32_t m_state = kDebugStateList;
    MenuCursorInf m_menu;
    MenuCursorInf m_effect;  // the sound-effect id

    static SoundTestInf* create();
    static void release();
    // Stops every sound effect.
    ~SoundTestInf();
    SoundTestInf(const SoundTestInf&) = delete;
    SoundTestInf& operator=(const SoundTestInf&) = delete;

    static int onCalc(void* self);
    static int onDraw(void* self);
    void calc();
    void draw();

private:
    SoundTestInf() = default;
};

class SptTestInf {
public:
    uint32_t m_flags = 0;
    funcChainInf* m_calcTask = nullptr;  // priority 5
    funcChainInf* m_drawTask = nullptr;  // priority 47
    ThreadInf m_loader;
    std::atomic<int32_t> m_state{kDebugStateList};
    DebugFileListInf m_files;
    MenuCursorInf m_menu;
    MenuCursorInf m_fileCursor;
    MenuCursorInf m_subCursor;
    // Written by the loader while the state is 2, then the main thread's.
    uint8_t* m_file = nullptr;  // the loaded file (std::free)
    SptResourceInf* m_resource = nullptr;
    SptInf* m_script = nullptr;  // the running sub
    char m_loadPath[256] = {};

    static SptTestInf* create();
    static void release();
    // Stops the loader, frees the list, the script, the resource and the file, removes the tasks.
    ~SptTestInf();
    SptTestInf(const SptTestInf&) = delete;
    SptTestInf& operator=(const SptTestInf&) = delete;

    static int onCalc(void* self);
    static int onDraw(void* self);
    void calc();
    void draw();
    static unsigned loaderProc(void* self);

private:
    SptTestInf() = default;
    void menu();
    void freeScript();
};

extern EclViewInf* g_eclView;
extern SoundTestInf* g_soundTest;
extern SptTestInf* g_sptTest;
