// Script assembler: turns the small text form below into "SCPT" containers, and writes the
// include area of enemy script files. Used by tests to build fixtures and by the data build.
//
// Text form (one statement a line; '#' or ';' starts a comment outside strings):
//   anim "enemy.anm" "boss.anm"   animation list of the include area (at most 4 names)
//   ecli "common.ecl"             script list of the include area
//   sub Name                      starts a sub; it runs to the next "sub" or the end of the text
//   30: pushi 5                   "30:" sets the time of this and the following instructions
//   loop:                         a label (sub-local); labels and a time may precede an instruction
//   jmp loop                      jumps take a label and optionally the new clock (default: the
//                                 time in force where the label stands)
//   call "Sub" ii:3 if:$4 ff:1.5  call arguments: source type (i, f, g), destination type (i, f),
//                                 then a literal or a variable
//   popi $8 !0x3                  "$id" names a variable (frame offset, -1 the stack, below -1 the
//                                 owner's); "!mask" sets the rank mask (default 0xff)
//   op 300 1 2.5 $-9985 "text"    any instruction number; operand types follow their spelling:
//                                 "2.5"/"2f" float, "$-9935.0" a variable in a float parameter
// Mnemonics of the base set: see kSptAsmBaseOps in sptasm.cpp; owners add theirs with addOps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One mnemonic. Signature letters: i int, f float, I int variable, F float variable, s string,
// L label (byte offset relative to the instruction), a call arguments (the rest of the line).
struct SptAsmOpInf {
    const char* m_name;
    int m_op;
    const char* m_sig;
};

struct SptAsmSubInf {
    std::string m_name;
    std::vector<uint8_t> m_code;   // instructions, without the 16-byte sub header
};

// A "SCPT" container (version 1): header, include area, sub offsets and names sorted by unsigned
// byte order, then each sub behind a zeroed 16-byte header, 4-byte aligned.
std::vector<uint8_t> sptWriteContainer(std::vector<SptAsmSubInf> subs,
                                       const std::vector<uint8_t>& include);

// Include area of an enemy script file: "ANIM", count, names, padding to 4 from the start of the
// area, "ECLI", count, names.
std::vector<uint8_t> sptEclIncludes(const std::vector<std::string>& anims,
                                    const std::vector<std::string>& scripts);

class SptAsmInf {
public:
    std::vector<SptAsmOpInf> m_ops;
    std::string m_error;   // "line N: message" after a failed assemble

    SptAsmInf();
    void addOps(const SptAsmOpInf* ops, int count);
    // Assembles a whole script file. 0, or -1 with m_error set.
    int assemble(const std::string& text, std::vector<uint8_t>* out);
    // Assembles the subs only (no container), for tests that patch or combine code.
    int assembleSubs(const std::string& text, std::vector<SptAsmSubInf>* subs,
                     std::vector<std::string>* anims, std::vector<std::string>* scripts);
};
