// The player's camera. The frame follows the player toward boss slot 0; a full gauge lets the
// player aim it while the game slows down and the gauge drains; releasing the shot button takes the
// photo, scores what the frame caught and spends film.
#include <cmath>
#include <cstring>
#include <iterator>

#include "core/kovinput.h"
#include "core/playfield.h"
#include "core/sound.h"
#include "game/bullet.h"
#include "game/enemy.h"
#include "game/game.h"
#include "game/laser.h"
#include "game/photo.h"
#include "game/player.h"
#include "game/scene.h"
#include "platform/byteorder.h"

namespace {

constexpr float kGaugeFull = 1.0f;
// The gauge starts at 0.9 in scene 0 and at 0.5 in other scenes; endAimOnEmptyGauge also hands
// back the 0.5.
constexpr float kFirstSceneGauge = 0.9f, kSceneGauge = 0.5f;
constexpr float kStartDistance = 56.0f;
// Share of the remaining gap closed on each follow step: a gap of 50 units becomes 30, then 18, so
// the frame eases in and trails a moving player.
constexpr float kFollowRate = 0.4f;
// Subtracted once per aimStep call without scaling by g_gameSpeed, so slowing the game doesn't
// make a full gauge last longer than about 42 draining steps.
constexpr float kAimDrain = 1.0f / 42.0f;
constexpr int kAimDrainStart = 4;
constexpr int kAimStartWindow = 8;  // frames the shot button may already be held
// Consecutive steps with shot and slow both held before the boost begins; one step without both
// starts the count again.
constexpr int kBoostStart = 5;
constexpr float kAimSlowSpeed = 0.25f, kAimSlowGauge = 0.35f;
// In radians, about 1.7 degrees to either side.
constexpr float kSnapTolerance = 0.03f;
constexpr float kBossMargin = 8.0f;  // bosses count only this far inside the field and the frame
constexpr float kPlayerInsideRadius = 12.0f;
constexpr float kProximityRadius = 22.0f;
constexpr int kEnemyFrameValue = 170;
constexpr int kSpecialSceneA = 70, kSpecialSceneB = 76;
constexpr int kSpecialSceneBonus = 666;
constexpr int kClearShotBonus = 600;
constexpr int kSubjectAloneBonus = 100;
constexpr int kColourGroups = 7;
constexpr int kColourGroupTypeLimit = 17;  // bullet types above this count in no colour group

// Sound effects.
constexpr int kSeBossPhoto = 15, kSePhoto = 17, kSeBoost = 31, kSeReady = 32, kSeShutter = 60, kSeAim = 61,
              kSeBossInFrame = 63, kSeRotateA = 64, kSeRotateB = 65;

const float kFullSize[2] = {192.0f, 256.0f};
// Both size tables are indexed by character, then width and height. aimStep blends from minimum to
// maximum by the gauge, so the frame shrinks as the gauge drains.
const float kMaxSizes[2][2] = {{192.0f, 256.0f}, {256.0f, 144.0f}};
const float kMinSizes[2][2] = {{48.0f, 64.0f}, {230.0f, 130.0f}};
// Indexed by character, then by whether the move is diagonal. The diagonal entry is the straight
// step divided by roughly the square root of 2, which keeps the speed the same in all eight
// directions.
const float kAimStep[2][2] = {{3.3f, 2.3334749f}, {1.0f, 0.70711356f}};  // straight, diagonal
// Gauge spent per photo, by character. Character 0 ends at zero whatever was left, while character
// 1 keeps anything above a half: 0.8 leaves 0.3.
const float kPhotoCost[2] = {1.0f, 0.5f};
constexpr int kEmptyPhotoW = 64, kEmptyPhotoH = 48;  // the empty-gauge photo's frame

// Scripts and images of "photo.anm".
constexpr int kScriptFrame = 22;  // + character
constexpr int kScriptCrosshair = 24, kScriptCorner = 25, kScriptCentre = 29, kScriptReady = 32,
              kScriptNotReady = 33, kScriptFlashBoss = 34, kScriptFlash = 35, kScriptDigits = 37;
constexpr int kImageDigit = 19, kImagePercent = 29;
constexpr int kAimSprts = 5, kCentreSprt = 4;
// The aiming sprites are made from consecutive scripts: the four corners, then the centre.
static_assert(kScriptCorner + kCentreSprt == kScriptCentre);
// Screen offsets from the frame's centre, 9 units apart: hundreds, tens, units, then the percent
// sign.
const Vec3 kDigitOffsets[kCameraDigits] = {
    {-36.0f, -12.0f, 0.0f}, {-27.0f, -12.0f, 0.0f}, {-18.0f, -12.0f, 0.0f}, {-9.0f, -12.0f, 0.0f}};
// Sprite colours are 0xAARRGGBB.
constexpr uint32_t kTintBoss = 0xFFFF2020u, kTintNone = 0xFFFFFFFFu;
// Interrupts of the camera's sprites.
constexpr int kIntDone = 1, kIntOn = 2, kIntOff = 3, kIntCapture = 5;

bool soundAllowed() { return !(gameFlags() & kGameNoDeathSound); }
void playSe(int id) {
    if (soundAllowed()) g_sound.playSe(id);
}
void stopSe(int id) { g_sound.stopSe(id); }
bool messageRunning() { return g_gameManagers.messageRunning && g_gameManagers.messageRunning(); }
// Anything but 1 becomes 0, so the result can index the two-entry tables above.
int character() { return g_gameState.m_character == 1 ? 1 : 0; }
// Tests a crossing, not equality, so the event still fires if the timer steps over n without
// landing on it.
bool justReached(const TimerInf& t, int n) { return t.m_prev < n && t.m_cur >= n; }
float clampF(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }
float angleTo(const Vec3& from, const Vec3& to) { return atan2F(to.y - from.y, to.x - from.x); }
float dist(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return sqrtF(dx * dx + dy * dy);
}
// Rounds down to two decimals, so 1.239 becomes 1.23 and a multiplier is not rounded up past its
// exact value.
float floorHundredth(float x) { return floorF(x * 100.0f) / 100.0f; }
EnemyInf* boss0() { return g_enemyCtrl ? g_enemyCtrl->m_bosses[0] : nullptr; }
// Clears the handle first, so it stays 0 if the animation group isn't loaded. It doesn't delete a
// sprite the handle already names; callers delete or check for one beforehand.
void makeSprt(SprtID* id, int script, const Vec3& screen) {
    id->m_id = 0;
    if (SprtGroupInf* g = animInSlot(kPhotoAnmSlot))
        g_sprtCtrl->createSprt(&id->m_id, &screen, g, script, kCameraSprtLayer, 0);
}
void tint(SprtID& id, uint32_t c) {
    if (SprtInf* s = id.getSprt()) s->setColor(c);
}
// Compares the wrapped difference, so two angles on either side of the half-turn seam still count
// as close.
bool near(float a, float b) { return fabsF(normalizeAngle(angleDiff(a, b))) <= kSnapTolerance; }

// The colour group (1-7) of a bullet colour, or 0.
int colourGroup(int colour) {
    // Colours 1 to 8 pair up: 1 and 2 give group 1, 7 and 8 give group 4.
    if (colour >= 1 && colour <= 8) return (colour + 1) / 2;
    if (colour >= 9 && colour <= 11) return 5;
    if (colour == 12 || colour == 13) return 6;
    if (colour == 14) return 7;
    // Group 0 has its own slot in evaluatePhoto's counts, but the bonus loop starts at 1, so these
    // bullets earn no colour bonus.
    return 0;
}

}  // namespace

// The stored form is a run of little-endian 32-bit words that are copied over the struct as raw
// bits, floats included. This relies on PhotoScoreInf holding only 32-bit fields and filling
// exactly kPhotoBreakdownBytes; adding a field of another width would break the layout on some
// machines.
PhotoScoreInf readPhotoBreakdown(const uint8_t* stored) {
    uint32_t words[kPhotoBreakdownBytes / 4];
    for (size_t i = 0; i < std::size(words); i++) words[i] = readLe32(stored + 4 * i);
    PhotoScoreInf b;
    std::memcpy(&b, words, sizeof b);
    return b;
}

// Inverse of readPhotoBreakdown. The copy takes its length from the word buffer, so the struct
// must be at least that large.
void writePhotoBreakdown(const PhotoScoreInf& b, uint8_t* stored) {
    uint32_t words[kPhotoBreakdownBytes / 4];
    std::memcpy(words, &b, sizeof words);
    for (size_t i = 0; i < std::size(words); i++) writeLe32(stored + 4 * i, words[i]);
}

// Quarter speed while the gauge is at 0.35 or more, then a straight climb to normal speed at zero.
// A gauge of 0.175 gives 0.25 + 0.75 * 0.5 = 0.625. The two parts meet at 0.35, so the speed
// doesn't jump.
float aimingGameSpeed(float gauge) {
    if (gauge >= kAimSlowGauge) return kAimSlowSpeed;
    return kAimSlowSpeed + (1.0f - kAimSlowSpeed) * (kAimSlowGauge - gauge) / kAimSlowGauge;
}

float snapFrameAngle(float angle) {
    // A half turn can arrive as plus or minus pi, so both are tested and both return the one value
    // normalizeAngle gives for pi.
    if (near(angle, kPi) || fabsF(normalizeAngle(angle + kPi)) <= kSnapTolerance) return normalizeAngle(kPi);
    if (near(angle, kPi / 2)) return kPi / 2;
    if (near(angle, -kPi / 2)) return -kPi / 2;
    if (near(angle, 0.0f)) return 0.0f;
    return angle;
}

// Worth depends on age first, then speed. A bullet younger than 8 frames counts half; from 8 to 15
// the divisor falls from 2 towards 1. Value 100 at age 12 is divided by 1.5 and gives 66; at speed
// 3 it then gains (3 - 2) * 66 and ends at 132. The truncation after each stage makes the order
// matter.
int bulletPhotoValue(int value, float age, float speed) {
    const int frames = static_cast<int>(age);
    int v = value;
    if (frames < 8) v = v / 2;
    else if (frames < 16) v = static_cast<int>(static_cast<float>(v) / (1.0f + (16.0f - age) * 0.125f));
    if (speed >= 6.0f) v *= 4;
    else if (speed >= 2.0f) v += static_cast<int>((speed - 2.0f) * static_cast<float>(v));
    return v;
}

void PlayerInf::releaseCameraSprts() {
    PlayerCameraInf& c = m_camera;
    for (SprtID* id : {&c.m_frameSprt, &c.m_crosshairSprt, &c.m_readySprt, &c.m_notReadySprt})
        id->deleteSprt();
    deleteAimSprts();
}

void PlayerInf::deleteAimSprts() {
    for (SprtID& id : m_camera.m_aimSprts) id.deleteSprt();
}

void PlayerInf::initCamera() {
    // Has to come before the reset below, which overwrites the handles; without it the old sprites
    // would stay alive with nothing left to delete them.
    releaseCameraSprts();
    PlayerCameraInf& c = m_camera;
    c = PlayerCameraInf{};
    const int ch = character();
    c.m_state = kCameraFollow;
    c.m_distance = kStartDistance;
    c.m_direction = -kPi / 2;
    c.m_prevPlayerPos = m_pos;
    c.m_gauge = g_gameState.m_sceneId == 0 ? kFirstSceneGauge : kSceneGauge;
    c.m_stateTimer.set(0);
    c.m_chargeTimer.set(0);
    c.m_displayTimer.set(0);
    for (int i = 0; i < 2; i++) {
        c.m_maxSize[i] = kMaxSizes[ch][i];
        c.m_minSize[i] = kMinSizes[ch][i];
    }
    c.m_requiredPhotos = sceneRequiredPhotos(ch);
    // With this flag set, cameraCommonStep brings up the not-ready display once even though the
    // ready display was never shown.
    c.m_flags = kCameraFirstDisplay;
    c.m_frameCentre = {0.0f, 400.0f, 0.0f};
    c.m_armed = 1;
    const Vec3 at = playfieldToScreenFlat(c.m_frameCentre);
    makeSprt(&c.m_crosshairSprt, kScriptCrosshair, at);
    makeSprt(&c.m_frameSprt, kScriptFrame + ch, at);
    SprtGroupInf* g = animInSlot(kPhotoAnmSlot);
    // The digits start as 1, 0, 0 and a percent sign; updateCameraSprts replaces the first three
    // with the real gauge.
    const int images[kCameraDigits] = {kImageDigit + 1, kImageDigit, kImageDigit, kImagePercent};
    for (int i = 0; i < kCameraDigits; i++) {
        SprtInf& d = m_gaugeDigits[i];
        d.reset();
        m_digitShown[i] = true;
        // Without the group the digit keeps no script, and the update, interrupt and draw loops
        // all skip digits that have none.
        if (!g) continue;
        d.resetWithScript(g, kScriptDigits);
        d.setImage(g, images[i]);
        d.m_entityPos = {at.x + kDigitOffsets[i].x, at.y + kDigitOffsets[i].y, 0.0f};
    }
}

void PlayerInf::interruptCameraDisplay(int n) {
    PlayerCameraInf& c = m_camera;
    c.m_frameSprt.interrupt(n);
    c.m_crosshairSprt.interrupt(n);
    for (SprtInf& d : m_gaugeDigits)
        if (d.hasScript()) d.interrupt(n);
}

// Runs after the state step in updateCamera, so sprites take the position and angle settled in the
// same update. The aiming sprites are left out because aimStep places them itself.
void PlayerInf::updateCameraSprts() {
    PlayerCameraInf& c = m_camera;
    const Vec3 at = playfieldToScreenFlat(c.m_frameCentre);
    c.m_frameSprt.setRotation(c.m_frameAngle);
    for (SprtID* id : {&c.m_frameSprt, &c.m_crosshairSprt, &c.m_readySprt, &c.m_notReadySprt}) {
        id->setPos(at);
        if (g_photo && (g_photo->m_flags & kPhotoCapturing)) id->interrupt(kIntCapture);
    }
    SprtGroupInf* g = animInSlot(kPhotoAnmSlot);
    if (!g) return;
    const int d = static_cast<int>(c.m_gauge * 100.0f);
    // Each entry still carries its higher digits, and the modulo below picks the last one. At 50
    // percent the entries are 0, 5 and 50: the hundreds digit is hidden, then 5 and 0 are shown.
    // At 100 they are 1, 10 and 100, so the zero in the tens place stays visible.
    const int shown[3] = {d / 100, d / 10, d};
    for (int i = 0; i < kCameraDigits; i++) {
        SprtInf& s = m_gaugeDigits[i];
        if (!s.hasScript()) continue;
        s.m_entityPos = {at.x + kDigitOffsets[i].x, at.y + kDigitOffsets[i].y, 0.0f};
        // Leading zeros stay blank rather than showing what the digit held before.
        if (i < 2) m_digitShown[i] = shown[i] != 0;
        if (i < 3 && m_digitShown[i]) s.setImage(g, kImageDigit + shown[i] % 10);
        // The digits are held by the player rather than created through the sprite controller, so
        // their scripts are advanced here and drawCamera draws them.
        s.runScript();
    }
}

int sceneRequiredPhotos(int character) {
    // With no current scene, or a count outside 1 to kMaxRequiredPhotos, the maximum is used. The
    // result is thus at least 1, and a scene can't clear before a boss has been photographed.
    const int n = g_currentScene ? g_currentScene->m_requiredPhotos[character & 1] : kMaxRequiredPhotos;
    return n < 1 || n > kMaxRequiredPhotos ? kMaxRequiredPhotos : n;
}

void PlayerInf::drawCamera() {
    const uint32_t flags = gameFlags();
    // The digits are drawn directly, so they are also left out of capture frames; the managed
    // sprites below are hidden only while a photo waits or the game initialises.
    if (!(flags & (kGamePhotoWaits | kGameCaptureFrame | kGameInitialising)) && g_sprtCtrl)
        for (SprtInf& d : m_gaugeDigits)
            if (d.hasScript() && m_digitShown[&d - m_gaugeDigits]) g_sprtCtrl->drawSprtNow(&d);
    PlayerCameraInf& c = m_camera;
    const bool hide = flags & (kGamePhotoWaits | kGameInitialising);
    SprtID* managed[] = {&c.m_frameSprt,    &c.m_crosshairSprt, &c.m_readySprt,
                         &c.m_notReadySprt, &c.m_aimSprts[0],   &c.m_aimSprts[1],
                         &c.m_aimSprts[2],  &c.m_aimSprts[3],   &c.m_aimSprts[4]};
    for (SprtID* id : managed) {
        if (!id->m_id) continue;
        if (hide) id->hide();
        else id->show();
    }
}

// The order matters: rotation input first, then the frame angle built from it, then the state's
// step, the sprites, and the timers last. A timer set to 0 inside a step has therefore already
// ticked once when the next update reads it.
void PlayerInf::updateCamera() {
    PlayerCameraInf& c = m_camera;
    c.m_prevFrameAngle = c.m_frameAngle;
    if (g_input[0].m_gamePressed & kBtnSecond) {
        const float r = c.m_rotation;
        int se;
        // Each press moves on a quarter turn: 0, pi/2, -pi, -pi/2 and back to 0. The limits lie
        // between those values, so rounding in the stored angle can't pick the wrong step.
        if (r < -9.0f * kPi / 16 || r > 15.0f * kPi / 16) c.m_rotation = -kPi / 2, se = kSeRotateB;
        else if (r < -kPi / 16) c.m_rotation = 0.0f, se = kSeRotateA;
        else if (r < 7.0f * kPi / 16) c.m_rotation = kPi / 2, se = kSeRotateB;
        else c.m_rotation = -kPi, se = kSeRotateA;
        g_sound.playSe(se);
    }
    // Recomputed in every state, so the angle snapPhoto rounds lasts only for that photo. While
    // aiming, m_direction stays put and only the rotation button turns the frame.
    c.m_frameAngle = normalizeAngle(c.m_rotation + c.m_direction);
    switch (c.m_state) {
        case kCameraFollow:
            followFrame();
            cameraCommonStep();
            break;
        case kCameraAiming: aimStep(); break;
        case kCameraTaken:
            // The sound and flash wait until the state timer reaches 20. kCameraBossCaught still
            // holds the result of the last photo, because this state neither charges nor
            // evaluates.
            if (justReached(c.m_stateTimer, 20)) {
                if (m_direction < 3 || m_direction > 8) m_sprt.startScript(m_anm, 0);
                const bool boss = c.m_flags & kCameraBossCaught;
                if (boss) {
                    if (soundAllowed()) g_sound.playSeAt(kSeBossPhoto, c.m_frameCentre.x);
                } else {
                    playSe(kSePhoto);
                }
                SprtID flash;
                makeSprt(&flash, boss ? kScriptFlashBoss : kScriptFlash, playfieldToScreenFlat(m_pos));
            }
            // Neither following nor charging happens in this state. Recovering then charges again
            // with the frame at rest, and aiming stays blocked until the state is back to
            // following.
            if (c.m_stateTimer.m_cur >= 60) {
                c.m_state = kCameraRecovering;
                c.m_stateTimer.set(0);
            }
            break;
        case kCameraRecovering:
            if (c.m_stateTimer.m_cur >= 20) c.m_state = kCameraFollow;
            cameraCommonStep();
            break;
        case kCameraDone:
            c.m_gauge = 0.0f;
            c.m_frameSprt.interrupt(kIntDone);
            c.m_crosshairSprt.interrupt(kIntDone);
            // Zeroing the handles after the interrupt lets the sprites finish their scripts on
            // their own; later updates no longer reach them through the camera.
            c.m_frameSprt.m_id = c.m_crosshairSprt.m_id = 0;
            break;
        default: break;
    }
    updateCameraSprts();
    c.m_stateTimer.tick();
    c.m_displayTimer.tick();
}

// Picks a target point, moves the frame part of the way there, then updates m_direction, which
// updateCamera turns into the frame angle on its next call. The target is the player during a
// boost, a point 64 units above the player without a boss, and otherwise a point m_distance away
// from the player.
void PlayerInf::followFrame() {
    PlayerCameraInf& c = m_camera;
    EnemyInf* boss = boss0();
    if (c.m_flags & kCameraBoosting) {
        c.m_target = m_pos;
        c.m_frameCentre.x += (c.m_target.x - c.m_frameCentre.x) * kFollowRate;
        c.m_frameCentre.y += (c.m_target.y - c.m_frameCentre.y) * kFollowRate;
        if (boss) c.m_direction = angleTo(m_pos, boss->m_data.pos());
    } else {
        if (!boss) {
            c.m_offset = {0.0f, -64.0f, 0.0f};
        } else {
            const Vec3 bp = boss->m_data.pos();
            if (m_moveMode == kMoveSlowShot) {
                c.m_distance = kStartDistance;
            } else if (m_moveMode == kMoveSlow) {
                // Steers the frame's distance towards the boss's distance, 2 units at a time: with
                // the frame 60 away and the boss 100 away, the new distance is 62. The clamp keeps
                // it between 56 and 88.
                const float d1 = dist(m_pos, c.m_frameCentre), d2 = dist(m_pos, bp);
                c.m_distance = d2 > d1 ? d1 + 2.0f : d2 < d1 ? d1 - 2.0f : d1;
                c.m_distance = clampF(c.m_distance, 56.0f, 88.0f);
            } else if (c.m_distance >= 48.0f) {
                c.m_distance -= 1.0f;
            } else if (c.m_distance >= 44.0f) {
                c.m_distance += 1.0f;
            }
            if (m_moveMode == kMoveNormal && character() == 0) {
                const float mx = m_pos.x - c.m_prevPlayerPos.x, my = m_pos.y - c.m_prevPlayerPos.y;
                // Character 0's frame leads in the direction of movement. When the squared
                // movement is below 0.1 the angle of so small a step means little, so the frame
                // turns towards the boss instead.
                const float a = mx * mx + my * my >= 0.1f ? atan2F(my, mx) : angleTo(m_pos, bp);
                const float diff = normalizeAngle(a - c.m_direction);
                const float ad = fabsF(diff);
                // The larger the turn, the smaller the share taken per step, so a reversal swings
                // round gradually. A difference of pi/2 moves by 6 percent of itself, one of 0.1
                // by 23 percent. The limits are 5, 4, 3 and 2 sixteenths of pi.
                const float k = ad >= 0.9817477f   ? 0.06f
                                : ad >= kPi / 4    ? 0.08f
                                : ad >= 0.5890486f ? 0.12f
                                : ad >= kPi / 8    ? 0.15f
                                                   : 0.23f;
                c.m_direction += diff * k;
                c.m_offset = {cosF(c.m_direction) * c.m_distance, sinF(c.m_direction) * c.m_distance, 0.0f};
            } else {
                const float a = angleTo(m_pos, bp);
                c.m_offset = {cosF(a) * c.m_distance, sinF(a) * c.m_distance, 0.0f};
                c.m_direction = a;
            }
            c.m_prevPlayerPos = m_pos;
        }
        c.m_target = {m_pos.x + c.m_offset.x, m_pos.y + c.m_offset.y, 0.0f};
        c.m_frameCentre.x += (c.m_target.x - c.m_frameCentre.x) * kFollowRate;
        c.m_frameCentre.y += (c.m_target.y - c.m_frameCentre.y) * kFollowRate;
        // Uses the frame's eased position, not its target, so the angle matches where the frame is
        // seen to be.
        if (m_moveMode != kMoveNormal) c.m_direction = angleTo(m_pos, c.m_frameCentre);
    }
    c.m_frameCentre.x = clampF(c.m_frameCentre.x, -176.0f, 176.0f);
    c.m_frameCentre.y = clampF(c.m_frameCentre.y, 16.0f, 432.0f);
}

// Shared by the following and recovering states: charges the gauge, switches the ready display,
// then checks whether aiming may begin. Charging comes first, so a gauge that fills in this step
// can be used at once.
void PlayerInf::cameraCommonStep() {
    PlayerCameraInf& c = m_camera;
    chargeFilm();
    if (c.m_displayTimer.m_cur >= 60) {
        if (c.m_gauge >= kGaugeFull) {
            if (c.m_flags != kCameraReadyShown) {
                c.m_flags = (c.m_flags | kCameraReadyShown) & ~kCameraFirstDisplay;
                playSe(kSeReady);
                c.m_notReadySprt.deleteSprt();
                if (!c.m_readySprt.getSprt())
                    makeSprt(&c.m_readySprt, kScriptReady, playfieldToScreenFlat(c.m_frameCentre));
                interruptCameraDisplay(kIntOn);
            }
            // countBossesInFrame reads m_frameSize, so the full size must be in place before the
            // tint is chosen.
            c.m_frameSize = {kFullSize[0], kFullSize[1], 0.0f};
            tint(c.m_frameSprt, countBossesInFrame(nullptr) > 0 ? kTintBoss : kTintNone);
        } else if (c.m_flags & (kCameraReadyShown | kCameraFirstDisplay)) {
            c.m_readySprt.deleteSprt();
            if (!c.m_notReadySprt.getSprt())
                makeSprt(&c.m_notReadySprt, kScriptNotReady, playfieldToScreenFlat(c.m_frameCentre));
            interruptCameraDisplay(kIntOff);
            c.m_flags &= ~(kCameraReadyShown | kCameraFirstDisplay);
            tint(c.m_frameSprt, kTintNone);
        }
    }
    if (messageRunning()) return;
    const InputInf& in = g_input[0];
    const uint32_t held = in.m_gameCur;
    if (in.m_gamePressed & kBtnShot) c.m_armed = 1;
    if (!(held & kBtnShot)) c.m_armed = 0;
    else if (held & kBtnSlow) c.m_armed = 1;
    const uint32_t shotHold = in.m_holdCount[32 + 0];
    // A press made up to 8 frames early still counts, so pressing just before the gauge fills
    // starts the aim. A longer hold, such as one kept through a boost, needs a new press.
    const bool shotFresh = (in.m_gamePressed & kBtnShot) ||
                           ((held & kBtnShot) && shotHold <= static_cast<uint32_t>(kAimStartWindow));
    if (!(c.m_flags & kCameraBoosting) && c.m_gauge >= kGaugeFull && shotFresh && !(held & kBtnSlow) &&
        c.m_armed && c.m_state == kCameraFollow) {
        c.m_state = kCameraAiming;
        c.m_stateTimer.set(0);
        // Lets the boss-in-frame sound play again in each new aim.
        c.m_flags &= ~kCameraBossSoundPlayed;
        const Vec3 at = playfieldToScreenFlat(c.m_frameCentre);
        for (int i = 0; i < kAimSprts; i++) makeSprt(&c.m_aimSprts[i], kScriptCorner + i, at);
        c.m_readySprt.deleteSprt();
        c.m_notReadySprt.deleteSprt();
        playSe(kSeAim);
        if (g_photo) g_photo->interruptFrameSprts();
        // Set before the call so that, with no boss in view, aimingVisuals sees a change and sends
        // the off interrupt to the new sprites. With a boss in view they stay as created.
        c.m_flags |= kCameraAimShowsBoss;
        aimingVisuals();
    }
}

// Adds to the gauge at one of two rates, both scaled by game speed. Holding shot and slow together
// boosts it; otherwise a slower rate applies. A boosted step returns before the normal charge
// unless it overfills the gauge.
void PlayerInf::chargeFilm() {
    PlayerCameraInf& c = m_camera;
    const float s = g_gameSpeed;
    const uint32_t held = g_input[0].m_gameCur;
    const bool both = (held & kBtnShot) && (held & kBtnSlow) && !messageRunning();
    bool boosted = false;
    if (c.m_flags & kCameraBoosting) {
        if (!soundAllowed()) stopSe(kSeBoost);
        c.m_boostCounter++;
        if (both) {
            boosted = true;
        } else {
            c.m_flags &= ~kCameraBoosting;
            c.m_boostCounter = 0;
            stopSe(kSeBoost);
        }
    } else if (c.m_gauge < kGaugeFull) {
        if (both) {
            if (++c.m_boostCounter >= kBoostStart) {
                c.m_flags |= kCameraBoosting;
                playSe(kSeBoost);
                // The timer doesn't tick during a boost, so normal charging afterwards begins
                // again at its slowest rate.
                c.m_chargeTimer.set(0);
                boosted = true;
            }
        } else {
            c.m_boostCounter = 0;
        }
    }
    if (boosted) {
        const int e = c.m_boostCounter;
        // The boost rate climbs from 0.00125 towards 0.005 per step over 70 steps; at a count of
        // 35 it is 0.003125. The ramp ends exactly at the constant rate, so there is no jump.
        c.m_gauge += e < 70 ? s * (0.00125f + 3.0f * static_cast<float>(e) / 800.0f / 70.0f) : s * 0.005f;
        if (c.m_gauge <= kGaugeFull) return;
        c.m_flags &= ~kCameraBoosting;
        c.m_boostCounter = 0;
        stopSe(kSeBoost);
        c.m_gauge = kGaugeFull;
    }
    const float t = c.m_chargeTimer.m_frac;
    // Normal charging ramps from 0.000625 to 0.001875 per step over 60 timer units. At 30 it is
    // 0.00125.
    c.m_gauge += c.m_chargeTimer.m_cur < 60 ? s * (0.000625f + t / 800.0f / 60.0f) : s * 0.001875f;
    if (c.m_gauge > kGaugeFull) c.m_gauge = kGaugeFull;
    c.m_chargeTimer.tick();
}

// Moves and resizes the frame, places its sprites, then handles the ways the aim can end. Release
// is tested before the drain, so letting go on the last step still takes a scored photo with the
// size just computed.
void PlayerInf::aimStep() {
    PlayerCameraInf& c = m_camera;
    const int ch = character();
    const int32_t dir = directionFromButtons(g_input[0].m_gameCur);
    static const int8_t kStep[9][2] = {{0, 0},   {0, -1}, {0, 1},  {-1, 0}, {1, 0},
                                       {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    const float step = kAimStep[ch][dir >= 5 ? 1 : 0];
    // The step isn't scaled by game speed, so the frame keeps its pace while the field slows.
    // These limits differ from followFrame's: a frame that had followed up to y 16 is brought to
    // 32 by the first aiming step.
    c.m_frameCentre.x = clampF(c.m_frameCentre.x + kStep[dir][0] * step, -184.0f, 184.0f);
    c.m_frameCentre.y = clampF(c.m_frameCentre.y + kStep[dir][1] * step, 32.0f, 432.0f);
    for (int i = 0; i < 2; i++) {
        // For character 0 at half gauge the width is 48 + 144 * 0.5 = 120 and the height 64 + 192
        // * 0.5 = 160.
        const float v = c.m_minSize[i] + (c.m_maxSize[i] - c.m_minSize[i]) * c.m_gauge;
        (i == 0 ? c.m_frameSize.x : c.m_frameSize.y) = v;
    }
    const float hw = c.m_frameSize.x / 2.0f, hh = c.m_frameSize.y / 2.0f;
    // The order must match the four consecutive corner scripts, since corner i is drawn by aiming
    // sprite i.
    const float corners[4][2] = {{hw, -hh}, {-hw, -hh}, {hw, hh}, {-hw, hh}};
    const float ca = cosF(c.m_frameAngle), sa = sinF(c.m_frameAngle);
    const Vec3 at = playfieldToScreenFlat(c.m_frameCentre);
    for (int i = 0; i < 4; i++) {
        const float x = corners[i][0], y = corners[i][1];
        c.m_aimSprts[i].setPos({at.x + x * ca - y * sa, at.y + x * sa + y * ca, 0.0f});
        c.m_aimSprts[i].setRotation(c.m_frameAngle);
    }
    c.m_aimSprts[kCentreSprt].setPos(at);
    if (SprtInf* s = c.m_aimSprts[kCentreSprt].getSprt()) s->setScale(2.0f * c.m_gauge, 2.0f * c.m_gauge);
    if (g_input[0].m_gameReleased & kBtnShot) {
        snapPhoto();
        return;
    }
    if (c.m_stateTimer.m_cur >= kAimDrainStart) {
        c.m_gauge -= kAimDrain;
        if (c.m_gauge <= 0.0f) {
            endAimOnEmptyGauge();
            return;
        }
    }
    if (!soundAllowed()) stopSe(kSeAim);
    aimingVisuals();
    // Reached only while the aim goes on; both ways out above put the speed back to 1 themselves.
    g_gameSpeed = aimingGameSpeed(c.m_gauge);
}

void PlayerInf::aimingVisuals() {
    PlayerCameraInf& c = m_camera;
    // The extra pi/8 centres each of the eight 45-degree sectors on its direction. A frame
    // straight above gives -pi/2 + pi/8, which wraps to 13pi/8; divided by pi/4 that is 6.5, so
    // sector 6 and image 30.
    float a = angleTo(m_pos, c.m_frameCentre) + kPi / 8;
    if (a < 0.0f) a += 2.0f * kPi;
    if (m_anm) {
        m_sprt.startScript(m_anm, 5);
        m_sprt.setImage(m_anm, 24 + static_cast<int>(a / (kPi / 4)) % 8);
    }
    if (countBossesInFrame(nullptr) > 0) {
        // The sound plays once when a boss enters the frame. The flag is cleared as soon as none
        // is inside, so a boss that comes back triggers it again.
        if (!(c.m_flags & kCameraBossSoundPlayed)) {
            playSe(kSeBossInFrame);
            c.m_flags |= kCameraBossSoundPlayed;
        }
        if (!(c.m_flags & kCameraAimShowsBoss)) {
            tint(c.m_frameSprt, kTintBoss);
            for (SprtID& id : c.m_aimSprts) id.interrupt(kIntOn);
            c.m_flags |= kCameraAimShowsBoss;
        }
    } else {
        c.m_flags &= ~kCameraBossSoundPlayed;
        if (c.m_flags & kCameraAimShowsBoss) {
            tint(c.m_frameSprt, kTintNone);
            for (SprtID& id : c.m_aimSprts) id.interrupt(kIntOff);
            c.m_flags &= ~kCameraAimShowsBoss;
        }
    }
}

// The gauge ran out before the button was released: a small photo with an empty score is taken,
// and neither photo counter goes up. The gauge returns to a half instead of paying the photo cost.
void PlayerInf::endAimOnEmptyGauge() {
    PlayerCameraInf& c = m_camera;
    deleteAimSprts();
    if (g_photo)
        g_photo->takePhoto(c.m_frameCentre, kPhotoOtherIndex, kEmptyPhotoW, kEmptyPhotoH, c.m_frameAngle, 0,
                           PhotoScoreInf{}, 0);
    c.m_gauge = kSceneGauge;
    g_gameSpeed = 1.0f;
    c.m_stateTimer.set(0);
    // Makes the taken state use the plain sound and flash rather than the boss ones left from an
    // earlier photo.
    c.m_flags &= ~kCameraBossCaught;
    c.m_state = kCameraTaken;
    stopSe(kSeAim);
}

// Gathers what the frame holds, scores it, hands the photo over and then pays for it. Proximity is
// measured first, before evaluatePhoto calls photograph() on the caught bullets.
void PlayerInf::snapPhoto() {
    PlayerCameraInf& c = m_camera;
    deleteAimSprts();
    int proximity = g_bullet ? g_bullet->proximityScore(m_pos, kProximityRadius) : 0;
    if (g_laser) proximity += g_laser->proximityScore(m_pos, kProximityRadius);
    // Snapped before the laser, enemy and bullet tests so that they, the score and the picture all
    // use one angle.
    c.m_frameAngle = snapFrameAngle(c.m_frameAngle);
    // Reset per photo: the laser and enemy counts are given this field by pointer, and
    // evaluatePhoto grants the clear shot only if it is still zero.
    c.m_obstruction = 0;
    const float frameSize[3] = {c.m_frameSize.x, c.m_frameSize.y, 0.0f};
    const int laserParts =
        g_laser ? g_laser->countInRect(c.m_frameCentre, frameSize, c.m_frameAngle, &c.m_obstruction) : 0;
    int enemies = 0;
    if (g_enemyCtrl) {
        enemies =
            g_enemyCtrl->countInFrame({c.m_frameCentre.x, c.m_frameCentre.y},
                                      {c.m_frameSize.x, c.m_frameSize.y}, c.m_frameAngle, &c.m_obstruction);
    }
    const float size[3] = {c.m_frameSize.x, c.m_frameSize.y, 0.0f};
    BulletDataInf* bullets =
        g_bullet ? g_bullet->collectInRect(c.m_frameCentre, size, c.m_frameAngle) : nullptr;
    PhotoScoreInf score;
    evaluatePhoto(&score, bullets, enemies, laserParts, proximity);
    // Valid only after evaluatePhoto, which sets or clears this flag for the current photo.
    const bool boss = c.m_flags & kCameraBossCaught;
    if (g_photo)
        g_photo->takePhoto(c.m_frameCentre, boss ? c.m_bossPhotos : kPhotoOtherIndex,
                           static_cast<int>(c.m_frameSize.x), static_cast<int>(c.m_frameSize.y),
                           c.m_frameAngle, score.m_total, score, 1);
    if (boss) c.m_bossPhotos++;
    c.m_totalPhotos++;
    c.m_gauge -= kPhotoCost[character()];
    if (c.m_gauge < 0.0f) c.m_gauge = 0.0f;
    // Only boss photos count towards the scene's goal. The one that meets it empties the gauge and
    // ends the camera's work in kCameraDone.
    if (c.m_bossPhotos < c.m_requiredPhotos) {
        c.m_state = kCameraTaken;
    } else {
        c.m_gauge = 0.0f;
        c.m_state = kCameraDone;
        sceneCleared();
    }
    g_gameSpeed = 1.0f;
    c.m_stateTimer.set(0);
    stopSe(kSeAim);
    playSe(kSeShutter);
}

// Changes no state, so it serves both the tint on each step and the final score. Over several
// bosses the nearest distance and the highest countdown ratio are kept, while position and size
// come from the last one counted in slot order. Pass null when only the count is needed.
int PlayerInf::countBossesInFrame(BossesInFrameInf* out) {
    const PlayerCameraInf& c = m_camera;
    BossesInFrameInf r;
    int count = 0;
    for (int i = 0; g_enemyCtrl && i < kEnemyBossSlots; i++) {
        EnemyInf* e = g_enemyCtrl->m_bosses[i];
        if (!e || (e->m_data.m_flags & (kEnemyHidden | kEnemyNoPhotoBoss))) continue;
        const Vec3 p = e->m_data.pos();
        if (p.x - kBossMargin < kPlayfieldLeft || p.x + kBossMargin > kPlayfieldRight ||
            p.y - kBossMargin < kPlayfieldTop || p.y + kBossMargin > kPlayfieldBottom)
            continue;
        if (!insideCircleRotRect(c.m_frameCentre.x, c.m_frameCentre.y, c.m_frameSize.x, c.m_frameSize.y,
                                 c.m_frameAngle, p.x, p.y, kBossMargin))
            continue;
        count++;
        const float d = dist(p, c.m_frameCentre);
        if (d < r.m_nearest) r.m_nearest = d;
        const EnemyDataInf& ed = e->m_data;
        // Share of the countdown still left, or 0 when none is running; the duration test also
        // prevents a division by zero.
        const float ratio = ed.m_countdownDuration > 0 && ed.m_countdown.m_cur >= 1
                                ? ed.m_countdown.m_frac / static_cast<float>(ed.m_countdownDuration)
                                : 0.0f;
        if (ratio > r.m_countdownRatio) r.m_countdownRatio = ratio;
        r.m_pos = p;
        SprtInf* s = e->mainSprt();
        r.m_width = s && s->m_image ? s->m_image->m_width : 0.0f;
        r.m_height = s && s->m_image ? s->m_image->m_height : 0.0f;
    }
    if (out) *out = r;
    return count;
}

// Builds the breakdown in stages: bullet values and the base, flat bonuses added to the sum, then
// multipliers over the whole sum. It also updates kCameraBossCaught and marks the caught bullets,
// so it must run once per photo.
void PlayerInf::evaluatePhoto(PhotoScoreInf* b, BulletDataInf* bullets, int enemies, int laserParts,
                              int proximity) {
    PlayerCameraInf& c = m_camera;
    *b = PhotoScoreInf{};
    b->m_proximity = proximity;
    b->m_flags = kPhotoAlways;
    BossesInFrameInf bi;
    const bool boss = countBossesInFrame(&bi) > 0;
    if (boss) {
        c.m_flags |= kCameraBossCaught;
        b->m_flags |= kPhotoBoss;
    } else {
        c.m_flags &= ~kCameraBossCaught;
    }
    bool clear = c.m_obstruction == 0;
    int sumValues = 0;
    int groups[kColourGroups + 1] = {};
    for (BulletDataInf* d = bullets; d; d = d->m_photoNext) {
        b->m_objectCount++;
        if (boss && clear) {
            const float r = d->imageWidth() / 3.0f;
            // A bullet spoils the clear shot when it overlaps a box three quarters the size of the
            // boss's image, widened by a third of the bullet's own width. A boss 64 wide and a
            // bullet 24 wide collide within 24 + 8 = 32 units across, and the vertical test must
            // hold too.
            const float hw = bi.m_width * 0.75f / 2.0f, hh = bi.m_height * 0.75f / 2.0f;
            if (fabsF(d->m_pos.x - bi.m_pos.x) < hw + r && fabsF(d->m_pos.y - bi.m_pos.y) < hh + r)
                clear = false;
        }
        const int value = d->m_typeEntry ? d->m_typeEntry->m_photoValue : 0;
        sumValues += bulletPhotoValue(value, d->m_age.m_frac, d->m_speed);
        if (d->m_type <= kColourGroupTypeLimit) groups[colourGroup(d->m_color)]++;
        // Called after the value has been read, and it must leave m_photoNext intact because the
        // loop follows that link next.
        d->photograph();
    }
    b->m_objectCount += enemies + laserParts;
    const int frameValue = g_enemyCtrl ? g_enemyCtrl->m_frameValue : 0;
    const int laserPoints = g_laser ? g_laser->m_photoPoints : 0;
    const float multiplier = g_photo ? g_photo->m_scoreMultiplier : 1.0f;
    b->m_base = static_cast<int>(
        static_cast<float>(sumValues + laserPoints + frameValue + kEnemyFrameValue * enemies) * multiplier);
    int sum = b->m_base;
    const float n = bi.m_nearest;
    // Full 2.0 within 8 units of the frame's centre, falling evenly to 1.2 at 96; a boss 52 away
    // gives about 1.6.
    b->m_distanceMul = floorHundredth(n <= 8.0f ? 2.0f : n < 96.0f ? 2.0f - (n - 8.0f) / 88.0f * 0.8f : 1.2f);
    const float r = bi.m_countdownRatio;
    if (r > 0.0f) b->m_flags |= kPhotoTiming;
    // Rises from 1.2 to 1.5 at a ratio of 0.8; 0.4 gives about 1.35. It is stored even with no
    // countdown, but applied only when kPhotoTiming is set.
    b->m_timingMul = floorHundredth(r < 0.8f ? 1.2f + 0.3f * r / 0.8f : 1.5f);
    if (insideCircleRotRect(c.m_frameCentre.x, c.m_frameCentre.y, c.m_frameSize.x, c.m_frameSize.y,
                            c.m_frameAngle, m_pos.x, m_pos.y, kPlayerInsideRadius))
        b->m_flags |= boss ? kPhotoPlayerWithBoss : kPhotoPlayerInside;
    if (boss && (g_gameState.m_sceneId == kSpecialSceneA || g_gameState.m_sceneId == kSpecialSceneB)) {
        b->m_flags |= kPhotoSpecialScene;
        sum += kSpecialSceneBonus;
    }
    if (boss && clear) {
        b->m_flags |= kPhotoClearShot;
        b->m_clearShotBonus = kClearShotBonus;
        sum += kClearShotBonus;
    }
    if (b->m_objectCount == 0) {
        // The player-inside flag is set only without a boss, so this covers either subject caught
        // with no bullets, lasers or enemies.
        if (boss || (b->m_flags & kPhotoPlayerInside)) {
            b->m_flags |= kPhotoSubjectAlone;
            sum += kSubjectAloneBonus;
        } else {
            b->m_flags |= kPhotoEmpty;
        }
    }
    if (boss) {
        // Both angles point at the player, one from the boss and one from the frame's centre. With
        // y growing downward, pi/2 means the player is below.
        const float A = normalizeAngle(angleTo(bi.m_pos, m_pos));
        const float F = normalizeAngle(angleTo(c.m_frameCentre, m_pos));
        const int ch = character();
        float d = ch == 0 ? fabsF(normalizeAngle(c.m_frameAngle - normalizeAngle(A - kPi / 2)))
                          : fabsF(normalizeAngle(c.m_frameAngle - A));
        // A rectangle looks the same after half a turn, so the difference folds back into 0 to
        // pi/2.
        if (d >= kPi / 2) d = kPi - d;
        // Character 0 is measured against the perpendicular of the boss-player line, character 1
        // against the line itself. A quarter turn away gives the peak, 1.3 or 1.7; near alignment
        // the value starts at 0.98 and is raised to 1.
        float mul = ch == 0 ? 0.98f + d * 0.32f / (kPi / 2) : 0.98f + d * 0.72f / (kPi / 2);
        const float cap = ch == 0 ? 1.3f : 1.7f;
        if (mul > cap) mul = cap;
        if (mul <= 1.0f) mul = 1.0f;
        b->m_angleMul = floorHundredth(mul);
        b->m_flags |= kPhotoAngle;
        const float dx = bi.m_pos.x - m_pos.x, dy = bi.m_pos.y - m_pos.y;
        const float d2 = dx * dx + dy * dy;
        // Needs the player within 60 units of the boss (3600 is 60 squared), with boss and frame
        // centre less than 45 degrees apart as seen from the player. The bonus is 550 just inside
        // 60 units and reaches its cap of 1000 at 30.
        if (fabsF(normalizeAngle(A - F)) < kPi / 4 && d2 < 3600.0f) {
            const int bonus = static_cast<int>((90.0f - sqrtF(d2)) * 900.0f / 60.0f + 100.0f);
            b->m_closeUpBonus = bonus < 1000 ? bonus : 1000;
            b->m_flags |= kPhotoCloseUp;
            sum += b->m_closeUpBonus;
        }
        // Player level with the boss, within 45 degrees to either side, earns 200. Of the rest, a
        // player above it earns 300 and one below it 100.
        if (fabsF(A) < kPi / 4 || fabsF(normalizeAngle(A + kPi)) < kPi / 4) {
            b->m_positionBonus = 200;
            b->m_flags |= kPhotoPosition200;
        } else if (fabsF(normalizeAngle(angleDiff(A, kPi / 2))) >= kPi / 2) {
            b->m_positionBonus = 300;
            b->m_flags |= kPhotoPosition300;
        } else {
            b->m_positionBonus = 100;
            b->m_flags |= kPhotoPosition100;
        }
        sum += b->m_positionBonus;
    }
    // A single proximity point earns nothing; 2 give 160, 24 give 1920, and 25 or more give the
    // flat 2000.
    if (proximity >= 2) {
        b->m_proximityBonus = proximity < 25 ? 80 * proximity : 2000;
        b->m_flags |= kPhotoProximity;
        sum += b->m_proximityBonus;
    }
    int twenty = 0, present = 0;
    for (int g = 1; g <= kColourGroups; g++) {
        // The colour bonuses stack: 300 for each group with 100 bullets, 900 once three groups
        // have 20, and 2100 if all seven appear. The flag shift needs the seven group flags to be
        // consecutive bits.
        if (groups[g] >= 100) {
            sum += 300;
            b->m_flags |= kPhotoColourGroup1 << (g - 1);
        }
        if (groups[g] >= 20) twenty++;
        if (groups[g] >= 1) present++;
    }
    if (twenty >= 3) {
        sum += 900;
        b->m_flags |= kPhotoThreeGroups;
    }
    if (present == kColourGroups) {
        sum += 2100;
        b->m_flags |= kPhotoAllGroups;
    }
    // The multipliers cover the flat bonuses as well as the base, and each result is truncated
    // before the next. A sum of 1000 with the boss centred and the player inside becomes 3000; a
    // timing of 1.5 makes it 4500, and the angle multiplier comes last.
    if (b->m_flags & kPhotoPlayerWithBoss)
        sum = static_cast<int>(static_cast<float>(sum) * b->m_distanceMul * 1.5f);
    else if (b->m_flags & kPhotoBoss) sum = static_cast<int>(static_cast<float>(sum) * b->m_distanceMul);
    else if (b->m_flags & kPhotoPlayerInside) sum = static_cast<int>(static_cast<float>(sum) * 1.2f);
    if (b->m_flags & kPhotoTiming) sum = static_cast<int>(static_cast<float>(sum) * b->m_timingMul);
    b->m_total = (b->m_flags & kPhotoAngle) ? static_cast<int>(b->m_angleMul * static_cast<float>(sum)) : sum;
}
