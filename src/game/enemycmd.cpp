// The enemy's instruction set and special variables. Numbers without an instruction do nothing;
// variable ids without a value read 0 and have no address, so stores through them are dropped.
#include "game/enemy.h"

int EnemyInf::execOp() { return 0; }

int EnemyInf::getIntVar(int) { return 0; }

int* EnemyInf::getIntVarPtr(int) { return nullptr; }

float EnemyInf::getFloatVar(int) { return 0.0f; }

float* EnemyInf::getFloatVarPtr(int) { return nullptr; }
