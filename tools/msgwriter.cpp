/*
 * Turns timed dialogue records into the bytes of a message file, either through chained builder
 * calls or from a text source. Each script is its own byte buffer; every record call encodes its
 * argument and ends in op(), which appends to the newest buffer. Offsets are worked out only in
 * build(), from the finished buffer lengths. The text reader drives the same builder line by line,
 * so both routes share one record encoding.
 */
#include "msgwriter.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "game/message.h"

namespace {

void put16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(x & 0xFF);
    v.push_back((x >> 8) & 0xFF);
}
void put32(std::vector<uint8_t>& v, uint32_t x) {
    put16(v, x & 0xFFFF);
    put16(v, x >> 16);
}
std::vector<uint8_t> bytes32(uint32_t x) {
    std::vector<uint8_t> v;
    put32(v, x);
    return v;
}

}  // namespace

std::vector<uint8_t> scrambleMessageText(const std::string& text) {
    std::vector<uint8_t> out;
    uint8_t key = kMsgKeyStart, step = kMsgKeyStep;
    // Runs one step past the text so that the terminator is scrambled too. With key k, step s and
    // growth g, the first three bytes are XORed with k, k+s and k+2s+g, modulo 256.
    for (size_t i = 0; i <= text.size(); i++) {
        const uint8_t c = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
        out.push_back(c ^ key);
        key = static_cast<uint8_t>(key + step);
        step = static_cast<uint8_t>(step + kMsgKeyGrowth);
    }
    return out;
}

MsgBuilder& MsgBuilder::script() {
    m_scripts.emplace_back();
    return *this;
}

MsgBuilder& MsgBuilder::op(int time, int opcode, const std::vector<uint8_t>& args) {
    // A record before any script() call opens the first script itself.
    if (m_scripts.empty()) script();
    std::vector<uint8_t>& s = m_scripts.back();
    put16(s, static_cast<uint32_t>(time));
    s.push_back(static_cast<uint8_t>(opcode));
    // The length is one byte, so args may hold at most 255 bytes. Time 120, opcode 11 and four
    // argument bytes give the header 78 00 0B 04.
    s.push_back(static_cast<uint8_t>(args.size()));
    s.insert(s.end(), args.begin(), args.end());
    return *this;
}

MsgBuilder& MsgBuilder::opInt(int time, int opcode, int32_t value) {
    return op(time, opcode, bytes32(static_cast<uint32_t>(value)));
}

MsgBuilder& MsgBuilder::opFloat(int time, int opcode, float value) {
    uint32_t u;
    // Copies the bit pattern rather than converting the value: 1.0f becomes 0x3F800000, stored as
    // 00 00 80 3F.
    std::memcpy(&u, &value, sizeof u);
    return op(time, opcode, bytes32(u));
}

MsgBuilder& MsgBuilder::text(int time, int opcode, const std::string& t) {
    return op(time, opcode, scrambleMessageText(t));
}

MsgBuilder& MsgBuilder::countOverride(uint32_t count) {
    // A flag of its own, because 0 is a count that can be asked for.
    m_countSet = true;
    m_count = count;
    return *this;
}

MsgBuilder& MsgBuilder::offsetOverride(int s, uint32_t offset) {
    m_offsets.emplace_back(s, offset);
    return *this;
}

std::vector<uint8_t> MsgBuilder::build() const {
    std::vector<uint8_t> out;
    put32(out, m_countSet ? m_count : static_cast<uint32_t>(m_scripts.size()));
    // Two scripts put the first one at 4 + 8 * 2 = 20. This uses the real number of scripts, even
    // when the stored count is overridden.
    size_t at = 4 + 8 * m_scripts.size();
    for (size_t i = 0; i < m_scripts.size(); i++) {
        uint32_t offset = static_cast<uint32_t>(at);
        for (const auto& o : m_offsets)
            if (o.first == static_cast<int>(i)) offset = o.second;
        put32(out, offset);
        put32(out, 0);
        // Advances by the real size, so an overridden offset leaves the entries after it correct.
        at += m_scripts[i].size();
    }
    for (const auto& s : m_scripts) out.insert(out.end(), s.begin(), s.end());
    return out;
}

// `out` must not be null and is written only on success; `error` may be null.
int assembleMessageText(const std::string& source, std::vector<uint8_t>* out, std::string* error) {
    MsgBuilder b;
    std::istringstream in(source);
    std::string line;
    int number = 0;
    auto bad = [&](const char* why) {
        if (error) *error = "line " + std::to_string(number) + ": " + why;
        return -1;
    };
    while (std::getline(in, line)) {
        number++;
        const size_t hash = line.find('#');
        const size_t quote = line.find('"');
        // A '#' after the first quote may belong to the text, so the line is cut only when the '#'
        // comes first.
        if (hash != std::string::npos && (quote == std::string::npos || hash < quote)) line.resize(hash);
        std::istringstream words(line);
        std::string first;
        if (!(words >> first)) continue;
        if (first == "script") {
            b.script();
            continue;
        }
        char* end = nullptr;
        const long time = std::strtol(first.c_str(), &end, 10);
        // A leftover character, as in "12x", is refused; the upper bound is what the 16-bit time
        // field holds.
        if (*end || time < 0 || time > 0xFFFF) return bad("a record starts with its time");
        int opcode = -1;
        if (!(words >> opcode) || opcode < 0 || opcode > kMsgOpMax) return bad("unknown opcode");
        std::string rest;
        std::getline(words, rest);
        const size_t start = rest.find_first_not_of(" \t");
        rest = start == std::string::npos ? "" : rest.substr(start);
        if (rest.empty()) {
            b.op(static_cast<int>(time), opcode);
        } else if (rest[0] == '"') {
            const size_t close = rest.rfind('"');
            // The last quote being the opening one means there is no second. Whatever follows the
            // last quote is ignored.
            if (close == 0) return bad("a text without its closing quote");
            const std::string t = rest.substr(1, close - 1);
            // The added 1 is the terminator; the longest text accepted has kMsgTextBytes - 2
            // characters.
            if (t.size() + 1 >= static_cast<size_t>(kMsgTextBytes)) return bad("text too long");
            b.text(static_cast<int>(time), opcode, t);
        } else if (rest.find('.') != std::string::npos) {
            b.opFloat(static_cast<int>(time), opcode, std::strtof(rest.c_str(), nullptr));
        } else {
            const long v = std::strtol(rest.c_str(), &end, 10);
            if (*end) return bad("an argument is a number or a quoted text");
            // This opcode takes a one-byte argument; the other integer arguments take four bytes.
            if (opcode == kMsgOpSkip) b.op(static_cast<int>(time), opcode, {static_cast<uint8_t>(v)});
            else b.opInt(static_cast<int>(time), opcode, static_cast<int32_t>(v));
        }
    }
    *out = b.build();
    return 0;
}
