/*
 * Draws the manual's art in memory and packs it. makeHelpAnm embeds the eight label bars in one
 * texture and declares a second for the page, while makeHelpPage renders one topic's page as a
 * PNG. Both take colours from helpPageColour and titles from kTopics, so a label and its page
 * agree. Pixels stay 0xAARRGGBB words until anmTexels or anmPng converts them. Each call builds
 * its own fonts and buffers, so the calls can come in any order.
 */
#include "helpdata.h"

#include <cstring>

#include "anmbuild.h"
#include "arttext.h"
#include "sprtscript.h"

namespace {

constexpr int kLabelW = 256, kLabelH = 32;

// makeHelpPage passes all six lines to writeArtText, so an initialiser left out would reach it as
// a null pointer.
struct TopicText {
    const char* title;
    const char* lines[6];
};

// The index is the topic number shared by the label sprite, its script, the page and
// helpPageColour, so reordering topics here means reordering the colours too.
const TopicText kTopics[8] = {
    {"Controls",
     {"Move with the arrow keys; hold the slow", "button to move carefully.",
      "Hold the shot button to aim the camera,", "release it to take the photograph.",
      "Esc pauses the game; Enter confirms in menus.", ""}},
    {"The camera",
     {"While you aim, the game slows down and", "the film gauge drains.",
      "Bullets caught in the frame turn into items;", "enemies inside it are defeated.", "", ""}},
    {"Film gauge",
     {"A photograph needs a full film gauge.", "Items from photographed bullets raise it.",
      "As the gauge drains, the slow motion ends.", "", "", ""}},
    {"Photo score",
     {"Every photograph is scored for what lies", "in its frame; the breakdown shows why.",
      "The best photo of each scene is kept.", "", "", ""}},
    {"Bullets and lasers",
     {"Dodge the bullet patterns.", "Lasers cut across the field: keep clear.",
      "The slow button helps through dense patterns.", "", "", ""}},
    {"Scenes and levels",
     {"Each level holds several scenes.", "A scene is cleared once enough photos", "show its boss.",
      "Clearing scenes opens new ones.", "", ""}},
    {"Replays",
     {"A played scene can be saved as a replay", "and watched from the title's replay list.", "", "", "",
      ""}},
    {"Options",
     {"Set the music and sound effect volumes", "and the joypad buttons.",
      "Settings are kept for the next start.", "", "", ""}},
};

// Topic k's label in rows k * 32 of a 256-wide image: a framed bar with k + 1 pips in the
// topic's colour and, with a font, the topic's title.
void drawLabel(std::vector<uint32_t>& argb, int k, const ArtFont& f) {
    const int top = k * kLabelH;
    const uint32_t colour = helpPageColour(k) | 0xFF000000u;
    // y counts from this label's own top row: for k = 2, at(5, 3) is image row 67, element 67 *
    // 256 + 5 = 17157.
    auto at = [&](int x, int y) -> uint32_t& { return argb[static_cast<size_t>(top + y) * kLabelW + x]; };
    // The two outermost pixels keep the buffer's zero, so four clear rows part stacked labels.
    // Inside them comes a white frame two pixels thick around a translucent fill.
    for (int y = 2; y < kLabelH - 2; y++) {
        for (int x = 2; x < kLabelW - 2; x++) {
            bool edge = y < 4 || y >= kLabelH - 4 || x < 4 || x >= kLabelW - 4;
            at(x, y) = edge ? 0xFFFFFFFFu : 0xC0202030u;
        }
    }
    // Eight pips still fit: the last starts at x = 12 + 7 * 20 = 152 and ends before 164. The
    // single pip ends before x = 24, clear of the title at 36.
    const int pips = f.m_font ? 1 : k + 1;  // with words, one pip marks the colour
    for (int p = 0; p < pips; p++)
        for (int y = 10; y < 22; y++)
            for (int x = 12 + p * 20; x < 24 + p * 20; x++) at(x, y) = colour;
    writeArtText(argb, kLabelW, 36, top + 6, kLabelW - 44, 20, f, kTopics[k].title, 0xFFFFFF);
}

// A topic entry: fades in at its row, label 2 lights it, label 3 dims it, label 1 fades it out.
std::vector<uint8_t> topicScript(int k) {
    // Rows sit one label height apart, topic 0 at y = 120 and topic 7 at 344. The closing op's 10
    // equals the first argument of the fade before it, and the page script pairs 8 with 8, so
    // change both together.
    return SprtScript()
        .op(0, 3, {sI(k)})
        .op(0, 48, {sF(320.0f), sF(120.0f + 32.0f * k), sF(0.0f)})
        .op(0, 51, {sI(0)})
        .op(0, 58, {sI(10), sI(0), sI(255)})
        .op(0, 63)
        .op(0, 64, {sI(2)})
        .op(0, 52, {sI(255), sI(255), sI(255)})
        .op(0, 63)
        .op(0, 64, {sI(3)})
        .op(0, 52, {sI(128), sI(128), sI(128)})
        .op(0, 63)
        .op(0, 64, {sI(1)})
        .op(0, 58, {sI(10), sI(0), sI(0)})
        .op(10, 1)
        .build();
}

}  // namespace

uint32_t helpPageColour(int topic) {
    static const uint32_t kColours[8] = {0x203060, 0x206040, 0x604020, 0x502060,
                                         0x206060, 0x606020, 0x602030, 0x404040};
    // The mask keeps the index in range for any int: 8 wraps to topic 0 and -1 to topic 7. The
    // result has no alpha, which callers must add.
    return kColours[topic & 7];
}

std::vector<uint8_t> makeHelpAnm(const char* fontPath) {
    ArtFont font(fontPath, 18);
    AnmBuilder b;
    // Texture 0: the eight topic labels, stacked; embedded as format 1 (bytes B, G, R, A).
    const int w = kLabelW, h = kLabelH * 8;
    std::vector<uint32_t> argb(static_cast<size_t>(w) * h, 0);
    for (int k = 0; k < 8; k++) drawLabel(argb, k, font);
    AnmEntry& labels = b.entry(w, h, 1, "helplabels");
    labels.embedded(1, w, h, anmTexels(argb));
    for (int k = 0; k < 8; k++) labels.sprite(0, static_cast<float>(kLabelH * k), kLabelW, kLabelH);
    for (int k = 0; k < 8; k++) labels.script(topicScript(k));
    // Scripts are numbered on through both entries, so this empty one is what keeps the page's
    // script at 9.
    labels.script(SprtScript().build());  // 8: not used
    // Texture 1: receives the page; image 8 is the page, script 9 shows it full screen.
    AnmEntry& page = b.entry(kHelpPageWidth, kHelpPageHeight, 1, "@");
    // Sprites are numbered on as well: the labels take 0 to 7 and this one becomes the 8 its
    // script names. Adding a label would shift both.
    page.sprite(0, 0, 640, 480);
    page.script(SprtScript()
                    .op(0, 3, {sI(8)})
                    .op(0, 48, {sF(320.0f), sF(240.0f), sF(0.0f)})
                    .op(0, 51, {sI(0)})
                    .op(0, 58, {sI(8), sI(0), sI(255)})
                    .op(0, 63)
                    .op(0, 64, {sI(1)})
                    .op(0, 58, {sI(8), sI(0), sI(0)})
                    .op(8, 1)
                    .build());
    return b.build();
}

std::vector<uint8_t> makeHelpPage(int topic, const char* fontPath) {
    // Wrapped before use, since the topic indexes kTopics below and sets the pip count.
    topic &= 7;
    ArtFont title(fontPath, 28), body(fontPath, 20);
    std::vector<uint32_t> argb(static_cast<size_t>(kHelpPageWidth) * kHelpPageHeight, 0);
    const uint32_t bg = 0xFF000000u | helpPageColour(topic);
    auto at = [&](int x, int y) -> uint32_t& { return argb[static_cast<size_t>(y) * kHelpPageWidth + x]; };
    const bool words = body.m_font != nullptr;
    for (int y = 0; y < 480; y++) {
        for (int x = 0; x < 640; x++) {
            bool frame = x < 8 || x >= 632 || y < 8 || y >= 472;
            bool header = y >= 24 && y < 64 && x >= 24 && x < 616;
            // Without a font the body "text" is short grey bars, their lengths varying by line.
            int line = (y - 96) / 24, inLine = (y - 96) % 24;
            // For topic 1 at y = 125, line is 1 and inLine 5, so the bar is 360 + 150 = 510 long.
            // The longest possible, 579, ends at x = 627, short of the frame at 632. Rows above 96
            // give negative values, which the y test discards.
            int len = 360 + ((line * 97 + topic * 53) % 220);
            bool text = !words && y >= 96 && y < 456 && inLine < 10 && x >= 48 && x < 48 + len;
            at(x, y) = frame ? 0xFFFFFFFFu : header ? 0xFF101018u : text ? 0xFFC8C8D0u : bg;
        }
    }
    // Topic number as pips at the left of the header.
    for (int p = 0; p <= topic; p++)
        for (int y = 34; y < 54; y++)
            for (int x = 40 + p * 32; x < 60 + p * 32; x++) at(x, y) = 0xFFFFFFFFu;
    // The title starts after the last pip, at x = 80 for topic 0 and 304 for topic 7. Its width
    // shrinks to match, so the right limit stays at 610.
    const int textX = 40 + (topic + 1) * 32 + 8;
    writeArtText(argb, kHelpPageWidth, textX, 28, 610 - textX, 34, title, kTopics[topic].title, 0xFFFFFF);
    for (int i = 0; i < 6; i++)
        writeArtText(argb, kHelpPageWidth, 48, 100 + 34 * i, 560, 26, body, kTopics[topic].lines[i],
                     0xF0F0F0);
    return anmPng(kHelpPageWidth, kHelpPageHeight, argb);
}
