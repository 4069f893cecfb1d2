// The enemy instructions by name, with their operand types, for the script assembler. Besides the
// base letters, 'c' is a spell-card name: a string written scrambled as the game expects it.
#pragma once

#include "sptasm.h"

extern const SptAsmOpInf kEclOps[];
extern const int kEclOpCount;

// Teaches the assembler the enemy instructions.
void addEclOps(SptAsmInf* a);
