// The title's sample data: the boot logo "sig.anm", the title screens' "title.anm" with its
// second file "title_v.anm", and the clear screens "clear0.anm" and "clear1.anm". The words come
// from a small source text (data/title/title.txt) and are drawn in the private font; without a
// font the art keeps its shapes and loses its words.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Scripts of "title.anm" the code runs (the rest are placeholders that end at once or wait).
enum : int {
    kTitleAnmBackdrop = 0,
    kTitleAnmBackdropTile = 1,  // the backdrop's child: the tile scaled to the screen
    kTitleAnmMenu = 2,          // children 3 + entry
    kTitleAnmMenuEntry = 3,
    kTitleAnmParticle = 15,
    kTitleAnmLogo = 127,
    kTitleAnmFrame = 130,  // children 131 and 137
    kTitleAnmFrameLight = 131,
    kTitleAnmReplayHead = 92,    // the replay list's caption
    kTitleAnmReplayPanel = 133,  // the plate under the replay list's rows
    kTitleAnmManualCaption = 136,
    kTitleAnmFramePanel = 137,  // the frame's second child
    kTitleAnmScriptCount = 145,
};

// Images of "title.anm" (all in texture 0; 31-91 are numbers the code selects).
enum : int {
    kTitleAnmImgBackdrop = 0,
    kTitleAnmImgLogo = 1,
    kTitleAnmImgEntry = 2,  // 2 + entry, six entries
    kTitleAnmImgParticle = 8,
    kTitleAnmImgPanel = 9,
    kTitleAnmImgCaption = 10,
    kTitleAnmImgLight = 11,
    kTitleAnmImgReplayPlate = 12,
    kTitleAnmImgReplayCaption = 13,
    kTitleAnmImgDigit = 31,      // 31 + digit
    kTitleAnmImgLevelName = 57,  // 57 + level
    kTitleAnmImgCell = 73,       // 73 + level
    kTitleAnmImgGrade = 89,      // 89, 90, 91
    kTitleAnmArtImages = 92,
    kTitleAnmTextureCount = 14,
};

constexpr int kTitleMenuEntries = 6;
constexpr int kTitleOptionItems = 7;

struct TitleWords {
    std::string m_logo = "MORVANE";
    std::string m_subtitle;
    std::string m_sig;
    std::string m_menu[kTitleMenuEntries] = {"Start", "Replay", "Music Room", "Option", "Manual", "Quit"};
    std::string m_manual = "Manual";
    std::string m_replay = "Replay";
    std::string m_clear[2] = {"A second photographer", "Every scene cleared"};
    std::string m_option[kTitleOptionItems] = {"Shot button",  "Slow button",  "Second button",
                                               "Pause button", "Music volume", "Effect volume",
                                               "Back"};
    std::string m_optionCaption = "Option";
    std::string m_musicCaption = "Music Room";
};

// Reads "key: text" lines ('#' starts a comment): logo, subtitle, sig, menu (six, in order),
// manual, replay, clear0, clear1, option (the options' seven items, in order), optioncaption,
// musiccaption. 0, or -1 with the reason in *error.
int parseTitleWords(const std::string& text, TitleWords* out, std::string* error);

// The big words of a card (the boot logo, the clear screens) as they are drawn `width` pixels wide
// in the private font: whole words on one or two lines, at *size or smaller (*size is lowered to
// the size used). Without a font the text stays one line.
std::vector<std::string> titleCardLines(const char* fontPath, const char* text, int width, int* size);
// The cards' width and the inset of their words from each side.
constexpr int kTitleCardW = 512, kTitleCardInset = 16;

// The frame's light bar (x, y, w, h) on the screen.
void titleFrameBarRect(float rect[4]);

std::vector<uint8_t> makeSigAnm(const TitleWords& words, const char* fontPath = nullptr);
std::vector<uint8_t> makeTitleAnm(const TitleWords& words, const char* fontPath = nullptr);
std::vector<uint8_t> makeTitleSecondAnm();
// Clear screen k: 0 the second character's announcement, 1 the all-clear.
std::vector<uint8_t> makeClearAnm(int k, const TitleWords& words, const char* fontPath = nullptr);
