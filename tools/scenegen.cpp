#include "scenegen.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

namespace {

// One shot or move of a pattern: `lines` run at `time` frames into the pattern's period.
struct EventInf {
    int time;
    std::string lines;
};

struct PatternInf {
    std::string setup;  // emitter settings, run once at the start of the phase
    std::vector<EventInf> events;
};

constexpr int kPeriod = 120;  // every boss phase repeats its events with this period
// The boss fires all of a period's volleys within its first part and holds fire for the rest: the
// field near it clears for a moment in every period, time enough to stand and aim the camera.
constexpr int kBossRest = 30, kBossFiring = kPeriod - kBossRest;
constexpr float kDown = 1.5708f;
constexpr int kSpiralVarBase = -9981;  // the enemy's float locals F0-F3, one per spiral emitter

std::string num(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.3f", static_cast<double>(v));
    return b;
}

std::string emitter(int em, int type, int colour, float speed1, float speed2, int ways, int rows, int aim) {
    const std::string e = std::to_string(em);
    return "op 500 " + e + "\nop 502 " + e + " " + std::to_string(type) + " " + std::to_string(colour) +
           "\nop 505 " + e + " " + num(speed1) + " " + num(speed2) + "\nop 506 " + e + " " +
           std::to_string(ways) + " " + std::to_string(rows) + "\nop 507 " + e + " " + std::to_string(aim) +
           "\n";
}

void every(PatternInf* p, int step, const std::string& lines) {
    for (int t = 0; t < kPeriod; t += step) p->events.push_back({t, lines});
}

int clampInt(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
float clampF(float v, float hi) { return v > hi ? hi : v; }

// Rings of bullets around the enemy, turned at random every volley; two rows from strength 3.
PatternInf ring(int em, int s, int colour) {
    PatternInf p;
    const int ways = clampInt(12 + 2 * s, 8, 32);
    const float speed = clampF(1.6f + 0.1f * static_cast<float>(s), 4.0f);
    p.setup = emitter(em, 4, colour, speed, speed * 0.7f, ways, s >= 3 ? 2 : 1, 3);
    const std::string e = std::to_string(em);
    every(&p, clampInt(50 - 3 * s, 20, 60), "op 504 " + e + " $-9998.0 0.0\nop 501 " + e + "\n");
    return p;
}

// An odd number of bullets fanned out and aimed at the player.
PatternInf fan(int em, int s, int colour) {
    PatternInf p;
    const int ways = clampInt(3 + 2 * (s / 2), 3, 15);
    const float speed = clampF(2.4f + 0.1f * static_cast<float>(s), 4.5f);
    p.setup =
        emitter(em, 2, colour, speed, speed, ways, 1, 0) + "op 504 " + std::to_string(em) + " 0.0 0.22\n";
    every(&p, clampInt(50 - 3 * s, 20, 60), "op 501 " + std::to_string(em) + "\n");
    return p;
}

// A ring of arms turned a little further with every volley, so the arms wind into a spiral.
PatternInf spiral(int em, int s, int colour) {
    PatternInf p;
    const int arms = clampInt(3 + s / 2, 3, 10);
    const float speed = clampF(1.8f + 0.08f * static_cast<float>(s), 3.5f);
    p.setup = emitter(em, 8, colour, speed, speed, arms, 1, 3);
    const std::string e = std::to_string(em), var = "$" + std::to_string(kSpiralVarBase + em) + ".0";
    every(&p, clampInt(12 - s / 2, 6, 12),
          "pushf " + var + "\npushf 0.19\naddf\npopf " + var + "\nop 504 " + e + " " + var + " 0.0\nop 501 " +
              e + "\n");
    return p;
}

// Bullets thrown downwards at random angles and speeds.
PatternInf spread(int em, int s, int colour) {
    PatternInf p;
    const int count = clampInt(8 + 2 * s, 6, 40);
    const float fast = clampF(2.6f + 0.1f * static_cast<float>(s), 4.5f);
    p.setup =
        emitter(em, 3, colour, fast, 1.2f, count, 1, 8) + "op 504 " + std::to_string(em) + " 2.74 0.4\n";
    every(&p, clampInt(50 - 3 * s, 24, 60), "op 501 " + std::to_string(em) + "\n");
    return p;
}

// Effect entry 0 of emitter `em`: kind `type` with its frames, count and two floats.
std::string effectEntry(int em, unsigned type, int c, int d, float a, float b) {
    char t[16];
    std::snprintf(t, sizeof t, "0x%X", type);
    return "op 509 " + std::to_string(em) + " 0 0 " + t + " " + std::to_string(c) + " " + std::to_string(d) +
           " " + num(a) + " " + num(b) + "\n";
}

// Bullet effect kinds the patterns use (the bullets' effect list bits).
constexpr unsigned kEffectAccel = 0x4, kEffectTurn = 0x8, kEffectStepToPlayer = 0x20, kEffectBounce = 0x100;
constexpr float kKeep = -999.0f;         // an effect float that keeps the bullet's own value
constexpr int kBounceSides = 0x4 | 0x8;  // bounce off the left and right edges
constexpr int kLaserVarBase = -9979;     // float locals F2-F3, the aim of each laser emitter
constexpr const char* kAngleToPlayer = "$-9989.0";

// A ring that starts slow and speeds up as it spreads.
PatternInf accel(int em, int s, int colour) {
    PatternInf p;
    const int ways = clampInt(10 + 2 * s, 8, 40);
    p.setup =
        emitter(em, 5, colour, 0.6f, 0.4f, ways, s >= 5 ? 2 : 1, 3) +
        effectEntry(em, kEffectAccel, 60, 0, clampF(0.03f + 0.003f * static_cast<float>(s), 0.07f), kKeep);
    const std::string e = std::to_string(em);
    every(&p, clampInt(60 - 3 * s, 30, 60), "op 504 " + e + " $-9998.0 0.0\nop 501 " + e + "\n");
    return p;
}

// A ring that slows to a halt, then every bullet turns toward the player and flies at it.
PatternInf aimstop(int em, int s, int colour) {
    PatternInf p;
    const int ways = clampInt(8 + s / 2, 8, 20);
    const float speed = clampF(2.0f + 0.12f * static_cast<float>(s), 3.6f);
    p.setup = emitter(em, 7, colour, 2.6f, 2.6f, ways, 1, 3) +
              effectEntry(em, kEffectStepToPlayer, 40, 1, 0.0f, speed);
    const std::string e = std::to_string(em);
    every(&p, clampInt(60 - 3 * s, 36, 60), "op 504 " + e + " $-9998.0 0.0\nop 501 " + e + "\n");
    return p;
}

// Random spreads downward whose bullets bounce once off the side walls.
PatternInf bounce(int em, int s, int colour) {
    PatternInf p;
    const int count = clampInt(6 + s, 6, 24);
    const float fast = clampF(2.2f + 0.1f * static_cast<float>(s), 4.0f);
    p.setup = emitter(em, 6, colour, fast, 1.4f, count, 1, 8) + "op 504 " + std::to_string(em) +
              " 1.5708 1.2\n" + effectEntry(em, kEffectBounce, 1, kBounceSides, kKeep, 0.0f);
    every(&p, clampInt(56 - 3 * s, 28, 56), "op 501 " + std::to_string(em) + "\n");
    return p;
}

std::string laserVar(int em) { return "$" + std::to_string(kLaserVarBase + em) + ".0"; }

// The volley's aim: angle to the player turned by `offset`, into the emitter's local.
std::string aimLaser(int em, float offset) {
    const std::string v = laserVar(em);
    return "pushf " + std::string(kAngleToPlayer) + "\npushf " + num(offset) + "\naddf\npopf " + v +
           "\nop 504 " + std::to_string(em) + " " + v + " 0.0\n";
}

// Straight lasers fanned about the line to the player: each grows at the enemy, then flies off.
PatternInf laser(int em, int s, int colour) {
    PatternInf p;
    const int count = clampInt(1 + 2 * (s / 4), 1, 5);
    const float speed = clampF(3.0f + 0.15f * static_cast<float>(s), 6.0f);
    const float length = clampF(64.0f + 8.0f * static_cast<float>(s), 160.0f);
    const std::string e = std::to_string(em);
    p.setup = "op 500 " + e + "\nop 502 " + e + " 4 " + std::to_string(colour % 8) + "\nop 505 " + e + " " +
              num(speed) + " 0.0\nop 600 " + e + " 0.0 " + num(length) + " 0.0 8.0\n";
    std::string volley;
    for (int i = 0; i < count; i++)
        volley += aimLaser(em, 0.35f * static_cast<float>(i - count / 2)) + "op 602 " + e + "\n";
    every(&p, clampInt(60 - 2 * s, 30, 60), volley);
    return p;
}

// Infinite beams aimed where the player stands: a thin warning line first, time enough to step
// aside, then the full beam.
PatternInf beam(int em, int s, int colour) {
    PatternInf p;
    const int count = s >= 6 ? 3 : 1;
    const float width = clampF(16.0f + static_cast<float>(s), 32.0f);
    const int full = clampInt(30 + 3 * s, 30, 70);
    const std::string e = std::to_string(em);
    p.setup = "op 500 " + e + "\nop 502 " + e + " 4 " + std::to_string(3 + colour % 4) + "\nop 505 " + e +
              " 16.0 0.0\nop 600 " + e + " 0.0 448.0 0.0 " + num(width) + "\nop 601 " + e + " 45 15 " +
              std::to_string(full) + " 15 0\n";
    std::string volley;
    for (int i = 0; i < count; i++)
        volley += aimLaser(em, 0.45f * static_cast<float>(i - count / 2)) + "op 603 " + e + " 0\n";
    p.events.push_back({0, volley});
    return p;
}

// Curved lasers thrown out in an arc, all bending the same way as they fly: neighbours that bent
// toward each other would cross and close the lane between them.
PatternInf curve(int em, int s, int colour) {
    PatternInf p;
    const int arms = clampInt(2 + s / 3, 2, 6);
    const float speed = clampF(2.0f + 0.1f * static_cast<float>(s), 3.5f);
    const std::string e = std::to_string(em);
    p.setup = "op 500 " + e + "\nop 502 " + e + " 4 " + std::to_string(5 + colour % 3) + "\nop 505 " + e +
              " " + num(speed) + " 0.0\nop 600 " + e + " 0.0 0.0 0.0 8.0\nop 601 " + e + " 40 0 0 0 0\n" +
              effectEntry(em, kEffectTurn, 60, 0, 0.0f, -0.012f);
    std::string volley;
    for (int i = 0; i < arms; i++) {
        const float a = kDown + 1.6f * (static_cast<float>(i) / static_cast<float>(arms - 1) - 0.5f);
        volley += "op 504 " + e + " " + num(a) + " 0.0\nop 611 " + e + "\n";
    }
    every(&p, 60, volley);
    return p;
}

using PatternFn = PatternInf (*)(int, int, int);
const std::map<std::string, PatternFn> kPatterns = {
    {"ring", ring},       {"fan", fan},       {"spiral", spiral}, {"spread", spread}, {"accel", accel},
    {"aimstop", aimstop}, {"bounce", bounce}, {"laser", laser},   {"beam", beam},     {"curve", curve}};

// The patterns of one phase ("a" or "a+b"), each on its own emitter; false when a name is unknown.
bool phasePatterns(const std::string& spec, int strength, int group, std::vector<PatternInf>* out) {
    std::stringstream ss(spec);
    std::string name;
    int em = 0;
    while (std::getline(ss, name, '+')) {
        auto it = kPatterns.find(name);
        if (it == kPatterns.end()) return false;
        out->push_back(it->second(em, strength, (group * 3 + em * 5) % 16));
        em++;
    }
    // "a+" or "+a" names an empty pattern.
    return !out->empty() && static_cast<size_t>(std::count(spec.begin(), spec.end(), '+')) + 1 == out->size();
}

// The phase's patterns merged by time into one loop that starts `start` frames into the phase.
std::string phaseLoop(const std::vector<PatternInf>& ps, int start, const std::vector<EventInf>& extra) {
    std::string text;
    std::vector<EventInf> all = extra;
    for (const PatternInf& p : ps) {
        text += p.setup;
        for (const EventInf& e : p.events) all.push_back({e.time * kBossFiring / kPeriod, e.lines});
    }
    std::stable_sort(all.begin(), all.end(),
                     [](const EventInf& a, const EventInf& b) { return a.time < b.time; });
    text += "loop:\n";
    for (const EventInf& e : all) text += std::to_string(start + e.time) + ":\n" + e.lines;
    text += std::to_string(start + kPeriod) + ": jmp loop " + std::to_string(start) + "\n";
    return text;
}

// The small enemies: kind k shows script 5k of the group's first file and fires a weak pattern.
std::string smallEnemies(int strength, int group) {
    static const PatternFn kKindPatterns[4] = {ring, fan, spread, fan};
    std::string text;
    const int weak = strength / 2;
    for (int k = 0; k < 4; k++) {
        text += "\nsub Enemy" + std::to_string(k) + "\nspriteAnim 1\nsprite 0 " + std::to_string(5 * k) +
                "\nangleSpeed " + num(kDown) + " " + num(0.6f + 0.1f * static_cast<float>(k)) + "\n";
        PatternInf p = kKindPatterns[k](0, weak, (group + 4 * k) % 16);
        text += p.setup + "loop:\n60: op 501 0\njmp loop 0\n";
    }
    return text;
}

// The hidden director. A scene with a dialogue shows it first and sends the waves from a second
// director once it is over, so that their timeline starts after it.
std::string director(int strength, int message) {
    const int waves = clampInt(6 + strength, 6, 12);
    const int gap = (kSceneBossArrives - 60 - kSceneWaveStart) / waves;
    std::string text = "sub Appear\nsetFlags 0x20\n";
    if (message >= 0)
        text += "message " + std::to_string(message) +
                "\nwaitMessage\nchildAt \"Waves\" 0.0 0.0 40 0 0\nend\n\nsub Waves\nsetFlags 0x20\n";
    for (int i = 0; i < waves; i++) {
        const int kind = i % 4;
        const float x = static_cast<float>((i % 2 ? 1 : -1) * (40 + 30 * ((i / 2) % 4)));
        text += std::to_string(kSceneWaveStart + i * gap) + ": child \"Enemy" + std::to_string(kind) + "\" " +
                num(x) + " 40.0 40 0 0\n";
    }
    text += std::to_string(kSceneBossArrives) + ": killAll\nchildAt \"Boss\" 0.0 -32.0 1000 0 0\nend\n";
    return text;
}

}  // namespace

int sceneClockFrames(int photos) { return std::max<int>(kSceneClock, kSceneClockPerPhoto * photos); }

void scenePhaseThresholds(int photos, int* card, int* third) {
    *card = (photos + 1) / 3 < 1 ? 1 : (photos + 1) / 3;
    *third = 2 * photos / 3 <= *card ? *card + 1 : 2 * photos / 3;
}

std::string sceneEclText(const SceneSpecInf& s) {
    std::vector<PatternInf> phases[3];
    for (int i = 0; i < 3; i++)
        if (!phasePatterns(s.m_phases[i], s.m_strength + i, s.m_group, &phases[i])) return "";
    int card = 0, third = 0;
    scenePhaseThresholds(s.m_photos, &card, &third);
    const std::string g = std::to_string(s.m_group);
    std::string text = "# " + s.m_name + ": written by mveclgen from its scene list line.\n";
    text += "anim \"enm" + g + ".anm\" \"boss" + g + ".anm\" \"cutin" + g + ".anm\"\n\n";
    text += director(s.m_strength, s.m_message);
    text += smallEnemies(s.m_strength, s.m_group);
    text += "\nsub Boss\nsceneClock " + std::to_string(sceneClockFrames(s.m_photos)) +
            "\nspriteAnim 2\nsprite 0 0\nsprite 1 1\nphotoBox 64.0 64.0\nhitBox 32.0 32.0\nboss 0\n";
    text +=
        "interrupt 0 " + std::to_string(card) + " " + std::to_string(kScenePhaseTimeOut) + " \"BossCard\"\n";
    text += "moveTo 60 0 0.0 112.0\n" + phaseLoop(phases[0], 60, {});
    text += "\nsub BossCard\nclearFlags 0x1000000\ncard " + std::to_string(s.m_strength) + " 0 0 \"" +
            s.m_cardName + "\"\n";
    text += "interrupt 0 " + std::to_string(third) + " " + std::to_string(kSceneCardTimeOut) + " \"Boss3\"\n";
    text += "moveTo 40 0 0.0 96.0\n" + phaseLoop(phases[1], 40, {});
    text += "\nsub Boss3\nclearFlags 0x1000000\nendCard\n";
    text += phaseLoop(phases[2], 30, {{0, "moveTo 60 0 -64.0 100.0\n"}, {60, "moveTo 60 0 64.0 100.0\n"}});
    text += "\nsub BossDead\nendCard\nkillAll\nsound 5\neffect 0 86\nsetFlags 0x20\n40: end\n";
    text += "\nsub BossEscape\nendCard\nsetFlags 0xC\nangleSpeed -1.5708 3.0\n45: sceneOver\n46: end\n";
    return text;
}

int sceneParseList(const std::string& text, std::vector<SceneSpecInf>* out, std::string* error) {
    std::stringstream lines(text);
    std::string line;
    for (int n = 1; std::getline(lines, line); n++) {
        const size_t hash = line.find('#');
        const size_t quote = line.find('"');
        if (hash != std::string::npos && (quote == std::string::npos || hash < quote)) line.resize(hash);
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        SceneSpecInf s;
        std::stringstream ss(line);
        ss >> s.m_name >> s.m_group >> s.m_photos >> s.m_strength >> s.m_phases[0] >> s.m_phases[1] >>
            s.m_phases[2];
        const size_t open = line.find('"'),
                     close = open == std::string::npos ? open : line.find('"', open + 1);
        if (!ss || close == std::string::npos || s.m_group < 1 || s.m_photos < 1 || s.m_photos > 10 ||
            s.m_strength < 1) {
            *error = "line " + std::to_string(n) +
                     ": expected NAME GROUP PHOTOS(1-10) STRENGTH PHASE1 CARD PHASE3 \"NAME\"";
            return -1;
        }
        s.m_cardName = line.substr(open + 1, close - open - 1);
        std::string tail = line.substr(close + 1);
        tail.resize(std::min(tail.size(), tail.find('#')));
        std::stringstream rest(tail);
        std::string word;
        if (rest >> word &&
            (word != "message" || !(rest >> s.m_message) || s.m_message < 0 || rest >> word)) {
            *error = "line " + std::to_string(n) + ": after the card name only \"message N\" may follow";
            return -1;
        }
        if (sceneEclText(s).empty()) {
            *error = "line " + std::to_string(n) + ": unknown pattern";
            return -1;
        }
        out->push_back(s);
    }
    return 0;
}
