// The in-game overlay that stops play: the pause menu (resume, quit, save replay, manual, retry),
// the menu shown when a replay's data ends, the fail screen with a rotating hint, the clear screen
// with the scene-record update and the unlock, both result screens' photo browser with S to keep
// the shown photo as the scene's best shot, and the tutorial prompts. One state machine; while it
// shows anything the orchestrator's paused flag stops the game.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/kovinput.h"
#include "core/kovtask.h"
#include "core/kovtimer.h"
#include "game/nameentry.h"
#include "game/replaykeys.h"

class HelpInf;
class ReplayInf;

constexpr int kPauseCalcPriority = 9;
constexpr int kPauseDrawPriority = 64;

constexpr int kHintGroups = 11;
constexpr int kHintsPerGroup = 10;
constexpr int kHintLineChars = 43;
// Where the fail screen prints a hint's two lines (screen pixels, left end of the first line).
constexpr float kHintX = 144.0f, kHintY = 368.0f, kHintPitch = 20.0f;

// The hints of "help.txt": per group up to 10 hints of two lines.
struct HintTableInf {
    char m_lines[kHintGroups][kHintsPerGroup][2][kHintLineChars + 1];
    int32_t m_count[kHintGroups];
};

// Parses a hint file: "#" lines and empty lines are skipped, "end" ends it, "level:N" opens the
// next hint of group N and the next two lines are its text. Groups, hints and lines past their
// room are cut. Never fails; a file without hints gives empty groups.
void parseHints(const uint8_t* data, size_t size, HintTableInf* out);

// Sound effects of the overlay.
enum : int { kPauseSeOpened = 14, kPauseSeBestShot = 60 };

// Front.anm scripts the overlay shows, and the item children of its panels.
enum : int {
    kPauseResumeItem = 32,
    kPauseQuitItem = 33,
    kPauseSaveItem = 34,
    kPauseRetryItem = 35,
    kPauseManualItem = 70,
    kPauseYesItem = 43,
    kPauseNoItem = 44,
    kPauseResultItem = 50,  // + item
    kPausePhotoArea = 66,
    kPauseNextItem = 68,
};
enum : int {
    kPauseMenuScript = 45,
    kPauseReplayPlayMenuScript = 46,
    kPauseReplayEndMenuScript = 47,
    kPauseFailScript = 54,
    kPauseClearScript = 64,
    kPausePromptScript = 24,  // + prompt number
};

class PauseInf {
public:
    enum : int32_t {
        kIdle = 0,
        kMenuOpening = 1,
        kReplayMenuOpening = 2,
        kMenu = 3,
        kMenuClosing = 4,
        kConfirmNo = 6,
        kConfirm = 7,
        kConfirmYes = 8,
        kSlotList = 9,
        kNameEntry = 10,
        kMenuManual = 12,
        kFailShown = 14,
        kFail = 15,
        kFailSlots = 17,
        kFailName = 18,
        kFailManual = 20,
        kFailClosing = 21,
        kClearShown = 23,
        kClear = 24,
        kClearSlots = 25,
        kClearName = 26,
        kClearClosing = 28,
        kPromptOpening = 29,
        kPrompt = 30,
        kPromptClosing = 31,
        kFinished = 32,
    };
    // Pause-menu items.
    enum : int32_t { kItemResume = 0, kItemQuit = 1, kItemSaveReplay = 2, kItemManual = 3, kItemRetry = 4 };
    // Fail-screen items.
    enum : int32_t { kFailRetry = 0, kFailQuit = 1, kFailSaveReplay = 2, kFailManualItem = 3 };
    // Clear-screen items.
    enum : int32_t { kClearNext = 0, kClearQuit = 1, kClearSaveReplay = kFailSaveReplay, kClearRetry = 3 };

    int32_t m_state = kIdle;
    funcChainInf* m_calcTask = nullptr;
    funcChainInf* m_drawTask = nullptr;
    TimerInf m_timer;   // frames in the state
    TimerInf m_timer2;  // frames since creation
    MenuCursorInf m_cursor;
    int32_t m_mode = 0;  // the game's: 0 play, 1 replay playback
    int32_t m_replayMenu = 0;
    int32_t m_menuSprite = 0;
    int32_t m_photoSprite = 0;
    int32_t m_photoLeavingSprite = 0;  // the photo shown before, on its way out of the frame
    int32_t m_captureSprite = 0;       // the play field as it stood when the overlay opened
    int32_t m_fieldTinted = 0;         // the play field's screen sprite carries the capture's tint
    float m_savedSpeed = 1.0f;
    // Photo browser: the shown boss photo (-1 none), its previous value and the count.
    int32_t m_photoIndex = -1;
    int32_t m_photoPrev = -1;
    int32_t m_photoCount = 0;
    HintTableInf m_hints = {};
    int32_t m_hintGroup = 0;
    int32_t m_hintShown = -1;  // the hint of the group the fail screen shows, -1 none
    int32_t m_failRequest = 0;
    int32_t m_clearRequest = 0;
    int32_t m_prompt = 0;  // the prompt shown (-1 the face panel)
    // The game's generator while the overlay shows: what runs behind it never moves play on.
    RandInf m_savedRand;
    int32_t m_promptRequest = 0;  // a prompt is asked for (m_promptAsked); it opens next frame
    int32_t m_promptAsked = 0;
    HelpInf* m_help = nullptr;
    // What the last replay save said: 0 written, -1 failed, 1 none tried.
    int32_t m_saveResult = 1;
    int32_t m_confirmShown = 0;  // the yes/no question has been put
    NameEntryInf m_nameEntry;
    ReplayInf* m_slotInfo[REPLAY_SLOT_COUNT] = {};  // the slot files' headers while the list is open

    // Loads "help.txt" (failure: a log line and null), registers both tasks inactive; the
    // singleton.
    static PauseInf* create(int mode);
    static void release();
    ~PauseInf();
    PauseInf(const PauseInf&) = delete;
    PauseInf& operator=(const PauseInf&) = delete;

    void enable();
    void openMenu();
    void openReplayMenu();
    void openFailScreen();
    void openClearScreen();
    // The scene is lost: the replay menu during playback, else the fail screen.
    void openLostScreen();
    // Asks for a prompt; it opens at the start of the next frame, so that the frame that asked
    // plays to its end as it does in a replay, which shows no prompt.
    void openPrompt(int n);
    void showPrompt(int n);
    // The player's requests, taken up by the next calc pass.
    void requestFailScreen() { m_failRequest = 1; }
    void requestClearScreen() { m_clearRequest = 1; }
    bool isFailScreen() const { return m_state >= 13 && m_state <= 21; }
    bool isClearScreen() const { return m_state >= 22 && m_state <= 28; }
    bool isShowing() const { return m_state != kIdle && m_state != kFinished; }

    // Keeps the shown photo as the scene's best shot and saves the score file; nothing without a
    // shown photo. 0, or -1 when nothing was kept.
    int chooseShownPhoto();
    // Shows boss photo b in the result screen's photo frame.
    // Shows photo b in the frame; a browse step (delta -1 or 1) slides the shown one out and b in.
    void showPhoto(int b, int delta = 0);
    void deletePhotoSprites();

    static int onCalc(void* self);
    static int onDraw(void* self);
    void calc();
    void draw();

private:
    PauseInf() = default;
    void pause(int pacing);
    void unpause();
    void calcIdle();
    void calcMenu();
    void closeMenu();
    void calcResult(int closingState);
    void showResultPhotos();
    void browsePhotos(int delta);
    void showBreakdown();
    void updateSceneRecord();
    void applyUnlocks();
    void finish(int scene);
    int32_t menuSprite(int script);
    void interruptMenu(int n);
    void interruptItem(int script, int n);
    void captureField();
    void interruptCapture(int n);
    void tintField();
    bool runManual();
    void calcConfirm();
    void openSlotList(int state);
    void calcSlots();
    void leaveSlotList();
    void loadSlotInfo(int i);
    void loadSlotInfos();
    void freeSlotInfos();
    void drawSlots();
};

extern PauseInf* g_pause;

// Plugs the overlay into the orchestrator's table.
void installPauseManager();
