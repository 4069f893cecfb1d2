// Builds message files (".msg"): a script count, an offset table, and per script its timed records
// {u16 time, u8 opcode, u8 argument bytes, arguments}; texts are stored under the program's text
// key. Also reads the text form of the sample dialogue in data/.
//
//   MsgBuilder b;
//   b.script().op(0, 1).text(0, 17, "Hello").wait(0, 120).op(0, 0);
//   std::vector<uint8_t> file = b.build();
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The stored form of `text` and its terminator under the text key.
std::vector<uint8_t> scrambleMessageText(const std::string& text);

class MsgBuilder {
public:
    // Starts the next script.
    MsgBuilder& script();
    MsgBuilder& op(int time, int opcode, const std::vector<uint8_t>& args = {});
    MsgBuilder& opInt(int time, int opcode, int32_t value);
    MsgBuilder& opFloat(int time, int opcode, float value);
    MsgBuilder& text(int time, int opcode, const std::string& text);
    MsgBuilder& wait(int time, int32_t frames) { return opInt(time, 11, frames); }
    // Corruption knobs: the count field and a script's offset as stored.
    MsgBuilder& countOverride(uint32_t count);
    MsgBuilder& offsetOverride(int script, uint32_t offset);
    std::vector<uint8_t> build() const;

private:
    std::vector<std::vector<uint8_t>> m_scripts;
    bool m_countSet = false;
    uint32_t m_count = 0;
    std::vector<std::pair<int, uint32_t>> m_offsets;
};

// The text form: one record a line, "TIME OPCODE [ARGUMENT]", where the argument is an integer, a
// number with a point (stored as a float) or a quoted text; "script" starts a script; "#" starts a
// comment. 0 and the file in *out, or -1 with *error naming the line.
int assembleMessageText(const std::string& source, std::vector<uint8_t>* out, std::string* error);
