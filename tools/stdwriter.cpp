/*
 * Collects a stage description in memory and serialises it to little-endian bytes in one pass. The
 * chained builder calls only record objects, quads, instances, instructions and overrides; build()
 * then lays out header, offset table, objects, instances and script in that order, writing zero
 * placeholders first and patching offsets in once each position is known. Call order matters where
 * a call acts on the latest object or instruction, or names the next one. stdFromText drives the
 * same builder from text lines, and makeStageAnm separately paints two textures and attaches their
 * scripts.
 */
#include "stdwriter.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "anmbuild.h"
#include "sprtscript.h"

namespace {

// Record sizes in bytes as build() writes them: a quad is four 16-bit fields, three floats and two
// floats (8 + 12 + 8 = 28), an instance is two 16-bit fields and three floats (4 + 12 = 16), and
// an instruction head is time, opcode and size (4 + 2 + 2 = 8). Change them together with the
// writes in build().
constexpr size_t kQuad = 28, kInstance = 16, kInstrHead = 8;

// Keeps the low 16 bits, so a negative int16_t cast to uint16_t is stored in two's complement: -1
// becomes FF FF.
void put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; i++) b.push_back((v >> (8 * i)) & 0xFF);
}
// Copies the float's bit pattern rather than converting its value, so 1.0f is stored as
// 0x3F800000.
void putF(std::vector<uint8_t>& b, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    put32(b, u);
}
void putVec(std::vector<uint8_t>& b, StdVec v) {
    putF(b, v.x);
    putF(b, v.y);
    putF(b, v.z);
}
// Overwrites four bytes that must already exist; it never grows the buffer. build() therefore
// pushes a zero word for each offset before patching it.
void set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + i] = (v >> (8 * i)) & 0xFF;
}

}  // namespace

StdArg stdI(int32_t v) { return {static_cast<uint32_t>(v), {}}; }
StdArg stdU(uint32_t v) { return {v, {}}; }
StdArg stdF(float v) {
    StdArg a;
    std::memcpy(&a.m_word, &v, 4);
    return a;
}
// The zero word is a placeholder. The name is looked up in build(), so an argument may refer to a
// mark that is added later.
StdArg stdAt(const std::string& mark) { return {0, mark}; }

StdBuilder& StdBuilder::anm(const std::string& name) {
    m_anm = name;
    return *this;
}
StdBuilder& StdBuilder::object(uint8_t layer, StdVec origin, StdVec size) {
    m_objects.push_back({layer, origin, size, {}, true});
    return *this;
}
// Belongs to the most recently added object and is dropped when there is none. The size field
// starts as the true record size, which quadSize() can replace.
StdBuilder& StdBuilder::quad(int16_t type, int16_t script, StdVec offset, float width, float height) {
    if (!m_objects.empty())
        m_objects.back().quads.push_back({type, static_cast<int16_t>(kQuad), script, offset, width, height});
    return *this;
}
// The index is stored without looking at the objects, so an instance may be added before the
// object it names.
StdBuilder& StdBuilder::instance(int16_t object, StdVec pos) {
    m_instances.push_back({object, pos});
    return *this;
}
// Stores the index the next instruction will get, not a byte offset. A mark after the last op()
// thus gives the end of the instructions, where the terminator goes if one is written.
StdBuilder& StdBuilder::mark(const std::string& name) {
    m_marks.push_back({name, m_script.size()});
    return *this;
}
// The size covers head and arguments, so three arguments give 8 + 4 * 3 = 20. It is computed
// before the arguments are moved away.
StdBuilder& StdBuilder::op(int32_t time, int16_t opcode, std::vector<StdArg> args) {
    int16_t size = static_cast<int16_t>(kInstrHead + 4 * args.size());
    m_script.push_back({time, opcode, size, std::move(args)});
    return *this;
}

// Held as an int whose unset value lies outside the int16_t range, so every int16_t, zero and
// negatives included, can be forced into the header.
StdBuilder& StdBuilder::objectCount(int16_t n) {
    m_objectCount = n;
    return *this;
}
StdBuilder& StdBuilder::quadCount(int16_t n) {
    m_quadCount = n;
    return *this;
}
// Only recorded here and applied after build() has filled the table; with several entries for one
// object the last one wins.
StdBuilder& StdBuilder::objectOffset(int k, uint32_t at) {
    m_objectOffsets.push_back({k, at});
    return *this;
}
StdBuilder& StdBuilder::instanceOffset(uint32_t at) {
    m_instanceOffset = at;
    return *this;
}
StdBuilder& StdBuilder::scriptOffset(uint32_t at) {
    m_scriptOffset = at;
    return *this;
}
// A size above 28 makes build() pad the record with zeros up to it, while a smaller one changes
// only the field and all 28 bytes are still written.
StdBuilder& StdBuilder::quadSize(int16_t size) {
    if (!m_objects.empty() && !m_objects.back().quads.empty()) m_objects.back().quads.back().size = size;
    return *this;
}
// Changes the stored field only; the bytes written and the mark offsets still follow the argument
// count.
StdBuilder& StdBuilder::instrSize(int16_t size) {
    if (!m_script.empty()) m_script.back().size = size;
    return *this;
}
StdBuilder& StdBuilder::noQuadEnd() {
    if (!m_objects.empty()) m_objects.back().end = false;
    return *this;
}
StdBuilder& StdBuilder::noInstanceEnd() {
    m_instanceEnd = false;
    return *this;
}
StdBuilder& StdBuilder::noScriptEnd() {
    m_scriptEnd = false;
    return *this;
}
StdBuilder& StdBuilder::unterminatedName() {
    m_unterminated = true;
    return *this;
}
StdBuilder& StdBuilder::layer(uint8_t layer) {
    if (!m_objects.empty()) m_objects.back().layer = layer;
    return *this;
}

// Sums the bytes that build() really writes, from the argument counts and not from the size
// fields, so instrSize() does not shift marks. With three arguments in the first instruction and
// one in the second, index 2 lies at 20 + 12 = 32.
int StdBuilder::instrOffset(size_t index) const {
    int at = 0;
    for (size_t k = 0; k < index && k < m_script.size(); k++)
        at += static_cast<int>(kInstrHead + 4 * m_script[k].args.size());
    return at;
}

// Works from the instructions added so far and needs no earlier build(). If a name was marked
// twice, the first mark is used.
int StdBuilder::offsetOf(const std::string& mark) const {
    for (const auto& m : m_marks)
        if (m.first == mark) return instrOffset(m.second);
    return -1;
}

std::vector<uint8_t> StdBuilder::build() const {
    std::vector<uint8_t> b;
    const int16_t objects = static_cast<int16_t>(m_objectCount != kUnset ? m_objectCount : m_objects.size());
    int quads = 0;
    for (const Object& o : m_objects) quads += static_cast<int>(o.quads.size());
    put16(b, static_cast<uint16_t>(objects));
    put16(b, static_cast<uint16_t>(m_quadCount != kUnset ? m_quadCount : quads));
    put32(b, 0);  // instance list, set below
    put32(b, 0);  // script, set below
    put32(b, 0);
    // Cutting at 127 characters leaves at least one NUL in the 128-byte field. With m_unterminated
    // set, the filler is 'x' instead, so the field holds no terminator.
    std::string name = m_anm.substr(0, 127);
    for (size_t i = 0; i < 128; i++) b.push_back(i < name.size() ? name[i] : (m_unterminated ? 'x' : 0));
    // The table begins after the 16-byte header and the 128-byte name, at 144. With two objects it
    // takes 8 bytes, and the first object starts at 152.
    size_t table = b.size();
    for (size_t k = 0; k < m_objects.size(); k++) put32(b, 0);
    for (size_t k = 0; k < m_objects.size(); k++) {
        const Object& o = m_objects[k];
        set32(b, table + 4 * k, static_cast<uint32_t>(b.size()));
        put16(b, static_cast<uint16_t>(k));  // the id is the object's place in the table
        b.push_back(o.layer);
        b.push_back(0);
        putVec(b, o.origin);
        putVec(b, o.size);
        for (const Quad& q : o.quads) {
            // The record's start is kept so that padding can be measured against its size field.
            size_t at = b.size();
            put16(b, static_cast<uint16_t>(q.type));
            put16(b, static_cast<uint16_t>(q.size));
            put16(b, static_cast<uint16_t>(q.script));
            put16(b, 0);
            putVec(b, q.offset);
            putF(b, q.w);
            putF(b, q.h);
            // A larger step than the record leaves padding that the reader skips.
            while (q.size > 0 && b.size() < at + static_cast<size_t>(q.size)) b.push_back(0);
        }
        // The end marker is a full 28-byte record whose type is 0xFFFF and whose other bytes are
        // zero.
        if (o.end) {
            put16(b, 0xFFFF);
            for (size_t i = 2; i < kQuad; i++) b.push_back(0);
        }
    }
    // Must run after the object loop, which would otherwise overwrite the forced offsets. Indexes
    // outside the table are ignored.
    for (const auto& [k, at] : m_objectOffsets)
        if (k >= 0 && static_cast<size_t>(k) < m_objects.size()) set32(b, table + 4 * k, at);
    // The overrides are 64-bit with -1 for unset, so any 32-bit offset, even 0, can be forced.
    // Otherwise the list starts where the buffer now ends, so this must precede the first
    // instance.
    set32(b, 4,
          m_instanceOffset >= 0 ? static_cast<uint32_t>(m_instanceOffset) : static_cast<uint32_t>(b.size()));
    for (const auto& [obj, pos] : m_instances) {
        put16(b, static_cast<uint16_t>(obj));
        put16(b, 0);
        putVec(b, pos);
    }
    if (m_instanceEnd) {
        put16(b, 0xFFFF);
        for (size_t i = 2; i < kInstance; i++) b.push_back(0);
    }
    set32(b, 8,
          m_scriptOffset >= 0 ? static_cast<uint32_t>(m_scriptOffset) : static_cast<uint32_t>(b.size()));
    // Marks resolve to offsets from the start of the script, whereas the header and table offsets
    // count from the start of the file.
    for (const Instr& in : m_script) {
        put32(b, static_cast<uint32_t>(in.time));
        put16(b, static_cast<uint16_t>(in.op));
        put16(b, static_cast<uint16_t>(in.size));
        for (const StdArg& a : in.args)
            put32(b, a.m_mark.empty() ? a.m_word : static_cast<uint32_t>(offsetOf(a.m_mark)));
    }
    // The closing instruction has time -1, opcode 0 and just the 8-byte head.
    if (m_scriptEnd) {
        put32(b, 0xFFFFFFFFu);
        put16(b, 0);
        put16(b, static_cast<uint16_t>(kInstrHead));
    }
    return b;
}

// ---- The text source ----

namespace {

// Hexadecimal is tested first because its digits may include 'e': 0xFF70C0E0 would otherwise be
// taken for a float. The spelling picks the type, so "300" is stored as an integer and "300.0" as
// float bits.
bool number(const std::string& w, StdArg* out) {
    char* end = nullptr;
    if (w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X')) {
        unsigned long v = std::strtoul(w.c_str(), &end, 16);
        *out = stdU(static_cast<uint32_t>(v));
    } else if (w.find_first_of(".eE") != std::string::npos) {
        *out = stdF(std::strtof(w.c_str(), &end));
    } else {
        *out = stdI(static_cast<int32_t>(std::strtol(w.c_str(), &end, 10)));
    }
    // The whole word must be consumed, so "12x" and "1.5f" are refused.
    return end && *end == '\0';
}

bool floats(std::istringstream& in, float* v, int n) {
    for (int i = 0; i < n; i++)
        if (!(in >> v[i])) return false;
    return true;
}

}  // namespace

// Lines: "anm NAME", "object LAYER ox oy oz sx sy sz", "quad TYPE SCRIPT ox oy oz WIDTH HEIGHT" (of
// the last object), "instance OBJECT x y z", "mark NAME" and "op TIME OPCODE ARG..." (ints, floats
// with a point, 0x colours, @NAME for a mark's offset); '#' starts a comment.
int stdFromText(const std::string& text, std::vector<uint8_t>* out, std::string* error) {
    StdBuilder b;
    std::istringstream lines(text);
    std::string line;
    for (int n = 1; std::getline(lines, line); n++) {
        // The cut happens before the line is split, so a '#' ends the line even inside a name.
        // Lines left blank are skipped but still counted for error messages.
        if (size_t h = line.find('#'); h != std::string::npos) line.resize(h);
        std::istringstream in(line);
        std::string word;
        if (!(in >> word)) continue;
        bool ok = true;
        float v[8];
        if (word == "anm") {
            std::string name;
            ok = static_cast<bool>(in >> name);
            b.anm(name);
        } else if (word == "object") {
            int layer;
            ok = (in >> layer) && floats(in, v, 6);
            b.object(static_cast<uint8_t>(layer), {v[0], v[1], v[2]}, {v[3], v[4], v[5]});
        } else if (word == "quad") {
            int type, script;
            // quad() silently ignores a call without an object, so the count is tested here to
            // report such a line as an error.
            ok = (in >> type >> script) && floats(in, v, 5) && b.objectCount() > 0;
            b.quad(static_cast<int16_t>(type), static_cast<int16_t>(script), {v[0], v[1], v[2]}, v[3], v[4]);
        } else if (word == "instance") {
            int obj;
            ok = (in >> obj) && floats(in, v, 3);
            b.instance(static_cast<int16_t>(obj), {v[0], v[1], v[2]});
        } else if (word == "mark") {
            std::string name;
            ok = static_cast<bool>(in >> name);
            b.mark(name);
        } else if (word == "op") {
            int time, code;
            ok = static_cast<bool>(in >> time >> code);
            std::vector<StdArg> args;
            std::string w;
            // Reads arguments to the end of the line and stops at the first word that is not a
            // number or a mark.
            while (ok && in >> w) {
                StdArg a;
                if (w[0] == '@') a = stdAt(w.substr(1));
                else ok = number(w, &a);
                args.push_back(a);
            }
            b.op(time, static_cast<int16_t>(code), args);
        } else {
            ok = false;
        }
        // The first bad line ends the parse. *out is assigned only after the last line, so it
        // keeps its old contents on failure.
        if (!ok) {
            if (error) *error = "line " + std::to_string(n) + ": cannot read \"" + line + "\"";
            return -1;
        }
    }
    *out = b.build();
    return 0;
}

// ---- The stage animation file ----

namespace {

constexpr int kTex = 256;

// Stores the colour in the byte order blue, green, red, alpha: 0xFF70C0E0 becomes E0 C0 70 FF.
// Both coordinates must lie within 0 to 255, as nothing here clips them.
void put(std::vector<uint8_t>& px, int x, int y, uint32_t argb) {
    size_t i = 4 * (static_cast<size_t>(y) * kTex + x);
    px[i + 0] = argb & 0xFF;
    px[i + 1] = (argb >> 8) & 0xFF;
    px[i + 2] = (argb >> 16) & 0xFF;
    px[i + 3] = argb >> 24;
}

}  // namespace

// Image 0: the whole texture, dark tiles with bright seams, tiled by the ground's UV scale.
// Image 1: a pillar face, a vertical gradient in the left quarter's columns of a second texture.
std::vector<uint8_t> makeStageAnm() {
    std::vector<uint8_t> ground(static_cast<size_t>(kTex) * kTex * 4);
    for (int y = 0; y < kTex; y++)
        for (int x = 0; x < kTex; x++) {
            // Seams are the first 3 texels of each 64-texel tile, on its left and top. Four tiles
            // fit each way, and as that is even, the checker pattern continues unbroken where the
            // texture repeats.
            bool seam = (x % 64) < 3 || (y % 64) < 3;
            bool check = ((x / 64) + (y / 64)) % 2 == 0;
            uint32_t c = seam ? 0xFF70C0E0u : (check ? 0xFF284058u : 0xFF1C3048u);
            put(ground, x, y, c);
        }
    std::vector<uint8_t> pillar(static_cast<size_t>(kTex) * kTex * 4);
    for (int y = 0; y < kTex; y++)
        for (int x = 0; x < kTex; x++) {
            // Runs from 240 in the top row to 80 in the bottom one (160 * 1 / 256 rounds down to
            // 0), so it fits a byte. The gradient spans the full width, apart from 8 light texels
            // at either side.
            int g = 80 + (160 * (kTex - y)) / kTex;
            bool edge = x < 8 || x >= kTex - 8;
            uint32_t c =
                edge ? 0xFFE0E0F0u : (0xFF000000u | (uint32_t)(g / 2) << 16 | (uint32_t)g << 8 | (uint32_t)g);
            put(pillar, x, y, c);
        }
    // This is pi / 2 radians, a right angle, passed as the first value of the ground script's op
    // 49.
    constexpr float kHalfTurn = 1.5707964f;
    AnmBuilder b;
    // Script 0: the ground, laid flat and tiled.
    b.entry(kTex, kTex, 1, "stage01_ground")
        .embedded(1, kTex, kTex, ground)
        .sprite(0, 0, kTex, kTex)
        .script(SprtScript()
                    .op(0, 3, {sI(0)})
                    .op(0, 67, {sI(8)})
                    .op(0, 49, {sF(kHalfTurn), sF(0.0f), sF(0.0f)})
                    .op(0, 106, {sF(8.0f), sF(4.0f)})
                    .op(0, 63)
                    .build());
    // Script 1: an upright pillar face.
    b.entry(kTex, kTex, 1, "stage01_pillar")
        .embedded(1, kTex, kTex, pillar)
        .sprite(0, 0, kTex, kTex)
        .script(SprtScript().op(0, 3, {sI(1)}).op(0, 67, {sI(8)}).op(0, 63).build());
    return b.build();
}
