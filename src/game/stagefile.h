// The stage file (".std") as the background runs it: objects of textured quads, placed instances
// and the timed stage script, decoded from the little-endian file. The file comes from outside, so
// the reader checks every count, offset, index, size and jump against the file before anything
// uses it; a file that fails any check is refused whole.
#pragma once
#include <cstdint>
#include <vector>

#include "core/kovmath.h"

constexpr int kStdHeaderSize = 144;
constexpr int kStdNameSize = 128;
constexpr int kStdObjectHead = 28;
constexpr int kStdQuadSize = 28;
constexpr int kStdInstanceSize = 16;
constexpr int kStdInstrHead = 8;
constexpr int kStdMaxArgs = 11;  // the Hermite moves: duration, unused, three vectors
constexpr int kStdLayerCount = 12;

// Run-time flag bits kept in the decoded records.
enum : uint8_t { kStdObjectAlive = 0x1, kStdObjectDrawn = 0x2 };
enum : uint16_t { kStdInstanceVisible = 0x1 };

struct StdQuadInf {
    int16_t m_type;    // only type 0 is drawn
    int16_t m_script;  // in the stage animation file
    int32_t m_sprite;  // index into the quad sprites, filled at restart
    Vec3 m_offset;
    float m_width, m_height;  // 0 keeps the image's size
};

struct StdObjectInf {
    int16_t m_id;
    uint8_t m_layer;  // 0 to 11
    uint8_t m_flags;
    Vec3 m_origin, m_size;
    int32_t m_firstQuad;  // into StageFileInf::m_quads
    int32_t m_quadCount;
};

struct StdInstanceInf {
    int32_t m_object;  // index into StageFileInf::m_objects
    uint16_t m_flags;
    Vec3 m_pos;
};

// One script instruction; arguments beyond the instruction's size read as 0.
struct StdInstrInf {
    int32_t m_time;
    int16_t m_op;
    int32_t m_offset;  // from the script start
    int32_t m_jump;    // opcode 1: index of the target instruction
    union {
        int32_t i;
        uint32_t u;
        float f;
    } m_args[kStdMaxArgs];
};

struct StageFileInf {
    char m_anmName[kStdNameSize];
    int32_t m_quadSlots;  // the header's quad count: one quad sprite each
    std::vector<StdObjectInf> m_objects;
    std::vector<StdQuadInf> m_quads;
    std::vector<StdInstanceInf> m_instances;
    std::vector<StdInstrInf> m_script;  // the end marker is not kept
};

// Arguments an opcode reads; -1 for an unknown opcode (refused).
int stdArgCount(int op);
// Decodes and checks `size` bytes. 0, or -1 with *why (optional) naming the first fault.
int parseStageFile(const uint8_t* data, int size, StageFileInf* out, const char** why = nullptr);
