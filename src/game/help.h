// The manual: a menu of eight topics and, for the chosen topic, a full-screen page image
// ("help_00.png" to "help_07.png") loaded into texture 1 of "help.anm". The title and the pause
// menu create it, poll m_done each frame and delete it once the player has left. Files are read
// on the root's job thread so the menu keeps running while a page loads.
#pragma once
#include <atomic>
#include <cstdint>

#include "core/kovinput.h"
#include "core/kovtask.h"
#include "core/kovtimer.h"
#include "core/sprtanim.h"

constexpr int kHelpAnmSlot = 31;
constexpr int kHelpTopicCount = 8;
constexpr int kHelpPageScript = 9;   // sprites 0-7 are the topics, 9 the page
constexpr int kHelpPageTexture = 1;  // the texture of "help.anm" the page image goes into
constexpr int kHelpCalcPriority = 10;
constexpr int kHelpDrawPriority = 62;

// Sound effects of the manual.
enum : int { kHelpSeDecide = 7, kHelpSeCancel = 9, kHelpSeMove = 10, kHelpSeTurn = 60 };

// Buttons that leave a page for the topic menu: shot, second, slow, Enter, Esc.
constexpr uint32_t kHelpPageLeave = kBtnShot | kBtnSecond | kBtnSlow | kBtnEnter | kBtnEsc;

class HelpInf {
public:
    enum : int32_t { kStateStart = 0, kStateRun = 1, kStateLeave = 2 };
    // Steps of the running state: 0 show the topics, 1 topic menu, 2 page job running,
    // 3 page read (set by the job), 4 page shown.
    enum : int32_t { kStepTopics = 0, kStepMenu = 1, kStepWaitPage = 2, kStepPageRead = 3, kStepPage = 4 };

    uint32_t m_flags = 0x2;
    funcChainInf* m_calcTask = nullptr;
    funcChainInf* m_drawTask = nullptr;
    int32_t m_state = kStateStart;
    TimerInf m_timer;
    MenuCursorInf m_cursor;
    int32_t m_sprites[10] = {};  // sprite ids: 0-7 topics, 9 the page
    // 1 once the player has left, or at once when "help.anm" cannot be loaded (written by the
    // file job).
    std::atomic<int32_t> m_done{0};
    SprtGroupInf* m_anm = nullptr;
    // The page file as read by the page job (std::free); handed over with m_step = 3.
    uint8_t* m_page = nullptr;
    int32_t m_pageSize = 0;
    std::atomic<int32_t> m_step{kStepTopics};
    char m_pageName[16] = {};

    // The object (also the singleton) with both tasks registered inactive and the file job
    // started; null when allocation or registration fails.
    static HelpInf* create();
    // Deletes the singleton if there is one.
    static void release();
    ~HelpInf();
    HelpInf(const HelpInf&) = delete;
    HelpInf& operator=(const HelpInf&) = delete;

    static int calc(void* self);
    static int draw(void* self);
    // Jobs of the root's job thread.
    static unsigned fileJob(void* self);
    static unsigned pageJob(void* self);

private:
    HelpInf() = default;
    void calcRun();
    void showTopics();
    void topicInterrupts();
    void interruptTopics(int n);
    void openPage();
    void showPage();
};

extern HelpInf* g_help;
