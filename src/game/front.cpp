/*
 * Keeps the play-field display going: clock digits, banners, frame sprites, the two scores and the
 * message script that may run beside them. The hooks set by installFrontManager drive it: create
 * loads the data and registers two inactive tasks, and resetHud gives the sprites their scripts
 * before switching the tasks on. From then on calc turns the scene clock into digit images and
 * steps the message, and draw shows the result. The object survives a retry with its calc task off
 * until the next resetHud.
 */
#include "game/front.h"

#include <cstdlib>
#include <new>

#include "core/kovfile.h"
#include "core/kovlib.h"
#include "game/ascii.h"
#include "game/enemy.h"
#include "game/game.h"
#include "game/message.h"
#include "game/mother.h"
#include "game/pause.h"
#include "game/photo.h"
#include "game/player.h"
#include "game/scene.h"

FrontInf* g_front = nullptr;

namespace {

constexpr const char* kFrontFile = "front.anm";
constexpr const char* kMessageFile = "sp1.msg";
constexpr const char* kFaceFiles[2] = {"face0.anm", "face1.anm"};
constexpr const char* kNoScreenData = "Couldn't find screen config data. Load failed.\r\n";
constexpr const char* kNoData = "Data load failed.\r\n";

// Clock and frame values are bases: the six clock sprites take scripts 5 to 10 and the two frame
// sprites 20 and 21.
constexpr int kScriptStartBanner = 4, kScriptClock = 5, kScriptFrame = 20, kScriptMusicTitle = 14,
              kScriptDemoBanner = 22;
constexpr int kImageDigit = 4;
constexpr int kFadeFromFrame = 120;
constexpr float kFadeTopY = 64.0f, kFadeSpanY = 64.0f;
constexpr uint8_t kAlphaTop = 64, kAlphaFull = 255;
// The first whole-frame counts below ten and five seconds: 599 / 60 is 9 and 299 / 60 is 4, so the
// warning comes as the leading digit changes.
constexpr int32_t kTenSecondsLeft = 599, kFiveSecondsLeft = 299;
constexpr int kMaxSeconds = 999, kMaxHundredths = 99;
constexpr int kScoreFont = 5;
constexpr float kHighScoreX = 128.0f, kSceneScoreX = 507.0f, kScoreY = 25.0f;

}  // namespace

// Whole seconds come from the integer count, hundredths from the fractional one. With frames 3725
// and exact 3725.5, s is 62 and c is 5.5 * 100 / 60 = 9, giving 0 6 2 0 9. From 60000 frames up
// the clock reads 999.99.
void frontClockDigits(int32_t frames, float exact, int digits[5]) {
    int s = frames / 60;
    int c = 0;
    if (s < 0) {
        s = 0;
    } else if (s > kMaxSeconds) {
        s = kMaxSeconds;
        c = kMaxHundredths;
    } else {
        c = static_cast<int>((exact - 60.0f * s) * 100.0f / 60.0f);
        // exact may lie outside the second that frames names, so c is held to two digits. Counts
        // from -1 to -59 also end here, because integer division makes their s 0.
        c = c < 0 ? 0 : c > kMaxHundredths ? kMaxHundredths : c;
    }
    digits[0] = s / 100;
    digits[1] = s / 10 % 10;
    digits[2] = s % 10;
    digits[3] = c / 10;
    digits[4] = c % 10;
}

// Linear between y 64 and 128: at y 96 it is 32 * 191 / 64 + 64 = 159.5, cut to 159.
uint8_t frontHudAlpha(float y) {
    if (y < kFadeTopY) return kAlphaTop;
    if (y < kFadeTopY + kFadeSpanY)
        return static_cast<uint8_t>((y - kFadeTopY) * (kAlphaFull - kAlphaTop) / kFadeSpanY + kAlphaTop);
    return kAlphaFull;
}

FrontInf* FrontInf::create() {
    auto* f = new (std::nothrow) FrontInf();
    if (!f) return nullptr;
    // Set before initialize, so a failed load is undone by the destructor alone, which frees what
    // was loaded and clears g_front again.
    g_front = f;
    if (f->initialize() != 0) {
        delete f;
        return nullptr;
    }
    return f;
}

void FrontInf::release() { delete g_front; }

int FrontInf::initialize() {
    m_anm = g_sprtCtrl ? g_sprtCtrl->preloadAnim(kFrontAnmSlot, kFrontFile) : nullptr;
    if (!m_anm) {
        g_log.print("%s", kNoScreenData);
        return -1;
    }
    m_timer.set(0);
    if (loadMessageData() != 0) return -1;
    if (g_funcCtrl) {
        m_calcTask = g_funcCtrl->addCalcInactive(onCalc, this, kFrontCalcPriority);
        m_drawTask = g_funcCtrl->addDrawInactive(onDraw, this, kFrontDrawPriority);
    }
    return 0;
}

// Scenes without dialogue succeed with m_msgFile left null, which turns startMsg into a mere
// endMsg. If a face is missing, the checked file stays in place for the destructor to free.
int FrontInf::loadMessageData() {
    const int32_t scene = g_gameState.m_sceneId;
    if (scene != kMessageScene0 && scene != kMessageScene1) return 0;
    int size = 0;
    m_msgFile = loadFile(kMessageFile, &size, 0);
    if (!m_msgFile || checkMessageFile(m_msgFile, static_cast<size_t>(size)) != 0) {
        std::free(m_msgFile);
        m_msgFile = nullptr;
        g_log.print("%s", kNoData);
        return -1;
    }
    m_msgFileSize = size;
    for (int i = 0; i < 2; i++) {
        m_faces[i] = g_sprtCtrl ? g_sprtCtrl->preloadAnim(kFaceAnmSlot0 + i, kFaceFiles[i]) : nullptr;
        if (!m_faces[i]) {
            g_log.print("%s", kNoScreenData);
            return -1;
        }
    }
    return 0;
}

FrontInf::~FrontInf() {
    if (g_funcCtrl) {
        g_funcCtrl->cutLocked(m_calcTask);
        g_funcCtrl->cutLocked(m_drawTask);
    }
    m_calcTask = m_drawTask = nullptr;
    // Must come before m_msgFile is freed, since the message was given a pointer into that buffer.
    endMsg();
    if (g_sprtCtrl) {
        g_sprtCtrl->releaseAnim(kFrontAnmSlot);
        g_sprtCtrl->releaseAnim(kFaceAnmSlot0);
        g_sprtCtrl->releaseAnim(kFaceAnmSlot1);
    }
    std::free(m_msgFile);
    m_msgFile = nullptr;
    if (g_front == this) g_front = nullptr;
}

void FrontInf::resetHud() {
    if (g_mother.m_freshStart && g_sprtCtrl) {
        const Vec3 origin{};
        SprtID banner;
        g_sprtCtrl->createSprt(&banner.m_id, &origin, m_anm, kScriptStartBanner, kFrontLayer, 0);
        banner.interrupt(2);
        // A demo shows script 22. Otherwise it is 14 plus the scene's music-title index, so index
        // 3 gives 17, while scene 130 stays at 14.
        int script = kScriptDemoBanner;
        if (!demoPlaying()) {
            script = kScriptMusicTitle;
            if (g_gameState.m_sceneId != kMessageScene0 && g_currentScene)
                script += g_currentScene->m_musicTitleIndex;
        }
        g_sprtCtrl->createSprt(&m_stageBanner.m_id, &origin, m_anm, script, kFrontLayer, 0);
    }
    for (int i = 0; i < kFrontHudSprites; i++) {
        const int script =
            i < kFrontClockSprites ? kScriptClock + i : kScriptFrame + (i - kFrontClockSprites);
        m_hud[i].resetWithScript(m_anm, script);
    }
    if (m_calcTask) m_calcTask->setActive(true);
    if (m_drawTask) m_drawTask->setActive(true);
}

void FrontInf::startMsg(int n) {
    endMsg();
    if (!m_msgFile) return;
    const uint8_t* script = messageScript(m_msgFile, static_cast<size_t>(m_msgFileSize), n);
    if (!script) {
        g_log.print("message script %d is not in the file\r\n", n);
        return;
    }
    // The message gets only the bytes from its script to the end of the file: a script at offset
    // 200 of a 1000-byte file gets 800.
    const size_t offset = static_cast<size_t>(script - m_msgFile);
    m_msg = new (std::nothrow) MsgInf(n, script, static_cast<size_t>(m_msgFileSize) - offset);
}

void FrontInf::endMsg() {
    delete m_msg;
    m_msg = nullptr;
}

int FrontInf::getMsgSignal() const { return m_msg ? m_msg->m_signal : 0; }

void FrontInf::calc() {
    if (g_game && (g_game->m_flags & kGameInitialising)) return;
    // Once the second clock is at 0 the HUD sprites stop being updated and keep their last images,
    // but the message and m_timer below go on.
    if (g_gameState.m_secondClock.m_cur > 0) {
        const TimerInf& clock = g_gameState.m_sceneClock;
        int digits[5];
        frontClockDigits(clock.m_cur, clock.m_frac, digits);
        const int shown[5] = {0, 1, 2, 4, 5};  // sprite 3 is the point
        for (int k = 0; k < 5; k++) m_hud[shown[k]].setImage(m_anm, digits[k] + kImageDigit);
        for (SprtInf& s : m_hud) s.runScript();
        // m_timer starts at 0 in initialize and not in resetHud, so this delay of 120 frames is
        // not repeated on a retry.
        if (m_timer.m_cur >= kFadeFromFrame) {
            m_alpha = frontHudAlpha(g_player ? g_player->m_pos.y : kFadeTopY + kFadeSpanY);
            for (SprtInf& s : m_hud) s.setAlpha(m_alpha);
        }
        // Repeated for every frame the clock stands at the value (a message holds it).
        const int warn = clock.m_cur == kTenSecondsLeft ? 7 : clock.m_cur == kFiveSecondsLeft ? 8 : 0;
        if (warn)
            for (int i = 0; i < kFrontClockSprites; i++) m_hud[i].interrupt(warn);
    }
    // A non-zero result ends the message. msgRunning then turns false, which lets GameInf::calc
    // tick the scene clock again.
    if (m_msg) {
        if (m_msg->run() != 0) endMsg();
        else m_msg->m_runTimer.tick();
    }
    m_timer.tick();
}

void FrontInf::draw() {
    // Nothing of the display goes into a photo being captured.
    if (!g_sprtCtrl || (g_photo && (g_photo->m_flags & kPhotoCapturing))) return;
    // A retry keeps this manager while the set-up thread makes the pause screen anew and resets the
    // scores: both are looked at once it ends.
    const bool settingUp = g_game && (g_game->m_flags & kGameInitialising);
    PauseInf* pause = settingUp ? nullptr : g_pause;
    // The fail and clear screens cover the clock.
    if (!pause || !(pause->isFailScreen() || pause->isClearScreen()))
        for (int i = 0; i < kFrontClockSprites; i++) g_sprtCtrl->drawSprt(&m_hud[i]);
    if (g_photo) g_photo->drawScoreLabels();
    for (int i = kFrontClockSprites; i < kFrontHudSprites; i++) g_sprtCtrl->drawSprt(&m_hud[i]);
    if (!g_ascii || settingUp) return;
    // The HUD alpha goes into the top byte over white, so alpha 64 gives 0x40FFFFFF and the scores
    // fade with the sprites.
    const uint32_t colour = (static_cast<uint32_t>(m_alpha) << 24) | 0x00FFFFFFu;
    g_ascii->setLayerKey(1);
    g_ascii->setFont(kScoreFont);
    g_ascii->setColor(colour);
    // Queued after this frame's key-1 texts were drawn: lasting one more frame shows it once.
    g_ascii->setTiming(0, 1);
    g_ascii->print(Vec3{kHighScoreX, kScoreY, 0.0f}, "%7d", static_cast<int>(g_gameState.m_highScore));
    // Set between the two prints so that it applies to the scene score and not to the high score.
    g_ascii->setAlign(kAsciiAlignEnd);
    g_ascii->print(Vec3{kSceneScoreX, kScoreY, 0.0f}, "%7d", static_cast<int>(g_gameState.m_score));
    g_ascii->resetState();
}

int FrontInf::onCalc(void* self) {
    static_cast<FrontInf*>(self)->calc();
    return 1;
}

int FrontInf::onDraw(void* self) {
    static_cast<FrontInf*>(self)->draw();
    return 1;
}

void installFrontManager() {
    GameManagersInf& m = g_gameManagers;
    GameManagerHooksInf& h = m.m_mgr[kGameMgrFront];
    // A result other than 0 makes createManager report the failure and ends the whole game set-up.
    h.create = [](int, const SceneDataInf*) {
        if (g_front) return 0;  // kept across retries
        return FrontInf::create() ? 0 : -1;
    };
    h.destroy = [] { FrontInf::release(); };
    h.sceneStart = [] {
        if (g_front) g_front->resetHud();
    };
    // Its calc waits for the retry's frame 0 (see the enemies' keepHook); the frame stays drawn.
    h.keepForRetry = [] {
        if (!g_front) return;
        g_front->endMsg();
        if (g_front->m_calcTask) g_front->m_calcTask->setActive(false);
    };
    m.messageRunning = [] { return g_front && g_front->msgRunning(); };
}
