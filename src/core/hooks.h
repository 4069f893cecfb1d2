// Calls from core into layers above it, kept to a few plain declarations.
#pragma once
#include <cstdint>

// Data archive reader, installed by the archive layer (null until then: loadFile reads from disk).
// Size of the member `name` (a base name, any letter case); 0 when it is missing.
extern int (*g_arcMemberSize)(const char* name);
// Reads member `name` into `buf` of `size` bytes; 0 on success, -1 on failure.
extern int (*g_arcReadMember)(const char* name, uint8_t* buf, int size);
