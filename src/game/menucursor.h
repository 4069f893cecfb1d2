// Steps of the game's list menus over core's MenuCursorInf: set-up with disabled entries, moves on
// pressed or repeating directions with the cursor sound, and the decide and cancel tests.
#pragma once
#include <cstdint>

#include "core/kovinput.h"

// Sound effects every menu uses.
enum : int { kMenuSeDecide = 7, kMenuSeCancel = 9, kMenuSeMove = 10 };

// count entries, wrapping or not, on entry `cursor`, none disabled (the saved stack is kept).
void menuCursorReset(MenuCursorInf& c, int32_t count, int32_t wrap, int32_t cursor);
// Adds entry to the disabled set (at most 16; more are ignored).
void menuCursorDisable(MenuCursorInf& c, int32_t entry);
// Whether entry is in the disabled set.
bool menuCursorDisabled(const MenuCursorInf& c, int32_t entry);
// Up/down in `moving` (pressed | repeat bits) move by -step/+step; sound 10 when the cursor
// changed. True on a change.
bool menuCursorUpDown(MenuCursorInf& c, uint32_t moving, int32_t step = 1);
// The same for left/right.
bool menuCursorLeftRight(MenuCursorInf& c, uint32_t moving, int32_t step = 1);
// The live input's pressed and moving words of record 0.
uint32_t menuPressed();
uint32_t menuMoving();
