// Boot loading: the first scene. While the logo ("sig.anm") and the loading icon show, its loader
// thread reads what every later scene shares: the text renderer, "text.anm", the music table and
// archive, the game's head-up display and bullet files, the photo manager and the score object.
// Then the calc task hands over to the title. The object stays until shut-down: its destructor
// releases the shared files and writes the score file a last time.
#pragma once
#include <atomic>
#include <cstdint>

#include "core/kovtask.h"
#include "core/kovthread.h"
#include "core/sprtlayer.h"

constexpr int kBootLogoSlot = 1;  // "sig.anm"
constexpr int kBootLogoLayer = kLayerScreen;
constexpr int kBootCalcPriority = 3;
constexpr int kBootDrawPriority = 58;
constexpr float kBootIconX = 480.0f, kBootIconY = 392.0f;

// Flag bits.
enum : uint32_t { kLoadingHandOver = 0x2 };  // the hand-over is still to do

class LoadingInf {
public:
    std::atomic<uint32_t> m_flags{kLoadingHandOver};
    funcChainInf* m_calcTask = nullptr;
    funcChainInf* m_drawTask = nullptr;
    // The loader's switches for the two tasks (registered on the main thread, gated here).
    std::atomic<int32_t> m_calcOn{0};
    std::atomic<int32_t> m_drawOn{0};
    std::atomic<int32_t> m_failed{0};  // the load failed: the quit request stands
    ThreadInf m_thread;                // the loader
    int32_t m_logoSprt = 0;
    std::atomic<int32_t> m_logoState{0};  // 0 none, 1 to be shown, 2 shown
    std::atomic<int32_t> m_iconState{0};
    std::atomic<int32_t> m_frames{0};  // draw passes since the draw task went on; the title reads it

    // The object (also the singleton) with its tasks registered and its loader started, or null.
    static LoadingInf* create();
    static void release();
    ~LoadingInf();
    LoadingInf(const LoadingInf&) = delete;
    LoadingInf& operator=(const LoadingInf&) = delete;

    // The files of the in-game scenes: 0, or -1 when one is missing (logged; loading goes on).
    static int preloadGameData();
    static void releaseGameData();

    static unsigned loadThread(void* self);
    static int calc(void* self);
    static int draw(void* self);
    bool handedOver() const { return !(m_flags.load() & kLoadingHandOver); }

private:
    LoadingInf() = default;
};

extern LoadingInf* g_loading;

// Finishes the sound start-up and sets up the music archive beside the program, once; later calls
// do nothing.
void completeSoundStartup();

// Animation slots of the shared files.
constexpr int kAnmSlotText = 0, kAnmSlotFront = 5, kAnmSlotBullet = 6, kAnmSlotScene = 24;
