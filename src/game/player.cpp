/*
 * Runs the player: loads the tuning from "player.sht", moves the character in fixed point, keeps
 * the boxes around it and answers the hit tests. While the state is normal, each calc pass goes
 * through the tutorial, the movement and the camera, in that order. A hit test that finds contact
 * switches the state to shot down, and a cleared scene switches it to cleared; from then on calc
 * only counts the state timer towards the fail or clear screen. The tasks are registered inactive
 * and start with restart, while reset puts everything back for a new scene.
 */
#include "game/player.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/kovfile.h"
#include "core/kovinput.h"
#include "core/playfield.h"
#include "core/sound.h"
#include "game/bullet.h"
#include "game/enemy.h"
#include "game/game.h"
#include "game/mother.h"
#include "game/pause.h"
#include "game/photo.h"
#include "platform/byteorder.h"

// Set by the constructor and cleared by the destructor, so it is already valid while initialize
// runs and null again after a failed create.
PlayerInf* g_player = nullptr;

namespace {

constexpr const char* kLoadFailed = "Couldn't find player data. Load failed.\r\n";
constexpr const char* kShtName = "player.sht";
constexpr int kDeathSound = 2;
constexpr int kStoppedSounds[2] = {66, 61};
// Positions and speeds are held in 1/128 px; a speed of 4.5 px is 576 units.
constexpr float kFixedToPx = 1.0f / 128.0f;
constexpr float kBoxGrazeHalf = 24.0f;
constexpr float kRotatedGrazeScale = 16.0f;

// Direction table: index -> unit step. 5 to 8 are the diagonals.
constexpr int32_t kDirStep[9][2] = {{0, 0},   {0, -1}, {0, 1},  {-1, 0}, {1, 0},
                                    {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};

// Tested in this order, so up with down moves down and left with right moves left.
constexpr struct {
    uint32_t m_buttons;
    int32_t m_dir;
} kDirOrder[] = {{kBtnUp | kBtnLeft, 5},  {kBtnDown | kBtnLeft, 7},
                 {kBtnUp | kBtnRight, 6}, {kBtnDown | kBtnRight, 8},
                 {kBtnDown, 2},           {kBtnUp, 1},
                 {kBtnLeft, 3},           {kBtnRight, 4}};

bool inRange(float v, float lo, float hi) { return std::isfinite(v) && v >= lo && v <= hi; }

bool messageRunning() { return g_gameManagers.messageRunning && g_gameManagers.messageRunning(); }

// The timer passed frame n with its last tick (it follows the game speed).
bool reached(const TimerInf& t, int n) { return t.m_prev < n && t.m_cur >= n; }

// Closed intervals [a0, a1] and [b0, b1] share a point.
bool overlaps(float a0, float a1, float b0, float b1) { return a0 <= b1 && b0 <= a1; }

}  // namespace

int32_t directionFromButtons(uint32_t buttons) {
    // An entry matches when all its buttons are held, whatever else is down, so the diagonals must
    // come before the straight directions or they would never be reached. Up, down and left
    // together match the first entry and move up-left.
    for (const auto& d : kDirOrder)
        if ((buttons & d.m_buttons) == d.m_buttons) return d.m_dir;
    return 0;
}

// ---- "player.sht" ----

int parsePlayerSht(const uint8_t* data, int size, PlayerShtInf* out) {
    if (!data || size < kPlayerShtHead) {
        g_log.print("player.sht: %d bytes, shorter than its head\r\n", size);
        return -1;
    }
    // Filled apart from *out, so a file rejected further down leaves the caller's data untouched.
    PlayerShtInf s;
    s.m_tableCount = readLe16(data + 2);
    s.m_hitSize = readLeF32(data + 4);
    s.m_secondSize = readLeF32(data + 8);
    s.m_collectSize = readLeF32(data + 16);
    s.m_speed = readLeF32(data + 20);
    s.m_focusSpeed = readLeF32(data + 24);
    // Sizes must not be negative, while speeds may be. NaN and infinity fail as well, which keeps
    // them out of the boxes and the integer speeds made in reset.
    if (!inRange(s.m_hitSize, 0.0f, kPlayerShtMaxSize) || !inRange(s.m_secondSize, 0.0f, kPlayerShtMaxSize) ||
        !inRange(s.m_collectSize, 0.0f, kPlayerShtMaxSize) ||
        !inRange(s.m_speed, -kPlayerShtMaxSpeed, kPlayerShtMaxSpeed) ||
        !inRange(s.m_focusSpeed, -kPlayerShtMaxSpeed, kPlayerShtMaxSpeed)) {
        g_log.print("player.sht: a size or speed out of range\r\n");
        return -1;
    }
    // The diagonal speeds of the file are replaced, so that a diagonal step is as long as a straight one.
    const float diag = cosF(kPi * 0.25f);
    s.m_diagSpeed = s.m_speed * diag;
    s.m_focusDiagSpeed = s.m_focusSpeed * diag;
    // The directory is checked against the file size before any of its entries is read.
    int64_t dirEnd = kPlayerShtHead + static_cast<int64_t>(kPlayerShtDirEntry) * s.m_tableCount;
    if (dirEnd > size) {
        g_log.print("player.sht: %u shot tables do not fit %d bytes\r\n", s.m_tableCount, size);
        return -1;
    }
    // Each table must end inside the file with a record whose first s16 is negative.
    for (int i = 0; i < s.m_tableCount; i++) {
        uint32_t at = readLe32(data + kPlayerShtHead + kPlayerShtDirEntry * i);
        bool ended = false;
        // The 64-bit position keeps an offset near the top of the 32-bit range from wrapping back
        // into the file. An offset past the end never enters the loop and is reported as unended.
        for (uint64_t r = at; r + kPlayerShtRecord <= static_cast<uint64_t>(size); r += kPlayerShtRecord) {
            if (static_cast<int16_t>(readLe16(data + r)) < 0) {
                ended = true;
                break;
            }
        }
        if (!ended) {
            g_log.print("player.sht: shot table %d at %u runs past the end\r\n", i, at);
            return -1;
        }
    }
    *out = s;
    return 0;
}

// ---- Life ----

PlayerInf::PlayerInf() { g_player = this; }

// The new object is reached through g_player as well as the returned pointer. When initialize
// fails, the destructor undoes what was set up and clears g_player.
PlayerInf* PlayerInf::create(int mode) {
    auto* p = new (std::nothrow) PlayerInf();
    if (!p) return nullptr;
    p->m_mode = mode;
    if (p->initialize() != 0) {
        delete p;
        return nullptr;
    }
    return p;
}

void PlayerInf::release() { delete g_player; }

int PlayerInf::initialize() {
    const char* name = g_gameState.m_character == 1 ? "player2.anm" : "player.anm";
    m_anm = g_sprtCtrl ? g_sprtCtrl->preloadAnim(kPlayerAnmSlot, name) : nullptr;
    if (!m_anm || loadSht() != 0) {
        g_log.print("%s", kLoadFailed);
        return -1;
    }
    // The camera's art; it stays loaded until shut-down. Without it the camera works unseen.
    if (g_sprtCtrl && !g_sprtCtrl->preloadAnim(kPhotoAnmSlot, "photo.anm"))
        g_log.print("Couldn't find photo data. Load failed.\r\n");
    if (g_funcCtrl) {
        m_calcTask = g_funcCtrl->addCalcInactive(onCalc, this, kPlayerCalcPriority);
        m_drawTask = g_funcCtrl->addDrawInactive(onDraw, this, kPlayerDrawPriority);
        m_cameraDrawTask = g_funcCtrl->addDrawInactive(onDrawCamera, this, kPlayerCameraDrawPriority);
    }
    // Needs the animation and the parsed data from above, as it starts the sprite and derives
    // speeds and box sizes from them.
    reset();
    return 0;
}

int PlayerInf::loadSht() {
    // The data is loaded once per object; a second call keeps the buffer, which the destructor
    // frees.
    if (m_sht) return 0;
    int size = 0;
    uint8_t* data = loadFile(kShtName, &size, 0);
    if (!data) return -1;
    if (parsePlayerSht(data, size, &m_shtData) != 0) {
        std::free(data);
        return -1;
    }
    // The directory's offsets stay offsets: nothing reads the tables.
    m_sht = data;
    m_shtSize = size;
    return 0;
}

void PlayerInf::reset() {
    m_state = kPlayerNormal;
    m_stateTimer.set(0);
    m_focusMarker.deleteSprt();
    m_focusMarker.m_id = 0;
    m_sprt.resetWithScript(m_anm, 0);
    // Must name the same point as the fixed position below: move works from the fixed one and
    // overwrites this, so a difference would show as a jump on the first pass.
    m_pos = {0.0f, 400.0f, 0.0f};
    m_fixedX = kPlayerStartX;
    m_fixedY = kPlayerStartY;
    const PlayerShtInf& s = m_shtData;
    const float speeds[4] = {s.m_speed, s.m_focusSpeed, s.m_diagSpeed, s.m_focusDiagSpeed};
    // The order is normal, slow, normal diagonal, slow diagonal, and move picks by these indices.
    // The product is cut toward zero: 4.5 gives 576, its diagonal 3.182 gives 407.
    for (int i = 0; i < 4; i++) m_speeds[i] = static_cast<int32_t>(speeds[i] * 128.0f);
    m_hitHalf = s.m_hitSize / 2.0f;
    m_secondHalf = s.m_secondSize / 2.0f;
    m_collectHalf = s.m_collectSize / 2.0f;
    updateBoxes();
    // Last, so that the camera starts from the player's start position.
    initCamera();
}

// Wakes the tasks that initialize registered inactive.
void PlayerInf::restart() {
    for (funcChainInf* t : {m_calcTask, m_drawTask, m_cameraDrawTask})
        if (t) t->setActive(true);
}

PlayerInf::~PlayerInf() {
    // The tasks go first, so that no callback can reach the object while its sprites and data are
    // being released.
    if (g_funcCtrl) {
        g_funcCtrl->cutLocked(m_calcTask);
        g_funcCtrl->cutLocked(m_drawTask);
        g_funcCtrl->cutLocked(m_cameraDrawTask);
    }
    m_calcTask = m_drawTask = m_cameraDrawTask = nullptr;
    if (g_player == this) g_player = nullptr;
    m_focusMarker.deleteSprt();
    releaseCameraSprts();
    for (SprtInf& d : m_gaugeDigits) d.reset();
    // The main sprite points into the group: let go of it before the slot is released.
    m_sprt.reset();
    if (g_sprtCtrl && m_anm) g_sprtCtrl->releaseAnim(kPlayerAnmSlot);
    m_anm = nullptr;
    std::free(m_sht);
    m_sht = nullptr;
}

// ---- Per frame ----

int PlayerInf::onCalc(void* self) { return static_cast<PlayerInf*>(self)->calc(); }

int PlayerInf::calc() {
    uint32_t flags = gameFlags();
    // Under these flags the whole pass is skipped, so the state timer and the sprite's script
    // stand still too.
    if (flags & (kGamePhotoWaits | kGameCaptureFrame | kGameInitialising)) return kTaskNext;
    // While frozen the player neither moves nor aims further, but a shot press can still arm the
    // camera. The sprite and the timer below go on running.
    if (flags & kGameFrozen) {
        if (g_input[0].m_gamePressed & kBtnShot) armCamera();
    } else if (m_state == kPlayerNormal) {
        tutorial();
        move();
        // Comes after move, so the camera works with the position of this pass.
        updateCamera();
    } else if (m_state == kPlayerShotDown) {
        // Asked again on each such pass from tick 30 on. The timer follows the game speed, which
        // die halves, so at that speed the wait is about 60 passes.
        if (m_stateTimer.m_cur >= 30 && g_pause) g_pause->requestFailScreen();
    } else if (m_state == kPlayerCleared) {
        if (reached(m_stateTimer, 1) && g_enemyCtrl) g_enemyCtrl->bossesToDeadSub();
        if (reached(m_stateTimer, 50)) {
            if (g_pause) g_pause->requestClearScreen();
            if (m_mode == kGamePlay && g_photo) g_photo->resetScoreTexts();
        }
    }
    m_sprt.runScript();
    m_stateTimer.tick();
    return kTaskNext;
}

void PlayerInf::move() {
    const uint32_t buttons = g_input[0].m_gameCur;
    int32_t dir = directionFromButtons(buttons);
    // Direction 0 has a zero step, so aiming stops the player while the banking and the marker
    // below are still kept up to date.
    if (m_camera.m_state == kCameraAiming) dir = 0;
    m_direction = dir;
    const bool diagonal = dir >= 5;
    int32_t stepX, stepY;
    if (!(buttons & kBtnSlow)) {
        m_moveMode = kMoveNormal;
        // The marker is not deleted but interrupted and forgotten, which leaves its ending to its
        // own script. The next slow press creates a new one.
        if (m_focusMarker.getSprt()) m_focusMarker.interrupt(1);
        m_focusMarker.m_id = 0;
        int32_t speed = m_speeds[diagonal ? 2 : 0];
        stepX = kDirStep[dir][0] * speed;
        stepY = kDirStep[dir][1] * speed;
    } else {
        m_moveMode = kMoveSlow;
        // Created once and kept while slow is held. Without the bullet animation there is no
        // marker, and the movement goes on as usual.
        if (!m_focusMarker.getSprt()) {
            m_focusMarker.m_id = 0;
            SprtGroupInf* bullets = animInSlot(kPlayerBulletAnmSlot);
            Vec3 at = playfieldToScreenFlat(m_pos);
            if (bullets)
                g_sprtCtrl->createSprt(&m_focusMarker.m_id, &at, bullets, kPlayerFocusScript,
                                       kPlayerFocusLayer, 0);
        }
        int32_t speed = m_speeds[diagonal ? 3 : 1];
        stepX = kDirStep[dir][0] * speed;
        stepY = kDirStep[dir][1] * speed;
        // The shot button slows the player further only together with the slow button.
        if (buttons & kBtnShot) {
            stepX = static_cast<int32_t>(static_cast<float>(stepX) * kSlowShotFactor);
            stepY = static_cast<int32_t>(static_cast<float>(stepY) * kSlowShotFactor);
            m_moveMode = kMoveSlowShot;
        }
    }
    m_prevVelX = m_velX;
    m_prevVelY = m_velY;
    m_velX = stepX;
    m_velY = stepY;
    int bank = -1;
    // A banking script starts only when the sign of the horizontal speed changes; starting it on
    // each pass would hold it at its beginning. From rest to left gives 1, letting go gives 2, and
    // straight from left to right gives 3 without passing through 2.
    if (m_velX < 0 && m_prevVelX >= 0) bank = 1;
    else if (m_velX == 0 && m_prevVelX < 0) bank = 2;
    else if (m_velX > 0 && m_prevVelX <= 0) bank = 3;
    else if (m_velX == 0 && m_prevVelX > 0) bank = 4;
    if (bank >= 0) m_sprt.startScript(m_anm, bank);
    // A float product, truncated toward zero: replays depend on this exact form.
    const float gs = g_gameSpeed;
    // At speed 0.5 a step of 407 becomes 203 and one of -407 becomes -203, so both directions lose
    // the same.
    int32_t dx = static_cast<int32_t>(static_cast<float>(m_velX) * gs);
    int32_t dy = static_cast<int32_t>(static_cast<float>(m_velY) * gs);
    // Added in 64 bits, so the sum cannot overflow before it is clamped to the limits.
    int64_t x = static_cast<int64_t>(m_fixedX) + dx, y = static_cast<int64_t>(m_fixedY) + dy;
    m_fixedX = static_cast<int32_t>(x < kPlayerMinX ? kPlayerMinX : x > kPlayerMaxX ? kPlayerMaxX : x);
    m_fixedY = static_cast<int32_t>(y < kPlayerMinY ? kPlayerMinY : y > kPlayerMaxY ? kPlayerMaxY : y);
    // The fixed position is the one that counts; a change made to m_pos alone is lost here.
    m_pos.x = static_cast<float>(m_fixedX) * kFixedToPx;
    m_pos.y = static_cast<float>(m_fixedY) * kFixedToPx;
    updateBoxes();
    if (m_focusMarker.getSprt()) m_focusMarker.setPos(playfieldToScreenFlat(m_pos));
}

// Has to follow every change of the position or the half sizes: hitTestBox reads the stored box,
// while the circle and rotated tests work from m_pos and m_hitHalf directly.
void PlayerInf::updateBoxes() {
    m_hitBox = {m_pos.x - m_hitHalf, m_pos.y - m_hitHalf, m_pos.x + m_hitHalf, m_pos.y + m_hitHalf};
    m_collectBox = {m_pos.x - m_collectHalf, m_pos.y - m_collectHalf, m_pos.x + m_collectHalf,
                    m_pos.y + m_collectHalf};
}

void PlayerInf::tutorial() {
    // The prompts belong to the first scene with character 0. Each stage waits for one condition
    // and moves on as it opens its prompt, so a prompt is not repeated on the next pass; stage 5
    // has no case and ends the series.
    if (g_gameState.m_sceneId != 0 || g_gameState.m_character != 0) return;
    const float gauge = m_camera.m_gauge;
    const int bossPhotos = m_camera.m_bossPhotos;
    const bool aiming = m_camera.m_state == kCameraAiming;
    int prompt = -1;
    switch (m_tutorialStage) {
        case 0:
            if (m_stateTimer.m_cur >= 60) m_tutorialStage = 1, prompt = 0;
            break;
        case 1:
            // Waits for a partly used gauge outside aiming: 0.3 passes, exactly 0.5 or 0.1 does
            // not.
            if (gauge < 0.5f && gauge > 0.1f && !aiming) m_tutorialStage = 2, prompt = 2;
            break;
        case 2:
            if (gauge >= 1.0f) {
                // With the gauge full again, exactly one boss photo leads on. Any other count goes
                // back to stage 1 and shows prompt 0 once more.
                if (bossPhotos == 1) m_tutorialStage = 3, prompt = 1;
                else m_tutorialStage = 1, prompt = 0;
            }
            break;
        case 3:
            if (gauge >= 1.0f && bossPhotos == 2) m_tutorialStage = 4, prompt = 4;
            break;
        case 4:
            if (gauge >= 1.0f && bossPhotos == 3) m_tutorialStage = 5, prompt = 3;
            break;
        default: break;
    }
    if (prompt >= 0 && g_pause) g_pause->openPrompt(prompt);
}

int PlayerInf::onDraw(void* self) {
    auto* p = static_cast<PlayerInf*>(self);
    // Once shot down the player is not drawn; the sprites made in die take its place.
    if (p->m_state != kPlayerShotDown && !(gameFlags() & kGameInitialising) && g_sprtCtrl) {
        p->m_sprt.m_entityPos = playfieldToScreenFlat(p->m_pos);
        g_sprtCtrl->drawSprtNow(&p->m_sprt);
    }
    return kTaskNext;
}

int PlayerInf::onDrawCamera(void* self) {
    static_cast<PlayerInf*>(self)->drawCamera();
    return kTaskNext;
}

// ---- Being shot down and clearing ----

void PlayerInf::die() {
    m_state = kPlayerShotDown;
    if (SprtGroupInf* bullets = animInSlot(kPlayerBulletAnmSlot)) {
        Vec3 at = playfieldToScreenFlat(m_pos);
        // The id is overwritten by each sprite and then dropped, so nothing here can stop these
        // effects later; they run on their own.
        int32_t id = 0;
        g_sprtCtrl->createSprt(&id, &at, bullets, kPlayerDeathScript, kPlayerDeathLayer, 0);
        for (int i = 0; i < kPlayerSparkCount; i++)
            g_sprtCtrl->createSprt(&id, &at, bullets, kPlayerSparkScript, kPlayerDeathLayer, 0);
    }
    // calc counts the wait for the fail screen from here.
    m_stateTimer.set(0);
    if (!(gameFlags() & kGameNoDeathSound)) g_sound.playSe(kDeathSound);
    for (int id : kStoppedSounds) g_sound.stopSe(id);
    g_gameSpeed = 0.5f;
}

void PlayerInf::sceneCleared() {
    m_state = kPlayerCleared;
    m_stateTimer.set(0);
}

// ---- Queries ----

float PlayerInf::angleToPlayer(const Vec3& from) const {
    // With both points equal there is no direction, so the angle is fixed at a quarter turn,
    // straight down, as y grows downwards. angleFromPlayer gives the same angle in that case, not
    // the opposite one.
    if (from.x == m_pos.x && from.y == m_pos.y) return kPi / 2.0f;
    return atan2F(m_pos.y - from.y, m_pos.x - from.x);
}

float PlayerInf::angleFromPlayer(const Vec3& to) const {
    if (to.x == m_pos.x && to.y == m_pos.y) return kPi / 2.0f;
    return atan2F(to.y - m_pos.y, to.x - m_pos.x);
}

// ---- Hit tests ----

int PlayerInf::reportHit() {
    // Contact counts as a miss during a message and once the player is shot down or has cleared
    // the scene, so a second bullet cannot start the death again. Grazes do not pass through here
    // and are still reported in those states.
    if (messageRunning() || m_state == kPlayerShotDown || m_state == kPlayerCleared) return kHitMiss;
    die();
    return kHitHit;
}

int PlayerInf::hitTestBox(const Vec3& centre, const Vec2& size) {
    // The hit is tested first and its answer is final: contact that reportHit turns down returns a
    // miss, not a graze.
    const BoxInf& b = m_hitBox;
    if (overlaps(centre.x - size.x / 2.0f, centre.x + size.x / 2.0f, b.m_minX, b.m_maxX) &&
        overlaps(centre.y - size.y / 2.0f, centre.y + size.y / 2.0f, b.m_minY, b.m_maxY))
        return reportHit();
    // The graze square ignores the bullet's own size.
    if (overlaps(centre.x - kBoxGrazeHalf, centre.x + kBoxGrazeHalf, b.m_minX, b.m_maxX) &&
        overlaps(centre.y - kBoxGrazeHalf, centre.y + kBoxGrazeHalf, b.m_minY, b.m_maxY))
        return kHitGraze;
    return kHitMiss;
}

int PlayerInf::hitTestCircle(const Vec3& centre, float radius) {
    const float dx = m_pos.x - centre.x, dy = m_pos.y - centre.y;
    const float d2 = dx * dx + dy * dy;
    // This is the full hit size, not the half. With radius 4 and a half size of 1.5, c is 3 and
    // the hit distance is 5, the root of 16 + 9.
    const float c = m_hitHalf * 2.0f;
    // The sum of the squares, not the square of the sum.
    if (d2 < radius * radius + c * c) return reportHit();
    // The graze margin is 40 px up to a radius of 100 and grows with larger ones. For radius 4 and
    // c 3 the graze distance is about 43.2, the root of 16 + 43 * 43.
    float g = radius / 2.5f;
    if (g < 40.0f) g = 40.0f;
    if (d2 < radius * radius + (c + g) * (c + g)) return kHitGraze;
    return kHitMiss;
}

int PlayerInf::rotatedBoxOverlap(const Vec3& origin, float angle, float width, float length,
                                 float uMin) const {
    Vec2 d = {m_pos.x - origin.x, m_pos.y - origin.y};
    Vec2 uv;
    // Turns the player's offset into the box's own frame, where u runs along the length and v
    // across the width. The player's square is not turned with it but laid along the new axes, so
    // the test is two interval checks.
    rotateVec2(&d, &uv, -angle);
    const float hx = m_hitHalf, hy = m_hitHalf;
    const float u0 = uMin, u1 = uMin + length, v0 = -width / 2.0f, v1 = width / 2.0f;
    if (overlaps(uv.x - hx, uv.x + hx, u0, u1) && overlaps(uv.y - hy, uv.y + hy, v0, v1)) return 1;
    // The graze enlarges the player's square, not the box: a half size of 1.5 becomes 24.
    const float gx = kRotatedGrazeScale * hx, gy = kRotatedGrazeScale * hy;
    if (overlaps(uv.x - gx, uv.x + gx, u0, u1) && overlaps(uv.y - gy, uv.y + gy, v0, v1)) return 2;
    return 0;
}

int PlayerInf::hitTestRotatedBox(const Vec3& origin, float angle, float width, float length) {
    // The box starts at the origin and reaches its length forward along the angle; nothing behind
    // the origin is hit.
    int r = rotatedBoxOverlap(origin, angle, width, length, 0.0f);
    if (r == 1) return reportHit();
    return r == 2 ? kHitGraze : kHitMiss;
}

int PlayerInf::hitTestCenteredBox(const Vec3& centre, float angle, float width, float length) {
    // Starting at minus half the length puts the given point in the middle of the box.
    int r = rotatedBoxOverlap(centre, angle, width, length, -length / 2.0f);
    if (r == 1) return reportHit();
    return r == 2 ? kHitGraze : kHitMiss;
}

int PlayerInf::overlapRotatedBox(const Vec3& origin, float angle, float width, float length) const {
    // A plain question: it does not call reportHit, so the player's state stays as it is, and a
    // graze counts as no overlap.
    return rotatedBoxOverlap(origin, angle, width, length, 0.0f) == 1 ? 1 : 0;
}

// ---- The orchestrator's table ----

void installPlayerManager() {
    GameManagerHooksInf& h = g_gameManagers.m_mgr[kGameMgrPlayer];
    // Only success or failure is passed on; the other hooks find the player through g_player and
    // do nothing when there is none.
    h.create = [](int mode, const SceneDataInf*) { return PlayerInf::create(mode) ? 0 : -1; };
    h.destroy = [] { PlayerInf::release(); };
    h.sceneStart = [] {
        if (g_player) g_player->reset();
    };
    g_gameManagers.restartPlayer = [] {
        if (g_player) g_player->restart();
    };
}
