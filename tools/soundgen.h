// Sound data of the sample set, made from nothing recorded: RIFF WAVE files written from samples,
// the sound-effect waves synthesized from short tone and noise recipes, and music tracks built
// from note patterns with a loop point.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "bgmwriter.h"

// A RIFF WAVE file: "RIFF", size, "WAVE", a "fmt " chunk of fmtLength bytes (16 or 18, PCM tag 1)
// and a "data" chunk holding the sample bytes as given.
std::vector<uint8_t> makeWaveFile(int channels, int rate, int bits, const std::vector<uint8_t>& pcm,
                                  int fmtLength = 18);
std::vector<uint8_t> pcm16Bytes(const std::vector<int16_t>& samples);

// The effect waves of the sample data: 22,050 Hz 16-bit mono, each recipe its own short sound;
// the looping ones are whole numbers of periods so that they loop without a click.
struct SynthEffectInf {
    std::string m_name;
    std::vector<int16_t> m_samples;
};
std::vector<SynthEffectInf> synthEffects();

// Music tracks of the sample data (22,050 Hz 16-bit mono, longer than the 4-second play buffer),
// each with an intro before its loop start.
std::vector<BgmTrackInf> synthTracks();
