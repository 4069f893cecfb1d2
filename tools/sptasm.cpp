/*
 * Assembles script text into a binary container. assemble() lets assembleSubs() read the text line
 * by line into named blocks of instruction bytes, packs any listed file names into an include area
 * and hands both to sptWriteContainer(). Within a sub a jump may name a label that comes later:
 * its parameter is first written as zero, its place is remembered, and the real distance is
 * patched in when the sub ends. The first error stops the run and leaves its message in m_error.
 */
#include "sptasm.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>

#include "game/cardname.h"
#include "platform/byteorder.h"

namespace {

const SptAsmOpInf kSptAsmBaseOps[] = {
    {"nop", 0, ""},          {"end", 1, ""},           {"ret", 10, ""},
    {"call", 11, "sa"},      {"jmp", 12, "Li"},        {"jz", 13, "Li"},
    {"jnz", 14, "Li"},       {"async", 15, "sa"},      {"asyncid", 16, "sia"},
    {"killasync", 17, "i"},  {"setflag", 18, "i"},     {"clearflag", 19, "i"},
    {"setuser", 20, "ii"},   {"killall", 21, ""},      {"frame", 40, "i"},
    {"unframe", 41, ""},     {"pushi", 42, "i"},       {"popi", 43, "I"},
    {"pushf", 44, "f"},      {"popf", 45, "F"},        {"addi", 50, ""},
    {"addf", 51, ""},        {"subi", 52, ""},         {"subf", 53, ""},
    {"muli", 54, ""},        {"mulf", 55, ""},         {"divi", 56, ""},
    {"divf", 57, ""},        {"modi", 58, ""},         {"eqi", 59, ""},
    {"eqf", 60, ""},         {"nei", 61, ""},          {"nef", 62, ""},
    {"lti", 63, ""},         {"ltf", 64, ""},          {"lei", 65, ""},
    {"lef", 66, ""},         {"gti", 67, ""},          {"gtf", 68, ""},
    {"gei", 69, ""},         {"gef", 70, ""},          {"noti", 71, ""},
    {"notf", 72, ""},        {"or", 73, ""},           {"and", 74, ""},
    {"xor", 75, ""},         {"bor", 76, ""},          {"band", 77, ""},
    {"dec", 78, "I"},        {"sin", 79, ""},          {"cos", 80, ""},
    {"polar", 81, "FFff"},   {"normangle", 82, "F"},   {"wait", 83, "i"},
    {"negi", 84, ""},        {"negf", 85, ""},         {"sqlen", 86, "Fff"},
    {"atan2", 87, "Fffff"},  {"sqrt", 88, ""},         {"anglediff", 89, "Fff"},
    {"rotate", 90, "FFfff"}, {"interp", 91, "iFiiff"}, {"interpx", 92, "iFiiffff"},
};

// Overwrites bytes that already exist, so at + 4 must not pass the end of the vector.
void set32(std::vector<uint8_t>& v, size_t at, uint32_t x) { writeLe32(&v[at], x); }
// Copies the bit pattern instead of converting the value: 1.5f gives 0x3FC00000, not 1.
uint32_t floatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
// Pads relative to the start of the vector. A block padded here stays aligned in the file only if
// it is inserted at a multiple of 4.
void pad4(std::vector<uint8_t>& v) {
    while (v.size() % 4) v.push_back(0);
}

// One token of a line.
struct TokInf {
    std::string m_text;
    // Keeps a quoted word from being read as a keyword, label, rank mask or number.
    bool m_quoted = false;
};

bool isIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isIdent(const std::string& s) {
    if (s.empty() || !isIdentStart(s[0])) return false;
    for (char c : s)
        if (!isIdentStart(c) && !(c >= '0' && c <= '9')) return false;
    return true;
}

// "0x" after an optional sign makes a number hexadecimal; anything else is decimal (a leading
// zero does not mean octal).
bool isHex(const std::string& s) {
    const size_t i = !s.empty() && (s[0] == '-' || s[0] == '+') ? 1 : 0;
    return s.size() > i + 1 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X');
}

// Accepts the signed and the unsigned 32-bit range, from -2147483648 to 4294967295, and stores the
// low 32 bits. So 0xffffffff and -1 give the same result.
bool parseInt(const std::string& s, int32_t* out) {
    if (s.empty()) return false;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, isHex(s) ? 16 : 10);
    if (errno || *end || v < INT32_MIN || v > UINT32_MAX) return false;
    *out = static_cast<int32_t>(static_cast<uint32_t>(v));
    return true;
}

// Decides the type only where no signature does. The n catches "inf" and "nan"; hexadecimal has to
// be ruled out first because e and f are digits there, as in 0xfe.
bool looksFloat(const std::string& s) {
    if (isHex(s)) return false;
    return s.find_first_of(".eEfn") != std::string::npos;
}

bool parseFloat(const std::string& s, float* out) {
    std::string t = s;
    // strtof stops at a trailing f, which would then count as leftover text, so "1.5f" is cut to
    // "1.5". The f of "inf" belongs to the word and stays.
    if (!t.empty() && (t.back() == 'f' || t.back() == 'F') && t != "inf") t.pop_back();
    if (t.empty()) return false;
    char* end = nullptr;
    float v = std::strtof(t.c_str(), &end);
    if (*end) return false;
    *out = v;
    return true;
}

class LineAsm {
public:
    const std::vector<SptAsmOpInf>& m_ops;
    std::string m_err;

    explicit LineAsm(const std::vector<SptAsmOpInf>& ops) : m_ops(ops) {}

    // Splits a line at blanks and commas and appends the tokens to out. A carriage return counts
    // as a blank, so files with CRLF line ends work. # and ; start a comment, except inside
    // quotes.
    bool tokenize(const std::string& line, std::vector<TokInf>* out) {
        size_t i = 0;
        while (i < line.size()) {
            char c = line[i];
            if (c == ' ' || c == '\t' || c == '\r' || c == ',') {
                ++i;
                continue;
            }
            if (c == '#' || c == ';') break;
            TokInf t;
            if (c == '"') {
                ++i;
                t.m_quoted = true;
                while (i < line.size() && line[i] != '"') {
                    char ch = line[i++];
                    // Reads the character after a backslash here, so an escaped quote does not end
                    // the string. \x takes two hexadecimal digits, \x41 giving A; a character with
                    // no special meaning stands for itself.
                    if (ch == '\\' && i < line.size()) {
                        char e = line[i++];
                        if (e == 'n') ch = '\n';
                        else if (e == 't') ch = '\t';
                        else if (e == '0') ch = '\0';
                        else if (e == 'x' && i + 1 < line.size()) {
                            ch = static_cast<char>(std::strtol(line.substr(i, 2).c_str(), nullptr, 16));
                            i += 2;
                        } else ch = e;
                    }
                    t.m_text.push_back(ch);
                }
                // The loop ended at the end of the line instead of at a closing quote, so a string
                // cannot run on to the next line.
                if (i >= line.size()) {
                    m_err = "unterminated string";
                    return false;
                }
                ++i;
            } else {
                // The first character is already known not to be a separator, quote or comment
                // sign, so an unquoted token is never empty. Later code relies on that when it
                // reads m_text[0].
                while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' &&
                       line[i] != ',' && line[i] != '#' && line[i] != ';' && line[i] != '"')
                    t.m_text.push_back(line[i++]);
            }
            out->push_back(t);
        }
        return true;
    }
};

// A label parameter waiting for its value. Offsets are used instead of pointers because m_code may
// move in memory as it grows.
struct FixupInf {
    size_t m_cmd;        // offset of the jumping instruction in the sub's code
    size_t m_param;      // offset of the label parameter
    size_t m_timeParam;  // offset of the time parameter to default, or SIZE_MAX
    std::string m_label;
};

struct LabelInf {
    size_t m_at;
    // The time in force where the label stands; a jump written without a time takes it.
    int32_t m_time;
};

}  // namespace

std::vector<uint8_t> sptWriteContainer(std::vector<SptAsmSubInf> subs, const std::vector<uint8_t>& include) {
    // Sorting comes before anything is written, because the offset table, the names and the code
    // blocks must all follow the same order.
    std::stable_sort(subs.begin(), subs.end(),
                     [](const SptAsmSubInf& a, const SptAsmSubInf& b) { return a.m_name < b.m_name; });
    std::vector<uint8_t> f;
    f.insert(f.end(), {'S', 'C', 'P', 'T'});
    appendLe16(f, 1);
    // The field has 16 bits, so the include area may hold at most 65535 bytes; assemble() checks
    // this before calling.
    appendLe16(f, static_cast<uint32_t>(include.size()));
    f.resize(16, 0);
    appendLe16(f, static_cast<uint32_t>(subs.size()));
    f.resize(36, 0);
    f.insert(f.end(), include.begin(), include.end());
    const size_t offs = f.size();
    // Reserves the offset table with zeros, as the positions are known only once the names and the
    // earlier subs are written.
    f.resize(offs + 4 * subs.size(), 0);
    for (const SptAsmSubInf& s : subs) {
        f.insert(f.end(), s.m_name.begin(), s.m_name.end());
        f.push_back(0);
    }
    for (size_t i = 0; i < subs.size(); ++i) {
        pad4(f);
        // The offset points at the 16 zero bytes before the code, not at the code itself. With no
        // include area and one sub named "main", the table is at 36, the name at 40 to 44, the
        // offset is 48 and the code begins at 64.
        set32(f, offs + 4 * i, static_cast<uint32_t>(f.size()));
        f.resize(f.size() + 16, 0);
        f.insert(f.end(), subs[i].m_code.begin(), subs[i].m_code.end());
    }
    pad4(f);
    return f;
}

// Writes both sections even when one list is empty, each with its tag, count and zero-terminated
// names. One animation named "a.anm" takes 14 bytes, padded to 16, and an empty ECLI section adds
// 8, 24 in all.
std::vector<uint8_t> sptEclIncludes(const std::vector<std::string>& anims,
                                    const std::vector<std::string>& scripts) {
    std::vector<uint8_t> a;
    a.insert(a.end(), {'A', 'N', 'I', 'M'});
    appendLe32(a, static_cast<uint32_t>(anims.size()));
    for (const std::string& n : anims) {
        a.insert(a.end(), n.begin(), n.end());
        a.push_back(0);
    }
    pad4(a);
    a.insert(a.end(), {'E', 'C', 'L', 'I'});
    appendLe32(a, static_cast<uint32_t>(scripts.size()));
    for (const std::string& n : scripts) {
        a.insert(a.end(), n.begin(), n.end());
        a.push_back(0);
    }
    pad4(a);
    return a;
}

SptAsmInf::SptAsmInf() : m_ops(std::begin(kSptAsmBaseOps), std::end(kSptAsmBaseOps)) {}

// Added entries go behind the base ones, and the name lookup keeps the last match, so an added op
// replaces an earlier one of the same name. Only the entries are copied here.
void SptAsmInf::addOps(const SptAsmOpInf* ops, int count) {
    for (int i = 0; i < count; ++i) m_ops.push_back(ops[i]);
}

// Returns 0 on success and -1 on failure; out is written only on success. Without any anim or ecli
// line the include area is left out entirely.
int SptAsmInf::assemble(const std::string& text, std::vector<uint8_t>* out) {
    std::vector<SptAsmSubInf> subs;
    std::vector<std::string> anims, scripts;
    if (assembleSubs(text, &subs, &anims, &scripts) != 0) return -1;
    std::vector<uint8_t> inc;
    if (!anims.empty() || !scripts.empty()) inc = sptEclIncludes(anims, scripts);
    if (inc.size() > 0xffff) {
        m_error = "include area too long";
        return -1;
    }
    *out = sptWriteContainer(std::move(subs), inc);
    return 0;
}

// Appends to the caller's lists, and on failure they keep what was read before the bad line.
// Labels belong to one sub, so the same name may be used again in the next.
int SptAsmInf::assembleSubs(const std::string& text, std::vector<SptAsmSubInf>* subs,
                            std::vector<std::string>* anims, std::vector<std::string>* scripts) {
    LineAsm la(m_ops);
    std::map<std::string, LabelInf> labels;
    std::vector<FixupInf> fixups;
    SptAsmSubInf* cur = nullptr;
    int32_t time = 0;
    int lineNo = 0;
    int subLine = 0;
    auto fail = [&](int line, const std::string& msg) {
        m_error = "line " + std::to_string(line) + ": " + msg;
        return -1;
    };
    // Patches the jumps of the current sub once all its labels are known, then clears both lists
    // for the next one. An unknown label is reported at the line where the sub starts.
    auto finishSub = [&]() -> int {
        if (!cur) return 0;
        for (const FixupInf& fx : fixups) {
            auto it = labels.find(fx.m_label);
            if (it == labels.end())
                return fail(subLine, "unknown label '" + fx.m_label + "' in sub " + cur->m_name);
            // The distance counts from the start of the jumping instruction, not from its
            // parameter. A jump at 40 to a label at 0 stores -40.
            set32(cur->m_code, fx.m_param,
                  static_cast<uint32_t>(static_cast<int64_t>(it->second.m_at) -
                                        static_cast<int64_t>(fx.m_cmd)));
            if (fx.m_timeParam != SIZE_MAX)
                set32(cur->m_code, fx.m_timeParam, static_cast<uint32_t>(it->second.m_time));
        }
        labels.clear();
        fixups.clear();
        return 0;
    };

    size_t pos = 0;
    // The <= lets a last line without a newline through; pos then becomes size + 1 and ends the
    // loop.
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        ++lineNo;
        std::vector<TokInf> toks;
        if (!la.tokenize(line, &toks)) return fail(lineNo, la.m_err);
        size_t t = 0;
        if (toks.empty()) continue;
        const std::string& head = toks[0].m_text;
        if (!toks[0].m_quoted && (head == "anim" || head == "ecli")) {
            for (t = 1; t < toks.size(); ++t) {
                if (!toks[t].m_quoted) return fail(lineNo, "file names are quoted");
                (head == "anim" ? anims : scripts)->push_back(toks[t].m_text);
            }
            if (anims->size() > 4) return fail(lineNo, "at most 4 animation files");
            continue;
        }
        if (!toks[0].m_quoted && head == "sub") {
            if (toks.size() != 2) return fail(lineNo, "sub takes one name");
            // Must run before push_back, which may move the subs in memory and leave cur pointing
            // at the old place. cur is set again right after.
            if (finishSub() != 0) return -1;
            for (const SptAsmSubInf& s : *subs)
                if (s.m_name == toks[1].m_text) return fail(lineNo, "sub " + s.m_name + " defined twice");
            subs->push_back({toks[1].m_text, {}});
            cur = &subs->back();
            subLine = lineNo;
            time = 0;
            continue;
        }
        // Leading labels and time.
        while (t < toks.size() && !toks[t].m_quoted && toks[t].m_text.size() > 1 &&
               toks[t].m_text.back() == ':') {
            std::string w = toks[t].m_text.substr(0, toks[t].m_text.size() - 1);
            int32_t tv;
            // Times are absolute and stay in force until changed. Order matters: "10: loop:" gives
            // the label time 10, while "loop: 10:" gives it the time before. An identifier cannot
            // start with a digit, so the two forms do not clash.
            if (parseInt(w, &tv)) {
                time = tv;
            } else if (isIdent(w)) {
                if (!cur) return fail(lineNo, "label outside a sub");
                if (labels.count(w)) return fail(lineNo, "label '" + w + "' defined twice");
                labels[w] = {cur->m_code.size(), time};
            } else {
                return fail(lineNo, "bad label or time '" + w + "'");
            }
            ++t;
        }
        if (t >= toks.size()) continue;
        if (!cur) return fail(lineNo, "instruction outside a sub");

        // Instruction.
        int op = 0;
        const char* sig = nullptr;  // null: types follow the operands' spelling
        if (!toks[t].m_quoted && toks[t].m_text == "op") {
            ++t;
            int32_t v;
            if (t >= toks.size() || !parseInt(toks[t].m_text, &v) || v < -32768 || v > 32767)
                return fail(lineNo, "op needs an instruction number");
            op = v;
            ++t;
        } else {
            const SptAsmOpInf* found = nullptr;
            // Runs on after a match so that the last entry with the name wins.
            for (const SptAsmOpInf& o : m_ops)
                if (toks[t].m_text == o.m_name) found = &o;
            if (!found || toks[t].m_quoted)
                return fail(lineNo, "unknown instruction '" + toks[t].m_text + "'");
            op = found->m_op;
            sig = found->m_sig;
            ++t;
        }
        // The value used when the line has no ! token. Such a token may stand anywhere among the
        // operands and is not counted as one.
        uint32_t rank = 0xff;
        std::vector<TokInf> operands;
        for (; t < toks.size(); ++t) {
            if (!toks[t].m_quoted && toks[t].m_text[0] == '!') {
                int32_t r;
                if (!parseInt(toks[t].m_text.substr(1), &r) || r < 0 || r > 255)
                    return fail(lineNo, "bad rank mask");
                rank = static_cast<uint32_t>(r);
            } else {
                operands.push_back(toks[t]);
            }
        }

        const size_t at = cur->m_code.size();
        std::vector<uint8_t> params;
        uint32_t varMask = 0;
        int count = 0;
        size_t sigLen = sig ? std::strlen(sig) : 0;
        bool inArgs = false;
        size_t labelParam = SIZE_MAX;
        std::string labelName;
        bool timeGiven = false;
        for (size_t k = 0; k < operands.size(); ++k, ++count) {
            const TokInf& o = operands[k];
            char kind = 0;
            if (sig) {
                if (!inArgs && static_cast<size_t>(count) >= sigLen) return fail(lineNo, "too many operands");
                kind = inArgs ? 'a' : sig[count];
                // From the first call argument on, each further operand is read as one too, and
                // the signature length no longer limits the count.
                if (kind == 'a') inArgs = true;
            }
            const std::string& s = o.m_text;
            bool isVar = !o.m_quoted && !s.empty() && s[0] == '$';
            // Call argument: two type letters, ':', value.
            bool isArg = !o.m_quoted && s.size() > 3 && s[2] == ':' &&
                         (s[0] == 'i' || s[0] == 'f' || s[0] == 'g') && (s[1] == 'i' || s[1] == 'f');
            // With a raw op number the spelling decides: $4 is an int variable, $4.0 a float
            // variable, 5 an int, 5.0 a float, and a bare word a label, except inf and nan.
            if (!kind) {
                if (o.m_quoted) kind = 's';
                else if (isArg) kind = 'a';
                else if (isVar) kind = looksFloat(s.substr(1)) ? 'F' : 'I';
                else if (isIdent(s) && s != "inf" && s != "nan") kind = 'L';
                else kind = looksFloat(s) ? 'f' : 'i';
            }
            // The mask has 16 bits, one per operand, so a variable further back could not be
            // marked and is refused.
            if (count < 16 && (isVar || (kind == 'a' && isArg && s[3] == '$'))) varMask |= 1u << count;
            else if (count >= 16 && (isVar || (kind == 'a' && isArg && s[3] == '$')))
                return fail(lineNo, "only the first 16 parameters may name variables");
            switch (kind) {
                case 's':
                case 'c': {
                    if (!o.m_quoted) return fail(lineNo, "operand " + std::to_string(count) + " is a string");
                    // Leaves room for the ending zero, then rounds up to a multiple of 4: "abc"
                    // takes 4 bytes, "abcd" takes 8.
                    uint32_t len = static_cast<uint32_t>((s.size() + 1 + 3) & ~size_t(3));
                    appendLe32(params, len);
                    const size_t text = params.size();
                    params.insert(params.end(), s.begin(), s.end());
                    params.resize(params.size() + (len - s.size()), 0);
                    // Runs over the padded length, so the ending zero and the padding are passed
                    // through the scramble as well.
                    if (kind == 'c') cardNameScramble(params.data() + text, len);
                    break;
                }
                case 'a': {
                    if (!isArg) return fail(lineNo, "call arguments look like ii:5, if:$4 or ff:1.5");
                    // A call argument takes 8 bytes: the two type letters, 16 zero bits and the
                    // value. The first letter alone picks how the value is parsed, i as int and f
                    // or g as float; the second is only stored.
                    params.push_back(uint8_t(s[0]));
                    params.push_back(uint8_t(s[1]));
                    appendLe16(params, 0);
                    std::string v = s.substr(isVar || s[3] == '$' ? 4 : 3);
                    bool fsrc = s[0] != 'i';
                    if (fsrc) {
                        float f;
                        if (!parseFloat(v, &f)) return fail(lineNo, "bad float argument '" + s + "'");
                        appendLe32(params, floatBits(f));
                    } else {
                        int32_t iv;
                        if (!parseInt(v, &iv)) return fail(lineNo, "bad int argument '" + s + "'");
                        appendLe32(params, static_cast<uint32_t>(iv));
                    }
                    break;
                }
                case 'L':
                    if (o.m_quoted || !isIdent(s))
                        return fail(lineNo, "operand " + std::to_string(count) + " is a label");
                    // Remembers the place within params; the instruction's own offset and its 16
                    // header bytes are added when the fixup is made.
                    labelParam = params.size();
                    labelName = s;
                    appendLe32(params, 0);
                    break;
                case 'i':
                case 'I':
                case 'f':
                case 'F': {
                    if (o.m_quoted) return fail(lineNo, "operand " + std::to_string(count) + " is a number");
                    if ((kind == 'I' || kind == 'F') && !isVar && sig)
                        return fail(lineNo, "operand " + std::to_string(count) + " must name a variable");
                    std::string v = isVar ? s.substr(1) : s;
                    if (kind == 'i' || kind == 'I') {
                        int32_t iv;
                        if (!parseInt(v, &iv)) return fail(lineNo, "bad int '" + s + "'");
                        appendLe32(params, static_cast<uint32_t>(iv));
                    } else {
                        float f;
                        if (!parseFloat(v, &f)) return fail(lineNo, "bad float '" + s + "'");
                        appendLe32(params, floatBits(f));
                    }
                    // A second operand after a signature's label is the jump's time, so the
                    // label's time must not overwrite it.
                    if (labelParam != SIZE_MAX && count == 1 && sig && sig[0] == 'L') timeGiven = true;
                    break;
                }
                default: return fail(lineNo, "bad signature");
            }
        }
        if (sig) {
            size_t need = 0;
            for (size_t k = 0; k < sigLen; ++k)
                if (sig[k] != 'a') ++need;
            // A jump's time may be left out; it then defaults to the label's time.
            bool jumpNoTime = sigLen == 2 && sig[0] == 'L' && count == 1;
            if (static_cast<size_t>(count) < need && !jumpNoTime) return fail(lineNo, "too few operands");
            if (jumpNoTime) {
                // Holds the place of the missing time, which finishSub() fills in. It counts as a
                // parameter, so "jmp loop" has the same size, 24 bytes, as a jump with its time
                // written out.
                appendLe32(params, 0);
                ++count;
            }
        }
        // The count is stored in one byte and the size below in 16 bits, so larger values would be
        // cut off.
        if (count > 255) return fail(lineNo, "too many operands");
        const size_t size = 16 + params.size();
        if (size > 0xffff) return fail(lineNo, "instruction too long");
        appendLe32(cur->m_code, static_cast<uint32_t>(time));
        appendLe16(cur->m_code, static_cast<uint32_t>(op) & 0xffff);
        appendLe16(cur->m_code, static_cast<uint32_t>(size));
        appendLe16(cur->m_code, varMask);
        cur->m_code.push_back(uint8_t(rank));
        cur->m_code.push_back(uint8_t(count));
        appendLe32(cur->m_code, 0);
        cur->m_code.insert(cur->m_code.end(), params.begin(), params.end());
        if (labelParam != SIZE_MAX) {
            size_t timeParam = SIZE_MAX;
            // The time follows the 4-byte label value. For "jmp loop" at 40 the label parameter is
            // at 56 and the time at 60.
            if (!timeGiven && sig && sig[0] == 'L') timeParam = at + 16 + labelParam + 4;
            fixups.push_back({at, at + 16 + labelParam, timeParam, labelName});
        }
    }
    // No further sub line follows the last sub, so its jumps are patched here.
    if (finishSub() != 0) return -1;
    return 0;
}
