/*
 * Runs the manual as two nested state machines: an outer one for start, run and leave, and an
 * inner one, m_step, for the topics, the menu and the page. Work crosses between two threads: the
 * file job supplies m_anm and turns the tasks on, and each page job fills m_page and hands it over
 * through m_step. Calc does not block on a job; it stays in kStepWaitPage until the step changes.
 * One timer restarts at each change of screen, and its count holds input back or ends the leaving
 * phase.
 */
#include "game/help.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "core/kovfile.h"
#include "core/kovthread.h"
#include "core/sound.h"
#include "core/sprtctrl.h"
#include "game/mother.h"

HelpInf* g_help = nullptr;

namespace {

// The code addresses scripts 0-9 and texture 1: a file without them is as good as none.
bool usableHelpAnm(const SprtGroupInf* g) {
    return g && g->m_scriptCount > kHelpPageScript && g->m_entryCount > kHelpPageTexture && g->m_textures;
}

// Compares the running job's procedure with the manual's two, so that the destructor stops the job
// thread only for work that uses this object and leaves another owner's job alone.
bool ownsJob() {
    ThreadProcFn p = g_mother.m_jobThread.m_proc;
    return g_mother.m_jobThread.m_running.load() && (p == HelpInf::fileJob || p == HelpInf::pageJob);
}

}  // namespace

HelpInf* HelpInf::create() {
    release();  // one manual at a time
    auto* h = new (std::nothrow) HelpInf();
    if (!h) return nullptr;
    g_help = h;
    if (g_funcCtrl) {
        h->m_calcTask = g_funcCtrl->addCalcInactive(calc, h, kHelpCalcPriority);
        h->m_drawTask = g_funcCtrl->addDrawInactive(draw, h, kHelpDrawPriority);
    }
    // Both tasks must exist before the file job starts, because that job activates them without a
    // null check. The destructor also clears g_help, so no pointer to the failed object remains.
    if (!h->m_calcTask || !h->m_drawTask) {
        delete h;
        return nullptr;
    }
    h->m_timer.set(0);
    g_mother.StartSubThread(fileJob, h);
    return h;
}

// The destructor clears g_help, so a second call deletes null and does nothing.
void HelpInf::release() { delete g_help; }

HelpInf::~HelpInf() {
    // A job of ours still running reads this object: it notices the quit request and ends.
    if (ownsJob()) g_mother.m_jobThread.stop();
    if (g_funcCtrl) {
        g_funcCtrl->cutLocked(m_calcTask);
        g_funcCtrl->cutLocked(m_drawTask);
    }
    m_calcTask = m_drawTask = nullptr;
    // Comes after the job has stopped and the tasks are cut, since both use the animation. A page
    // that was read but not yet shown still belongs to the object and is freed below.
    if (g_sprtCtrl) g_sprtCtrl->releaseAnim(kHelpAnmSlot);
    m_anm = nullptr;
    std::free(m_page);
    m_page = nullptr;
    if (g_help == this) g_help = nullptr;
}

unsigned HelpInf::fileJob(void* self) {
    auto* h = static_cast<HelpInf*>(self);
    SprtGroupInf* g = g_sprtCtrl ? g_sprtCtrl->preloadAnim(kHelpAnmSlot, "help.anm") : nullptr;
    if (!usableHelpAnm(g)) {
        g_log.print("Couldn't find screen config data. Load failed.\r\n");
        // The creator would otherwise wait for ever: report the manual as left at once.
        h->m_done.store(1);
    } else {
        h->m_anm = g;
        // m_anm is already set here because calc uses it without a check once it runs. Both tasks
        // are switched under one hold of the task lock.
        LockHoldInf hold(LOCK_TASKS);
        h->m_calcTask->setActive(true);
        h->m_drawTask->setActive(true);
    }
    g_mother.endJob();
    return 0;
}

// A missing file still advances the step, with m_page null and m_pageSize 0; otherwise calcRun
// would stay in kStepWaitPage.
unsigned HelpInf::pageJob(void* self) {
    auto* h = static_cast<HelpInf*>(self);
    int size = 0;
    uint8_t* page = loadFile(h->m_pageName, &size, 0);
    if (!page) g_log.print("%s is missing.\r\n", h->m_pageName);
    h->m_page = page;
    h->m_pageSize = page ? size : 0;
    // Stored after the page fields: the release pairs with the acquire load in calcRun, so a
    // reader that sees kStepPageRead also sees the pointer and size.
    h->m_step.store(kStepPageRead, std::memory_order_release);
    g_mother.endJob();
    return 0;
}

int HelpInf::calc(void* self) {
    auto* h = static_cast<HelpInf*>(self);
    switch (h->m_state) {
        case kStateStart: h->m_state = kStateRun; break;
        case kStateRun: h->calcRun(); break;
        case kStateLeave:
            // The timer was set to 0 when the player left, so the topics have 30 counts to react
            // to their interrupt before the owner sees m_done.
            if (h->m_timer.m_cur >= 30) h->m_done.store(1);
            break;
        default: break;
    }
    h->m_timer.tick();
    return kTaskNext;
}

int HelpInf::draw(void*) { return kTaskNext; }

void HelpInf::calcRun() {
    const InputInf& in = g_input[0];
    const uint32_t pressed = in.m_pressed;
    // Moving through the menu accepts key repeat; deciding, cancelling and turning pages need a
    // fresh press.
    const uint32_t moving = in.m_pressed | in.m_repeat;
    switch (m_step.load(std::memory_order_acquire)) {
        case kStepTopics:
            // Runs once per manual: leaving a page goes straight to kStepMenu, which keeps the
            // cursor on the topic last read.
            m_cursor = MenuCursorInf();
            m_cursor.m_count = kHelpTopicCount;
            m_cursor.m_wrap = 1;
            showTopics();
            clearTexture(&m_anm->m_textures[kHelpPageTexture]);
            m_step.store(kStepMenu);
            break;
        case kStepMenu:
            if (m_timer.m_cur < 20) break;
            if (moving & (kBtnUp | kBtnDown)) {
                m_cursor.move((moving & kBtnUp) ? -1 : 1);
                g_sound.playSe(kHelpSeMove);
                topicInterrupts();
            } else if (pressed & kBtnDecide) {
                g_sound.playSe(kHelpSeDecide);
                openPage();
            } else if (pressed & kBtnCancel) {
                g_sound.playSe(kHelpSeCancel);
                interruptTopics(1);
                m_state = kStateLeave;
                m_step.store(kStepTopics);
                m_timer.set(0);
            }
            break;
        case kStepWaitPage: break;
        case kStepPageRead: showPage(); break;
        case kStepPage: {
            if (m_timer.m_cur < 20) break;
            int delta = 0;
            // Pages stop at both ends although the menu cursor wraps: on topic 7 Down leaves delta
            // at 0, while on topic 3 it gives 1 and opens "help_04.png".
            if ((pressed & kBtnDown) && m_cursor.m_cursor < kHelpTopicCount - 1) delta = 1;
            else if ((pressed & kBtnUp) && m_cursor.m_cursor > 0) delta = -1;
            if (delta != 0) {
                g_sound.playSe(kHelpSeTurn);
                m_cursor.move(delta);
                if (g_sprtCtrl) g_sprtCtrl->setInterrupt(m_sprites[kHelpPageScript], 1);
                openPage();
            } else if (pressed & kHelpPageLeave) {
                g_sound.playSe(kHelpSeCancel);
                m_step.store(kStepMenu);
                m_timer.set(0);
                if (g_sprtCtrl) g_sprtCtrl->setInterrupt(m_sprites[kHelpPageScript], 1);
                showTopics();
            }
            break;
        }
        default: break;
    }
}

void HelpInf::showTopics() {
    if (!g_sprtCtrl) return;
    for (int k = 0; k < kHelpTopicCount; k++) g_sprtCtrl->createSprtUi(&m_sprites[k], m_anm, k);
    topicInterrupts();
}

// With the cursor on topic 2, sprite 2 gets interrupt 2 and the other seven get 3.
void HelpInf::topicInterrupts() {
    if (!g_sprtCtrl) return;
    for (int k = 0; k < kHelpTopicCount; k++)
        g_sprtCtrl->setInterrupt(m_sprites[k], k == m_cursor.m_cursor ? 2 : 3);
}

void HelpInf::interruptTopics(int n) {
    if (!g_sprtCtrl) return;
    for (int k = 0; k < kHelpTopicCount; k++) g_sprtCtrl->setInterrupt(m_sprites[k], n);
}

void HelpInf::openPage() {
    // Must precede the start of the job: a quick job could store kStepPageRead first, and this
    // store would then overwrite it and leave the menu waiting.
    m_step.store(kStepWaitPage);
    m_timer.set(0);
    // The job reads the name from the object, so it is complete before the job starts. Topic 5
    // gives "help_05.png", 12 bytes with the terminator, within the 16 available.
    std::snprintf(m_pageName, sizeof m_pageName, "help_%.2d.png", m_cursor.m_cursor);
    g_mother.StartSubThread(pageJob, this);
    interruptTopics(1);
}

void HelpInf::showPage() {
    // A missing or undecodable page leaves the texture as it was.
    if (m_page && loadTextureImage(&m_anm->m_textures[kHelpPageTexture],
                                   anmEntryFormat(m_anm, kHelpPageTexture), m_page, m_pageSize) != 0)
        g_log.print("%s is damaged.\r\n", m_pageName);
    std::free(m_page);
    // Cleared so that the destructor does not free the same buffer again.
    m_page = nullptr;
    m_pageSize = 0;
    if (g_sprtCtrl) g_sprtCtrl->createSprtUi(&m_sprites[kHelpPageScript], m_anm, kHelpPageScript);
    m_step.store(kStepPage);
    // Restarted so that the 20 counts without input run from the page's appearance, not from the
    // request.
    m_timer.set(0);
}
