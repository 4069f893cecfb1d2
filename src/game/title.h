// The title scene: its loader thread reads "title.anm", "title_v.anm" and "mission.msg", then a
// state machine runs the main menu and the screens behind it (level and scene select, replay
// list, options, music room, manual), the clear screens the score file asks for, the idle demos,
// and the hand-over to a game or a replay through the root's scene request.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/kovinput.h"
#include "core/kovtask.h"
#include "core/kovthread.h"
#include "core/kovtimer.h"
#include "core/sprtctrl.h"
#include "game/musiccmt.h"
#include "game/scene.h"
#include "game/scorekeys.h"

class HelpInf;
class ReplayInf;
struct ReplayDataHeaderInf;

constexpr int kTitleAnmSlot = 24;        // "title.anm"
constexpr int kTitleSecondAnmSlot = 25;  // "title_v.anm"
constexpr int kTitleClearAnmSlot = 23;   // "clear0.anm" / "clear1.anm"
constexpr int kTitleLayer = kLayerScreen;
constexpr int kTitleCalcPriority = 6;
constexpr int kTitleDrawPriority = 59;
constexpr int kTitleSprtCount = 145;  // one per "title.anm" script
constexpr int kTitleQueueCount = 10;
constexpr int kTitleQueueItems = 16;
constexpr int kTitleLoadedPictures = 3;  // character pictures the select keeps read
constexpr int kTitleCharacters = 2;
constexpr int kTitleMainEntries = 6;
constexpr int kTitleIdleFrames = 1800;  // idle frames on the main menu before a demo starts
constexpr int kTitleDemoCount = 4;
constexpr int kTitleLogoFrames = 180;  // the boot logo stays up this long
constexpr int kTitleHideFrames = 60;   // the menu's fade-out when a game starts
// The replay list: slots on its first page, user files on the three after it.
constexpr int kTitleReplayPages = 4;
constexpr int kTitleReplayRows = 20;
constexpr int kTitleReplayEntries = kTitleReplayPages * kTitleReplayRows;
constexpr int kTitleReplaySlots = kTitleReplayRows;  // slot files "mv580_01.rpy" to "mv580_20.rpy"
constexpr const char* kTitleMusic = "bgm/mv580_00.wav";
constexpr const char* kTitleClearMusic = "bgm/mv580_07.wav";  // while a clear screen shows
constexpr int kTitleOptionButtons = 4;                        // joypad-map entries the options set
constexpr int kTitleNoButton = 32;                            // no joypad button down

// The title's states.
enum : int32_t {
    kTitleStart = 0,
    kTitleMainMenu = 1,
    kTitleLevelSelect = 2,
    kTitleReplayList = 3,
    kTitleQuit = 4,
    kTitleStartGame = 5,
    kTitleFadeToReplay = 6,
    kTitleOptions = 7,
    kTitleMusicRoom = 8,
    kTitleManual = 9,
    kTitleWaitScene = 10,
    kTitleStartReplay = 11,
};

// Main-menu entries, in cursor order.
enum : int32_t {
    kTitleEntryStart = 0,
    kTitleEntryReplay = 1,
    kTitleEntryMusicRoom = 2,
    kTitleEntryOptions = 3,
    kTitleEntryManual = 4,
    kTitleEntryQuit = 5,
};

// Flag bits.
enum : uint32_t {
    kTitleImagesWaiting = 0x4,  // the image panel waits for its images
    kTitleLoaded = 0x10,
    kTitleLeaving = 0x20,  // the image worker stops
    kTitleBreakdownShown = 0x40,
};

// Title buttons: decide (shot or Enter), cancel (second, slow or Esc), and the ones that count as
// not idle (shot, second, Enter, Esc).
constexpr uint32_t kTitleDecide = kBtnShot | kBtnEnter;
constexpr uint32_t kTitleCancel = kBtnSecond | kBtnSlow | kBtnEsc;
constexpr uint32_t kTitleAwake = kBtnShot | kBtnSecond | kBtnEnter | kBtnEsc;

// A small queue of image requests with a capacity set before use (at most 16).
class TitleQueueInf {
public:
    int32_t m_items[kTitleQueueItems] = {};
    int32_t m_count = 0;
    int32_t m_capacity = 0;

    // Appends when there is room: the new count, else -1.
    int push(int32_t item);
    // As push, but a full queue has its last item replaced: the count.
    int pushReplace(int32_t item);
    // The first item (0 when empty; test m_count first, 0 is a valid item), the rest move forward.
    int32_t pop();
    void clear() { m_count = 0; }
};

// Global values the title shares with the replay player and the root (the replay's file name is
// the replay manager's).
extern int32_t g_demoNumber;    // the next demo, 0 to 3
extern int32_t g_idleCount;     // idle frames on the main menu
extern int32_t g_backFromDemo;  // 1 while a demo started from the title runs
// The replay list's entry last started; kept across titles, so that the list comes back on its row.
extern int32_t g_lastReplayIndex;

// Whether a file name is a user replay "mv580_ud????.rpy": any four characters, letter case ignored.
bool isUserReplayName(const char* name);
// The replay list's row of entry `entry` (0 to 79) for a replay's data header and file name (null
// data: an empty row); only printable characters come out.
void formatReplayRow(char* out, size_t cap, int entry, const ReplayDataHeaderInf* data, const char* fileName);

class TitleInf {
public:
    funcChainInf* m_calcTask = nullptr;
    funcChainInf* m_drawTask = nullptr;
    std::atomic<SprtGroupInf*> m_titleAnm{nullptr};
    std::atomic<SprtGroupInf*> m_secondAnm{nullptr};
    SprtID m_clearSprt;
    TimerInf m_timerA;  // the state's frame timer
    TimerInf m_timerB;  // the whole title's; drives the particles
    MenuCursorInf m_mainCursor;
    MenuCursorInf m_itemCursor;
    MenuCursorInf m_sceneCursors[kLevelCount];
    int32_t m_charCursor = 0;
    int32_t m_charCount = 0;
    int32_t m_selectedSceneId = 0;
    SprtID m_sprites[kTitleSprtCount];
    uint8_t* m_mission = nullptr;  // "mission.msg" as loaded; the scene table points into it
    int32_t m_missionSize = 0;
    MissionExtraInf m_extra[kTitleCharacters][kMissionExtraCount] = {};
    int32_t m_subState = 0;
    int32_t m_state = kTitleStart;
    int32_t m_prevState = kTitleStart;
    std::atomic<uint32_t> m_flags{0};
    int32_t m_entryMode = 0;                      // 0 after boot, 1 after a game, 2 after a replay
    uint8_t m_particleColour[3] = {64, 64, 255};  // blue, green, red
    TitleQueueInf m_queues[kTitleQueueCount];
    int32_t m_playerPicture = 0;  // the character picture shown; kSelectNoPicture none
    HelpInf* m_help = nullptr;    // the manual while it is open
    std::atomic<int32_t> m_loadFailed{0};
    std::atomic<int32_t> m_ready{0};        // the loader's go: files read, the boot logo's time is up
    int32_t m_started = 0;                  // the first pass after the go has run
    std::atomic<int32_t> m_hideRequest{0};  // hideMenuSprts, carried out by the next calc pass
    int32_t m_menuHidden = 0;
    int32_t m_fadeQueued = 0;  // the music fade of a hand-over was asked for
    int32_t m_clearRunning = 0;
    int32_t m_clearStep = 0;
    ThreadInf m_thread;  // the loader

    // ---- level and scene select (titleselect.cpp) ----
    // The worker's image results, beside the image-keys queue: files A and B (std::free).
    struct SelectImageInf {
        uint8_t* m_a;
        int32_t m_aSize;
        uint8_t* m_b;
        int32_t m_bSize;
    };
    struct SelectFileInf {
        uint8_t* m_data;
        int32_t m_size;
    };
    // What the main thread shows of a loaded best shot, copied by the worker with its result so
    // that the record may be freed or reloaded meanwhile.
    struct SelectShotInf {
        int32_t m_width, m_height;
        uint8_t m_breakdown[kPhotoBreakdownBytes];
        char m_attackName[BESTSHOT_NAME_SIZE];
    };
    SelectImageInf m_selImages[kTitleQueueItems] = {};
    SelectFileInf m_selPictures[kTitleLoadedPictures] = {};  // loaded player pictures
    int32_t m_selPictureCount = 0;
    SelectShotInf m_selShot = {};
    SprtDataInf m_selShotImage = {};  // sprite 41's image, cut to the loaded photo
    int32_t m_selShotBusy = 0;        // the worker holds a best-shot request it has not answered
    int32_t m_selPrevKey = -1;        // the best shot shown before; released by the next request
    int32_t m_missionTextFrames = 0;

    void levelSelect();
    void updateImages();
    void refreshLevelList();
    void refreshSceneCells();
    void requestSceneImages();
    void stepMissionText();
    void drawMissionText(int line);
    // The level select's records (TitleInf::draw in state 2).
    void drawSelectRecords();
    static unsigned imageWorker(void* self);
    // Frees the images the worker left in the queues and the best shot last asked for; the
    // worker has ended.
    void releaseSelectImages();
    // ---- end of level and scene select ----

    // ---- replay list (titlereplay.cpp) ----
    // Replay infos of the list's entries, or null; stored and deleted under LOCK_TITLE_QUEUES.
    ReplayInf* m_replays[kTitleReplayEntries] = {};
    std::atomic<int32_t> m_replayWorker{0};  // the list's loader runs on the root's job thread

    void replayList();
    // The job that fills the entries: the slots, then the user files of the replay folder.
    static unsigned replayListWorker(void* self);
    // Replaces the entry's info by one read from the file (null when it is missing or bad).
    void loadReplayInfo(int entry, const char* fileName);
    // The row of an entry, formatted under the lock: 0, or -1 when the entry is empty (its row then
    // shows dashes).
    int replayRow(int entry, char* out, size_t cap) const;
    void releaseReplayEntries();
    void drawReplayRows();
    // ---- end of replay list ----

    // ---- options and music room (titleoptions.cpp, titlemusic.cpp) ----
    int16_t m_optJoypad[kTitleOptionButtons] = {};  // working copy of joypad-map entries 0 to 3
    int32_t m_optLastButton = kTitleNoButton;       // the lowest joypad button down last frame
    uint8_t* m_musicFile = nullptr;                 // "musiccmt.txt" while the room is shown
    MusicCommentsInf m_musicText = {};
    SprtID m_commentSprts[kMusicCommentLines];  // scripts 41 to 48 of "text.anm"
    int32_t m_musicTop = 0;                     // first song row shown
    int32_t m_commentLine = 0;                  // next comment line to write
    int32_t m_selectedSong = 0;
    int32_t m_musicWarning = 0;  // the warning is shown in place of the selected song's comment

    void options();
    void refreshOptionItems();
    // value (0 to 100) as three digits on children firstChild (hundreds) to firstChild + 2 of
    // the options sprite; the hundreds hidden below 100, the tens below 10.
    void showVolume(int value, int firstChild);
    void showButtons();
    void musicRoom();
    void placeSongRows(bool jump);
    void writeCommentLine();
    void freeMusicText();
    // ---- end of options and music room ----

    // The object (also the singleton) with its loader started, or null.
    static TitleInf* create(int mode);
    // Stops the root's job thread, then deletes the singleton if there is one.
    static void release();
    // Ends the menu's sprites at once (a game starts while the title still shows). Any thread:
    // the title's next calc pass sends the interrupts and restarts timer A.
    void hideMenuSprts();
    // The menu has been hidden and has had its frames to fade out: the title may go.
    bool menuGone() const;
    static void releaseAnims();
    ~TitleInf();
    TitleInf(const TitleInf&) = delete;
    TitleInf& operator=(const TitleInf&) = delete;

    void setState(int32_t state);
    void setSubState(int32_t n);

    // Sprite helpers over the sprite kept per "title.anm" script number; numbers outside the
    // table do nothing (null, 0).
    SprtID* sprt(int script);
    int32_t createSprt(int script);
    void interrupt(int script, int n);
    void interruptRun(int script, int n);
    void setImage(int script, int image);
    void setShown(int script, bool shown);
    int32_t findChild(int script, int childScript);
    SprtInf* findChildSprt(int script, int childScript);
    // The sprite's colour, and that of both backgrounds, fades to the particle colour.
    void fadeToParticleColour(SprtInf* s);
    void fadeBackground();

    static int calc(void* self);
    static int draw(void* self);
    static unsigned loadThread(void* self);
    int load();
    int calcStep();
    void mainMenu();
    void manual();
    // True while a clear screen runs this frame.
    bool clearScreens();
    // State 0; false while the root's job still runs (the pass ends there).
    bool startState();
    // Starts the next idle demo: false when none could be started (the menu stays).
    bool startDemo();
    void showMenu();

private:
    TitleInf() = default;
};

extern TitleInf* g_title;
