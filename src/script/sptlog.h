// Temporary until the engine log lands: script log lines go to stderr.
#pragma once
#include <cstdio>
#define sptLog(...) std::fprintf(stderr, __VA_ARGS__)
