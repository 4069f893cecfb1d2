/*
 * Decodes a stage file into flat vectors in one walk: the header, the object table with each
 * object's quads, the instances, then the script. Bounds are checked before each read, because the
 * little-endian readers check nothing themselves. An object owns a run of the shared quad vector,
 * and instances name objects by index. Jumps are resolved after the whole script is decoded, since
 * a target may lie ahead. A failure leaves the output partly filled, so callers must go by the
 * return value.
 */
#include "game/stagefile.h"

#include <cstring>

namespace {

// Reads at `at` of a buffer already checked to hold the bytes.
int16_t s16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
// shifted into the sign bit.
uint32_t u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
float f32(const uint8_t* p) {
    uint32_t u = u32(p);
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}
Vec3 vec3(const uint8_t* p) { return {f32(p), f32(p + 4), f32(p + 8)}; }

// True when [at, at + n) lies inside a file of `size` bytes (64-bit, so no sum wraps).
bool fits(int64_t at, int64_t n, int64_t size) { return at >= 0 && n >= 0 && at + n <= size; }

// Stores the pointer without copying the text, so a message has to outlive the call; string
// literals do.
int fail(const char** why, const char* text) {
    if (why) *why = text;
    return -1;
}

}  // namespace

int stdArgCount(int op) {
    // Indexed by opcode, 0 to 18. The largest entry equals kStdMaxArgs, which keeps the argument
    // loop inside m_args; a longer opcode needs both raised.
    static const int8_t kArgs[] = {0, 2, 3, 5, 3, 5, 3, 1, 3, 5, 11, 11, 1, 1, 2, 0, 1, 1, 5};
    if (op < 0 || op >= static_cast<int>(sizeof kArgs)) return -1;
    return kArgs[op];
}

int parseStageFile(const uint8_t* data, int size, StageFileInf* out, const char** why) {
    *out = StageFileInf{};
    if (!data || size < kStdHeaderSize) return fail(why, "header cut short");
    const int64_t n = size;
    int objects = s16(data), quads = s16(data + 2);
    if (objects < 0 || quads < 0) return fail(why, "negative count");
    uint32_t instOff = u32(data + 4), scriptOff = u32(data + 8);
    if (std::memchr(data + 16, 0, kStdNameSize) == nullptr) return fail(why, "animation name unterminated");
    std::memcpy(out->m_anmName, data + 16, kStdNameSize);
    if (!fits(kStdHeaderSize, int64_t{4} * objects, n)) return fail(why, "object table cut short");
    out->m_quadSlots = quads;
    out->m_objects.reserve(objects);

    for (int k = 0; k < objects; k++) {
        // Object offsets count from the start of the file, while jump targets count from the start
        // of the script.
        int64_t at = u32(data + kStdHeaderSize + 4 * k);
        if (!fits(at, kStdObjectHead, n)) return fail(why, "object offset outside the file");
        const uint8_t* p = data + at;
        StdObjectInf o{};
        o.m_id = s16(p);
        o.m_layer = p[2];
        if (o.m_layer >= kStdLayerCount) return fail(why, "object layer out of range");
        o.m_origin = vec3(p + 4);
        o.m_size = vec3(p + 16);
        // With 5 quads already stored and 3 read here, the object gets first quad 5 and count 3.
        o.m_firstQuad = static_cast<int32_t>(out->m_quads.size());
        // The quads: each one's size steps to the next, and a negative type ends the list.
        for (at += kStdObjectHead;;) {
            // Only the type is checked first, because the end mark may be the last two bytes of
            // the file.
            if (!fits(at, 2, n)) return fail(why, "quad list unterminated");
            if (s16(data + at) < 0) break;
            if (!fits(at, kStdQuadSize, n)) return fail(why, "quad cut short");
            const uint8_t* q = data + at;
            int step = s16(q + 2);
            // A zero or negative step would keep the loop from moving forward.
            if (step < kStdQuadSize) return fail(why, "quad size too small");
            if (static_cast<int>(out->m_quads.size()) >= quads)
                return fail(why, "more quads than the header counts");
            StdQuadInf d{};
            d.m_type = s16(q);
            d.m_script = s16(q + 4);
            d.m_sprite = -1;
            d.m_offset = vec3(q + 8);
            d.m_width = f32(q + 20);
            d.m_height = f32(q + 24);
            out->m_quads.push_back(d);
            at += step;
        }
        o.m_quadCount = static_cast<int32_t>(out->m_quads.size()) - o.m_firstQuad;
        out->m_objects.push_back(o);
    }

    // Instances name their object by its place in the table.
    for (int64_t at = instOff;; at += kStdInstanceSize) {
        if (!fits(at, 2, n)) return fail(why, "instance list unterminated");
        int16_t id = s16(data + at);
        if (id < 0) break;
        if (!fits(at, kStdInstanceSize, n)) return fail(why, "instance cut short");
        // Each table entry pushed one object, so an id below the count is a valid index into
        // m_objects.
        if (id >= objects) return fail(why, "instance of a missing object");
        out->m_instances.push_back({id, 0, vec3(data + at + 4)});
    }

    // The script, then its jumps resolved to instruction indices.
    int64_t endAt = 0;
    for (int64_t at = scriptOff;;) {
        // The end marker is a whole instruction head too.
        if (!fits(at, kStdInstrHead, n)) return fail(why, "script unterminated");
        int32_t time = static_cast<int32_t>(u32(data + at));
        if (time < 0) {
            endAt = at - scriptOff;
            break;
        }
        int op = s16(data + at + 4), step = s16(data + at + 6);
        int args = stdArgCount(op);
        if (args < 0) return fail(why, "unknown opcode");
        // Keeps arguments from being read out of the next instruction, and the walk moving: opcode
        // 1 has 2 arguments, so it needs at least 8 + 8 = 16 bytes.
        if (step < kStdInstrHead + 4 * args) return fail(why, "instruction size too small");
        if (!fits(at, step, n)) return fail(why, "instruction cut short");
        StdInstrInf in{};
        in.m_time = time;
        in.m_op = static_cast<int16_t>(op);
        in.m_offset = static_cast<int32_t>(at - scriptOff);
        in.m_jump = -1;
        for (int a = 0; a < args; a++) in.m_args[a].u = u32(data + at + kStdInstrHead + 4 * a);
        out->m_script.push_back(in);
        at += step;
    }
    const int count = static_cast<int>(out->m_script.size());
    for (StdInstrInf& in : out->m_script) {
        if (in.m_op == 14 && (in.m_args[0].i < 0 || in.m_args[0].i > 7))
            return fail(why, "layer sprite out of range");
        if (in.m_op != 1) continue;
        // With instructions at offsets 0, 16 and 28, target 16 becomes index 1; a target of 20
        // matches none and the file is refused.
        int32_t target = in.m_args[0].i;
        // The end marker is a valid target: the script then has nothing more to run.
        if (target == endAt) in.m_jump = count;
        for (int k = 0; k < count && in.m_jump < 0; k++)
            if (out->m_script[k].m_offset == target) in.m_jump = k;
        if (in.m_jump < 0) return fail(why, "jump between instructions");
    }
    return 0;
}
