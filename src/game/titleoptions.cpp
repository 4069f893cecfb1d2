// The title's options: four joypad buttons, the music and effect volumes, and back.
#include "game/titleoptions.h"

#include "core/kovinput.h"
#include "core/sound.h"
#include "game/menucursor.h"
#include "game/mother.h"
#include "game/title.h"

namespace {
constexpr int kItemEntries[kTitleOptionButtons] = {0, 2, 1, 3};
constexpr int kFrameScript = 130;
constexpr int kIntEnd = 1;
constexpr int kDigitsPerButton = 2;
constexpr int kHundreds = 100;
constexpr int kTens = 10;

// The options sprite's child of the given script, by its handle.
SprtID optionChild(TitleInf* t, int childScript) { return {t->findChild(kOptionSprtScript, childScript)}; }

void showDigit(TitleInf* t, int childScript, int digit, bool shown) {
    SprtID c = optionChild(t, childScript);
    c.setImage(kOptionDigitImage + digit);
    shown ? c.show() : c.hide();
}
}  // namespace

int optionItemEntry(int item) { return item >= 0 && item < kTitleOptionButtons ? kItemEntries[item] : -1; }

int optionStepVolume(int value, int delta) {
    if (delta < 0) return value > kOptionVolumeStep ? value - kOptionVolumeStep : 0;
    return value < kOptionVolumeMax - kOptionVolumeStep ? value + kOptionVolumeStep : kOptionVolumeMax;
}

void optionAssignButton(int16_t map[4], int item, int button) {
    const int entry = optionItemEntry(item);
    if (entry < 0) return;
    const int16_t previous = map[entry];
    for (int e = 0; e < kTitleOptionButtons; e++)
        if (e != entry && map[e] == button) map[e] = previous;
    map[entry] = static_cast<int16_t>(button);
}

int optionLowestButton(const uint8_t* buttons) {
    if (!buttons) return kTitleNoButton;
    for (int b = 0; b < kTitleNoButton; b++)
        if (buttons[b] & 0x80) return b;
    return kTitleNoButton;
}

void TitleInf::showVolume(int value, int firstChild) {
    if (value < 0) value = 0;
    if (value > kOptionVolumeMax) value = kOptionVolumeMax;
    showDigit(this, firstChild, value / kHundreds, value >= kHundreds);
    showDigit(this, firstChild + 1, value / kTens % kTens, value >= kTens);
    showDigit(this, firstChild + 2, value % kTens, true);
}

void TitleInf::showButtons() {
    for (int item = 0; item < kTitleOptionButtons; item++) {
        const int b = m_optJoypad[kItemEntries[item]];
        const int child = kOptionButtonDigits + kDigitsPerButton * item;
        // An entry of -1 (no button) shows no digits rather than those of a negative number.
        const bool set = b >= 0 && b < kHundreds;
        showDigit(this, child, set ? b / kTens : 0, set);
        showDigit(this, child + 1, set ? b % kTens : 0, set);
    }
}

void TitleInf::refreshOptionItems() {
    for (int item = 0; item < kOptionItemCount; item++) {
        SprtID label = {findChild(kOptionPanelScript, kOptionLabelScript + item)};
        label.setImage(kOptionLabelImage + 2 * item + (item == m_mainCursor.m_cursor ? 1 : 0));
    }
}

void TitleInf::options() {
    const InputInf& in = g_input[0];
    ConfigInf& cfg = g_mother.m_config;
    if (m_subState == 0) {
        g_mother.stopJobThread();
        m_timerA.set(0);
        m_mainCursor.push();
        menuCursorReset(m_mainCursor, kOptionItemCount, 1, 0);
        for (int e = 0; e < kTitleOptionButtons; e++) m_optJoypad[e] = cfg.m_joypadMap[e];
        // A button held on entry is not taken for a new assignment.
        m_optLastButton = optionLowestButton(getJoypadButtons());
        createSprt(kFrameScript);
        createSprt(kOptionPanelScript);
        createSprt(kOptionSprtScript);
        showButtons();
        showVolume(cfg.m_musicVolume, kOptionMusicDigits);
        showVolume(cfg.m_soundVolume, kOptionEffectDigits);
        setSubState(1);
        return;
    }
    if (m_timerA.m_cur < kOptionInputFrames) return;
    if (m_timerA.m_cur == kOptionInputFrames) refreshOptionItems();
    if (menuCursorUpDown(m_mainCursor, in.m_pressed)) {
        refreshOptionItems();
        return;
    }
    const int item = m_mainCursor.m_cursor;
    const uint32_t moving = in.m_pressed | in.m_repeat;
    const int delta = (moving & kBtnLeft) ? -1 : (moving & kBtnRight) ? 1 : 0;
    if (delta != 0 && item == kOptionItemMusic) {
        const int v = optionStepVolume(cfg.m_musicVolume, delta);
        if (v != cfg.m_musicVolume) {
            cfg.m_musicVolume = static_cast<uint8_t>(v);
            g_sound.m_bgmVolume = v;
            g_sound.queueCommand(BGM_CMD_VOLUME, 0, "dummy");
            showVolume(v, kOptionMusicDigits);
        }
    } else if (delta != 0 && item == kOptionItemEffects) {
        const int v = optionStepVolume(cfg.m_soundVolume, delta);
        if (v != cfg.m_soundVolume) {
            cfg.m_soundVolume = static_cast<uint8_t>(v);
            g_sound.m_seVolume = v;
            showVolume(v, kOptionEffectDigits);
        }
    }
    if (item == kOptionItemEffects && m_timerB.m_cur % kOptionSamplePeriod == 0)
        g_sound.playSe(kOptionSampleSe);
    const int button = optionLowestButton(getJoypadButtons());
    if (button != m_optLastButton && button < kTitleNoButton && item < kTitleOptionButtons) {
        g_sound.playSe(kMenuSeDecide);
        optionAssignButton(m_optJoypad, item, button);
        showButtons();
    }
    m_optLastButton = button;
    const bool cancel = (in.m_pressed & kTitleCancel) != 0;
    if (!cancel && !(in.m_pressed & kTitleDecide)) return;
    if (cancel) g_sound.playSe(kMenuSeCancel);
    if (item != kOptionItemBack) return;
    m_mainCursor.pop();
    setState(kTitleMainMenu);
    for (int s : {kFrameScript, kOptionPanelScript, kOptionSprtScript}) interrupt(s, kIntEnd);
    for (int e = 0; e < kTitleOptionButtons; e++)
        cfg.m_joypadMap[e] = g_input[0].m_joypadMap[e] = m_optJoypad[e];
    g_sound.playSe(kMenuSeCancel);
}
