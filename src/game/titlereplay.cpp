// The title's replay list: the slot files on the first page and the user files of the replay folder
// on the three after it, read by a job on the root's job thread, drawn as text rows, and the chosen
// one handed to the replay player.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/kovthread.h"
#include "core/main.h"
#include "core/sound.h"
#include "game/ascii.h"
#include "game/game.h"
#include "game/menucursor.h"
#include "game/mother.h"
#include "game/replay.h"
#include "game/replaykeys.h"
#include "game/scene.h"
#include "game/title.h"
#include "platform/files.h"

int32_t g_lastReplayIndex = 0;

namespace {

// Scripts of "title.anm": the shared frame, the list's panel and its column heads.
constexpr int kFrameScript = 130;
constexpr int kPanelScript = 133;
constexpr int kHeadScript = 92;
constexpr int kIntEnd = 1;
constexpr int kSeEmptyEntry = 17;
constexpr int kInputFrames = 30;  // the screen takes keys from this frame on
constexpr float kRowX = 56.0f, kRowY = 88.0f, kRowPitch = 18.0f;
constexpr uint32_t kRowChosen = 0xFFFFFFFFu, kRowOther = 0xFF404040u;
constexpr int kRowBytes = 128;
// Where the four free characters of a user file name start.
constexpr size_t kUserTagAt = std::string_view(REPLAY_USER_PATTERN).find('?');
// A user file larger than this is no replay: it is not read (its row stays empty).
constexpr int64_t kUserFileLimit = int64_t(REPLAY_MAX_PACKED) + (1 << 20);

}  // namespace

bool isUserReplayName(const char* name) {
    if (!name) return false;
    // The pattern is lower case; '?' stands for any one character.
    for (const char* p = REPLAY_USER_PATTERN; *p; p++, name++) {
        if (!*name) return false;
        const char c = *name >= 'A' && *name <= 'Z' ? char(*name - 'A' + 'a') : *name;
        if (*p != '?' && c != *p) return false;
    }
    return *name == 0;
}

void formatReplayRow(char* out, size_t cap, int entry, const ReplayDataHeaderInf* data,
                     const char* fileName) {
    if (!out || cap == 0) return;
    const bool slot = entry < kTitleReplaySlots;
    if (!data) {
        if (slot)
            std::snprintf(out, cap, "    No.%.2d --------  *-* --/--/-- --:-- ------ --%% ---", entry + 1);
        else std::snprintf(out, cap, "User ---- --------  *-* --/--/-- --:-- ------ --%% ---");
        return;
    }
    const ReplayDataHeaderInf& d = *data;
    const std::time_t stamp = static_cast<std::time_t>(d.m_timeStamp);
    std::tm tm{};
    if (!localtime_r(&stamp, &tm)) tm = std::tm{};
    char head[24];
    if (slot) std::snprintf(head, sizeof head, "    No.%.2d", entry + 1);
    else
        std::snprintf(head, sizeof head, "User %.4s",
                      fileName && std::strlen(fileName) >= kUserTagAt ? fileName + kUserTagAt : "");
    std::snprintf(out, cap, "%s %s %s-%d %.2d/%.2d/%.2d %.2d:%.2d %6d %2.0f%% %s", head, d.m_name,
                  sceneLabel(2 + d.m_level), d.m_index + 1, tm.tm_year % 100, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, d.m_score, static_cast<double>(d.m_slowRate),
                  sceneLabel(d.m_character));
    // Names come from files made elsewhere: only bytes the font has are drawn.
    for (char* c = out; *c; c++)
        if (static_cast<unsigned char>(*c) < 0x20 || static_cast<unsigned char>(*c) > 0x7E) *c = '?';
}

void TitleInf::loadReplayInfo(int entry, const char* fileName) {
    if (entry < 0 || entry >= kTitleReplayEntries) return;
    {
        LockHoldInf hold(LOCK_TITLE_QUEUES);
        ReplayInf::destroy(std::exchange(m_replays[entry], nullptr));
    }
    ReplayInf* info = fileName ? ReplayInf::loadInfo(fileName) : nullptr;
    LockHoldInf hold(LOCK_TITLE_QUEUES);
    ReplayInf::destroy(std::exchange(m_replays[entry], info));
}

int TitleInf::replayRow(int entry, char* out, size_t cap) const {
    if (entry < 0 || entry >= kTitleReplayEntries) return -1;
    LockHoldInf hold(LOCK_TITLE_QUEUES);
    const ReplayInf* info = m_replays[entry];
    formatReplayRow(out, cap, entry, info ? &info->m_file.m_data : nullptr,
                    info ? info->m_fileName : nullptr);
    return info ? 0 : -1;
}

void TitleInf::releaseReplayEntries() {
    LockHoldInf hold(LOCK_TITLE_QUEUES);
    for (ReplayInf*& r : m_replays) ReplayInf::destroy(std::exchange(r, nullptr));
}

unsigned TitleInf::replayListWorker(void* self) {
    auto* t = static_cast<TitleInf*>(self);
    char name[32];
    for (int i = 0; i < kTitleReplaySlots && !g_mother.jobStopping(); i++) {
        std::snprintf(name, sizeof name, REPLAY_SLOT_FORMAT, i + 1);
        t->loadReplayInfo(i, name);
    }
    const std::string folder = g_main.m_dataFolder + REPLAY_FOLDER;
    std::vector<std::string> files;
    if (!g_mother.jobStopping() && mvp::listFolder(folder, &files) == 0) {
        int entry = kTitleReplaySlots;
        for (const std::string& f : files) {
            if (entry >= kTitleReplayEntries || g_mother.jobStopping()) break;
            if (!isUserReplayName(f.c_str())) continue;
            if (mvp::fileSize(folder + "/" + f) > kUserFileLimit) {
                g_log.print("Replay file %s is too large to be a replay.\r\n", f.c_str());
                t->loadReplayInfo(entry++, nullptr);
                continue;
            }
            t->loadReplayInfo(entry++, f.c_str());
        }
    }
    t->m_replayWorker = 0;
    g_mother.endJob();
    return 0;
}

void TitleInf::replayList() {
    switch (m_subState) {
        case 0: {
            g_mother.stopJobThread();
            releaseReplayEntries();
            m_replayWorker = 1;
            g_mother.StartSubThread(replayListWorker, this);
            m_mainCursor.push();
            const int32_t last =
                g_lastReplayIndex >= 0 && g_lastReplayIndex < kTitleReplayEntries ? g_lastReplayIndex : 0;
            menuCursorReset(m_mainCursor, kTitleReplayPages, 1, last / kTitleReplayRows);
            menuCursorReset(m_itemCursor, kTitleReplayRows, 1, last % kTitleReplayRows);
            g_lastReplayIndex = 0;
            createSprt(kFrameScript);
            createSprt(kPanelScript);
            createSprt(kHeadScript);
            setSubState(1);
            return;
        }
        default: break;
    }
    if (m_timerA.m_cur < kInputFrames) return;
    const uint32_t moving = menuMoving(), pressed = menuPressed();
    menuCursorLeftRight(m_mainCursor, moving);
    menuCursorUpDown(m_itemCursor, moving);
    if (pressed & kTitleDecide) {
        const int entry = m_itemCursor.m_cursor + m_mainCursor.m_cursor * kTitleReplayRows;
        int chosen = -1;
        {
            LockHoldInf hold(LOCK_TITLE_QUEUES);
            if (entry >= 0 && entry < kTitleReplayEntries && m_replays[entry])
                chosen = selectLoadedReplay(*m_replays[entry]);
        }
        if (chosen != 0) {
            g_sound.playSe(kSeEmptyEntry);
            return;
        }
        g_sound.playSe(kMenuSeDecide);
        // The rest of the list is not needed any more: the hand-over waits for the job's end.
        g_mother.m_jobThread.m_quitRequest = 1;
        m_state = kTitleFadeToReplay;
        m_mainCursor.pop();
        m_selectedSceneId = g_gameState.m_selectedSceneId;
        g_lastReplayIndex = entry;
        interrupt(kPanelScript, kIntEnd);
        interrupt(kHeadScript, kIntEnd);
        return;
    }
    if (pressed & kTitleCancel) {
        g_sound.playSe(kMenuSeCancel);
        setState(kTitleMainMenu);
        m_mainCursor.pop();
        g_mother.m_jobThread.m_quitRequest = 1;
        for (int s : {kPanelScript, kHeadScript, kFrameScript}) interrupt(s, kIntEnd);
    }
}

void TitleInf::drawReplayRows() {
    if (!g_ascii || m_subState < 1) return;
    const int page =
        m_mainCursor.m_cursor >= 0 && m_mainCursor.m_cursor < kTitleReplayPages ? m_mainCursor.m_cursor : 0;
    const int32_t font = g_ascii->m_font, alignH = g_ascii->m_alignH, alignV = g_ascii->m_alignV;
    const uint32_t colour = g_ascii->m_color;
    g_ascii->setFont(0);
    g_ascii->setAlign(kAsciiAlignStart);
    for (int r = 0; r < kTitleReplayRows; r++) {
        char row[kRowBytes];
        replayRow(page * kTitleReplayRows + r, row, sizeof row);
        g_ascii->setColor(r == m_itemCursor.m_cursor ? kRowChosen : kRowOther);
        g_ascii->drawTextNow({kRowX, kRowY + kRowPitch * r, 0.0f}, "%s", row);
    }
    g_ascii->setFont(font);
    g_ascii->m_alignH = alignH;
    g_ascii->m_alignV = alignV;
    g_ascii->setColor(colour);
}
