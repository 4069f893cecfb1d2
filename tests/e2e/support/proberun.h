// Running a probe program (the game with a watcher) headless in a fresh per-user folder.
#pragma once
#include <string>
#include <vector>

// Reads a whole file; empty when it cannot be read.
std::string readWholeFile(const std::string& path);

// The number written after `key` in a report, or -1 when the key is missing.
int valueAfter(const std::string& text, const std::string& key);

// Makes a temporary per-user folder (*home) whose settings ask for a window, no mode question and
// the given volumes; false when it cannot.
bool makeProbeHome(std::string* home, int musicVolume, int effectVolume);
// The environment of a headless run of the program: offscreen video, dummy sound, the per-user
// folder `home` (for the settings, and for the single-instance lock).
void setProbeEnvironment(const std::string& home);

// Makes a per-user folder as makeProbeHome does, then runs `program` with the report path and `args` after
// it, for at most `seconds`. The report, or empty when the program did not end normally in time.
std::string runProbe(const char* program, const std::vector<std::string>& args, std::string* home,
                     int musicVolume, int effectVolume, int seconds);

// A probe still running after this long hangs: under a sanitizer on a heavily loaded machine the
// longest probes run at a third of their usual pace, and the sanitizer presets allow 600 s a test.
constexpr int kProbeHangSeconds = 540;

// Removes a folder runProbe made.
void removeProbeHome(const std::string& home);
