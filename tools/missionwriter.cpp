/*
 * Produces the mission file's bytes in three steps. parseMissionTexts reads the word templates,
 * sampleMissionEntries joins them with the scene table into entry records, and buildMissionFile
 * lays the records out behind a count and an offset table, running each text line through an
 * optional encoder such as encodeMissionLine. Entries hold bare text pointers, which must stay
 * valid until buildMissionFile has copied the text.
 */
#include "missionwriter.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>

#include "game/missiontext.h"
#include "game/scene.h"
#include "platform/byteorder.h"

// Stores in place without growing b, so the bytes at `at` must already exist; buildMissionFile
// sizes its buffer in full first.
void putMission16(std::vector<uint8_t>& b, size_t at, uint32_t v) { writeLe16(&b[at], v); }

void putMission32(std::vector<uint8_t>& b, size_t at, uint32_t v) { writeLe32(&b[at], v); }

std::vector<uint8_t> buildMissionFile(const std::vector<MissionEntrySpec>& entries,
                                      MissionLineEncoder encode) {
    // With three entries the head is 4 + 12 = 16 bytes, so the stored offsets, counted from the
    // start of the file, begin at 16.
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
        // The pairs fill offsets 16 to 39, ending where the text lines begin.
        for (int k = 0; k < 3; k++) {
            putMission32(b, at + 16 + 8 * k, static_cast<uint32_t>(e.lines[k][0]));
            putMission32(b, at + 20 + 8 * k, static_cast<uint32_t>(e.lines[k][1]));
        }
        for (int l = 0; l < kMissionLineCount; l++) {
            uint8_t* line = &b[at + kMissionEntryHead + l * kMissionLineBytes];
            // The copy stops at 127 bytes, so the zero-filled buffer still ends the line; longer
            // text is cut without an error. A null pointer leaves the line all zero.
            if (e.text[l])
                std::memcpy(line, e.text[l], std::min<size_t>(std::strlen(e.text[l]), kMissionLineBytes - 1));
            // Runs for lines without text too, and after the copy, so the encoder works on the
            // final bytes including the zero padding.
            if (encode) encode(line, l, e);
        }
    }
    return b;
}

void encodeMissionLine(uint8_t* line, int lineNo, const MissionEntrySpec& e) {
    // Extra entries swap only the level for the fixed key level; line number, index and character
    // still take part in the scrambling.
    bool extra = e.level >= kMissionExtraLevel;
    scrambleMissionLine(line, lineNo, extra ? kMissionExtraKeyLevel : e.level, e.index, e.character);
}


namespace {

std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

std::string replaceAll(std::string s, const std::string& what, const std::string& with) {
    // The search resumes behind the inserted text, so a replacement that contains `what` isn't
    // expanded again. `what` must not be empty, or the loop would not end.
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
        s.replace(at, what.size(), with);
    return s;
}

}  // namespace

int parseMissionTexts(const std::string& text, MissionTexts* out, std::string* error) {
    // Parsing fills a copy: keys the text leaves out keep the values *out came with, and an error
    // leaves *out untouched. Unlike out's fields, `error` has no default and must point to a
    // string.
    MissionTexts t = *out;
    size_t start = 0;
    for (int lineNo = 1; start < text.size(); lineNo++) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = trim(text.substr(start, end - start));
        // For a last line without a newline this moves start past the end, which stops the loop.
        start = end + 1;
        if (line.empty() || line[0] == '#') continue;
        // Only the first colon splits, so the value may contain more of them.
        const size_t colon = line.find(':');
        if (colon == std::string::npos) {
            *error = "line " + std::to_string(lineNo) + ": no \"key: text\"";
            return -1;
        }
        const std::string key = trim(line.substr(0, colon)), value = trim(line.substr(colon + 1));
        // Measured before {level} and {scene} are filled in, and for extra lines over both halves
        // together.
        if (value.size() >= kMissionLineBytes) {
            *error = "line " + std::to_string(lineNo) + ": longer than a mission line";
            return -1;
        }
        if (key == "line0") t.m_line0 = value;
        else if (key == "line1.0") t.m_line1[0] = value;
        else if (key == "line1.1") t.m_line1[1] = value;
        else if (key == "line2") t.m_line2 = value;
        else if (key == "line3") t.m_line3 = value;
        else if (key == "line4") t.m_line4 = value;
        else if (key.size() == 6 && key.compare(0, 5, "extra") == 0 && key[5] >= '0' && key[5] <= '3') {
            // "extra2: A | B" sets m_extra[2] to "A" and "B". Without a bar the whole value
            // becomes the first line.
            const size_t bar = value.find(" | ");
            std::string* e = t.m_extra[key[5] - '0'];
            e[0] = trim(value.substr(0, bar));
            e[1] = bar == std::string::npos ? "" : trim(value.substr(bar + 3));
        } else {
            *error = "line " + std::to_string(lineNo) + ": unknown key \"" + key + "\"";
            return -1;
        }
    }
    *out = t;
    return 0;
}

// Alternates between the two scene pictures: indexes 0, 1, 2 give 4, 5, 4.
int sampleScenePicture(int index) { return kSampleFirstScenePicture + index % 2; }

std::vector<MissionEntrySpec> sampleMissionEntries(const MissionTexts& words) {
    // The entries point into these; they live as long as the program.
    static std::deque<std::string> texts;
    // A deque leaves existing strings in place when one is appended, so earlier c_str() pointers
    // stay valid; a vector could move them. Each call of sampleMissionEntries adds to it and
    // nothing is removed.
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
                // Scene numbers in the text count from 1, so index 2 reads as scene 3.
                e.text[0] = keep(replaceAll(replaceAll(words.m_line0, "{level}", label), "{scene}",
                                            std::to_string(i + 1)));
                e.text[1] = keep(words.m_line1[c]);
                e.text[2] = keep(words.m_line2);
                e.lines[0][0] = s.m_requiredPhotos[c];
                e.text[3] = keep(words.m_line3);
                e.lines[1][0] = e.thresholds[1];
                e.text[4] = keep(words.m_line4);
                v.push_back(e);
            }
        }
    }
    for (int c = 0; c < 2; c++)
        for (int i = 0; i < 4; i++) {
            MissionEntrySpec e;
            e.level = kMissionExtraLevel;
            e.index = static_cast<uint16_t>(i);
            e.character = static_cast<uint16_t>(c);
            // Pictures 0 to 3 stay below kSampleFirstScenePicture, so they don't overlap the
            // scenes' own.
            e.picture = static_cast<uint8_t>(i);
            e.photos = 1;
            e.text[0] = keep(words.m_extra[i][0]);
            e.text[1] = keep(words.m_extra[i][1]);
            v.push_back(e);
        }
    return v;
}
