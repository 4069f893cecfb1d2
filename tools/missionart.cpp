/*
 * Paints the mission and character pictures into pixel buffers and encodes each as a PNG,
 * returning names and bytes without writing files. makeMissionArt drives it: the select helpers
 * supply each file name and one painter per kind of picture supplies the image. missionBanner
 * finds a picture's level in the scene table and its boss in the scene lists, so
 * readMissionSceneLists has to run first where boss names are wanted.
 */
#include "missionart.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "anmbuild.h"
#include "arttext.h"
#include "game/scene.h"
#include "game/titleselect.h"
#include "missionwriter.h"

namespace {

using Pixels = std::vector<uint32_t>;

// Covers x0 to x1 - 1 and y0 to y1 - 1 without clipping: an x1 beyond the stride spills into the
// next row, and a y1 beyond the height writes past the buffer.
void fill(Pixels& p, int stride, int x0, int y0, int x1, int y1, uint32_t c) {
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) p[static_cast<size_t>(y) * stride + x] = c;
}

// Tests each pixel of the image, so a disc may hang over the edge and is simply cut off; the
// portrait's shoulders rely on that.
void disc(Pixels& p, int stride, int h, float cx, float cy, float r, uint32_t c) {
    for (int y = 0; y < h; y++)
        for (int x = 0; x < stride; x++)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                p[static_cast<size_t>(y) * stride + x] = c;
}

uint32_t opaque(uint32_t rgb) { return 0xFF000000u | rgb; }

// Each channel is capped at 255 so that brightening cannot carry into its neighbour: 200 at k =
// 1.5 gives 255, not 300. The top byte comes out zero, hence the opaque() around the calls.
uint32_t shade(uint32_t rgb, float k) {
    auto ch = [&](int s) { return static_cast<uint32_t>(std::fmin(255.0f, ((rgb >> s) & 0xFF) * k)) << s; };
    return ch(16) | ch(8) | ch(0);
}

// The levels' labels start at entry 2 of the table, and one leading space is dropped so that it
// doesn't double the space after "Level".
std::string levelLabel(int level) {
    std::string label = g_sceneLabels[2 + level];
    if (label[0] == ' ') label.erase(0, 1);
    return label;
}

// The light panel the mission texts are drawn on keeps the lower part light; the band names the
// level and the boss.
std::vector<uint8_t> missionPicture(int n, const std::string& banner, const ArtFont& title) {
    const int s = kMissionImageSize;
    // Colour and ring count follow the picture number, not the level the band names. Picture 6
    // gets 5 - 2 = 3 rings, radii 54, 36 and 18, painted largest first so that the smaller ones
    // stay visible.
    uint32_t base = selectLevelColour(n % kLevelCount);
    Pixels p(static_cast<size_t>(s) * s, opaque(0xF0F0E8));
    fill(p, s, 0, 0, s, kMissionBandHeight, opaque(shade(base, 0.6f)));
    // A boss silhouette: rings whose count follows the picture number.
    for (int r = 5 - n % 4; r > 0; r--)
        disc(p, s, s, s / 2.0f, 140.0f, 18.0f * r, opaque(r % 2 ? shade(base, 0.9f) : 0xF8F8F0));
    writeArtText(p, s, kMissionBannerX, 4, kMissionBannerW, 24, title, banner.c_str(), 0xFFFFFF);
    return anmPng(s, s, p);
}

// Image B: drawn below the band, it shows the boss photos the scene needs as frames.
std::vector<uint8_t> photoCountPicture(int photos, const ArtFont& body) {
    const int w = kMissionImageSize, h = kMissionImageSize - kMissionBandHeight;
    Pixels p(static_cast<size_t>(w) * h, opaque(0xF4F0E0));
    for (int k = 0; k < photos; k++) {
        // Five frames to a row: the seventh (k = 6) lands at x = 60, y = 166. Ten end at y = 204
        // of 224, but an eleventh would reach 250 and run past the buffer, so photos must not
        // exceed 10.
        int x = 14 + (k % 5) * 46, y = 120 + (k / 5) * 46;
        fill(p, w, x, y, x + 38, y + 38, opaque(0x303040));
        fill(p, w, x + 4, y + 4, x + 34, y + 34, opaque(0xF4F0E0));
    }
    char word[48];
    std::snprintf(word, sizeof word, "%d boss photo%s", photos, photos == 1 ? "" : "s");
    writeArtText(p, w, 10, 90, w - 20, 22, body, word, 0x303040);
    return anmPng(w, h, p);
}

std::vector<uint8_t> lockedPicture(int level, const ArtFont& title) {
    const int s = kMissionImageSize;
    Pixels p(static_cast<size_t>(s) * s, opaque(0xD8D8D8));
    fill(p, s, 0, 0, s, kMissionBandHeight, opaque(0x505050));
    // A padlock: shackle ring, then the body over its lower half.
    disc(p, s, s, s / 2.0f, 110.0f, 40.0f, opaque(0x606060));
    // Painting a smaller disc in the background colour hollows the first one into a ring, so it
    // has to come second.
    disc(p, s, s, s / 2.0f, 110.0f, 26.0f, opaque(0xD8D8D8));
    fill(p, s, 78, 110, 178, 190, opaque(0x606060));
    disc(p, s, s, s / 2.0f, 140.0f, 9.0f, opaque(0xD8D8D8));
    writeArtText(p, s, kMissionBannerX, 4, kMissionBannerW, 24, title,
                 ("Level " + levelLabel(level) + " locked").c_str(), 0xFFFFFF);
    return anmPng(s, s, p);
}

// A character picture: head and shoulders in the character's colours; the picture number picks
// the mood (the background) and a mark.
std::vector<uint8_t> portrait(int character, int n, const ArtFont& body) {
    const int s = kPortraitSize;
    static const uint32_t kMood[kSamplePictureCount] = {0x404048, 0x6080A0, 0xA07050,
                                                        0x60A070, 0x8060B0, 0xB06080};
    const uint32_t coat = character ? 0x3050C0 : 0xC04040, hair = character ? 0xE0D070 : 0x302020;
    Pixels p(static_cast<size_t>(s) * s, 0u);
    disc(p, s, s, s / 2.0f, s / 2.0f, s / 2.0f - 4, opaque(kMood[n % kSamplePictureCount]));
    // Painted back to front: shoulders, hair, face, eyes. The face is smaller and sits 12 lower
    // than the hair, which leaves 20 pixels of hair above it.
    disc(p, s, s, s / 2.0f, 250.0f, 90.0f, opaque(coat));
    disc(p, s, s, s / 2.0f, 100.0f, 52.0f, opaque(hair));
    disc(p, s, s, s / 2.0f, 112.0f, 44.0f, opaque(0xF0D0B0));
    disc(p, s, s, 110.0f, 108.0f, 5.0f, opaque(0x202020));
    disc(p, s, s, 146.0f, 108.0f, 5.0f, opaque(0x202020));
    writeArtText(p, s, 60, 200, 140, 24, body, character ? "Quenby" : "Oza", 0xFFFFFF);
    return anmPng(s, s, p);
}

}  // namespace

std::string missionBanner(int picture, const std::vector<SceneSpecInf>& scenes) {
    int level = -1;
    for (int l = 0; l < kLevelCount && level < 0; l++)
        for (int i = 0; i < g_levelSceneCount[l]; i++)
            if (selectMissionRequest(g_levelTable[l][i], true) == picture) level = l;
    // Also keeps levelLabel from being called with -1, which would pick a table entry ahead of the
    // levels' own.
    if (level < 0) return "";
    const std::string head = "Level " + levelLabel(level);
    if (picture == kSelectOpeningPicture) return head + ": the meeting";
    for (const SceneSpecInf& sc : scenes) {
        if (sc.m_group != picture) continue;
        // The whole text before " Sign" is kept, so "Red Moon Sign" yields "Red Moon". A card
        // without it, or starting with it, is passed over and a later scene of the group can still
        // supply the name.
        const size_t sign = sc.m_cardName.find(" Sign");
        if (sign != std::string::npos && sign > 0) return head + ": " + sc.m_cardName.substr(0, sign);
    }
    return head;
}

int readMissionSceneLists(const std::vector<std::string>& paths, std::vector<SceneSpecInf>* out,
                          std::string* error) {
    // Lists are appended file by file, so after a failure *out still holds the scenes of the files
    // read before it.
    for (const std::string& path : paths) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            if (error) *error = path + ": cannot read";
            return -1;
        }
        std::stringstream text;
        text << in.rdbuf();
        std::vector<SceneSpecInf> scenes;
        std::string why;
        if (sceneParseList(text.str(), &scenes, &why) != 0) {
            if (error) *error = path + ": " + why;
            return -1;
        }
        out->insert(out->end(), scenes.begin(), scenes.end());
    }
    return 0;
}

std::vector<MissionArtFile> makeMissionArt(const char* fontPath, const std::vector<SceneSpecInf>& scenes) {
    ArtFont title(fontPath, 20), body(fontPath, 18);
    std::vector<MissionArtFile> out;
    char name[32];
    for (int n = 1; n <= kMissionPictureCount; n++) {
        selectMissionImageName(name, sizeof name, n);
        out.push_back({name, missionPicture(n, missionBanner(n, scenes), title)});
    }
    for (int k = 1; k <= kMissionPhotoImageCount; k++) {
        selectMissionImageName(name, sizeof name, 100 + k);
        out.push_back({name, photoCountPicture(k, body)});
    }
    for (int l = 0; l < kLevelCount; l++) {
        // ~l maps level 0 to -1 and level 3 to -4, so closed levels can't collide with the
        // positive picture numbers above.
        selectMissionImageName(name, sizeof name, ~l);
        out.push_back({name, lockedPicture(l, title)});
    }
    for (int c = 0; c < 2; c++)
        for (int n = 0; n < kSamplePictureCount; n++) {
            // The hundreds carry the character: picture 3 of character 1 is 103.
            selectPictureName(name, sizeof name, 100 * c + n);
            out.push_back({name, portrait(c, n, body)});
        }
    return out;
}
