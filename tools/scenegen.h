// Writer of scene enemy scripts as assembler text, from a line of a scene list and a small
// library of pattern templates (rings, aimed fans, spirals, random spreads, bullets with effects,
// lasers of each kind). Every scene has the
// same shape: a hidden director sends waves of small enemies, clears them when the boss arrives,
// and the boss runs three phases (the second one a named spell card) moved on by boss photos or
// by time; the patterns grow with the scene's strength.
//
// A scene list holds one scene a line ('#' starts a comment):
//   NAME GROUP PHOTOS STRENGTH PHASE1 CARD PHASE3 "CARD NAME" [message N]
// NAME is the script's name without ".ecl" (ecl1_b), GROUP its enemy group (its art files are
// "enm<g>.anm", "boss<g>.anm", "cutin<g>.anm"), PHOTOS the boss photos the scene requires,
// STRENGTH (1 and up) how hard its patterns are, and the three pattern names the boss uses in
// each phase, one or two joined by '+': ring, fan (aimed), spiral, spread (random), accel (a ring
// that speeds up), aimstop (a ring that halts and turns on the player), bounce (a spread that
// bounces off the side walls), laser (straight lasers), beam (infinite lasers after a warning),
// curve (curved lasers). "message N" starts dialogue script N of the scene's message file before
// the first wave.
#pragma once
#include <string>
#include <vector>

struct SceneSpecInf {
    std::string m_name;
    int m_group = 1;
    int m_photos = 3;
    int m_strength = 1;
    std::string m_phases[3];
    std::string m_cardName;
    int m_message = -1;  // dialogue script shown first, or none
};

// Frames of the scene's timeline.
enum : int {
    kSceneWaveStart = 30,
    kSceneBossArrives = 390,
    kScenePhaseTimeOut = 600,  // phase 1 and phase 3 do not end by time: only phase 1 and the card
    kSceneCardTimeOut = 900,
    kSceneClock = 5400,         // the least time a scene gives its boss
    kSceneClockPerPhoto = 720,  // a scene of many photos gives this much time for each
};

// The scenes of a list; 0, or -1 with `error` ("line N: ...").
int sceneParseList(const std::string& text, std::vector<SceneSpecInf>* out, std::string* error);
// The scene clock of a scene that requires `photos` boss photos.
int sceneClockFrames(int photos);
// The boss photos after which phase 2 (the card) and phase 3 begin.
void scenePhaseThresholds(int photos, int* card, int* third);
// The scene's enemy script as assembler text; empty when a pattern name is unknown.
std::string sceneEclText(const SceneSpecInf& s);
