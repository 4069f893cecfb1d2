// The base instruction set of the script runner (numbers 0 to 92). Numbers without an entry here
// (2-9, 22-29, 31-39, 46-49), numbers above 92 and negative numbers go to the owner's execOp.
#pragma once

class SptBaseInf;

// Results of an instruction handler. Whether the context ended is read from its instruction
// pointer afterwards.
enum : int {
    kSptNext = 0,  // go on with the next instruction
    kSptStay = 1,  // the handler set the instruction pointer itself
};

using SptOpFn = int (*)(SptBaseInf& c);

constexpr int kSptBaseOpCount = 93;
extern const SptOpFn kSptBaseOps[kSptBaseOpCount];
