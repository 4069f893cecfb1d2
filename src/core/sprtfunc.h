// The sprite script language: byte-coded programs inside animation files that animate one sprite
// frame by frame (SprtInf::runScript). Instructions, little-endian, back to back:
//   int16 opcode (-1 to 112; -1 ends the script), uint16 size of the whole instruction,
//   int16 time (script frame at which it runs), uint16 variable mask (bit i: parameter i names a
//   variable), then 4-byte parameters (int32 or float32 by opcode).
// Jump offsets count in bytes from the script's first instruction.
#pragma once
#include <cstdint>

#include "core/sprtlib.h"

constexpr int kSprtOpMin = -1;
constexpr int kSprtOpMax = 112;
constexpr int kSprtInsnHeader = 8;
// Instructions one run may execute; only a script that jumps back without waiting gets there.
constexpr int kSprtRunBudget = 10000;
// Runs that may nest through child creation (each child's first frame runs inside its creator's
// run); a child op beyond it stops its script.
constexpr int kSprtMaxNesting = 32;
// Sprites the child ops of one outermost run and the runs nested in it may create together (the
// manager's pool size); a child op beyond it stops its script.
constexpr int kSprtMaxChildrenPerRun = 4096;

// Variable ids.
enum : int32_t {
    kSprtVarI0 = 10000,  // I0-I3: 10000-10003
    kSprtVarF0 = 10004,  // F0-F3: 10004-10007
    kSprtVarI4 = 10008,
    kSprtVarI5 = 10009,
    kSprtVarRandAngle = 10010,
    kSprtVarRand01 = 10011,
    kSprtVarRandSigned = 10012,
    kSprtVarPosX = 10013,     // script position x, y, z: 10013-10015
    kSprtVarCamPosX = 10016,  // stage camera position: 10016-10018
    kSprtVarCamDirX = 10019,  // stage camera direction: 10019-10021
    kSprtVarRand32 = 10022,
    kSprtVarRotX = 10023,  // rotation: 10023-10025
    kSprtVarFirst = 10000,
    kSprtVarLast = 10025,
};

// Parameter kinds of an opcode, one letter per parameter: i int that may name a variable,
// I int literal, f float that may name a variable, F float literal, b low byte of an int literal,
// v low byte of an int that may name a variable, d int destination, e float destination,
// h two int16 packed into one parameter. Null for an opcode outside -1..112.
const char* sprtOpParams(int op);

// Checks one script before it is ever run: walks it by size to its op -1 within `bytes`, with
// every size at least the header plus the opcode's parameters and a multiple of 4; every jump
// lands on an instruction of the script; every parameter that names a variable names a known one;
// literal ring and arc pair counts and circle segment counts are usable. 0 and the script's length
// (through the terminator) in *outLen when sound, else -1 and a reason in *why.
int sprtCheckScript(const uint8_t* script, uint32_t bytes, uint32_t* outLen, const char** why);
