// A pause screen for the tests of the managers that ask things of it (the player, the message
// player): made from a one-hint file served through the archive hooks, with a task list of its
// own when the test has none. What was asked is taken one pass at a time.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "core/hooks.h"
#include "core/kovtask.h"
#include "core/kovtimer.h"
#include "game/pause.h"

class PauseFixInf {
public:
    static constexpr int kNoPrompt = -2;

    // The pause screen, or null when it could not be made.
    PauseInf* create() {
        m_oldSize = g_arcMemberSize;
        m_oldRead = g_arcReadMember;
        g_arcMemberSize = memberSize;
        g_arcReadMember = readMember;
        if (!g_funcCtrl) g_funcCtrl = m_tasks = new FuncCtrlInf();
        PauseInf* p = PauseInf::create(0);
        g_arcMemberSize = m_oldSize;
        g_arcReadMember = m_oldRead;
        return p;
    }
    ~PauseFixInf() {
        PauseInf::release();
        if (m_tasks && g_funcCtrl == m_tasks) g_funcCtrl = nullptr;
        delete m_tasks;
        g_gameSpeed = 1.0f;
    }

    // 1 when a fail (clear) screen was asked for since the last look.
    static int takeFailRequest() { return take(&PauseInf::m_failRequest); }
    static int takeClearRequest() { return take(&PauseInf::m_clearRequest); }
    // The prompt asked for (it opens on the screen's next pass) or opened since the last look, or
    // kNoPrompt; the screen goes back to idle.
    static int takePrompt() {
        if (g_pause && g_pause->m_promptRequest) {
            g_pause->m_promptRequest = 0;
            return g_pause->m_promptAsked;
        }
        if (!g_pause || g_pause->m_state != PauseInf::kPromptOpening) return kNoPrompt;
        g_pause->m_state = PauseInf::kIdle;
        g_gameSpeed = g_pause->m_savedSpeed;
        return g_pause->m_prompt;
    }

private:
    FuncCtrlInf* m_tasks = nullptr;
    int (*m_oldSize)(const char*) = nullptr;
    int (*m_oldRead)(const char*, uint8_t*, int) = nullptr;

    static std::vector<uint8_t> hintFile() {
        const std::string t = "level:0\nhint\nline two\n";
        return std::vector<uint8_t>(t.begin(), t.end());
    }
    static int memberSize(const char* name) {
        return std::strcmp(name, "help.txt") == 0 ? static_cast<int>(hintFile().size()) : 0;
    }
    static int readMember(const char* name, uint8_t* buf, int size) {
        const std::vector<uint8_t> f = hintFile();
        if (std::strcmp(name, "help.txt") != 0 || size != static_cast<int>(f.size())) return -1;
        std::memcpy(buf, f.data(), f.size());
        return 0;
    }
    static int take(int32_t PauseInf::*request) {
        if (!g_pause || !(g_pause->*request)) return 0;
        g_pause->*request = 0;
        return 1;
    }
};
