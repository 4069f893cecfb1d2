// The manual's sample data: "help.anm" (eight topic labels and the page sprite over texture 1) and
// the page images "help_00.png" to "help_07.png". The art is drawn procedurally; with a readable
// font file its words are written in that font, otherwise the pages stay wordless.
#pragma once
#include <cstdint>
#include <vector>

constexpr int kHelpPageWidth = 1024;  // the size of texture 1 of "help.anm"; the page art fills
constexpr int kHelpPageHeight = 512;  // its top-left 640 x 480

// The page colour of topic k (the background of its page art).
uint32_t helpPageColour(int topic);

std::vector<uint8_t> makeHelpAnm(const char* fontPath = nullptr);
// The PNG file of topic k's page.
std::vector<uint8_t> makeHelpPage(int topic, const char* fontPath = nullptr);
