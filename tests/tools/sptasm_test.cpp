/*
 * Checks the script assembler, mostly by reading fixed byte positions in what it writes. assemble
 * gives the whole container: a 36-byte header, an include area that may be empty, one offset per
 * sub, the names, then the subs, each with 16 bytes ahead of its code. assembleSubs gives the subs
 * alone. An instruction has a 16-byte head with its time at 0, op at 4, size at 6, variable mask
 * at 8, rank at 10 and parameter count at 11, and its parameters follow from 16. The last test
 * compares the command-line tool's file with the library's.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include <cstring>
#include <string>
#include <vector>

#include "eclops.h"
#include "game/cardname.h"
#include "pack/support/packfixture.h"
#include "platform/system.h"
#include "script/sptcmd.h"
#include "sptasm.h"

namespace {

using Image = std::vector<uint8_t>;

// memcpy takes the word from any position, aligned or not, in the host's byte order. The caller
// must make sure that four bytes are there.
uint32_t rd32(const Image& f, size_t at) {
    uint32_t v;
    std::memcpy(&v, f.data() + at, 4);
    return v;
}
uint16_t rd16(const Image& f, size_t at) { return uint16_t(f[at] | f[at + 1] << 8); }
float rdf(const Image& f, size_t at) {
    float v;
    std::memcpy(&v, f.data() + at, 4);
    return v;
}

// EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and do not compile
// in a function that returns one. After a failure the caller goes on with whatever subs holds.
std::vector<SptAsmSubInf> subsOf(const std::string& text) {
    SptAsmInf as;
    std::vector<SptAsmSubInf> subs;
    std::vector<std::string> a, e;
    EXPECT_EQ(as.assembleSubs(text, &subs, &a, &e), 0) << as.m_error;
    return subs;
}

TEST(SptAsm, WritesTheContainerWithSortedNames) {
    SptAsmInf as;
    Image f;
    ASSERT_EQ(as.assemble("sub b\n end\nsub B\n ret\nsub Ab\n nop\n", &f), 0) << as.m_error;
    ASSERT_GE(f.size(), 36u);
    EXPECT_EQ(std::memcmp(f.data(), "SCPT", 4), 0);
    EXPECT_EQ(rd16(f, 4), 1);
    EXPECT_EQ(rd16(f, 6), 0);
    EXPECT_EQ(rd16(f, 16), 3);
    // Names after the three offsets, in unsigned byte order.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data()) + 48), "Ab");
    // The three offsets take bytes 36 to 47, so "Ab" with its NUL takes 48 to 50 and "B" starts at
    // 51.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data()) + 51), "B");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data()) + 53), "b");
    const int ops[] = {0, 10, 1};  // Ab: nop, B: ret, b: end
    for (int i = 0; i < 3; ++i) {
        // Offset i belongs to the i-th name in sorted order, not to the i-th sub of the source,
        // which lists b, B, Ab.
        uint32_t off = rd32(f, 36 + 4 * i);
        EXPECT_EQ(off % 4, 0u);
        // The 32 bytes are the sub's own 16 and the head of its first instruction, which the next
        // two reads need.
        ASSERT_LE(off + 32, f.size());
        EXPECT_EQ(rd16(f, off + 16 + 4), ops[i]) << i;
        EXPECT_EQ(rd16(f, off + 16 + 6), 16) << i;
    }
    EXPECT_EQ(f.size() % 4, 0u);
}

TEST(SptAsm, EncodesInstructionFields) {
    auto subs = subsOf("sub S\n"
                       "  5: pushi -7 !0x3\n"
                       "     popf $8\n"
                       "  9: interp 2 $-9935 60 7 1.5 2\n"
                       "     op 300 1 2.5 $-9985 $-9935.0 \"hi\" 4\n"
                       "     call \"Sub\" ii:3 if:$4 fi:2.5 ff:$8\n");
    // The positions below are running sums of the sizes: pushi takes 0 to 19, popf 20 to 39,
    // interp starts at 40, op 300 at 80 and call at 124.
    ASSERT_EQ(subs.size(), 1u);
    const Image& c = subs[0].m_code;
    // pushi: time 5, op 42, size 20, no variables, rank 3, one parameter.
    EXPECT_EQ(rd32(c, 0), 5u);
    EXPECT_EQ(rd16(c, 4), 42);
    EXPECT_EQ(rd16(c, 6), 20);
    EXPECT_EQ(rd16(c, 8), 0);
    EXPECT_EQ(c[10], 3);
    EXPECT_EQ(c[11], 1);
    EXPECT_EQ(int32_t(rd32(c, 16)), -7);
    // popf keeps the time; its variable id is a float.
    EXPECT_EQ(rd32(c, 20), 5u);
    EXPECT_EQ(rd16(c, 24), 45);
    EXPECT_EQ(rd16(c, 28), 1);
    // A line without a "!" value gets rank 0xff.
    EXPECT_EQ(c[30], 0xff);
    EXPECT_EQ(rdf(c, 36), 8.0f);
    // interp: int slot, float variable target, int duration and mode, float values.
    size_t at = 40;
    EXPECT_EQ(rd32(c, at), 9u);
    EXPECT_EQ(rd16(c, at + 6), 16 + 24);
    // Bit k of the mask is set when operand k is a variable; $-9935 is operand 1, which gives 2.
    EXPECT_EQ(rd16(c, at + 8), 0x2);
    EXPECT_EQ(rd32(c, at + 16), 2u);
    EXPECT_EQ(rdf(c, at + 20), -9935.0f);
    EXPECT_EQ(rd32(c, at + 24), 60u);
    EXPECT_EQ(rdf(c, at + 32), 1.5f);
    // Spelt "2" but stored as 2.0, since the mnemonic fixes the operand's type. In the raw form
    // below the spelling decides.
    EXPECT_EQ(rdf(c, at + 36), 2.0f);
    // raw op: types from spelling; the string covers text and NUL in 4-byte steps.
    at += 40;
    EXPECT_EQ(rd16(c, at + 4), 300);
    EXPECT_EQ(c[at + 11], 6);
    EXPECT_EQ(rd16(c, at + 8), 0x4 | 0x8);
    EXPECT_EQ(rd32(c, at + 16), 1u);
    EXPECT_EQ(rdf(c, at + 20), 2.5f);
    EXPECT_EQ(int32_t(rd32(c, at + 24)), -9985);
    EXPECT_EQ(rdf(c, at + 28), -9935.0f);
    EXPECT_EQ(rd32(c, at + 32), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.data()) + at + 36), "hi");
    EXPECT_EQ(rd32(c, at + 40), 4u);
    // Four words before the string make 16 bytes, the string's length word and padded text 8, and
    // the last word 4: 28 in all.
    EXPECT_EQ(rd16(c, at + 6), 16 + 28);
    // call: string then 8-byte arguments; variable arguments set their parameter's mask bit.
    at += 44;
    EXPECT_EQ(rd16(c, at + 4), 11);
    EXPECT_EQ(c[at + 11], 5);
    // The sub's name is parameter 0, so the arguments are parameters 1 to 4. $4 is the second
    // argument and $8 the fourth, hence bits 2 and 4.
    EXPECT_EQ(rd16(c, at + 8), (1 << 2) | (1 << 4));
    EXPECT_EQ(rd32(c, at + 16), 4u);
    const size_t args = at + 16 + 8;
    // Each argument is two type letters, then its value 4 bytes in. The first letter tells how the
    // value is stored: "if:$4" holds the int 4, "fi:2.5" a float.
    EXPECT_EQ(c[args], 'i');
    EXPECT_EQ(c[args + 1], 'i');
    EXPECT_EQ(rd32(c, args + 4), 3u);
    EXPECT_EQ(c[args + 8 + 1], 'f');
    EXPECT_EQ(rd32(c, args + 12), 4u);
    EXPECT_EQ(c[args + 16], 'f');
    EXPECT_EQ(rdf(c, args + 20), 2.5f);
    EXPECT_EQ(rdf(c, args + 28), 8.0f);
    EXPECT_EQ(rd16(c, at + 6), 16 + 8 + 32);
    EXPECT_EQ(c.size(), at + 16 + 8 + 32);
}

TEST(SptAsm, JumpsAreRelativeAndTakeTheLabelTime) {
    auto subs = subsOf("sub S\n"
                       "  top:\n"
                       "  3: nop\n"
                       "  7: mid: nop\n"
                       "  jz top\n"
                       "  jnz fwd 40\n"
                       "  jmp mid\n"
                       "  fwd:\n"
                       "  end\n");
    const Image& c = subs[0].m_code;
    // nop@0, nop@16, jz@32, jnz@56, jmp@80, end@104
    EXPECT_EQ(rd16(c, 32 + 4), 13);
    // The distance counts from the start of the jump itself, not from the instruction after it:
    // top is at 0 and jz at 32, which gives -32. Likewise fwd below is 104 - 56 = 48.
    EXPECT_EQ(int32_t(rd32(c, 32 + 16)), -32);
    EXPECT_EQ(rd32(c, 32 + 20), 0u);  // "top" stands where the time was still 0
    EXPECT_EQ(int32_t(rd32(c, 56 + 16)), 48);
    // A second operand replaces the label's time. Without one the label's own time is written, as
    // the 7 of "mid" below.
    EXPECT_EQ(rd32(c, 56 + 20), 40u);
    EXPECT_EQ(int32_t(rd32(c, 80 + 16)), 16 - 80);
    EXPECT_EQ(rd32(c, 80 + 20), 7u);
    EXPECT_EQ(rd16(c, 104 + 4), 1);
}

TEST(SptAsm, ReportsErrorsWithTheLine) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"sub A\n bogus 1\n", "line 2: unknown instruction"},
        {"sub A\n jmp nowhere\n", "unknown label 'nowhere'"},
        {"sub A\n popi 8\n", "line 2: operand 0 must name a variable"},
        {"sub A\n pushi 1.5\n", "line 2: bad int"},
        {"sub A\n pushi 1 2\n", "too many operands"},
        {"sub A\n wait\n", "too few operands"},
        {"sub A\n end\nsub A\n end\n", "line 3: sub A defined twice"},
        {" pushi 1\n", "line 1: instruction outside a sub"},
        {"sub A\n call \"B\" 5\n", "call arguments look like"},
        {"sub A\n call \"B\n", "unterminated string"},
        {"anim \"a\" \"b\" \"c\" \"d\" \"e\"\n", "at most 4 animation files"},
        {"sub A\n x: nop\n x: nop\n", "label 'x' defined twice"},
    };
    // A fresh assembler for each case keeps subs, labels and the error text of one case out of the
    // next. The message is matched as a part of m_error, so the cases without a line number pin
    // the wording alone.
    for (const Case& c : cases) {
        SptAsmInf as;
        Image f;
        EXPECT_EQ(as.assemble(c.text, &f), -1) << c.text;
        EXPECT_NE(as.m_error.find(c.message), std::string::npos) << c.text << " -> " << as.m_error;
    }
}

TEST(SptAsm, WritesTheEnemyIncludeArea) {
    Image a = sptEclIncludes({"e01.anm", "b.anm"}, {"common.ecl"});
    // "ANIM", 2, "e01.anm\0b.anm\0" (14 bytes) padded to 4 from the area start, then "ECLI".
    const uint8_t expect[] = {'A', 'N', 'I', 'M', 2,   0,   0,   0,   'e', '0', '1', '.', 'a', 'n', 'm',
                              0,   'b', '.', 'a', 'n', 'm', 0,   0,   0,   'E', 'C', 'L', 'I', 1,   0,
                              0,   0,   'c', 'o', 'm', 'm', 'o', 'n', '.', 'e', 'c', 'l', 0,   0};
    ASSERT_EQ(a.size(), sizeof(expect));
    EXPECT_EQ(std::memcmp(a.data(), expect, sizeof(expect)), 0);

    SptAsmInf as;
    Image f;
    ASSERT_EQ(as.assemble("anim \"e01.anm\" \"b.anm\"\necli \"common.ecl\"\nsub A\n end\n", &f), 0);
    // Bytes 6 and 7 of the header hold the size of the include area, which starts right behind the
    // header at 36.
    EXPECT_EQ(rd16(f, 6), sizeof(expect));
    EXPECT_EQ(std::memcmp(f.data() + 36, expect, sizeof(expect)), 0);
    // The offset table follows the area, so the first sub's offset is no longer at 36 but at 36
    // plus the area's size.
    EXPECT_EQ(rd32(f, 36 + sizeof(expect)) % 4, 0u);
}

// The signature's letters decide how an operand is stored, not its spelling: "4" becomes 4.0, and
// the variable id -9922 is written as a float. That variable is operand 2, so the mask is 4.
TEST(SptAsm, OwnerMnemonicsFollowTheirSignature) {
    const SptAsmOpInf ops[] = {{"shoot", 500, "ifF"}};
    SptAsmInf as;
    as.addOps(ops, 1);
    std::vector<SptAsmSubInf> subs;
    std::vector<std::string> a, e;
    ASSERT_EQ(as.assembleSubs("sub S\n shoot 3 4 $-9922\n", &subs, &a, &e), 0) << as.m_error;
    const Image& c = subs[0].m_code;
    EXPECT_EQ(rd16(c, 4), 500);
    EXPECT_EQ(rd32(c, 16), 3u);
    EXPECT_EQ(rdf(c, 20), 4.0f);
    EXPECT_EQ(rdf(c, 24), -9922.0f);
    EXPECT_EQ(rd16(c, 8), 0x4);
}

// Like subsOf, with the enemy instructions added before the text is assembled; a new SptAsmInf
// knows the base set alone.
std::vector<SptAsmSubInf> eclSubsOf(const std::string& text) {
    SptAsmInf as;
    addEclOps(&as);
    std::vector<SptAsmSubInf> subs;
    std::vector<std::string> a, e;
    EXPECT_EQ(as.assembleSubs(text, &subs, &a, &e), 0) << as.m_error;
    return subs;
}

// A mnemonic writes what the numbered form with the operands spelt in their types writes: its
// signature turns "1" into a float where the instruction takes one.
TEST(SptAsm, EnemyMnemonicsWriteTheirInstructionWithTypedOperands) {
    struct Case {
        const char* named;
        const char* numbered;
    };
    const Case cases[] = {
        {"child \"Fairy\" 10 -20 100 2 3", "op 256 \"Fairy\" 10.0 -20.0 100 2 3"},
        {"child3dNoBoss \"Fairy\" 1 2 3 4 5 6", "op 271 \"Fairy\" 1.0 2.0 3.0 4 5 6"},
        {"pos 1 -999999", "op 300 1.0 -999999.0"},
        {"relAngleSpeedRawTo 30 1 $-9981.0 2", "op 331 30 1 $-9981.0 2.0"},
        {"interrupt 2 -1 600 \"Time\"", "op 414 2 -1 600 \"Time\""},
        {"rankLerpI $-9985 10 30", "op 434 $-9985 10 30"},
        {"enemyPos $-9981.0 $-9980.0 $-9914", "op 456 $-9981.0 $-9980.0 $-9914"},
        {"aura 96 0xff8080ff", "op 526 96.0 0xff8080ff"},
        {"shotEffect 3 17 1 0x200 7 -3 1 2", "op 509 3 17 1 0x200 7 -3 1.0 2.0"},
        {"angleToPlayer $-9981.0 3 4", "op 520 $-9981.0 3.0 4.0"},
        {"laserLengths 2 0 300 0 12", "op 600 2 0.0 300.0 0.0 12.0"},
        {"cancelRect 64 32", "op 612 64.0 32.0"},
    };
    for (const Case& k : cases) {
        const auto named = eclSubsOf(std::string("sub S\n") + k.named + "\n");
        const auto numbered = eclSubsOf(std::string("sub S\n") + k.numbered + "\n");
        ASSERT_EQ(named.size(), 1u) << k.named;
        ASSERT_EQ(numbered.size(), 1u) << k.numbered;
        // Comparing the whole code covers the head as well, so a signature that changes the size,
        // the mask or the parameter count fails here even if the values agree.
        EXPECT_EQ(named[0].m_code, numbered[0].m_code) << k.named;
    }
    SptAsmInf as;
    addEclOps(&as);
    std::vector<SptAsmSubInf> subs;
    std::vector<std::string> a, e;
    // A signature can also insist on a variable: the first operand of rankLerpI is one, so a plain
    // 3 is refused.
    EXPECT_EQ(as.assembleSubs("sub S\nrankLerpI 3 10 30\n", &subs, &a, &e), -1);
    EXPECT_NE(as.m_error.find("must name a variable"), std::string::npos) << as.m_error;
    subs.clear();
    EXPECT_EQ(as.assembleSubs("sub S\nmoveTo 30 1 5.0\n", &subs, &a, &e), -1);
    EXPECT_NE(as.m_error.find("too few operands"), std::string::npos) << as.m_error;
}

TEST(SptAsm, EnemyMnemonicsAreUniqueAndOutsideTheBaseSet) {
    SptAsmInf base;
    for (int i = 0; i < kEclOpCount; ++i) {
        const SptAsmOpInf& o = kEclOps[i];
        EXPECT_TRUE(o.m_op >= 256 && o.m_op <= 612) << o.m_name;
        // Starting at i + 1 compares each pair once and never an entry with itself.
        for (int j = i + 1; j < kEclOpCount; ++j) {
            EXPECT_STRNE(o.m_name, kEclOps[j].m_name);
            EXPECT_NE(o.m_op, kEclOps[j].m_op) << o.m_name << " " << kEclOps[j].m_name;
        }
        // A name in both sets would leave it open which instruction a line means.
        for (const SptAsmOpInf& b : base.m_ops) EXPECT_STRNE(o.m_name, b.m_name);
    }
}

// Card names are written scrambled over their whole padded length and read back by the game's
// descrambler, which stops where the padding begins.
TEST(SptAsm, CardNamesAreStoredScrambled) {
    const auto subs = eclSubsOf("sub S\ncard 4 0 0 \"Moon Sign\"\n");
    const Image& c = subs[0].m_code;
    // The three ints fill bytes 16 to 27, so the string's length word is at 28. Nine characters
    // and the NUL are padded from 10 to 12.
    ASSERT_EQ(rd32(c, 28), 12u);
    const std::string stored(c.begin() + 32, c.begin() + 44);
    EXPECT_EQ(stored.find("Moon"), std::string::npos);
    char name[kCardNameSize];
    // The result is the length of the name without its NUL.
    EXPECT_EQ(cardNameDescramble(c.data() + 32, 12, name, kCardNameSize), 9);
    EXPECT_STREQ(name, "Moon Sign");
}

// The assembler names every instruction the runner handles itself (30 is written with "op"), and
// names nothing else in the base range.
TEST(SptAsm, EveryBaseInstructionHasOneMnemonic) {
    SptAsmInf as;
    for (int op = 0; op < kSptBaseOpCount; ++op) {
        int named = 0;
        // The comparison adds 1 for each mnemonic that carries this number, so a second name for
        // one instruction shows up as 2.
        for (const SptAsmOpInf& o : as.m_ops) named += o.m_op == op;
        // A null slot in the runner's table is a number without a handler, and it must have no
        // mnemonic either.
        const bool handled = kSptBaseOps[op] != nullptr && op != 30;
        EXPECT_EQ(named, handled ? 1 : 0) << op;
    }
    for (const SptAsmOpInf& o : as.m_ops) {
        // ASSERT, because the next line uses the number as an index into the table.
        ASSERT_TRUE(o.m_op >= 0 && o.m_op < kSptBaseOpCount) << o.m_name;
        EXPECT_NE(kSptBaseOps[o.m_op], nullptr) << o.m_name;
    }
}

// Number spellings: decimal unless "0x" follows an optional sign; the raw "op" form takes its
// type from the spelling.
TEST(SptAsm, NumberSpellingsTable) {
    struct Case {
        const char* line;
        uint32_t word;
    } cases[] = {
        {"pushi 010", 10u},
        {"pushi 0x10", 16u},
        {"pushi -0x10", uint32_t(-16)},
        {"pushi 0xffffffff", 0xffffffffu},
        {"pushi -2147483648", 0x80000000u},
        {"pushf 3", 0x40400000u},
        {"pushf -0.5", 0xbf000000u},
        {"op 300 -0x1f", uint32_t(-31)},
        {"op 300 0xff", 0xffu},
        {"op 300 1e3", 0x447a0000u},
        {"op 300 2f", 0x40000000u},
        {"op 300 007", 7u},
    };
    for (const Case& c : cases) {
        auto subs = subsOf(std::string("sub S\n ") + c.line + "\n");
        ASSERT_EQ(subs.size(), 1u) << c.line;
        ASSERT_GE(subs[0].m_code.size(), 20u) << c.line;
        // The word at 16 is the first parameter. "1e3" and "2f" are read as the floats 1000.0 and
        // 2.0, while "0xff" stays an int although it ends in f.
        EXPECT_EQ(rd32(subs[0].m_code, 16), c.word) << c.line;
    }
    SptAsmInf as;
    Image f;
    // The first and last texts lie one step outside what 32 bits hold; their neighbours 0xffffffff
    // and -2147483648 are accepted in the table above.
    for (const char* bad :
         {"sub S\n pushi 0x100000000\n", "sub S\n pushi 08x\n", "sub S\n pushi -2147483649\n"})
        EXPECT_EQ(as.assemble(bad, &f), -1) << bad;
}

// The include area is written only when a list names a file; a script list alone still comes
// behind an empty animation list, since readers look for "ECLI" only after "ANIM".
TEST(SptAsm, IncludeAreaOnlyWhenNamed) {
    SptAsmInf as;
    Image f;
    ASSERT_EQ(as.assemble("sub A\n end\n", &f), 0);
    EXPECT_EQ(rd16(f, 6), 0);
    ASSERT_EQ(as.assemble("ecli \"x.ecl\"\nsub A\n end\n", &f), 0) << as.m_error;
    // The empty animation list takes 8 bytes, so "ECLI" starts at 8. "x.ecl" with its NUL is 6
    // bytes, padded to 8, which makes the area 24 bytes long.
    const uint8_t expect[] = {'A', 'N', 'I', 'M', 0,   0,   0,   0,   'E', 'C', 'L', 'I',
                              1,   0,   0,   0,   'x', '.', 'e', 'c', 'l', 0,   0,   0};
    ASSERT_EQ(rd16(f, 6), sizeof(expect));
    EXPECT_EQ(std::memcmp(f.data() + 36, expect, sizeof(expect)), 0);
}

// MV_BINARY_DIR names the build folder; when it is not set, the folder two levels above the test
// program is used.
std::string mvsptasm() {
    const char* bin = std::getenv("MV_BINARY_DIR");
    return (bin ? std::string(bin) : mvp::programFolder() + "/../..") + "/tools/mvsptasm";
}

// The command goes through the shell, so callers put each path in single quotes, and a path must
// not contain one itself. Returns the exit code, or -1 if the command did not exit normally. Each
// run overwrites errFile, so its text has to be read before the next run.
int runTool(const std::string& args, const std::string& errFile) {
    int status = std::system((mvsptasm() + " " + args + " >/dev/null 2>'" + errFile + "'").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The command-line assembler writes what the library assembles, and reports errors with the
// file name and line without writing anything.
TEST(SptAsm, CommandWritesTheContainerOrReportsTheLine) {
    TempDir dir;
    const std::string text = "anim \"a.anm\"\nsub Main\n 5: pushi 3\n popi $-100\n end\n";
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before the tool starts.
    std::ofstream(dir.path("in.txt"), std::ios::binary) << text;
    const std::string err = dir.path("err.txt");
    ASSERT_EQ(runTool("'" + dir.path("in.txt") + "' '" + dir.path("out.ecl") + "'", err), 0) << slurp(err);
    SptAsmInf as;
    Image expect;
    ASSERT_EQ(as.assemble(text, &expect), 0);
    const std::string got = slurp(dir.path("out.ecl"));
    EXPECT_EQ(got, std::string(expect.begin(), expect.end()));

    std::ofstream(dir.path("bad.txt"), std::ios::binary) << "sub A\n nop\n bogus 1\n";
    EXPECT_EQ(runTool("'" + dir.path("bad.txt") + "' '" + dir.path("bad.ecl") + "'", err), 1);
    EXPECT_NE(slurp(err).find("bad.txt:line 3: unknown instruction"), std::string::npos) << slurp(err);
    // good() is false when the file cannot be opened, which shows that the failed run left no
    // output behind.
    EXPECT_FALSE(std::ifstream(dir.path("bad.ecl")).good());

    // An input that cannot be read exits with 1 like a text that does not assemble; a call without
    // the output path exits with 2.
    EXPECT_EQ(runTool("'" + dir.path("missing.txt") + "' '" + dir.path("m.ecl") + "'", err), 1);
    EXPECT_EQ(runTool("'" + dir.path("in.txt") + "'", err), 2);
}

}  // namespace
