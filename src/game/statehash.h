// A stable hash of what decides play, taken once a frame by tests (determinism, record and
// playback). It reads the deciding fields one by one (never pointers, padding or sprite ids), so two
// runs that play alike hash alike whatever their addresses.
#pragma once
#include <cstdint>

// 64-bit FNV-1a over fields fed one at a time; floats by their bit pattern (play is bit-exact).
class StateHashInf {
public:
    uint64_t m_value = kBasis;

    void addBytes(const void* data, int size);
    void addU32(uint32_t v);
    void addI32(int32_t v) { addU32(static_cast<uint32_t>(v)); }
    void addF32(float v);
    void addU64(uint64_t v);

    static constexpr uint64_t kBasis = 14695981039346656037ull;
    static constexpr uint64_t kPrime = 1099511628211ull;
};

// The parts hashed separately, so that a test can say which part went astray first.
enum : int {
    kHashPlayer,   // position, movement, state and its timer
    kHashCamera,   // the player's camera (frame, gauge, photos) and the stage camera
    kHashEnemies,  // every enemy in list order, its motion, life, flags and script position
    kHashBullets,  // every slot that is not free, by slot
    kHashLasers,   // every laser in list order, curved lasers with their nodes
    kHashItems,    // every live item, by slot
    kHashScore,    // the game state: score, rank, clocks
    kHashRandom,   // the game's random generator
    kHashPartCount
};

struct GameStateHashInf {
    uint64_t m_parts[kHashPartCount] = {};
    uint64_t m_all = 0;  // over the parts, in order

    bool operator==(const GameStateHashInf& o) const;
    // The first part that differs from `o`, or -1.
    int firstDifference(const GameStateHashInf& o) const;
};

const char* stateHashPartName(int part);

// The hash of the running game; a manager that does not exist adds only its absence.
GameStateHashInf gameStateHash();
