// Builds stage files (".std") for tests and data: header, objects with their quads, instances and
// the stage script, with offsets, sizes and terminators computed. Script arguments are 32-bit
// words; a mark names an instruction so that a jump can take its offset.
//
//   StdBuilder b;
//   b.anm("stage01.anm").object(0, {0, 0, 0}, {256, 8, 256}).quad(0, 0, {0, 0, 0}, 256, 256);
//   b.instance(0, {0, 0, 800}).op(0, 2, {stdF(0), stdF(300), stdF(0)});
//   std::vector<uint8_t> file = b.build();
//
// Corruption knobs state a broken file as plainly as a sound one.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct StdVec {
    float x, y, z;
};

struct StdArg {
    uint32_t m_word = 0;
    std::string m_mark;  // non-empty: the script offset of that mark
};
StdArg stdI(int32_t v);
StdArg stdU(uint32_t v);
StdArg stdF(float v);
StdArg stdAt(const std::string& mark);

class StdBuilder {
public:
    StdBuilder& anm(const std::string& name);
    // A new object; its quads follow.
    StdBuilder& object(uint8_t layer, StdVec origin, StdVec size);
    StdBuilder& quad(int16_t type, int16_t script, StdVec offset, float width, float height);
    StdBuilder& instance(int16_t object, StdVec pos);
    StdBuilder& mark(const std::string& name);  // names the next instruction
    StdBuilder& op(int32_t time, int16_t opcode, std::vector<StdArg> args = {});
    std::vector<uint8_t> build() const;
    // Offset of a mark from the script start in the last build; -1 when unknown.
    int offsetOf(const std::string& mark) const;
    size_t objectCount() const { return m_objects.size(); }

    // Corruption knobs.
    StdBuilder& objectCount(int16_t n);  // the header's count, whatever is written
    StdBuilder& quadCount(int16_t n);    // the header's quad count
    StdBuilder& objectOffset(int k, uint32_t at);
    StdBuilder& instanceOffset(uint32_t at);
    StdBuilder& scriptOffset(uint32_t at);
    StdBuilder& quadSize(int16_t size);   // the last quad's size field
    StdBuilder& instrSize(int16_t size);  // the last instruction's size field
    StdBuilder& noQuadEnd();              // the last object has no terminating quad
    StdBuilder& noInstanceEnd();
    StdBuilder& noScriptEnd();
    StdBuilder& unterminatedName();
    StdBuilder& layer(uint8_t layer);  // the last object's layer, unchecked

private:
    struct Quad {
        int16_t type, size, script;
        StdVec offset;
        float w, h;
    };
    struct Object {
        uint8_t layer;
        StdVec origin, size;
        std::vector<Quad> quads;
        bool end = true;
    };
    struct Instr {
        int32_t time;
        int16_t op, size;
        std::vector<StdArg> args;
    };
    std::string m_anm;
    std::vector<Object> m_objects;
    std::vector<std::pair<int16_t, StdVec>> m_instances;
    std::vector<Instr> m_script;
    std::vector<std::pair<std::string, size_t>> m_marks;
    static constexpr int kUnset = -100000;  // the counts as written
    int m_objectCount = kUnset, m_quadCount = kUnset;
    std::vector<std::pair<int, uint32_t>> m_objectOffsets;
    int64_t m_instanceOffset = -1, m_scriptOffset = -1;
    bool m_instanceEnd = true, m_scriptEnd = true, m_unterminated = false;
    mutable std::vector<std::pair<std::string, int>> m_markOffsets;
    int instrOffset(size_t index) const;
};

// The sample data's first stage, "world01.std", from its text source (see data/stage/): 0 and the
// file, or -1 with a message naming the line.
int stdFromText(const std::string& text, std::vector<uint8_t>* out, std::string* error);
// The stage animation file the sample stage names: a ground texture of tiles and the scripts that
// lay it flat, scroll it and stand pillars.
std::vector<uint8_t> makeStageAnm();
