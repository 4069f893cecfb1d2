#include "missionwriter.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>

#include "game/missiontext.h"
#include "game/scene.h"
#include "platform/byteorder.h"

void putMission16(std::vector<uint8_t>& b, size_t at, uint32_t v) { writeLe16(&b[at], v); }

void putMission32(std::vector<uint8_t>& b, size_t at, uint32_t v) { writeLe32(&b[at], v); }

std::vector<uint8_t> buildMissionFile(const std::vector<MissionEntrySpec>& entries,
                                      MissionLineEncoder encode) {
    size_t head = 4 + 4 * entries.size();
    std::vector<uint8_t> b(head + entries.size() * kMissionEntryBytes, 0);
    putMission32(b, 0, static_cast<uint32_t>(entries.size()));
    for (size_t j = 0; j < entries.size(); j++) {
        const MissionEntrySpec& e = entries[j];
        size_t at = head + j * kMissionEntryBytes;
        putMission32(b, 4 + 4 * j, static_cast<uint32_t>(at));
        putMission16(b, at, e.level);
        putMission16(b, at + 2, e.index);
        putMission16(b, at + 4, e.character);
        b[at + 6] = e.picture;
        b[at + 7] = e.photos;
        putMission32(b, at + 8, static_cast<uint32_t>(e.thresholds[0]));
        putMission32(b, at + 12, static_cast<uint32_t>(e.thresholds[1]));
        for (int k = 0; k < 3; k++) {
            putMission32(b, at + 16 + 8 * k, static_cast<uint32_t>(e.lines[k][0]));
            putMission32(b, at + 20 + 8 * k, static_cast<uint32_t>(e.lines[k][1]));
        }
        for (int l = 0; l < kMissionLineCount; l++) {
            uint8_t* line = &b[at + kMissionEntryHead + l * kMissionLineBytes];
            if (e.text[l])
                std::memcpy(line, e.text[l], std::min<size_t>(std::strlen(e.text[l]), kMissionLineBytes - 1));
            if (encode) encode(line, l, e);
        }
    }
    return b;
}

void encodeMissionLine(uint8_t* line, int lineNo, const MissionEntrySpec& e) {
    bool extra = e.level >= kMissionExtraLevel;
    scrambleMissionLine(line, lineNo, extra ? kMissionExtraKeyLevel : e.level, e.index, e.character);
}

int sampleScenePicture(int index) { return kSampleFirstScenePicture + index % 2; }

std::vector<MissionEntrySpec> sampleMissionEntries() {
    // The entries point into these; they live as long as the program.
    static std::deque<std::string> texts;
    auto keep = [](std::string t) { return texts.emplace_back(std::move(t)).c_str(); };
    std::vector<MissionEntrySpec> v;
    for (int l = 0; l < kLevelCount; l++) {
        for (int i = 0; i < g_levelSceneCount[l]; i++) {
            const SceneDataInf& s = g_levelTable[l][i];
            for (int c = 0; c < 2; c++) {
                if (s.m_sceneId >= 130 && s.m_sceneId <= 133 && c != 0) continue;
                if (s.m_sceneId >= 134 && c != 1) continue;
                MissionEntrySpec e;
                e.level = static_cast<uint16_t>(l);
                e.index = static_cast<uint16_t>(i);
                e.character = static_cast<uint16_t>(c);
                e.picture = static_cast<uint8_t>(sampleScenePicture(i));
                e.photos = s.m_requiredPhotos[c];
                e.thresholds[0] = 100000;
                e.thresholds[1] = 1000000;
                std::string label = g_sceneLabels[2 + l];
                if (label[0] == ' ') label.erase(0, 1);
                e.text[0] = keep("Level " + label + ", scene " + std::to_string(i + 1));
                e.text[1] = c == 0 ? "Catch the boss inside the frame." : "Frame the boss before it fires.";
                e.text[2] = "Dodge, charge, release: 100% focus.";
                e.lines[0][0] = s.m_requiredPhotos[c];
                e.text[3] = "Boss photos needed: %d";
                e.lines[1][0] = e.thresholds[1];
                e.text[4] = "Top grade from %d points";
                v.push_back(e);
            }
        }
    }
    const char* extra[4][2] = {{"This level is locked.", "Clear the level before it."},
                               {"No photo of this scene yet.", "Take a photo of the boss."},
                               {"Aim for a better score.", "Bigger frames, better photos."},
                               {"A best photo is stored.", "Clear the scene to score it."}};
    for (int c = 0; c < 2; c++)
        for (int i = 0; i < 4; i++) {
            MissionEntrySpec e;
            e.level = kMissionExtraLevel;
            e.index = static_cast<uint16_t>(i);
            e.character = static_cast<uint16_t>(c);
            e.picture = static_cast<uint8_t>(i);
            e.photos = 1;
            e.text[0] = extra[i][0];
            e.text[1] = extra[i][1];
            v.push_back(e);
        }
    return v;
}
