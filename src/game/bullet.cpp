/*
 * Keeps a fixed pool of enemy bullets and takes each one from firing to removal. A shooter record
 * goes through shoot() to spawnOne(), which claims a free record; calc() then updates the used
 * records once a frame and relinks the survivors into per-layer lists, which the draw task walks.
 * Bullets leave by hitting the player, leaving the field, being photographed, or being cancelled
 * by area. Sprites find their bullet again through g_bullet, so that pointer must be set before a
 * bullet gets its type. The tasks are added inactive and do nothing until enable().
 */
#include "game/bullet.h"

#include <new>

#include "core/kovfile.h"
#include "core/kovthread.h"
#include "core/playfield.h"
#include "core/sound.h"
#include "game/game.h"
#include "game/item.h"
#include "game/player.h"

// Set by create() before initialize() runs and cleared by the destructor, so other code tests it
// for null before use.
BulletInf* g_bullet = nullptr;

namespace {

// Items of one photographed bullet: each draws its offset even when the item pool is full (replays
// depend on the draw count); the bound only stops a scale from script data from hanging the frame.
constexpr int kMaxPhotoItems = 1 << 16;
constexpr int kItemColour = -1;  // white: the art's own colours

// Second image by colour for patterns A and B; neighbouring colours share one, for example colours
// 1 to 4 all give 276.
constexpr int kS1[16] = {275, 276, 276, 276, 276, 277, 277, 277, 277, 278, 278, 278, 279, 279, 279, 275};
// The same for pattern C, with a finer spread: colours 1 and 2 give 276, colours 3 and 4 give 277.
constexpr int kS2[16] = {275, 276, 276, 277, 277, 278, 278, 279, 279, 280, 280, 280, 281, 281, 281, 282};

// One compact row per bullet type; the pattern letter picks the formula that TypeTable uses to
// expand the row into four images for each colour.
struct TypeRow {
    int script;
    float hit;
    int layer, cancel, value;
    char pattern;
    int base;  // image base; pattern F: the cancel script of colour 0
};

// The position of a row is its type number, as used by shooters and by the setType(21, 6) call in
// photoHold(), so rows must not be reordered.
constexpr TypeRow kTypeRows[kBulletTypeCount] = {
    {35, 2.4f, 5, 6, 22, 'A', 0},     {36, 2.4f, 5, 6, 22, 'A', 0},      {37, 2.4f, 5, 6, 22, 'B', 16},
    {38, 2.0f, 5, 6, 22, 'B', 48},    {39, 4.0f, 3, 6, 30, 'C', 64},     {40, 4.0f, 3, 6, 30, 'C', 80},
    {41, 4.0f, 3, 6, 30, 'C', 96},    {42, 4.0f, 3, 6, 30, 'C', 112},    {43, 2.4f, 4, 6, 30, 'C', 128},
    {44, 2.4f, 4, 6, 30, 'C', 144},   {45, 2.4f, 4, 6, 30, 'C', 160},    {46, 2.8f, 3, 6, 30, 'C', 176},
    {47, 2.4f, 4, 6, 30, 'C', 192},   {48, 2.4f, 4, 6, 30, 'C', 208},    {49, 2.4f, 4, 6, 30, 'C', 224},
    {50, 2.4f, 4, 6, 30, 'C', 240},   {51, 4.0f, 3, 6, 30, 'C', 256},    {52, 4.0f, 3, 0, 30, 'D', 0},
    {70, 8.5f, 1, 6, 60, 'E', 320},   {71, 8.5f, 1, 6, 60, 'E', 328},    {72, 7.0f, 2, 6, 60, 'E', 336},
    {73, 6.0f, 2, 6, 60, 'E', 344},   {74, 7.0f, 2, 6, 60, 'E', 352},    {75, 7.0f, 1, 6, 60, 'E', 360},
    {100, 6.0f, 2, 6, 60, 'F', 347},  {101, 6.0f, 2, 6, 60, 'F', 343},   {203, 10.0f, 1, 6, 60, 'E', 430},
    {76, 14.0f, 0, 6, 240, 'G', 368}, {205, 14.0f, 0, 6, 400, 'G', 438}, {257, 2.4f, 5, 6, 30, 'C', 476},
    {258, 4.0f, 2, 6, 60, 'F', 345},  {275, 4.0f, 2, 6, 150, 'H', 0},
};

// Expands the rows once. Colours a pattern does not cover keep the zeros from t{}. Type 2 (pattern
// B, base 16) in colour 3 gets images 19, 276, 291 and 315.
struct TypeTable {
    BulletTypeInf t[kBulletTypeCount];
    TypeTable() : t{} {
        for (int k = 0; k < kBulletTypeCount; k++) {
            const TypeRow& r = kTypeRows[k];
            BulletTypeInf& e = t[k];
            e.m_script = r.script;
            e.m_hitSize = r.hit;
            e.m_layer = r.layer;
            e.m_cancelKind = r.cancel;
            e.m_photoValue = r.value;
            for (int c = 0; c < kBulletColorCount; c++) {
                int* im = e.m_images[c];
                switch (r.pattern) {
                    case 'A': im[0] = r.base + c, im[1] = kS1[c], im[2] = 288 + c, im[3] = 277 + 2 * c; break;
                    case 'B': im[0] = r.base + c, im[1] = kS1[c], im[2] = 288 + c, im[3] = 309 + 2 * c; break;
                    case 'C': im[0] = r.base + c, im[1] = kS2[c], im[2] = 288 + c, im[3] = 309 + 2 * c; break;
                    case 'D':
                        if (c < 3) {
                            const int d[3][4] = {
                                {272, 281, 292, 317}, {273, 282, 288, 309}, {274, 276, 289, 311}};
                            for (int i = 0; i < 4; i++) im[i] = d[c][i];
                        }
                        break;
                    case 'E':
                        if (c < 8) im[0] = r.base + c, im[1] = 275 + c, im[2] = 0, im[3] = 341 + 2 * c;
                        break;
                    case 'F':
                        // The -1 in the first image tells bulletImageResolver() to pass image
                        // numbers through unchanged; the base goes to the fourth entry, where
                        // cancelScriptOf() reads it as the effect script.
                        if (c == 0) im[0] = -1, im[1] = 0, im[2] = 0, im[3] = r.base;
                        break;
                    case 'G':
                        if (c < 4) im[0] = r.base + c, im[1] = 0, im[2] = 0, im[3] = 357 + 2 * c;
                        break;
                    case 'H': im[0] = 304 + c, im[1] = -1, im[2] = 288 + c, im[3] = 309 + 2 * c; break;
                }
            }
        }
    }
};

// The table is built on the first call, so it does not depend on the start-up order of globals,
// and the entry pointers given out by bulletType() stay valid while the program runs.
const TypeTable& typeTable() {
    static const TypeTable table;
    return table;
}

// The cancel-effect script of a type's cancel kind; `previous` stays for an unknown kind.
int cancelScriptOf(const BulletTypeInf& t, int colour, int previous) {
    static const int kByColour[8] = {4, 8, 12, 16, 20, 24, 28, 34};
    switch (t.m_cancelKind) {
        case 0: return 2 * colour + 4;
        // A negative script means no effect: spawnCancelEffect() returns at once on it.
        case 1: return colour >= 0 && colour < 8 ? kByColour[colour] : -1;
        case 2: return -1;
        case 3: return 16;
        case 4: return 6;
        case 5: return 12;
        // The fourth image entry doubles as the effect script: type 0 in colour 2 gives 277 + 4 =
        // 281.
        case 6: return t.m_images[colour][3];
        default: return previous;
    }
}

// Fan offset of way k among n.
float fanOffset(int n, int k, float step) {
    // Ways alternate around the centre. With 3 ways the offsets are 0, -step, +step; with 4 they
    // are +0.5, -0.5, +1.5 and -1.5 steps, so an even fan leaves its centre line empty.
    float o =
        (n & 1) ? static_cast<float>((k + 1) / 2) * step : static_cast<float>(k / 2) * step + step / 2.0f;
    return (k & 1) ? -o : o;
}

// setType() uses the result of bulletType() unchecked, so spawnOne() has to pass this test before
// it touches a record.
bool inRange(int type, int colour) {
    return type >= 0 && type < kBulletTypeCount && colour >= 0 && colour < kBulletColorCount;
}

}  // namespace

// Null for a type outside the table.
const BulletTypeInf* bulletType(int t) {
    return t >= 0 && t < kBulletTypeCount ? &typeTable().t[t] : nullptr;
}

// With no player, aimed shots use the fixed angle pi / 2.
float bulletAngleToPlayer(const Vec3& from) { return g_player ? g_player->angleToPlayer(from) : kPi / 2.0f; }

// Finds the bullet that owns a sprite from the address alone: the pool's sprites lie
// sizeof(BulletDataInf) apart, so an offset of five such sizes means bullet 5. A sprite outside
// the pool, or an offset that is no whole multiple, gets n back unchanged.
int bulletImageResolver(SprtInf* s, int n) {
    BulletInf* m = g_bullet;
    if (!m || !m->m_bullets) return n;
    const char* base = reinterpret_cast<const char*>(&m->m_bullets[0].m_sprt);
    ptrdiff_t off = reinterpret_cast<const char*>(s) - base;
    if (off < 0 || off % static_cast<ptrdiff_t>(sizeof(BulletDataInf)) != 0) return n;
    ptrdiff_t i = off / static_cast<ptrdiff_t>(sizeof(BulletDataInf));
    if (i >= kBulletCount) return n;
    const BulletDataInf& b = m->m_bullets[i];
    const BulletTypeInf* t = bulletType(b.m_type);
    // n picks one of the four entries for the bullet's colour. Pattern F types, marked by a
    // negative first image, use the script's own image numbers instead.
    if (!t || t->m_images[0][0] < 0 || n < 0 || n > 3 || b.m_color < 0 || b.m_color >= kBulletColorCount)
        return n;
    return t->m_images[b.m_color][n];
}

// ---- One bullet ----

float BulletDataInf::imageWidth() const { return m_sprt.m_image ? m_sprt.m_image->m_width : 0.0f; }
// Without an image both sizes are 0, so photoHold() yields one item for the bullet and
// proximityScore() gives it the lowest weight.
float BulletDataInf::imageHeight() const { return m_sprt.m_image ? m_sprt.m_image->m_height : 0.0f; }

// Only the state and the timers are reset. Position, flags and sprite keep their old values until
// spawnOne() reuses the record; clearInLastFrame() reads the position after this call.
void BulletDataInf::free() {
    m_state = kBulletFree;
    m_stateTimer.set(0);
    m_age.set(0);
}

// The type must be in range. Type and colour are stored before the script starts because
// bulletImageResolver() reads them to choose the art. The layer and m_typeEntry are left to the
// caller.
void BulletDataInf::setType(int t, int c) {
    const BulletTypeInf& e = *bulletType(t);
    m_type = static_cast<int16_t>(t);
    m_color = static_cast<int16_t>(c);
    m_hitSize[0] = m_hitSize[1] = e.m_hitSize;
    m_sprt.reset();
    m_sprt.m_onSelectImage = bulletImageResolver;
    m_sprt.startScriptNoReset(g_bullet ? g_bullet->m_anm : nullptr, e.m_script);
    // With this flag hitTest() takes the circle path and uses only m_hitSize[0].
    m_flags |= kBulletCircleTest;
    m_cancelScript = cancelScriptOf(e, c, m_cancelScript);
}

// The effect is a sprite of its own, not part of the bullet, so it plays on after the record has
// been freed or reused.
void BulletDataInf::spawnCancelEffect(bool drift) {
    if (m_cancelScript < 0 || !g_sprtCtrl || !g_bullet) return;
    SprtGroupInf* grp = g_bullet->m_anm;
    // Held until the function returns, so the group's count, the allocation and the insertion
    // change together under the sprite lock.
    LockHoldInf hold(LOCK_SPRITES);
    if (grp) grp->m_sprtCount++;
    SprtInf* s = g_sprtCtrl->allocSprt();
    s->reset();
    s->m_flags2 |= kSprt2AuxRand;
    s->m_layer = kBulletCancelLayer;
    s->m_entityPos = playfieldToScreen(m_pos);
    s->startScriptNoReset(grp, m_cancelScript);
    g_sprtCtrl->addSprt(s, nullptr);
    // The end offset is ten frames of travel at the current game speed: a velocity of 2 at speed
    // 0.5 gives 10 units. Without drift the effect stays where the bullet was.
    if (drift) {
        // (velocity x game speed) x 10, in that order: replays depend on the last bit.
        const float k = g_gameSpeed;
        s->startPosInterp({0, 0, 0}, {m_vel.x * k * 10.0f, m_vel.y * k * 10.0f, m_vel.z * k * 10.0f}, 30, 6);
    }
}

// Returns 1 only if the bullet was active or spawning. The record stays in use while the sprite
// plays its ending; update() frees it when the sprite script finishes or the bullet leaves the
// field.
int BulletDataInf::cancel() {
    if (m_state != kBulletActive && m_state != kBulletSpawning) return 0;
    m_state = kBulletCancelled;
    m_sprt.interrupt(1);
    spawnCancelEffect(true);
    m_stateTimer.set(0);
    return 1;
}

// Only marks the bullet. Items and effects follow from update(), once the state timer that calc()
// ticks has reached 3.
int BulletDataInf::photograph() {
    if (m_state != kBulletActive && m_state != kBulletSpawning) return 0;
    m_state = kBulletPhotographed;
    m_stateTimer.set(0);
    return 1;
}

void BulletDataInf::move(float factor) {
    float f = g_gameSpeed * factor;
    m_pos.x += m_vel.x * f;
    m_pos.y += m_vel.y * f;
    m_pos.z += m_vel.z * f;
}

// The player's test answers 1 for a hit, which cancels the bullet, and 2 for a graze, which only
// sets a flag.
void BulletDataInf::hitTest() {
    if (!(m_flags & kBulletHitTestable)) return;
    int r = 0;
    float k = (m_flags & kBulletScaled) ? m_scale : 1.0f;
    if (!g_player) return;
    if (m_flags & kBulletCircleTest) r = g_player->hitTestCircle(m_pos, m_hitSize[0] * k);
    else r = g_player->hitTestBox(m_pos, {m_hitSize[0] * k, m_hitSize[1] * k});
    if (r == 1) {
        // Read before the state is overwritten: a bullet hit while still spawning leaves an effect
        // that does not drift.
        bool drift = m_state == kBulletActive;
        m_state = kBulletCancelled;
        m_sprt.interrupt(1);
        spawnCancelEffect(drift);
    } else if (r == 2) {
        m_flags |= kBulletGrazed;
    }
}

// The whole image must be outside, and the upper limit is at -64: a bullet 16 units high is off at
// y = -72 or above.
bool BulletDataInf::offField() const {
    float w = imageWidth() / 2.0f, h = imageHeight() / 2.0f;
    return m_pos.x + w <= kPlayfieldLeft || m_pos.x - w >= kPlayfieldRight || m_pos.y + h <= -64.0f ||
           m_pos.y - h >= kPlayfieldBottom;
}

// Fires once, on the pass on which the state timer reaches 3 (at game speed 1 that is the pass
// with the count at exactly 3; slower passes hold the count there, faster ones may skip it).
static bool reachedThree(const TimerInf& t) { return t.m_cur >= 3 && t.m_prev < 3; }

// The photographed bullet's step on capture frames: still until the timer reaches 3, then one pass
// that pays out items, then half speed.
void BulletDataInf::photoHold() {
    if (m_state != kBulletPhotographed) return;
    if (m_stateTimer.m_cur < 3) return;
    if (reachedThree(m_stateTimer)) {
        // Bullets more than the 32 unit margin outside the field give no items but still play
        // their effect.
        if (!isOffPlayfield(m_pos, 32.0f, 32.0f)) {
            float s = imageWidth() * m_scale;
            int count = 1;
            float reach = 0.0f;  // the offset is r x reach, or (r x s) x 0.4 for large bullets
            // A scaled width of 24 gives 2 items with reach 12, and 48 gives 4 with reach 26. A
            // width of 96 gives 96 / 16 = 6 items at r x 38.4.
            if (s <= 16.0f) count = 1;
            else if (s <= 32.0f) count = 2, reach = 12.0f;
            else if (s <= 64.0f) count = 4, reach = 26.0f;
            else count = sprtTruncInt(s) / 16;
            if (count > kMaxPhotoItems) count = kMaxPhotoItems;
            for (int i = 0; i < count; i++) {
                Vec3 p = m_pos;
                if (count > 1) {
                    // Two draws per item, distance first and then angle; changing their order or
                    // number shifts the random sequence for all that follows. A single item draws
                    // nothing and sits on the bullet's centre.
                    float r = g_rand.randFloat();
                    float a = randomAngle();
                    Vec3 d = bulletPolar(reach != 0.0f ? r * reach : r * s * 0.4f, a);
                    p.x += d.x;
                    p.y += d.y;
                }
                p.z = 0.0f;
                if (g_item) g_item->spawn(p, kItemColour);
            }
        }
        // Must come before setType() below, which replaces the cancel script with that of the new
        // type.
        spawnCancelEffect(false);
        if (m_flags & kBulletTransformOnPhoto) {
            const BulletTypeInf* keep = m_typeEntry;
            int layer = m_layer;
            // Row 21 is pattern E with base 344, so colour 6 shows image 350 and cancels with
            // script 353. The velocity is untouched: the bullet flies on in its new form.
            setType(21, 6);
            m_hitSize[0] = m_hitSize[1] = 6.0f;
            m_typeEntry = keep;
            m_layer = layer;
            // Cleared so that the next photograph removes the bullet instead of transforming it
            // again.
            m_flags &= ~kBulletTransformOnPhoto;
            m_state = kBulletActive;
        } else {
            m_sprt.interrupt(1);
        }
    }
    move(0.5f);
}

// Returns -1 when the record was freed, which tells calc() to leave it out of the draw lists.
int BulletDataInf::update() {
    m_age.tick();
    if (m_flags & kBulletDeleteRequest) {
        free();
        return -1;
    }
    // On capture frames only photographed bullets act. The others neither move nor hit, though
    // their sprite scripts still run below.
    if (gameFlags() & kGameCaptureFrame) {
        photoHold();
    } else {
        stepScale();
        switch (m_state) {
            case kBulletSpawning:
                move(0.5f);
                // No hit test during the first eight counts, while the bullet is still coming up
                // to its firing point.
                if (m_stateTimer.m_cur >= 8) hitTest();
                // A bullet hit in this same frame stays cancelled.
                if (m_state != kBulletSpawning || m_sprt.m_i[0] == 0) break;
                // The sprite script ends the spawning phase with a nonzero m_i[0]. The active step
                // then runs in the same frame, so the bullet makes both a half and a full move.
                m_state = kBulletActive;
                [[fallthrough]];
            case kBulletActive:
                runExLoop();
                move(1.0f);
                hitTest();
                break;
            case kBulletCancelled: move(0.5f); break;
            case kBulletPhotographed:
                if (m_stateTimer.m_cur < 3) break;
                // Outside capture frames a photographed bullet gives no items and does not
                // transform; it only drifts away.
                if (reachedThree(m_stateTimer)) {
                    m_sprt.interrupt(1);
                    spawnCancelEffect(true);
                }
                move(0.5f);
                break;
            default: break;
        }
        if (m_sprt.m_image) {
            runWraps();
            // m_grace starts at 5, so a bullet fired from outside the field has five updates here
            // to come in before it can be removed.
            if (!(m_exRunning & kExKeepAlive) && m_grace < 1 && offField()) {
                free();
                return -1;
            }
        }
        // Every updated frame, with or without an image.
        if (m_protect > 0) m_protect--;
        if (m_grace > 0) m_grace--;
    }
    // A nonzero result means the sprite script has ended; this is how cancelled bullets give back
    // their records.
    if (m_sprt.runScript()) {
        free();
        return -1;
    }
    return 0;
}

// ---- The manager ----

BulletInf* BulletInf::create() {
    auto* m = new (std::nothrow) BulletInf();
    if (!m) return nullptr;
    // The extra record at the end is the sentinel, where nextSlot() wraps.
    m->m_bullets = new (std::nothrow) BulletDataInf[kBulletCount + 1]();
    g_bullet = m;
    // On failure the destructor also clears g_bullet, so no pointer to the deleted manager
    // remains.
    if (!m->m_bullets || m->initialize() != 0) {
        delete m;
        return nullptr;
    }
    return m;
}

void BulletInf::release() { delete g_bullet; }

int BulletInf::initialize() {
    m_anm = g_sprtCtrl ? g_sprtCtrl->preloadAnim(kBulletAnmSlot, "bullet.anm") : nullptr;
    if (!m_anm) {
        g_log.print("Couldn't find enemy bullet data. Load failed.\r\n");
        return -1;
    }
    m_cursor = m_bullets;
    // The sentinel's own state keeps it from counting as a free record.
    sentinel()->m_state = kBulletSentinel;
    if (g_funcCtrl) {
        m_calcTask = g_funcCtrl->addCalcInactive(onCalc, this, kBulletCalcPriority);
        m_drawTask = g_funcCtrl->addDrawInactive(onDraw, this, kBulletDrawPriority);
    }
    return 0;
}

// Records are rebuilt in place, so the pool keeps its address and the tasks stay valid. The loop
// includes the sentinel, whose state must therefore be set again, and the layer lists are emptied
// because they link the old records.
void BulletInf::reset() {
    if (g_sprtCtrl && m_anm) g_sprtCtrl->deleteSprtOfAnim(m_anm);
    for (int i = 0; i <= kBulletCount; i++) {
        m_bullets[i].~BulletDataInf();
        new (&m_bullets[i]) BulletDataInf();
    }
    for (int i = 0; i < kBulletLayers; i++) m_layerHead[i] = m_layerTail[i] = nullptr;
    m_cursor = m_bullets;
    sentinel()->m_state = kBulletSentinel;
}

// The tasks are cut first so that no callback runs on a dying manager; the bullet memory goes
// last, after the sprites of its animation.
BulletInf::~BulletInf() {
    if (g_funcCtrl) {
        g_funcCtrl->cutLocked(m_calcTask);
        g_funcCtrl->cutLocked(m_drawTask);
    }
    m_calcTask = m_drawTask = nullptr;
    if (g_sprtCtrl && m_anm) g_sprtCtrl->deleteSprtOfAnim(m_anm);
    if (g_bullet == this) g_bullet = nullptr;
    delete[] m_bullets;
}

void BulletInf::enable() {
    if (m_calcTask) m_calcTask->setActive(true);
    if (m_drawTask) m_drawTask->setActive(true);
}

// From the last bullet this returns the first, so callers never receive the sentinel.
BulletDataInf* BulletInf::nextSlot(BulletDataInf* b) const {
    ++b;
    return b == sentinel() ? m_bullets : b;
}

// The aim angle is taken once from the shooter's position and shared by the whole volley. A full
// pool (1) ends both loops, while a refused bullet (-1) only skips that way. The sound plays even
// if nothing was spawned.
int BulletInf::shoot(const BulletShooterInf* sh) {
    float playerAngle = bulletAngleToPlayer(sh->m_pos);
    for (int row = 0; row < sh->m_rows; row++) {
        bool full = false;
        for (int way = 0; way < sh->m_ways; way++) {
            if (spawnOne(sh, way, row, playerAngle) == 1) {
                full = true;
                break;
            }
        }
        if (full) break;
    }
    if (sh->m_flags & kShooterPlaySound) g_sound.playSeAt(sh->m_shotSound, sh->m_pos.x);
    return 0;
}

// Returns 0 when a bullet was spawned, -1 when it was refused and 1 when no record is free. The
// record found is not written until every refusal has been passed.
int BulletInf::spawnOne(const BulletShooterInf* sh, int way, int row, float playerAngle) {
    BulletDataInf* b = m_cursor;
    int probed = 0;
    while (b->m_state != kBulletFree) {
        b = nextSlot(b);
        // After kBulletCount steps the search has been round the whole pool.
        if (++probed >= kBulletCount) return 1;
    }
    // Types and colours index the type table and its images: others are refused.
    if (!inRange(sh->m_type, sh->m_color)) return -1;

    const int n = sh->m_ways, rows = sh->m_rows;
    // Rows spread evenly from m_speed1 to m_speed2: three rows from 4 to 2 fly at 4, 3 and 2. A
    // single row avoids dividing by rows - 1 = 0.
    float speed = rows <= 1 ? sh->m_speed1
                            : sh->m_speed1 - (sh->m_speed1 - sh->m_speed2) * static_cast<float>(row) /
                                                 static_cast<float>(rows - 1);
    float angle = 0.0f;
    // The way's share of a full circle: way 2 of 8 lies at pi / 2. The half gap, pi / 8 for 8
    // ways, turns a ring so that its gap faces the aim.
    const float ring = n != 0 ? kPi2 * static_cast<float>(way) / static_cast<float>(n) : 0.0f;
    const float half = n != 0 ? kPi / static_cast<float>(n) : 0.0f;
    const float turn = static_cast<float>(row) * sh->m_angle2;
    // Modes 0 and 1 are fans, 2 and 3 rings, 4 and 5 rings turned by half a gap; the even one of
    // each pair is aimed at the player. Mode 6 draws the angle, 7 the speed and 8 both, between
    // the shooter's two limits.
    switch (sh->m_aimMode) {
        case 0: angle = playerAngle + sh->m_angle1 + fanOffset(n, way, sh->m_angle2); break;
        case 1: angle = sh->m_angle1 + fanOffset(n, way, sh->m_angle2); break;
        case 2: angle = playerAngle + ring + turn + sh->m_angle1; break;
        case 3: angle = ring + turn + sh->m_angle1; break;
        case 4: angle = playerAngle + half + ring + turn + sh->m_angle1; break;
        case 5: angle = half + ring + turn + sh->m_angle1; break;
        case 6: angle = sh->m_angle2 + g_rand.randFloat() * (sh->m_angle1 - sh->m_angle2); break;
        case 7:
            angle = ring + turn + sh->m_angle1;
            speed = sh->m_speed2 + g_rand.randFloat() * (sh->m_speed1 - sh->m_speed2);
            break;
        case 8: {
            // Separate statements fix the order of the draws, angle before speed, which a single
            // expression would leave to the compiler.
            float r1 = g_rand.randFloat();
            float r2 = g_rand.randFloat();
            angle = sh->m_angle2 + r1 * (sh->m_angle1 - sh->m_angle2);
            speed = sh->m_speed2 + r2 * (sh->m_speed1 - sh->m_speed2);
            break;
        }
        default: angle = 0.0f; break;
    }
    angle = addAngle(angle, 0.0f);
    Vec3 pos = sh->m_pos;
    // Each bullet is pushed out along its own angle, so a ring starts on a circle around the
    // shooter.
    if (sh->m_distance != 0.0f) {
        Vec3 d = bulletPolar(sh->m_distance, angle);
        pos.x += d.x;
        pos.y += d.y;
    }
    pos.z = 0.1f;
    // m_exclusion is a squared distance: 1024 keeps new bullets 32 units from the player. The test
    // comes after the random draws, so a refused bullet uses up as many as a spawned one.
    if (m_exclusion > 0.0f && g_player) {
        float dx = pos.x - g_player->m_pos.x, dy = pos.y - g_player->m_pos.y;
        if (dx * dx + dy * dy < m_exclusion) return -1;
    }

    b->m_speed = speed;
    b->m_angle = angle;
    b->m_pos = pos;
    b->m_flags |= kBulletSpawned;
    b->m_state = kBulletActive;
    b->m_stateTimer.set(0);
    b->m_age.set(0);
    b->m_scale = 1.0f;
    b->m_protect = 0;
    b->m_switched = 0;
    b->m_scaleInterp.stop();
    b->m_vel = bulletPolar(speed, angle);
    // A record's previous bullet must not lend the new one its exemption, scaling or transform.
    b->m_flags &=
        ~(kBulletGrazed | kBulletDeleteRequest | kBulletExempt | kBulletScaled | kBulletTransformOnPhoto);
    b->m_flags |= kBulletHitTestable;
    const BulletTypeInf* t = bulletType(sh->m_type);
    b->setType(sh->m_type, sh->m_color);
    b->m_typeEntry = t;
    b->m_layer = t->m_layer;
    b->m_exSound = sh->m_exSound;
    b->m_grace = 5;
    b->m_exRunning = 0;
    b->m_exIndex = sh->m_exStart;
    for (int i = 0; i < kBulletExCount; i++) b->m_ex[i] = sh->m_ex[i];

    const int start = sh->m_exStart;
    // A leading spawn animation is used up here: m_c = 2 sends interrupt 9, and m_exIndex moves on
    // so that stepEx() begins with the next entry.
    if (start >= 0 && start < kBulletExCount && b->m_ex[start].m_type == kExSpawnAnim) {
        b->m_sprt.interrupt(7 + static_cast<int16_t>(b->m_ex[start].m_c & 0xFFFF));
        b->m_state = kBulletSpawning;
        // Back by four velocities: eight spawning frames at half speed bring the bullet to its
        // firing point just as hit testing begins, at game speed 1.
        b->m_pos.x -= 4.0f * b->m_vel.x;
        b->m_pos.y -= 4.0f * b->m_vel.y;
        b->m_pos.z -= 4.0f * b->m_vel.z;
        b->m_exIndex++;
    } else {
        b->m_sprt.interrupt(2);
    }
    b->stepEx();
    b->m_sprt.runScript();
    // The next search starts behind this record, so it does not walk through the volley just
    // fired.
    m_cursor = nextSlot(b);
    return 0;
}

// cancel() itself refuses all but active and spawning bullets, so photographed ones are left
// alone. Protection is not considered here.
void BulletInf::cancelAll() {
    for (int i = 0; i < kBulletCount; i++) {
        BulletDataInf& b = m_bullets[i];
        if (b.m_state != kBulletFree && b.m_state != kBulletCancelled) b.cancel();
    }
}

namespace {
// update() has no case for this state, so after one half step the bullet stands still until its
// sprite script ends.
void areaCancel(BulletDataInf& b) {
    b.m_sprt.interrupt(1);
    b.spawnCancelEffect(false);
    b.move(0.5f);
    b.m_state = kBulletAreaCancelled;
    b.m_stateTimer.set(0);
}
bool live(const BulletDataInf& b) { return b.m_state == kBulletActive || b.m_state == kBulletSpawning; }
}  // namespace

int BulletInf::cancelCircle(const Vec3& c, float radius, bool skipProtected) {
    for (int i = 0; i < kBulletCount; i++) {
        BulletDataInf& b = m_bullets[i];
        if (!live(b) || (skipProtected && b.m_protect != 0)) continue;
        float dx = b.m_pos.x - c.x, dy = b.m_pos.y - c.y;
        // Half the hit size widens the circle: radius 30 against size 4 reaches 32, edge included.
        // The bullet's scale is not applied.
        float r = radius + b.m_hitSize[0] / 2.0f;
        if (dx * dx + dy * dy <= r * r) areaCancel(b);
    }
    return 0;
}

int BulletInf::cancelInCircle(const Vec3& c, float radius) { return cancelCircle(c, radius, false); }
int BulletInf::cancelInCircleNonExempt(const Vec3& c, float radius) { return cancelCircle(c, radius, true); }

// Stores the frame for clearInLastFrame(), but not its angle.
int BulletInf::cancelInRect(const Vec3& c, const float size[3], float angle) {
    m_frameCentre = c;
    for (int i = 0; i < 3; i++) m_frameSize[i] = size[i];
    for (int i = 0; i < kBulletCount; i++) {
        BulletDataInf& b = m_bullets[i];
        if (!live(b) || b.m_protect != 0) continue;
        float r = b.m_hitSize[0] * b.m_scale;
        // The bullet must touch both the turned frame and the play field, so one waiting outside
        // the field survives a frame that covers it.
        if (hitCircleRotRect(c.x, c.y, size[0], size[1], angle, b.m_pos.x, b.m_pos.y, r) &&
            hitCircleRotRect(0.0f, kPlayfieldHeight / 2.0f, kPlayfieldWidth, kPlayfieldHeight, 0.0f,
                             b.m_pos.x, b.m_pos.y, r))
            areaCancel(b);
    }
    return 0;
}

// Chains the bullets found through m_photoNext in pool order and returns the first, or null for
// none. Their states do not change, and a later call rewrites the links.
BulletDataInf* BulletInf::collectInRect(const Vec3& c, const float size[3], float angle) {
    m_frameCentre = c;
    for (int i = 0; i < 3; i++) m_frameSize[i] = size[i];
    BulletDataInf* head = nullptr;
    BulletDataInf* tail = nullptr;
    for (int i = 0; i < kBulletCount; i++) {
        BulletDataInf& b = m_bullets[i];
        if (!live(b) || (b.m_flags & kBulletExempt)) continue;
        float r = b.m_hitSize[0] * b.m_scale;
        if (!hitCircleRotRect(c.x, c.y, size[0], size[1], angle, b.m_pos.x, b.m_pos.y, r) ||
            !hitCircleRotRect(0.0f, kPlayfieldHeight / 2.0f, kPlayfieldWidth, kPlayfieldHeight, 0.0f,
                              b.m_pos.x, b.m_pos.y, r))
            continue;
        b.m_photoNext = nullptr;
        if (tail) tail->m_photoNext = &b;
        else head = &b;
        tail = &b;
        b.m_sprt.m_flags2 &= ~kSprt2PauseMask;
    }
    return head;
}

// Adds up how closely bullets surround a point, with squared distances to avoid roots. At hit size
// 4 and image width 24 the weight is 2: distance 5 is under 4 + 2 and adds 8, while distance 20
// adds 2, provided it is within R + 4.
int BulletInf::proximityScore(const Vec3& p, float R) {
    int sum = 0;
    for (int i = 0; i < kBulletCount; i++) {
        const BulletDataInf& b = m_bullets[i];
        if (b.m_state == kBulletFree || b.m_state == kBulletCancelled) continue;
        float dx = b.m_pos.x - p.x, dy = b.m_pos.y - p.y;
        float d2 = dx * dx + dy * dy, r = b.m_hitSize[0];
        if (d2 >= (r + R) * (r + R)) continue;
        float w = b.imageWidth();
        int f = w <= 16.0f ? 1 : w <= 32.0f ? 2 : 4;
        if (d2 < (r + 2.0f) * (r + 2.0f)) sum += f * 4;
        else if (d2 < (r + 4.0f) * (r + 4.0f)) sum += f * 3;
        else if (d2 < (r + 8.0f) * (r + 8.0f)) sum += f * 2;
        else sum += f;
    }
    return sum;
}

// Clears by the frame stored by cancelInRect() or collectInRect(), taken as upright whatever angle
// they were given. Photographed bullets go too; each one removed leaves an effect and an item.
void BulletInf::clearInLastFrame() {
    const float l = m_frameCentre.x - m_frameSize[0] / 2.0f, r = m_frameCentre.x + m_frameSize[0] / 2.0f;
    const float t = m_frameCentre.y - m_frameSize[1] / 2.0f, btm = m_frameCentre.y + m_frameSize[1] / 2.0f;
    for (int i = 0; i < kBulletCount; i++) {
        BulletDataInf& b = m_bullets[i];
        if (b.m_state == kBulletFree || b.m_state == kBulletCancelled) continue;
        if ((b.m_flags & kBulletExempt) || b.m_protect != 0) continue;
        float hw = b.m_hitSize[0] / 2.0f, hh = b.m_hitSize[1] / 2.0f;
        if (b.m_pos.x + hw < l || b.m_pos.x - hw > r || b.m_pos.y + hh < t || b.m_pos.y - hh > btm) continue;
        b.free();
        if (g_sprtCtrl && m_anm) {
            int32_t id = 0;
            Vec3 p = b.m_pos;
            g_sprtCtrl->createSprt(&id, &p, m_anm, 98, kBulletCancelLayer, kCreateGamePos);
        }
        if (g_item) g_item->spawn(b.m_pos, kItemColour);
    }
}

// The layer lists are rebuilt on each run in pool order, which drops freed records without any
// unlinking.
void BulletInf::calc() {
    for (int i = 0; i < kBulletLayers; i++) m_layerHead[i] = m_layerTail[i] = nullptr;
    const bool frozen = (gameFlags() & kGameFrozen) != 0;
    for (int i = 0; i < kBulletCount; i++) {
        BulletDataInf& b = m_bullets[i];
        if (b.m_state == kBulletFree) continue;
        // While frozen, bullets skip their update but are still linked, so they stay on screen.
        if (!frozen && b.update() != 0) continue;
        // A layer out of range falls back to the last one, which keeps the list index valid.
        int l = b.m_layer >= 0 && b.m_layer < kBulletLayers ? b.m_layer : kBulletLayers - 1;
        b.m_next = nullptr;
        if (m_layerTail[l]) m_layerTail[l]->m_next = &b;
        else m_layerHead[l] = &b;
        m_layerTail[l] = &b;
        // Ticks after the update, so a new bullet's first update sees count 0. It also runs while
        // frozen, so a photographed bullet's wait goes on.
        b.m_stateTimer.tick();
    }
}

int BulletInf::onCalc(void* self) {
    // Returning early leaves the last lists in place, so during a photo wait onDraw() keeps
    // showing the same bullets.
    if (gameFlags() & (kGamePhotoWaits | kGameInitialising)) return kTaskNext;
    static_cast<BulletInf*>(self)->calc();
    return kTaskNext;
}

void BulletInf::drawLayer(int layer) {
    if (!g_sprtCtrl) return;
    for (BulletDataInf* b = m_layerHead[layer]; b; b = b->m_next) {
        SprtInf& s = b->m_sprt;
        s.m_entityPos = playfieldToScreen(b->m_pos);
        // Oriented art is turned to the flight angle plus a quarter turn, so a bullet flying at
        // angle 0 is drawn at pi / 2.
        if (s.m_flags & kSprtOrient) {
            s.m_rot.z = normalizeAngle(b->m_angle + kPi / 2.0f);
            s.m_flags |= kSprtRotChanged;
        }
        if (b->m_flags & kBulletScaled) s.setScale(b->m_scale, b->m_scale);
        g_sprtCtrl->drawSprt(&s);
    }
}

int BulletInf::onDraw(void* self) {
    if (gameFlags() & kGameInitialising) return kTaskNext;
    auto* m = static_cast<BulletInf*>(self);
    // Layers go out in rising order. The type table puts the largest bullets on layer 0 and small
    // ones on layer 5, so the small ones are submitted last.
    for (int l = 0; l < kBulletLayers; l++) m->drawLayer(l);
    return kTaskNext;
}

// ---- The orchestrator's hooks ----

void installBulletManager() {
    // The hooks capture nothing and look up g_bullet when called, so they stay valid while
    // managers come and go.
    GameManagerHooksInf& h = g_gameManagers.m_mgr[kGameMgrBullet];
    h.create = [](int, const SceneDataInf*) { return BulletInf::create() ? 0 : -1; };
    h.destroy = [] { BulletInf::release(); };
    h.enable = [] {
        if (g_bullet) g_bullet->enable();
    };
    h.sceneStart = [] {
        if (g_bullet) g_bullet->reset();
    };
    // Stops both tasks but keeps the pool and its animation, so a retry needs only a reset and
    // enable() rather than a new load.
    h.keepForRetry = [] {
        if (!g_bullet) return;
        if (g_bullet->m_calcTask) g_bullet->m_calcTask->setActive(false);
        if (g_bullet->m_drawTask) g_bullet->m_drawTask->setActive(false);
    };
}
