// Script assembler: turns the small text form below into "SCPT" containers, and writes the
// include area of enemy script files. Used by tests to build fixtures and by the data build.
//
// Text form (one statement a line; spaces, tabs and commas separate operands; '#' or ';' starts a
// comment outside strings):
//   anim "enemy.anm" "boss.anm"   animation list of the include area (at most 4 names in all)
//   ecli "common.ecl"             script list of the include area; a name on either writes the whole
//                                 area ("ANIM" list, padding to 4, "ECLI" list), else it stays empty
//   sub Name                      starts a sub; it runs to the next "sub" or the end of the text.
//                                 Subs are written sorted by unsigned byte order of their names.
//   30: pushi 5                   "30:" sets the time of this and the following instructions
//                                 (each sub starts at time 0)
//   loop:                         a label (sub-local); labels and a time may precede an instruction
//   jmp loop                      jumps take a label (written as the byte offset from the jumping
//   jmp loop 40                   instruction) and optionally the new clock (default: the time in
//                                 force where the label stands)
//   call "Sub" ii:3 if:$4 ff:1.5  call arguments: source type (i, f, g), destination type (i, f),
//                                 ':', then a literal or a variable; one argument is one parameter
//   popi $8 !0x3                  "$id" names a variable (frame offset, -1 the stack, below -1 the
//                                 owner's); "!mask" sets the rank mask (default 0xff)
//   op 300 1 2.5 $-9985 "text"    any instruction number; operand types follow their spelling:
//                                 "2.5"/"2f"/"1e3" float, "$-9935.0" a variable in a float parameter
// Numbers: decimal, or hexadecimal after "0x" (ints may be written up to 0xffffffff). Strings take
// the escapes \n \t \0 \xHH (and \ before any other character stands for it) and are stored
// padded with NULs to a multiple of 4. Only the first 16 parameters can name variables (the
// variable mask has 16 bits).
//
// Mnemonics of the base set, with their operands (i int, f float, I/F int/float variable,
// s string, L label, a... call arguments; i and f operands may also be variables):
//   nop 0, end 1, ret 10, call 11 s a..., jmp 12 L [i], jz 13 L [i], jnz 14 L [i],
//   async 15 s a..., asyncid 16 s i a..., killasync 17 i, setflag 18 i, clearflag 19 i,
//   setuser 20 i i, killall 21, frame 40 i, unframe 41, pushi 42 i, popi 43 I, pushf 44 f,
//   popf 45 F, addi/addf 50/51, subi/subf 52/53, muli/mulf 54/55, divi/divf 56/57, modi 58,
//   eqi/eqf 59/60, nei/nef 61/62, lti/ltf 63/64, lei/lef 65/66, gti/gtf 67/68, gei/gef 69/70,
//   noti 71, notf 72, or 73, and 74, xor 75, bor 76, band 77, dec 78 I, sin 79, cos 80,
//   polar 81 F F f f, normangle 82 F, wait 83 i, negi 84, negf 85, sqlen 86 F f f,
//   atan2 87 F f f f f, sqrt 88, anglediff 89 F f f, rotate 90 F F f f f,
//   interp 91 i F i i f f, interpx 92 i F i i f f f f.
// Number 30 (also nothing) and every owner number are written with "op"; owners add their own
// mnemonics with addOps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One mnemonic. Signature letters: i int, f float, I int variable, F float variable, s string,
// L label (byte offset relative to the instruction), a call arguments (the rest of the line),
// c a spell-card name (a string stored scrambled).
struct SptAsmOpInf {
    const char* m_name;
    int m_op;
    const char* m_sig;
};

struct SptAsmSubInf {
    std::string m_name;
    std::vector<uint8_t> m_code;  // instructions, without the 16-byte sub header
};

// A "SCPT" container (version 1): header, include area, sub offsets and names sorted by unsigned
// byte order, then each sub behind a zeroed 16-byte header, 4-byte aligned.
std::vector<uint8_t> sptWriteContainer(std::vector<SptAsmSubInf> subs, const std::vector<uint8_t>& include);

// Include area of an enemy script file: "ANIM", count, names, padding to 4 from the start of the
// area, "ECLI", count, names.
std::vector<uint8_t> sptEclIncludes(const std::vector<std::string>& anims,
                                    const std::vector<std::string>& scripts);

class SptAsmInf {
public:
    std::vector<SptAsmOpInf> m_ops;
    std::string m_error;  // "line N: message" after a failed assemble

    SptAsmInf();
    void addOps(const SptAsmOpInf* ops, int count);
    // Assembles a whole script file. 0, or -1 with m_error set.
    int assemble(const std::string& text, std::vector<uint8_t>* out);
    // Assembles the subs only (no container), for tests that patch or combine code.
    int assembleSubs(const std::string& text, std::vector<SptAsmSubInf>* subs,
                     std::vector<std::string>* anims, std::vector<std::string>* scripts);
};
