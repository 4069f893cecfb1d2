// The mission texts of the level select: the running-key scrambling of their stored lines, and
// the safe formatting of a line before it is drawn (lines come from data and are never used as a
// printf format).
#pragma once
#include <cstdint>

// Extra entries of the mission file are keyed with this level and their entry number as index.
constexpr int kMissionExtraKeyLevel = 14;
// A plain line: 128 bytes and the terminator a full line lacks.
constexpr int kMissionPlainBytes = 129;

// Scrambles / descrambles a 128-byte line n of a text block in place, with the key of (level,
// index, character). The pair is the writer's and the title's; any change invalidates the data.
void scrambleMissionLine(uint8_t* line, int lineNo, int level, int index, int character);
void unscrambleMissionLine(uint8_t* line, int lineNo, int level, int index, int character);

// Line n of `block` (128 bytes at n * 128) descrambled into a shared, terminated buffer (main
// thread only). An empty text for a null block.
const char* descrambleMissionLine(int lineNo, const uint8_t* block, int level, int index, int character);

// Writes `line` into `out` (cap bytes, terminated) as a text to draw: "%%" is a percent sign; with
// `value` given, the first integer conversion (%d or %i, with flags and a width) shows it; every
// other '%' stands as written. The length written.
int formatMissionLine(char* out, int cap, const char* line, const int32_t* value);
