/*
 * Runs the enemies of a scene, from loading their script files to their removal. A calc task walks
 * a linked list and updates each enemy: motion first, then the script, interrupts, player contact
 * and sprites. An update's non-zero result or the remove flag leads to deletion in that walk, and
 * photo capture and mass kills only set the flag. Enemies reach the manager, its script resource
 * and its list through g_enemyCtrl, so that pointer must be set before scripts load and must stay
 * set while enemies are deleted. Sprites are held by id and looked up again at each use, since one
 * may have gone in the meantime. The hooks at the end tie creation, task enabling, clearing and
 * retry to the game's scene handling.
 */
#include "game/enemy.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/kovfile.h"
#include "core/kovthread.h"
#include "core/playfield.h"
#include "core/sound.h"
#include "core/sprtctrl.h"
#include "game/card.h"
#include "game/game.h"
#include "game/item.h"
#include "game/mother.h"
#include "game/player.h"
#include "game/rmesh.h"
#include "platform/byteorder.h"

EnemyCtrlInf* g_enemyCtrl = nullptr;

namespace {

// A world sprite of `group` running `script` at a screen position, shown at once.
int32_t makeSprt(SprtGroupInf* group, int script, int layer, const Vec3& at) {
    // Id 0 stands for no sprite here and in lookup, so a missing group simply shows nothing.
    if (!g_sprtCtrl || !group) return 0;
    // The lock is held until return, so creating the sprite and marking it shown happen under one
    // hold.
    LockHoldInf hold(LOCK_SPRITES);
    int32_t id = 0;
    g_sprtCtrl->createSprt(&id, &at, group, script, layer, 0);
    if (SprtInf* s = g_sprtCtrl->getSprt(id)) s->m_flags |= kSprtShown;
    return id;
}

SprtInf* lookup(int32_t id) { return (g_sprtCtrl && id) ? g_sprtCtrl->getSprt(id) : nullptr; }

// Photographable: none of the protecting bits, or forced without 0x1000.
bool photographable(uint32_t f, uint32_t protect) {
    return !(f & (kEnemyHidden | kEnemyNoPhoto | protect)) ||
           ((f & kEnemyForceKill) && !(f & kEnemyNoPhotoBoss));
}

void spawnItemAt(const Vec3& p) {
    if (g_item) g_item->spawn(p, -1);
}

bool gameFrozen() {
    // Without a game object the enemies stand still, unless the manager was told to run without
    // one.
    if (!g_game) return !(g_enemyCtrl && g_enemyCtrl->m_runsWithoutGame);
    return (g_game->m_flags & (kGamePhotoWaits | kGameCaptureFrame | kGameInitialising | 0x400u)) != 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Script files

EclResourceInf::~EclResourceInf() {
    for (uint8_t*& b : m_buffers) {
        std::free(b);
        b = nullptr;
    }
}

// Returns 0 for a file that is loaded or was requested before, -1 on failure. After a successful
// load the buffer belongs to m_buffers and is freed by the destructor.
int EclResourceInf::loadEclFile(const char* name) {
    std::string file = name ? name : "";
    for (const std::string& n : m_names)
        if (n == file) return 0;  // loaded already (a file that includes itself, or a loop)
    if (m_fileCount >= kSptMaxFiles) {
        g_log.print("Too many enemy script files: %s\r\n", file.c_str());
        return -1;
    }
    int size = 0;
    uint8_t* buf = loadFile(file.c_str(), &size, 0);
    if (!buf) return -1;
    // The name is recorded before load runs, since a nested request for the same file must already
    // find it.
    m_names.push_back(file);
    // The slot is fixed before load, so the failure path clears this same entry even if
    // m_fileCount has moved on.
    const int slot = m_fileCount;
    m_buffers[slot] = buf;
    m_depth++;
    const int r = load(buf, static_cast<uint32_t>(size));
    m_depth--;
    if (r < 0) {
        // Nothing was registered: the buffer is still ours.
        std::free(buf);
        m_buffers[slot] = nullptr;
        return -1;
    }
    return 0;
}

// Reads two optional lists from an include area: "ANIM", a little-endian count and that many
// zero-terminated names, then, from the next multiple of four, "ECLI" in the same form. An area
// that lacks either tag is not an error; an unterminated name or a failed animation load is.
int EclResourceInf::readIncludes(const uint8_t* area, uint32_t length) {
    if (length < 8 || std::memcmp(area, "ANIM", 4) != 0) return 0;
    const uint32_t count = readLe32(area + 4);
    uint32_t pos = 8;
    for (uint32_t i = 0; i < count; i++) {
        // The search is bounded by the bytes left, so a name without its terminator is reported
        // instead of being read past the area.
        const void* nul = pos < length ? std::memchr(area + pos, 0, length - pos) : nullptr;
        if (!nul) {
            g_log.print("Enemy script: animation list runs past its include area.\r\n");
            return -1;
        }
        const char* name = reinterpret_cast<const char*>(area + pos);
        // The position moves on before the limit check, so that surplus names are still stepped
        // over and the script list behind them is found.
        pos = static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - area) + 1;
        if (i >= static_cast<uint32_t>(kEnemyMaxAnims)) {
            g_log.print("Enemy script: animation file %s beyond the fourth ignored.\r\n", name);
            continue;
        }
        SprtGroupInf* g =
            g_sprtCtrl ? g_sprtCtrl->preloadAnim(kEnemyAnimSlotBase + static_cast<int>(i), name) : nullptr;
        if (!g) {
            g_log.print("Data load failed.\r\n");
            return -1;
        }
        // Shifted by one because entry 0 holds the bullet manager's group; name 0 of the list
        // becomes entry 1.
        if (g_enemyCtrl) g_enemyCtrl->m_anims[i + 1] = g;
    }
    // Rounds up to a multiple of four: a list that ends at 18 gives (18 + 3) & ~3 = 20, while 20
    // stays 20.
    pos = (pos + 3u) & ~3u;
    if (pos + 8 > length || std::memcmp(area + pos, "ECLI", 4) != 0) return 0;
    const uint32_t scripts = readLe32(area + pos + 4);
    pos += 8;
    for (uint32_t i = 0; i < scripts; i++) {
        const void* nul = pos < length ? std::memchr(area + pos, 0, length - pos) : nullptr;
        if (!nul) {
            g_log.print("Enemy script: script list runs past its include area.\r\n");
            return -1;
        }
        // The name lies in a registered image, which stays while the resource does.
        const char* name = reinterpret_cast<const char*>(area + pos);
        pos = static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - area) + 1;
        loadEclFile(name);
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Manager

EnemyCtrlInf* EnemyCtrlInf::create(const char* eclName) {
    EnemyCtrlInf* c = new (std::nothrow) EnemyCtrlInf();
    if (!c) return nullptr;
    c->m_flags = 0x2;
    // Set before initialize, because readIncludes stores the animation groups through g_enemyCtrl
    // and would otherwise drop them.
    g_enemyCtrl = c;
    c->initialize(eclName);
    return c;
}

void EnemyCtrlInf::release() { delete g_enemyCtrl; }

int EnemyCtrlInf::initialize(const char* eclName) {
    // Taken once, here: the bullet manager must exist by now for entry 0 to be filled.
    m_anims[0] = g_bullet ? g_bullet->m_anm : nullptr;
    m_resource = new (std::nothrow) EclResourceInf();
    if (m_resource) m_resource->loadEclFile(eclName);
    if (g_funcCtrl) {
        // Both tasks are added inactive, so no enemy is stepped until enableTasks turns them on.
        m_calcTask = g_funcCtrl->addCalcInactive(onCalc, this, 20);
        m_drawTask = g_funcCtrl->addDrawInactive(onDraw, this, 21);
    }
    m_timer.set(0);
    return 0;
}

EnemyCtrlInf::~EnemyCtrlInf() {
    // Enemies go first, while g_enemyCtrl still points here and the scripts are still loaded.
    // Their destructors unlink themselves and give up boss slots through that pointer.
    clearAll();
    if (g_funcCtrl) {
        // The tasks carry this object as their argument, so they are cut before it goes away.
        g_funcCtrl->cutLocked(m_calcTask);
        g_funcCtrl->cutLocked(m_drawTask);
    }
    m_calcTask = m_drawTask = nullptr;
    delete m_resource;
    m_resource = nullptr;
    // Entry i + 1 was loaded into animation slot base + i, so both indices must shift together.
    // Entry 0 is borrowed from the bullet manager and is not released here.
    if (g_sprtCtrl)
        for (int i = 0; i < kEnemyMaxAnims; i++)
            if (m_anims[i + 1]) g_sprtCtrl->releaseAnim(kEnemyAnimSlotBase + i);
    if (g_enemyCtrl == this) g_enemyCtrl = nullptr;
}

void EnemyCtrlInf::enableTasks() {
    LockHoldInf hold(LOCK_TASKS);
    if (m_calcTask) m_calcTask->setActive(true);
    if (m_drawTask) m_drawTask->setActive(true);
}

// Puts the running state back for a retry. The loaded scripts, animation groups and tasks are
// kept, so no file is read again.
void EnemyCtrlInf::reset() {
    m_timer.set(0);
    // Enemies still listed are deleted rather than forgotten, so none outlives the list.
    clearAll();
    // What scripts can read starts as on the first attempt, so a retry replays as it was recorded.
    std::memset(m_counters, 0, sizeof m_counters);
    std::memset(m_globalInts, 0, sizeof m_globalInts);
    std::memset(m_globalFloats, 0, sizeof m_globalFloats);
    m_idCounter = 0;
    m_lastId = 0;
    m_frameValue = 0;
}

// Works only on the manager that g_enemyCtrl points to: each enemy's destructor unlinks through
// that pointer, and without the unlinking m_head would not move on.
void EnemyCtrlInf::clearAll() {
    while (m_head) delete m_head->m_enemy;  // each destructor unlinks its node
    m_head = m_tail = nullptr;
    m_count = 0;
    m_cursor = nullptr;
}

int EnemyCtrlInf::onCalc(void* self) {
    // A frozen frame skips the whole pass, so neither the enemies nor the manager's timer advance.
    if (gameFrozen()) return 1;
    return static_cast<EnemyCtrlInf*>(self)->calc();
}

int EnemyCtrlInf::onDraw(void*) { return 1; }

int EnemyCtrlInf::calc() {
    for (EnemyNodeInf* n = m_head; n;) {
        EnemyInf* e = n->m_enemy;
        // The flag is tested first, so an enemy marked for removal is deleted without running its
        // script again.
        const bool remove = (e->m_data.m_flags & kEnemyRemove) || e->m_data.update() != 0;
        // Read after the update, so that enemies its script spawned at the tail are visited in
        // this pass too (their update returns at once and their mark is cleared here).
        EnemyNodeInf* next = n->m_next;
        // The node lies inside the enemy, which is why next has to be read before this delete.
        if (remove) delete e;
        else e->m_data.m_flags &= ~kEnemyUpdated;
        n = next;
    }
    m_timer.tick();
    return 1;
}

int EnemyCtrlInf::nextId() {
    const int id = m_idCounter;
    // After -1 the counter goes to 1 and not 0, because isAlive answers 0 for id 0 without
    // looking.
    m_idCounter = (m_idCounter == -1) ? 1 : m_idCounter + 1;
    return id;
}

// Builds an enemy from the record, runs its first frame, fills in death defaults and appends it to
// the list. Returns null when a limit refuses it or memory runs out, so callers have to test the
// result.
EnemyInf* EnemyCtrlInf::spawnEnemy(const EnemySpawnInf& rec, const char* subName) {
    // An enemy is counted only after its first frame, so this test does not see spawns still in
    // progress. The nesting limits below bound those.
    if (m_count >= kEnemyMaxCount) {
        if (!m_fullLogged)
            g_log.print("Enemy list full (%d): %s\r\n", kEnemyMaxCount, subName ? subName : "");
        m_fullLogged = true;
        return nullptr;
    }
    m_fullLogged = false;
    // Each refusal is logged once per outermost spawn, so a runaway script cannot flood the log.
    if (m_spawnDepth == 0) {
        // Depth 0 means that no other enemy's first frame is running, so the count of nested
        // spawns starts afresh.
        m_nestedSpawns = 0;
        m_spawnRefusals = 0;
    } else if (++m_nestedSpawns > kEnemyMaxNestedSpawns) {
        if (!(m_spawnRefusals & 1))
            g_log.print("Enemy spawns inside first frames exceed %d: %s\r\n", kEnemyMaxNestedSpawns,
                        subName ? subName : "");
        m_spawnRefusals |= 1;
        return nullptr;
    }
    // Each level is a first frame that spawned another enemy, with update and spawnEnemy calling
    // each other, so the limit also bounds the use of the stack.
    if (m_spawnDepth >= kEnemyMaxSpawnDepth) {
        if (!(m_spawnRefusals & 2))
            g_log.print("Enemy spawns nested too deep: %s\r\n", subName ? subName : "");
        m_spawnRefusals |= 2;
        return nullptr;
    }
    EnemyInf* e = new (std::nothrow) EnemyInf(subName);
    if (!e) return nullptr;
    EnemyDataInf& d = e->m_data;
    d.m_abs.m_pos = rec.m_pos;
    d.m_spawnValue = rec.m_spawnValue;
    d.m_life = d.m_maxLife = rec.m_life;
    d.m_drop.m_mainItem = rec.m_mainItem;
    if (rec.m_mirror & 1) d.m_flags |= kEnemyMirrored;
    // One bit per rank: rank 3 gives 1 << 3 = 8. Masking with 7 keeps the bit inside the byte.
    e->m_main.m_rankMask = static_cast<uint8_t>(1u << (g_gameState.m_rank & 7));
    std::memcpy(d.m_i, rec.m_i, sizeof d.m_i);
    std::memcpy(d.m_f, rec.m_f, sizeof d.m_f);
    d.m_countdownA.set(2);
    d.m_countdown.set(0);
    d.m_countdownDuration = 0;
    d.m_killKey = 0;
    if (rec.m_is3D & 1) d.m_flags |= kEnemy3D;
    if (rec.m_life >= 1000) d.m_flags |= kEnemyStrong;
    // The first frame runs at once; it is not listed yet, so a removal it asks for is carried out
    // by the next pass.
    m_spawnDepth++;
    const int r = d.update();
    m_spawnDepth--;
    if (r != 0) d.m_flags |= kEnemyRemove;
    // Alternates two sounds by id: an even id gets 3, an odd one 4.
    d.m_deathSound = 3 + (e->m_id & 1);
    // Zero means that the first frame chose no death script. The default is 86, but an enemy on
    // animation entry 1 with main script 5 or 50 gets 83, for example. These defaults are scripts
    // of entry 0, the bullet group, hence the reset of m_deathAnim below.
    if (d.m_deathScript == 0) {
        d.m_deathScript = 86;
        if (d.m_mainAnim == 1) {
            switch (d.m_mainScript) {
                case 5:
                case 50: d.m_deathScript = 83; break;
                case 10:
                case 51: d.m_deathScript = 89; break;
                case 15:
                case 52: d.m_deathScript = 92; break;
                default: break;
            }
        }
        d.m_deathAnim = 0;
    }
    // Appending at the tail matters: an enemy spawned during calc then lies ahead of the walk and
    // has its update mark cleared in the same pass.
    d.m_node.m_prev = m_tail;
    d.m_node.m_next = nullptr;
    if (m_tail) m_tail->m_next = &d.m_node;
    else m_head = &d.m_node;
    m_tail = &d.m_node;
    m_count++;
    return e;
}

void EnemyCtrlInf::unlinkEnemy(EnemyInf* e) {
    EnemyNodeInf* n = &e->m_data.m_node;
    // A lone listed node has no neighbours either, so it is told from an unlisted one by being the
    // head. An enemy deleted before it was listed must leave the links and the count alone.
    const bool listed = n->m_prev || n->m_next || m_head == n;
    if (!listed) return;
    // Moves an open firstEnemy/nextEnemy walk past the node, so the walk does not continue from a
    // deleted enemy.
    if (m_cursor == n) m_cursor = n->m_next;
    if (n->m_prev) n->m_prev->m_next = n->m_next;
    else m_head = n->m_next;
    if (n->m_next) n->m_next->m_prev = n->m_prev;
    else m_tail = n->m_prev;
    n->m_next = n->m_prev = nullptr;
    m_count--;
}

// 0x7fffffff is the key that matches any enemy, so it cannot serve as the key of a group.
void EnemyCtrlInf::killAll() { killAllByKey(0x7fffffff); }

void EnemyCtrlInf::killAllByKey(int key) {
    const bool any = key == 0x7fffffff;
    for (EnemyNodeInf* n = m_head; n; n = n->m_next) {
        EnemyInf* e = n->m_enemy;
        const uint32_t f = e->m_data.m_flags;
        // The force flag outranks hiding and protection alike. Without it, one of these bits is
        // enough to spare the enemy.
        if ((f & (kEnemyHidden | kEnemyNoPhoto) || f & (kEnemyProtected | kEnemyProtected2 | kEnemyBoss)) &&
            !(f & kEnemyForceKill))
            continue;
        if (!any && e->m_data.m_killKey != key) continue;
        // Shows the effect only: die is not called, so there is no sound, no dropped item and no
        // callback. Deletion waits for the next calc pass, so the list does not change under this
        // loop.
        e->deathEffect();
        e->m_data.m_flags |= kEnemyRemove;
    }
    m_timer.tick();
}

// Applies a photograph: enemies whose photo circle touches the rotated frame either restart at
// their photo script or are marked for removal, and both leave items behind. Returns how many were
// caught.
int EnemyCtrlInf::captureInFrame(const Vec2& c, const Vec2& size, float angle) {
    int count = 0;
    for (EnemyNodeInf* n = m_head; n;) {
        EnemyNodeInf* next = n->m_next;
        EnemyInf* e = n->m_enemy;
        EnemyDataInf& d = e->m_data;
        n = next;
        // An enemy flagged by a time interrupt or by the boss escape is passed over, whatever its
        // other flags say.
        if (d.m_flags & kEnemyInterrupted) continue;
        if (!photographable(d.m_flags, kEnemyProtected | kEnemyNoPhotoBoss | kEnemyNoPhoto2 |
                                           kEnemyProtected2 | kEnemyBoss))
            continue;
        const Vec3 p = d.pos();
        if (!hitCircleRotRect(c.x, c.y, size.x, size.y, angle, p.x, p.y, d.m_photoBox.x)) continue;
        // A hidden enemy gets here only through the force flag, and it goes without a visible
        // effect.
        if (!(d.m_flags & kEnemyHidden)) e->deathEffect();
        if (d.m_photoSub) {
            const char* sub = d.m_photoSub;
            // Cleared before the restart, so the script catches one photograph; the next one
            // removes the enemy unless a new script has been set.
            d.m_photoSub = nullptr;
            e->restartAt(sub);
        } else {
            d.m_flags |= kEnemyRemove;
        }
        count++;
        const float w = d.m_hitBox.x;
        // Grows with the square of the hit width. For 24 it is 24 * 24 / 256 = 2.25, and the loop
        // runs for k = 0, 1 and 2, so three items appear.
        const float items = static_cast<float>(static_cast<int>(w)) * w / 256.0f;
        for (int k = 0; static_cast<float>(k) < items; k++) {
            // The radius is drawn before the angle, in separate statements. Another order would
            // use up the random sequence differently and place the items elsewhere.
            float r = g_rand.randFloat();
            r = r * w * 0.5f;
            float a = g_rand.randFloatSigned();
            a = a * kPi;
            spawnItemAt({p.x + cosF(a) * r, p.y + sinF(a) * r, 0.0f});
        }
    }
    return count;
}

// Counts what a photograph would catch without changing any enemy. It also rebuilds m_frameValue
// and may set *outOverlap, which it leaves alone once it is non-zero.
int EnemyCtrlInf::countInFrame(const Vec2& c, const Vec2& size, float angle, int* outOverlap) {
    int count = 0;
    m_frameValue = 0;
    EnemyInf* ref = m_bosses[0];
    SprtInf* refSprt = ref ? ref->mainSprt() : nullptr;
    for (EnemyNodeInf* n = m_head; n; n = n->m_next) {
        EnemyInf* e = n->m_enemy;
        EnemyDataInf& d = e->m_data;
        const Vec3 p = d.pos();
        // The overlap test compares each visible enemy that is not a boss with the boss in slot 0.
        // It comes before the frame test, so it also covers enemies outside the frame.
        if (!(d.m_flags & kEnemyHidden) && outOverlap && *outOverlap == 0 && !(d.m_flags & kEnemyBoss) &&
            refSprt) {
            SprtInf* s = e->mainSprt();
            if (s) {
                const Vec3 q = ref->m_data.pos();
                const float w1 = s->m_image->m_width * 0.75f, h1 = s->m_image->m_height * 0.75f;
                const float w2 = refSprt->m_image->m_width * 0.75f, h2 = refSprt->m_image->m_height * 0.75f;
                // Compares doubled distances with summed sizes, which avoids halving. Images 64
                // and 32 wide give 48 + 24 = 72, so they overlap in x when the centres are less
                // than 36 apart.
                if (fabsF(p.x - q.x) * 2.0f < w1 + w2 && fabsF(p.y - q.y) * 2.0f < h1 + h2) *outOverlap = 1;
            }
        }
        if (!hitCircleRotRect(c.x, c.y, size.x, size.y, angle, p.x, p.y, d.m_photoBox.x)) continue;
        if (!(d.m_flags & kEnemyInterrupted) &&
            photographable(d.m_flags, kEnemyProtected | kEnemyNoPhotoBoss | kEnemyProtected2 | kEnemyBoss))
            count++;
        // Added for each enemy in the frame, including those that the count leaves out as
        // protected or interrupted.
        m_frameValue += d.m_photoValue;
    }
    return count;
}

void EnemyCtrlInf::bossesToDeadSub() {
    for (EnemyInf* b : m_bosses)
        if (b) b->restartAt("BossDead");
}

void EnemyCtrlInf::bossesToEscapeSub() {
    for (EnemyInf* b : m_bosses)
        if (b) b->restartAt("BossEscape");
}

// Searches listed enemies only, so an enemy still in its first frame is not found yet.
EnemyInf* EnemyCtrlInf::findEnemy(int id) {
    for (EnemyNodeInf* n = m_head; n; n = n->m_next)
        if (n->m_enemy->m_id == id) return n->m_enemy;
    return nullptr;
}

int EnemyCtrlInf::isAlive(int id) { return (id != 0 && findEnemy(id)) ? 1 : 0; }

// The walk uses the single m_cursor, so two walks cannot be interleaved: starting a second one
// restarts the first.
EnemyInf* EnemyCtrlInf::firstEnemy() {
    m_cursor = m_head;
    return nextEnemy();
}

EnemyInf* EnemyCtrlInf::nextEnemy() {
    if (!m_cursor) return nullptr;
    EnemyInf* e = m_cursor->m_enemy;
    // Advances before returning, so the caller may delete the enemy it was given.
    m_cursor = m_cursor->m_next;
    return e;
}

SprtGroupInf* EnemyCtrlInf::anim(int entry) const {
    return (entry >= 0 && entry < kEnemyAnimEntries) ? m_anims[entry] : nullptr;
}

EnemyInf* EnemyCtrlInf::boss(int slot) const {
    return (slot >= 0 && slot < kEnemyBossSlots) ? m_bosses[slot] : nullptr;
}

// Keeps slot and enemy matched one to one: the enemy leaves its earlier slot first, then any
// previous holder loses its slot number. Returns -1 for a slot out of range and changes nothing.
int EnemyCtrlInf::claimBossSlot(EnemyInf* e, int slot) {
    if (slot < 0 || slot >= kEnemyBossSlots) return -1;
    releaseBossSlots(e);
    if (EnemyInf* old = m_bosses[slot]) old->m_data.m_bossSlot = -1;
    m_bosses[slot] = e;
    e->m_data.m_bossSlot = slot;
    return 0;
}

void EnemyCtrlInf::releaseBossSlots(EnemyInf* e) {
    for (EnemyInf*& b : m_bosses)
        if (b == e) b = nullptr;
    e->m_data.m_bossSlot = -1;
}

// ---------------------------------------------------------------------------------------------
// Enemy

EnemyInf::EnemyInf(const char* subName) {
    reset();
    m_data = EnemyDataInf{};
    EnemyDataInf& d = m_data;
    d.m_owner = this;
    d.m_bossSlot = -1;
    d.m_photoBox = {24.0f, 24.0f};
    d.m_hitBox = {24.0f, 24.0f};
    // Points back to the enemy, with null links; that is how unlinkEnemy knows it is not listed
    // yet.
    d.m_node = {this, nullptr, nullptr};
    d.m_drop = {0, 0, 0, 32.0f, 32.0f};
    d.m_timer.set(0);
    d.m_escapeTimer.set(0);
    d.m_countdownA.set(0);
    d.m_countdownB.set(0);
    d.m_layerOffset = 1;
    // A negative threshold switches an interrupt off, so a new enemy starts with none armed.
    for (EnemyInterruptInf& s : d.m_interrupts) s = {-1, -1, nullptr, nullptr};
    // Index 0 is a real sprite, so -1 has to mean no parent.
    for (int32_t& p : d.m_sprtParents) p = -1;
    // Without a manager the enemy gets neither an id nor a script.
    if (g_enemyCtrl) {
        m_id = g_enemyCtrl->nextId();
        g_enemyCtrl->m_lastId = m_id;
        setSub(g_enemyCtrl->m_resource, subName ? subName : "");
    }
}

EnemyInf::~EnemyInf() {
    if (g_enemyCtrl) {
        g_enemyCtrl->unlinkEnemy(this);
        g_enemyCtrl->releaseBossSlots(this);
    }
    // The enemy owns the sprites behind these ids, as well as the countdown sprite and the aura
    // mesh below.
    for (int32_t& id : m_data.m_sprites) {
        if (id && g_sprtCtrl) g_sprtCtrl->deleteSprt(id);
        id = 0;
    }
    if (m_data.m_countdownSprite && g_sprtCtrl) g_sprtCtrl->deleteSprt(m_data.m_countdownSprite);
    delete m_data.m_bossMesh;
    m_data.m_bossMesh = nullptr;
}

SprtInf* EnemyInf::mainSprt() const {
    SprtInf* s = lookup(m_data.m_sprites[0]);
    // Callers read the image's size directly, so a sprite that has no image yet counts as none.
    return (s && s->m_image) ? s : nullptr;
}

void EnemyInf::restartAt(const char* sub) {
    // Time interrupts are measured on this timer, so their thresholds count from the restart.
    m_data.m_timer.set(0);
    clearAsync();
    reset();
    jumpToSub(sub);
}

void EnemyInf::deathEffect() {
    // A negative death script turns the effect off; zero is replaced by a default when the enemy
    // is spawned.
    if (m_data.m_deathScript < 0 || !g_enemyCtrl) return;
    makeSprt(g_enemyCtrl->anim(m_data.m_deathAnim), m_data.m_deathScript, kEnemyDeathLayer,
             playfieldToScreen(m_data.pos()));
}

// Returns 1, which update passes on as its own result so that the enemy gets removed. The callback
// comes last, when the drops have been spawned and cleared.
int EnemyInf::die() {
    EnemyDataInf& d = m_data;
    const Vec3 p = d.pos();
    if (d.m_deathSound >= 0) g_sound.playSeAt(d.m_deathSound, p.x);
    deathEffect();
    dropItems();
    if (m_deathCallback) m_deathCallback(this);
    return 1;
}

void EnemyInf::dropItems() {
    EnemyDataInf& d = m_data;
    const Vec3 p = d.pos();
    if (d.m_drop.m_mainItem) spawnItemAt(p);
    float a = g_rand.randFloatSigned();
    a = a * kPi;
    for (int i = 0; i < d.m_drop.m_extraCount; i++) {
        const float f = g_rand.randFloatRange(0.5f) + 0.5f;
        spawnItemAt({p.x + cosF(a) * d.m_drop.m_width * f, p.y + sinF(a) * d.m_drop.m_height * f, p.z});
        float t = g_rand.randFloatSigned();
        // Moves on by a quarter turn plus a random part of an eighth, which spreads the items
        // round the enemy. A draw of 0.5 gives pi/8 + pi/2, or 5/8 of pi.
        a = normalizeAngle(a + t * (kPi / 4.0f) + kPi / 2.0f);
    }
    // The drop is used up, so a second call spawns nothing unless a new one has been set.
    d.m_drop.m_extraCount = 0;
    d.m_drop.m_third = 0;
    d.m_drop.m_mainItem = 0;
}

// Arms the time condition and sets the script for both conditions; the count threshold is not
// touched. Only the pointer is stored, so the text must outlive the slot.
void EnemyInf::setInterrupt(int slot, int timeThreshold, const char* sub) {
    if (slot < 0 || slot >= kEnemyInterrupts) return;
    m_data.m_interrupts[slot].m_timeThreshold = timeThreshold;
    m_data.m_interrupts[slot].m_countSub = sub;
    m_data.m_interrupts[slot].m_timeSub = sub;
}

// Returns the script to jump to, or null. Photo counts are tested first, then time, then the
// boss's escape, and at most one of them fires per call.
const char* EnemyInf::checkInterrupts() {
    EnemyDataInf& d = m_data;
    d.m_segmentLife = d.m_life;
    d.m_countThreshold = 0;
    for (EnemyInterruptInf& s : d.m_interrupts) {
        if (s.m_countThreshold < 0) continue;
        d.m_segmentLife = d.m_life - s.m_countThreshold;
        d.m_countThreshold = s.m_countThreshold;
        const int photos = g_player ? g_player->m_camera.m_bossPhotos : 0;
        if (photos >= s.m_countThreshold) {
            // Firing switches the slot off, and only the first armed slot is looked at. With
            // thresholds 3 and 5, the third photo fires the first slot and the second then waits
            // for five.
            s.m_countThreshold = -1;
            return s.m_countSub;
        }
        break;
    }
    for (EnemyInterruptInf& s : d.m_interrupts) {
        if (s.m_timeThreshold < 0) continue;
        if (d.m_timer.m_cur >= s.m_timeThreshold) {
            s.m_timeThreshold = -1;
            // Restarted so that the next slot's threshold counts from this interrupt.
            d.m_timer.set(0);
            d.m_flags |= kEnemyInterrupted;
            return s.m_timeSub;
        }
        break;
    }
    // When the scene clock falls below 60, a boss is sent away. Setting the escape timer to its
    // done value keeps this from firing again on the next frame.
    if ((d.m_flags & kEnemyBoss) && d.m_escapeTimer.m_cur < kEnemyEscapeDone &&
        g_gameState.m_sceneClock.m_cur < 60) {
        d.m_escapeTimer.set(kEnemyEscapeDone);
        d.m_flags |= kEnemyInterrupted;
        // Disarms all slots, so no phase change can break into the escape.
        for (EnemyInterruptInf& s : d.m_interrupts) s.m_countThreshold = s.m_timeThreshold = -1;
        return "BossEscape";
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Per-frame update

void EnemyDataInf::updatePosition() {
    const Vec3 target = {m_abs.m_pos.x + m_rel.m_pos.x, m_abs.m_pos.y + m_rel.m_pos.y,
                         m_abs.m_pos.z + m_rel.m_pos.z};
    // The velocity is the step from the last final position to the sum of both motions. With 100
    // and 5 as the parts and a last x of 103, it is 2. update later uses it for the sprite's
    // direction.
    m_final.m_vel = {target.x - m_final.m_pos.x, target.y - m_final.m_pos.y, target.z - m_final.m_pos.z};
    m_final.m_flags &= ~static_cast<uint32_t>(MOTION_ORBIT);
    m_final.apply();
    if (m_flags & kEnemyMoveLimit) {
        // The limit holds a centre and a full size: centre 0 and width 300 allow x from -150 to
        // 150.
        const float hw = m_moveLimit[2] / 2.0f, hh = m_moveLimit[3] / 2.0f;
        Vec3& p = m_final.m_pos;
        if (p.x < m_moveLimit[0] - hw) p.x = m_moveLimit[0] - hw;
        if (p.x > m_moveLimit[0] + hw) p.x = m_moveLimit[0] + hw;
        if (p.y < m_moveLimit[1] - hh) p.y = m_moveLimit[1] - hh;
        if (p.y > m_moveLimit[1] + hh) p.y = m_moveLimit[1] + hh;
        // Writes the clamped place back into the absolute motion. Otherwise that motion would run
        // on outside, and the enemy would stick to the edge after turning until it had come back.
        m_abs.m_pos = {p.x - m_rel.m_pos.x, p.y - m_rel.m_pos.y, p.z - m_rel.m_pos.z};
    }
}

namespace {

void stepMotionInterps(EnemyDataInf& d) {
    if (d.m_absAngleInterp.active()) {
        const Vec2 v = d.m_absAngleInterp.step();
        // In orbit mode the interpolated angle is not taken over, but the speed still is.
        if (!(d.m_abs.m_flags & MOTION_ORBIT)) d.m_abs.m_angle = normalizeAngle(normalizeAngle(v.x));
        d.m_abs.m_speed = v.y;
    }
    if (d.m_absRadiusInterp.active()) {
        const Vec2 v = d.m_absRadiusInterp.step();
        d.m_abs.m_radius = v.x;
        d.m_abs.m_radiusSpeed = v.y;
    }
    if (d.m_relAngleInterp.active()) {
        const Vec2 v = d.m_relAngleInterp.step();
        if (!(d.m_rel.m_flags & MOTION_ORBIT)) d.m_rel.m_angle = normalizeAngle(normalizeAngle(v.x));
        d.m_rel.m_speed = v.y;
    }
    if (d.m_relRadiusInterp.active()) {
        const Vec2 v = d.m_relRadiusInterp.step();
        d.m_rel.m_radius = v.x;
        d.m_rel.m_radiusSpeed = v.y;
    }
}

void stepPosition(MotionInf& m, InterpInf<Vec3>& ip) {
    if (ip.active()) {
        const Vec3 v = ip.step();
        // An interpolated position is turned into a velocity, as for free motion, and update
        // applies it afterwards: from 10 to 13 the velocity is 3.
        m.m_vel = {v.x - m.m_pos.x, v.y - m.m_pos.y, v.z - m.m_pos.z};
    } else {
        m.update();
    }
}

// Main-sprite script offsets by (old, new) direction, old and new in -1..1.
int dirScript(int from, int to) {
    // Expects two different directions, which directionAnim ensures. From centre to right gives 2,
    // so a base of 20 selects script 22; from right back to centre gives 4.
    if (from == -1) return to == 0 ? 3 : 2;
    if (from == 0) return to == -1 ? 1 : 2;
    return to == 0 ? 4 : 1;
}

void directionAnim(EnemyDataInf& d, const Vec3& step) {
    // Steps of 0.03 or less to either side count as straight, so tiny movements do not flip the
    // animation.
    const int dir = step.x < -0.03f ? -1 : (step.x > 0.03f ? 1 : 0);
    if (dir == d.m_lastDir) return;
    SprtInf* old = lookup(d.m_sprites[0]);
    if (old && g_sprtCtrl) {
        LockHoldInf hold(LOCK_SPRITES);
        // Group and positions are copied before the old sprite is deleted below, and the new
        // sprite then takes over its slot.
        SprtGroupInf* group = old->m_group;
        const Vec3 at = old->m_scriptPos;
        SprtInf* s = g_sprtCtrl->allocSprt();
        if (group) group->m_sprtCount++;
        s->m_layer = kEnemyDirLayer;
        s->startScriptAt(group, d.m_dirBase + dirScript(d.m_lastDir, dir), at);
        s->m_flags |= kSprtShown;
        s->m_entityPos = old->m_entityPos;
        g_sprtCtrl->deleteSprt(d.m_sprites[0]);
        g_sprtCtrl->addSprt(s, &d.m_sprites[0]);
    }
    d.m_lastDir = dir;
}

void placeSprites(EnemyDataInf& d) {
    for (int i = 0; i < kEnemyPlacedSprites; i++) {
        if (!d.m_sprites[i]) continue;
        SprtInf* s = lookup(d.m_sprites[i]);
        if (!s) {
            // The sprite has gone, so its id is forgotten and not looked up again.
            d.m_sprites[i] = 0;
            continue;
        }
        if (d.m_flags & kEnemy3D) {
            s->m_entityPos = d.m_final.m_pos;
            continue;
        }
        Vec3 p = {d.m_sprtOffsets[i].x + d.m_final.m_pos.x, d.m_sprtOffsets[i].y + d.m_final.m_pos.y,
                  d.m_sprtOffsets[i].z + d.m_final.m_pos.z};
        const int parent = d.m_sprtParents[i];
        // A parent adds its script offset to this sprite. An index out of range or equal to the
        // sprite's own is ignored.
        if (parent >= 0 && parent < kEnemySprites && parent != i) {
            if (SprtInf* ps = lookup(d.m_sprites[parent])) {
                p.x += ps->m_scriptPos.x;
                p.y += ps->m_scriptPos.y;
                p.z += ps->m_scriptPos.z;
            }
        }
        s->m_entityPos = playfieldToScreen(p);
        if (s->m_flags & kSprtOrient) {
            s->m_rot.z = d.m_final.m_angle;
            s->m_flags |= kSprtRotChanged;
        }
    }
}

void stepCountdown(EnemyDataInf& d) {
    if (d.m_countdown.m_cur >= 1) {
        d.m_countdown.add(-1.0f);
        if (SprtInf* s = lookup(d.m_countdownSprite)) {
            s->m_entityPos = playfieldToScreen(d.m_final.m_pos);
            // Shrinks from twice the size to nothing: halfway through a duration of 60, 2 * 30 /
            // 60 gives 1. A zero duration yields 0, which avoids the division.
            const float k = d.m_countdownDuration
                                ? 2.0f * (d.m_countdown.m_frac / static_cast<float>(d.m_countdownDuration))
                                : 0.0f;
            s->setScale(k, k);
        }
    }
    if (d.m_countdown.m_cur < 1 && d.m_countdownSprite) {
        if (g_sprtCtrl) g_sprtCtrl->deleteSprt(d.m_countdownSprite);
        d.m_countdownSprite = 0;
    }
}

// The aura's points stay a pixel inside the play field on the screen, and read the screen image
// (the frame's size in texture coordinates) under them.
constexpr float kAuraLeft = kPlayfieldScreenLeft + 1, kAuraRight = kPlayfieldScreenRight - 1;
constexpr float kAuraTop = kPlayfieldScreenTop + 1, kAuraBottom = kPlayfieldScreenBottom - 1;
constexpr float kFrameW = mvp::kFrameWidth, kFrameH = mvp::kFrameHeight;

// The boss aura: a grid mesh over the enemy that brightens towards the aura colour at its centre
// and wobbles the screen image under it.
void stepAura(EnemyDataInf& d) {
    RMeshInf* m = d.m_bossMesh;
    // Needs at least two points each way to form a grid cell.
    if (!m || m->m_count < 2 || m->m_rows < 2) return;
    float r = d.m_auraRadius;
    // The radius only grows, by 2 per frame at normal speed, and stops at the target. A target
    // below it changes nothing.
    if (r < d.m_auraTarget) {
        r += 2.0f * g_gameSpeed;
        if (r > d.m_auraTarget) r = d.m_auraTarget;
    }
    d.m_auraRadius = r;
    // Fades in between radius 32 and 64: at 48 it is 127.5. Only the branch for card 111 uses it.
    const float alpha = r < 32.0f ? 0.0f : (r <= 64.0f ? (r - 32.0f) * 255.0f / 32.0f : 255.0f);
    const Vec3 p = d.m_final.m_pos;
    // Lays the grid out afresh each frame, as the loop displaces its points. The margin of 20 on
    // each side puts the corners outside the circle: radius 64 gives a square of 168.
    m->setGrid(p.x - r - 20.0f, p.y - r - 20.0f, 2.0f * r + 40.0f, 2.0f * r + 40.0f);
    const bool card = g_card && g_card->running() && g_card->m_number == 111;
    const float k = card ? 1.0f : 8.0f;
    const float cx = p.x + kPlayfieldScreenX, cy = p.y + kPlayfieldScreenY;
    const float rr = r * r;
    float ph1 = d.m_auraPhase[0], ph2 = d.m_auraPhase[1];
    const uint32_t c = d.m_auraColor;
    for (int n = 0; n < m->m_count * m->m_rows; n++) {
        sprtVERTEXC& v = m->m_vtx[n];
        const float dx = v.x - cx, dy = v.y - cy;
        // One at the centre, zero on the rim and negative outside; half the radius away it is
        // 0.75. A zero radius gives -1, which makes each point transparent.
        const float V = rr > 0.0f ? (rr - (dx * dx + dy * dy)) / rr : -1.0f;
        if (V >= 0.0f) {
            uint32_t out = 0;
            for (int sh = 0; sh <= 16; sh += 8) {
                const float ch = static_cast<float>((c >> sh) & 0xffu);
                // Blends the channel from white on the rim to the aura colour at the centre: 55 at
                // V = 0.5 becomes 255 - 200 * 0.5 = 155.
                out |= (static_cast<uint32_t>(255.0f - (255.0f - ch) * V) & 0xffu) << sh;
            }
            const float a = card ? V * alpha : 255.0f;
            const float W = card ? 4.0f * V : 32.0f * V;
            v.color = out | (static_cast<uint32_t>(a) & 0xffu) << 24;
            const float len = sqrtF(dx * dx + dy * dy);
            // Pushes the point outwards along its own direction. The centre has none, and dividing
            // by its zero length must be avoided.
            if (len > 0.0f) {
                v.x += W * dx / len;
                v.y += W * dy / len;
            }
            v.x += sinF(ph1) * V * k;
            v.y += sinF(ph2) * V * k;
        } else {
            v.color &= 0x00ffffffu;
        }
        // Advances per point, so the wobble varies across the grid. The stored phases move once
        // per frame, after the loop.
        ph1 = normalizeAngle(ph1 + kPi / 32.0f);
        ph2 = normalizeAngle(ph2 - kPi / 64.0f);
        // Clamped before the texture coordinates are worked out, so the image is sampled at the
        // point's final place.
        v.x = v.x < kAuraLeft ? kAuraLeft : (v.x > kAuraRight ? kAuraRight : v.x);
        v.y = v.y < kAuraTop ? kAuraTop : (v.y > kAuraBottom ? kAuraBottom : v.y);
        v.u = v.x / kFrameW < 0.0f ? 0.0f : v.x / kFrameW;
        v.v = v.y / kFrameH < 0.0f ? 0.0f : v.y / kFrameH;
    }
    d.m_auraPhase[0] = normalizeAngle(d.m_auraPhase[0] + g_gameSpeed * kPi / 16.0f);
    d.m_auraPhase[1] = normalizeAngle(d.m_auraPhase[1] + g_gameSpeed * kPi / 32.0f);
    m->copyToStrips();
}
}  // namespace

// Steps one enemy by a frame. Returns 0 to keep it; another value makes calc delete it or
// spawnEnemy mark it for removal.
int EnemyDataInf::update() {
    // A freshly spawned enemy has already had its first frame, and this mark stops calc from
    // running a second one in the same pass.
    if (m_flags & kEnemyUpdated) return 0;
    m_flags |= kEnemyUpdated;
    m_prevMotion = m_final;
    stepMotionInterps(*this);
    stepPosition(m_abs, m_absPosInterp);
    stepPosition(m_rel, m_relPosInterp);
    m_abs.apply();
    if (m_flags & kEnemy3D) {
        // The stage background keeps its camera's last movement in the first camera block.
        const Vec3 c = g_mother.m_cameras[kBlockPlayfield].m_move;
        // Added to the relative motion, so the absolute motion the script works with stays free of
        // the camera.
        m_rel.m_pos.x += c.x;
        m_rel.m_pos.y += c.y;
        m_rel.m_pos.z += c.z;
    }
    m_rel.apply();
    updatePosition();

    if (m_sprites[0]) {
        SprtInf* s = lookup(m_sprites[0]);
        if (!s) m_sprites[0] = 0;
        else if (s->m_image) {
            m_visualSize.x = fabsF(s->m_image->m_height * s->m_scale.y);
            m_visualSize.y = fabsF(s->m_image->m_width * s->m_scale.x);
        }
    }
    const Vec3 p = m_final.m_pos;
    const float ex = m_visualSize.x / 2.0f, ey = m_visualSize.y / 2.0f;
    if (p.x + ex < kPlayfieldLeft || p.x - ex > kPlayfieldRight) {
        // Leaving counts only once the enemy has been inside, so one that starts off the field can
        // fly in. The flags let scripts permit leaving by the sides or by top and bottom
        // separately.
        if ((m_flags & kEnemyEntered) && !(m_flags & kEnemyLeaveSides)) return -1;
    } else if (p.y + ey < kPlayfieldTop || p.y - ey > kPlayfieldBottom) {
        if ((m_flags & kEnemyEntered) && !(m_flags & kEnemyLeaveTopBottom)) return -1;
    } else {
        m_flags |= kEnemyEntered;
    }

    // The script runs after this frame's movement, so a velocity it sets is applied in the next
    // update.
    if (m_owner->run(g_gameSpeed) == -1) return -1;
    if (m_special && m_special(this) != 0) return -1;
    if (m_stateFlags & kEnemyStateDies) return m_owner->die();
    if (const char* sub = m_owner->checkInterrupts()) m_owner->restartAt(sub);

    // Countdown B holds off contact while it is 1 or more. It is lowered at the end of the update,
    // so a value of 1 still covers this frame.
    if (!(m_flags & (kEnemyNoCollision | kEnemyHidden | kEnemy3D)) && m_countdownB.m_cur < 1) {
        // An own collision function replaces both the box and the circle test.
        if (m_collisionFunc) {
            m_collisionFunc(this);
        } else if (SprtInf* s = (m_flags & kEnemyBoxCollision) ? lookup(m_sprites[0]) : nullptr) {
            if (g_player) {
                // The box is centred half its height away from the enemy and swings round with the
                // sprite: a height of 100 puts the centre 50 away.
                Vec2 c = {0.0f, m_hitBox.y / 2.0f};
                rotateVec2(&c, &c, normalizeAngle(s->m_rot.z + kPi / 2.0f));
                g_player->hitTestRotatedBox({p.x + c.x, p.y + c.y, p.z}, s->m_rot.z, m_hitBox.x, m_hitBox.y);
            }
        } else if (!(m_flags & kEnemyBoxCollision) && g_player) {
            // The hit size is a diameter, so the initial 24 gives a radius of 12.
            g_player->hitTestCircle(m_final.m_pos, m_hitBox.x / 2.0f);
        }
    }

    const Vec3 step = m_final.m_vel;
    // The sprite's direction and rotation are left unchanged here while a frame is being captured.
    if (!(g_game && (g_game->m_flags & kGameCaptureFrame))) {
        if (m_flags & kEnemyDirAnim) directionAnim(*this, step);
        if (SprtInf* s = lookup(m_sprites[0]); s && (s->m_flags & kSprtOrient)) {
            s->m_rot.z = atan2F(step.y, step.x);
            s->m_flags |= kSprtRotChanged;
        }
    }
    placeSprites(*this);
    stepCountdown(*this);
    stepAura(*this);
    if (m_countdownA.m_cur >= 1) m_countdownA.add(-1.0f);
    if (m_countdownB.m_cur >= 1) m_countdownB.add(-1.0f);
    m_escapeTimer.tick();
    m_timer.tick();
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The orchestrator's table

namespace {

int createHook(int, const SceneDataInf* scene) {
    // A -1 means that the manager could not be allocated.
    return EnemyCtrlInf::create(scene ? scene->m_enemyScriptFile : "") ? 0 : -1;
}
void destroyHook() { EnemyCtrlInf::release(); }
void enableHook() {
    if (g_enemyCtrl) g_enemyCtrl->enableTasks();
}
void clearHook() {
    if (g_enemyCtrl) g_enemyCtrl->clearAll();
}
// A retry keeps the manager out of play until its frame 0 turns the tasks on again, as a fresh
// start's are: the set-up ends at any point of a pass, and a task left on would play a frame before
// the game's frame 0, which no replay of the attempt repeats.
void keepHook() {
    if (!g_enemyCtrl) return;
    g_enemyCtrl->clearAll();
    for (funcChainInf* t : {g_enemyCtrl->m_calcTask, g_enemyCtrl->m_drawTask})
        if (t) t->setActive(false);
}
// Runs after keepHook has cleared the list and stopped the tasks; the reset then puts counters,
// script globals and ids back to their start.
void retryHook() {
    if (g_enemyCtrl) g_enemyCtrl->reset();
}
void spawnAppearHook() {
    if (!g_enemyCtrl) return;
    // The record is all zero, so the "Appear" script starts at the origin with no life and no
    // item, and has to set up what it needs.
    const EnemySpawnInf rec = {};
    g_enemyCtrl->spawnEnemy(rec, "Appear");
}

}  // namespace

// Has to run before the scene code calls these entries. The hooks accept a missing manager, so
// they may be called before creation or after destruction.
void installEnemyManager() {
    GameManagerHooksInf& h = g_gameManagers.m_mgr[kGameMgrEnemy];
    h.create = createHook;
    h.destroy = destroyHook;
    h.enable = enableHook;
    h.sceneStart = clearHook;
    h.keepForRetry = keepHook;
    h.retrySetup = retryHook;
    g_gameManagers.spawnAppear = spawnAppearHook;
}
