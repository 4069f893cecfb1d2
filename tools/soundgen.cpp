/*
 * Synthesises the sound effects and music tracks as 16-bit mono samples at 22050 Hz, from small
 * tables of recipes. For effects, synthEffects pairs each distinct wave name with the next recipe
 * and synth renders it through an oscillator or noise source and an envelope. For music,
 * synthTracks has addNotes render an intro once and a loop twice into one buffer, then turns it
 * into bytes and records where the loop begins. Noise is seeded from the recipe alone, so repeated
 * runs give the same samples. makeWaveFile is independent of both and wraps any PCM bytes in a
 * RIFF header.
 */
#include "soundgen.h"

#include <cmath>
#include <cstring>

#include "core/sound.h"
#include "platform/byteorder.h"

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

void putTag(std::vector<uint8_t>& v, const char* tag) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(tag[i]));
}

// A small linear congruential generator, so the noise is the same on every build.
struct Lcg {
    uint32_t s;
    double next() {
        // The product wraps modulo 2^32, which is the generator's modulus. Dropping the low 8
        // bits, the least random ones, leaves 0 to 16777215, which maps to -1 up to just below 1.
        s = s * 1664525u + 1013904223u;
        return static_cast<double>(s >> 8) / 8388608.0 - 1.0;
    }
};

enum Wave { kSine, kSquare, kTriangle, kNoise, kArpeggio };

struct Recipe {
    // Sine, square and triangle come from oscillator; synth makes noise and arpeggios itself.
    Wave wave;
    double f0, f1;  // start and end frequency (Hz)
    int ms;
    // With decay 4 the sound ends at about 0.018 of its starting level; looped recipes ignore
    // this.
    double decay;  // envelope: amplitude falls by e^-decay over the sound
    bool loop;     // constant, whole periods of f0 (f0 divides the rate)
};

// One recipe per distinct file of the effect wave list, in its order.
const Recipe kRecipes[] = {
    {kSquare, 1800, 1200, 60, 4, false},      {kNoise, 900, 200, 300, 5, false},
    {kNoise, 600, 60, 1000, 4, false},        {kSine, 600, 1200, 200, 2, false},
    {kSine, 800, 1600, 200, 2, false},        {kSquare, 1200, 700, 90, 5, false},
    {kTriangle, 1500, 900, 100, 5, false},    {kSquare, 900, 500, 120, 5, false},
    {kArpeggio, 880, 880, 180, 2, false},     {kSquare, 500, 300, 150, 3, false},
    {kSine, 2000, 2000, 40, 4, false},        {kNoise, 2500, 400, 200, 6, false},
    {kNoise, 300, 3000, 900, 2, false},       {kSquare, 300, 1500, 400, 2, false},
    {kTriangle, 1500, 300, 400, 2, false},    {kNoise, 700, 100, 500, 4, false},
    {kSquare, 400, 250, 80, 4, false},        {kSine, 2400, 3000, 50, 3, false},
    {kArpeggio, 1200, 1200, 250, 2, false},   {kSine, 3000, 4000, 200, 4, false},
    {kSine, 3500, 4500, 220, 4, false},       {kSine, 4000, 5000, 240, 4, false},
    {kSquare, 1000, 1000, 120, 3, false},     {kNoise, 4000, 6000, 80, 5, false},
    {kArpeggio, 660, 660, 400, 1.5, false},   {kTriangle, 700, 1050, 300, 2, false},
    {kArpeggio, 523, 523, 700, 1.5, false},   {kSine, 900, 700, 150, 3, false},
    {kNoise, 500, 150, 250, 4, false},        {kSquare, 1400, 1400, 150, 2, false},
    {kSquare, 150, 120, 300, 1.5, false},     {kNoise, 5000, 800, 300, 3, false},
    {kTriangle, 200, 1600, 1400, 0.5, false}, {kArpeggio, 1046, 1046, 350, 2, false},
    {kArpeggio, 784, 784, 600, 1.5, false},   {kNoise, 1500, 600, 200, 4, false},
    {kArpeggio, 988, 988, 500, 1.5, false},   {kArpeggio, 1175, 1175, 500, 1.5, false},
    {kNoise, 400, 40, 900, 3, false},         {kSine, 500, 900, 400, 1, false},
    {kSquare, 110.25, 110.25, 1000, 0, true}, {kTriangle, 1300, 1700, 150, 3, false},
    {kSquare, 882, 882, 500, 0, true},        {kSine, 1800, 2600, 120, 2, false},
    {kTriangle, 2600, 2400, 100, 5, false},   {kNoise, 250, 50, 700, 3, false},
    {kSine, 90, 50, 400, 4, false},           {kNoise, 350, 60, 800, 3, false},
    {kNoise, 6000, 3000, 150, 7, false},      {kTriangle, 400, 700, 900, 0.7, false},
    {kArpeggio, 698, 698, 300, 2, false},     {kSine, 1760, 1760, 150, 2, false},
    {kSquare, 2200, 1800, 40, 5, false},      {kSquare, 1700, 1400, 40, 5, false},
    {kTriangle, 441, 441, 400, 0, true},      {kTriangle, 300, 1200, 800, 1, false},
    {kNoise, 2000, 400, 800, 2, false},
};

// Takes the phase in periods, not radians, and uses only its fraction, so callers may let it grow.
// The triangle rises from -1 at 0 to 1 at 0.5 and falls back: p = 0.25 and p = 0.75 both give 0.
double oscillator(Wave w, double phase, Lcg& rng) {
    double p = phase - std::floor(phase);
    switch (w) {
        case kSquare: return p < 0.5 ? 0.6 : -0.6;
        case kTriangle: return p < 0.5 ? 4 * p - 1 : 3 - 4 * p;
        case kNoise: return rng.next();
        default: return std::sin(2 * kPi * p);
    }
}

std::vector<int16_t> synth(const Recipe& r) {
    int n = kRate * r.ms / 1000;
    if (r.loop) {
        // Cutting to whole periods lets the end meet the start without a jump. At 110.25 Hz a
        // period is 200 samples, so 1000 ms shrinks from 22050 to 22000 samples, or 110 periods.
        // This only works out exactly when f0 divides the rate.
        int period = static_cast<int>(std::lround(kRate / r.f0));
        n -= n % period;
    }
    std::vector<int16_t> out(static_cast<size_t>(n));
    // The seed depends on the recipe's own numbers, so adding or moving other recipes doesn't
    // alter this one's noise.
    Lcg rng{static_cast<uint32_t>(r.f0 * 7919.0 + r.ms)};
    double phase = 0, held = 0, lowpass = 0;
    for (int i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / n;
        double f = r.f0 + (r.f1 - r.f0) * t;
        // One-shot sounds ramp up over the first 64 samples and down over the last 64, about 3 ms
        // each, to avoid clicks at the ends. A looped sound keeps full level, since any fade would
        // be heard at every pass.
        double env =
            r.loop ? 1.0 : std::exp(-r.decay * t) * std::min(1.0, i / 64.0) * std::min(1.0, (n - i) / 64.0);
        double v;
        if (r.wave == kArpeggio) {
            // Frequency ratios of the root, a major third (4 semitones) and a fifth (7 semitones),
            // each played for a third of the sound: t = 0.5 gives note 1, the third.
            static const double steps[3] = {1.0, 1.2599, 1.4983};
            int note = std::min(2, static_cast<int>(t * 3));
            v = std::sin(2 * kPi * phase * steps[note]);
        } else if (r.wave == kNoise) {
            // Noise held for a fraction of the frequency's period, then smoothed: a coloured rumble.
            if (phase >= 1.0) {
                // A new value is drawn each time the phase passes 1, and held in between. At 900
                // Hz the phase gains 1800 / 22050, about 0.08 a sample, so a value lasts some 12
                // samples.
                held = rng.next();
                phase -= std::floor(phase);
            }
            // Moves halfway to the held value on each sample, which rounds off the steps.
            lowpass += (held - lowpass) * 0.5;
            v = lowpass;
        } else {
            v = oscillator(r.wave, phase, rng);
        }
        // Adding up the phase, rather than computing it from f * t, keeps the wave continuous
        // while f slides from f0 to f1.
        phase += (r.wave == kNoise ? 2 * f : f) / kRate;
        // Wrapped for loops only: an arpeggio multiplies the phase by a fractional ratio, so
        // dropping whole periods there would make the wave jump.
        if (r.loop) phase -= std::floor(phase);
        // The wave and envelope stay within 1, so the peak of 16000 fits in 16 bits.
        out[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(v * env * 16000.0));
    }
    return out;
}

// Note patterns of the music: semitone offsets from the track's root, -99 = rest; 8th notes.
struct TrackRecipe {
    const char* name;
    // Frequency in Hz of offset 0; an offset of 12 doubles it, so a root of 220 gives 440.
    double root;
    int tempo;  // beats per minute
    // Write out all 8 entries here and all 24 of the loop: an omitted one would become 0, which
    // sounds the root, not a rest.
    int intro[8];
    int loop[24];
};

const TrackRecipe kTracks[] = {
    {"mv580_00.wav", 220.0, 120, {0, 4, 7, 12, 7, 4, 0, -99}, {0, 4, 7, 4,   9, 7, 4, 2,  0,  2, 4, 7,
                                                               5, 4, 2, -99, 0, 4, 7, 12, 11, 7, 4, -99}},
    {"mv580_01.wav", 246.9, 132, {0, -99, 0, -99, 7, -99, 7, -99}, {0, 3, 7,  10, 7,  3, 0, 3,
                                                                    5, 8, 12, 8,  5,  3, 2, -99,
                                                                    0, 3, 7,  3,  10, 7, 3, -99}},
    {"mv580_03.wav", 196.0, 140, {0, 7, 0, 7, 0, 7, 12, -99}, {0,  2,  3, 5,   7, 5, 3, 2, 0, -99, 7, 10,
                                                               12, 10, 7, -99, 3, 5, 7, 8, 7, 5,   3, -99}},
    {"mv580_04.wav", 174.6, 150, {12, 7, 3, 0, 12, 7, 3, 0}, {0, 0, 7, 7,   8, 8, 7, -99, 5, 5, 3, 3,
                                                              2, 2, 0, -99, 7, 7, 5, 5,   3, 3, 2, -99}},
    {"mv580_05.wav", 233.1, 144, {0, 12, 0, 12, 0, 12, 0, 12}, {0,  3,  5, 6, 7, 10, 7, 6,   5, 3,   0, -99,
                                                                12, 10, 7, 6, 5, 6,  7, -99, 0, -99, 0, -99}},
    {"mv580_06.wav", 261.6, 160, {0, 4, 8, 12, 8, 4, 0, -99}, {0, 4, 7, 11, 12, 11,  7,  4,
                                                               2, 5, 9, 12, 14, 12,  9,  5,
                                                               0, 4, 7, 11, 12, -99, 12, -99}},
    {"mv580_07.wav", 207.7, 100, {0, -99, 4, -99, 7, -99, 12, -99}, {12, 11, 9, 7,  9, 11, 12, -99,
                                                                     7,  5,  4, 2,  4, 5,  7,  -99,
                                                                     0,  4,  7, 12, 7, 4,  0,  -99}},
};

// Appends to out, so intro and loop can be rendered one after the other into the same buffer. Each
// note starts its sine at phase 0 and fades in and out over 32 samples, so neighbouring notes join
// at silence.
void addNotes(std::vector<int16_t>& out, const TrackRecipe& t, const int* notes, int count, int repeats) {
    // An eighth note is half a beat: at tempo 120 that is 11025 / 2, cut to 5512 samples.
    int noteLen = kRate * 60 / t.tempo / 2;
    for (int rep = 0; rep < repeats; ++rep)
        for (int k = 0; k < count; ++k) {
            int semis = notes[k];
            double f = t.root * std::pow(2.0, semis / 12.0);
            for (int i = 0; i < noteLen; ++i) {
                double v = 0;
                // A rest still writes noteLen zero samples, which keeps the later notes in time.
                if (semis != -99) {
                    double tt = static_cast<double>(i) / kRate;
                    double env = std::exp(-3.0 * i / noteLen) * std::min(1.0, i / 32.0) *
                                 std::min(1.0, (noteLen - i) / 32.0);
                    v = env * (std::sin(2 * kPi * f * tt) + 0.3 * std::sin(4 * kPi * f * tt));
                }
                // With the octave overtone v stays below 1.3, so the peak is under 11700.
                out.push_back(static_cast<int16_t>(std::lround(v * 9000.0)));
            }
        }
}

}  // namespace

// fmtLength must be at least 16, because the sixteen bytes of format fields are written whatever
// it says; beyond that the chunk is filled with zeros, two of them for 18.
std::vector<uint8_t> makeWaveFile(int channels, int rate, int bits, const std::vector<uint8_t>& pcm,
                                  int fmtLength) {
    std::vector<uint8_t> f;
    f.reserve(44 + pcm.size());
    putTag(f, "RIFF");
    // The RIFF size leaves out its own 8-byte head: with a 16-byte format chunk it is 36 plus the
    // PCM length.
    appendLe32(f, static_cast<uint32_t>(4 + 8 + fmtLength + 8 + pcm.size()));
    putTag(f, "WAVE");
    putTag(f, "fmt ");
    appendLe32(f, static_cast<uint32_t>(fmtLength));
    // Bytes per sample frame: 2 channels of 16 bits make 4.
    int ba = channels * bits / 8;
    appendLe16(f, 1);
    appendLe16(f, static_cast<uint16_t>(channels));
    appendLe32(f, static_cast<uint32_t>(rate));
    appendLe32(f, static_cast<uint32_t>(rate * ba));
    appendLe16(f, static_cast<uint16_t>(ba));
    appendLe16(f, static_cast<uint16_t>(bits));
    for (int i = 16; i < fmtLength; ++i) f.push_back(0);
    putTag(f, "data");
    appendLe32(f, static_cast<uint32_t>(pcm.size()));
    f.insert(f.end(), pcm.begin(), pcm.end());
    return f;
}

std::vector<uint8_t> pcm16Bytes(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> b;
    b.reserve(samples.size() * 2);
    for (int16_t s : samples) appendLe16(b, static_cast<uint16_t>(s));
    return b;
}

std::vector<SynthEffectInf> synthEffects() {
    std::vector<SynthEffectInf> out;
    size_t next = 0;
    for (int w = 0; w < SE_WAVE_COUNT; ++w) {
        bool seen = false;
        // Only the first use of a name takes a recipe, so kRecipes must follow the order of first
        // appearances in g_seWaveNames. A recipe inserted in the middle shifts the sounds of all
        // names after it. Names left when the recipes run out get no entry.
        for (int v = 0; v < w; ++v) seen = seen || std::strcmp(g_seWaveNames[v], g_seWaveNames[w]) == 0;
        if (seen || next >= sizeof kRecipes / sizeof kRecipes[0]) continue;
        out.push_back({g_seWaveNames[w], synth(kRecipes[next++])});
    }
    return out;
}

std::vector<BgmTrackInf> synthTracks() {
    std::vector<BgmTrackInf> out;
    for (const TrackRecipe& t : kTracks) {
        std::vector<int16_t> s;
        addNotes(s, t, t.intro, 8, 1);
        // Taken between the two addNotes calls, while s holds just the intro, and in bytes, two
        // per sample: at tempo 120 it is 8 * 5512 * 2 = 88192.
        uint32_t loopStart = static_cast<uint32_t>(s.size() * 2);
        // Enough loop passes that every track outlasts the 4-second play buffer.
        addNotes(s, t, t.loop, 24, 2);
        BgmTrackInf b;
        b.m_name = t.name;
        b.m_format = pcmFormat(1, kRate, 16);
        b.m_pcm = pcm16Bytes(s);
        b.m_loopStart = loopStart;
        b.m_length = static_cast<uint32_t>(b.m_pcm.size());
        out.push_back(std::move(b));
    }
    return out;
}
