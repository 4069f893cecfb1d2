#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "platform/clock.h"

namespace {

// A 16-bit buffer whose every sample holds the same value, so gains are easy to read back.
mvp::AudioBuffer* constantBuffer(mvp::Mixer& m, int channels, int rate, int16_t value, int frames) {
    mvp::PcmFormat f{channels, rate, 16};
    mvp::AudioBuffer* b = m.createBuffer(f, static_cast<uint32_t>(frames * f.blockAlign()));
    std::vector<int16_t> s(static_cast<size_t>(frames * channels), value);
    b->write(0, s.data(), static_cast<uint32_t>(s.size() * 2));
    return b;
}

// Mono 16-bit ramp: sample k holds k.
mvp::AudioBuffer* rampBuffer(mvp::Mixer& m, int frames, int rate = mvp::kMixRate) {
    mvp::PcmFormat f{1, rate, 16};
    mvp::AudioBuffer* b = m.createBuffer(f, static_cast<uint32_t>(frames * 2));
    std::vector<int16_t> s(static_cast<size_t>(frames));
    for (int k = 0; k < frames; ++k) s[k] = static_cast<int16_t>(k);
    b->write(0, s.data(), static_cast<uint32_t>(s.size() * 2));
    return b;
}

std::vector<int16_t> render(mvp::Mixer& m, int frames) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2, 12345);
    m.render(out.data(), frames);
    return out;
}

}  // namespace

TEST(AudioMixer, VolumeAndPanGiveExpectedSampleValues) {
    struct Case {
        int volume, pan;
        int16_t in;
        int16_t left, right;
    };
    // left = in * 10^((vol - max(pan,0)) / 2000), right = in * 10^((vol + min(pan,0)) / 2000)
    const Case cases[] = {
        {0, 0, 10000, 10000, 10000},
        {-600, 300, 10000, static_cast<int16_t>(std::lrint(10000 * std::pow(10.0, -0.45))),
         static_cast<int16_t>(std::lrint(10000 * std::pow(10.0, -0.3)))},
        {-600, -300, 10000, static_cast<int16_t>(std::lrint(10000 * std::pow(10.0, -0.3))),
         static_cast<int16_t>(std::lrint(10000 * std::pow(10.0, -0.45)))},
        {-2000, 0, -20000, -2000, -2000},
        {0, 10000, 20000, 0, 20000},  // full right pan silences the left side
        {-10000, 0, 30000, 0, 0},
        {-20000, 0, 30000, 0, 0},       // below the range: clamped to silence
        {500, 0, 10000, 10000, 10000},  // above 0: clamped to full level
    };
    for (const Case& c : cases) {
        mvp::Mixer m;
        mvp::AudioBuffer* b = constantBuffer(m, 1, mvp::kMixRate, c.in, 64);
        b->setVolume(c.volume);
        b->setPan(c.pan);
        b->play(false);
        auto out = render(m, 4);
        SCOPED_TRACE(testing::Message() << "volume " << c.volume << " pan " << c.pan);
        EXPECT_NEAR(out[0], c.left, 1);
        EXPECT_NEAR(out[1], c.right, 1);
        EXPECT_EQ(out[6], out[0]);
    }
}

TEST(AudioMixer, VolumeMinus600Pan300OnStereoSource) {
    mvp::Mixer m;
    mvp::PcmFormat f{2, mvp::kMixRate, 16};
    mvp::AudioBuffer* b = m.createBuffer(f, 16);
    const int16_t s[8] = {8000, -8000, 8000, -8000, 8000, -8000, 8000, -8000};
    b->write(0, s, sizeof s);
    b->setVolume(-600);
    b->setPan(300);
    b->play(false);
    auto out = render(m, 5);
    EXPECT_EQ(out[0], static_cast<int16_t>(std::lrintf(8000.0f * mvp::levelGain(-900))));
    EXPECT_EQ(out[1], static_cast<int16_t>(std::lrintf(-8000.0f * mvp::levelGain(-600))));
    EXPECT_EQ(out[0], 2839);   // 8000 * 10^-0.45 = 2838.5
    EXPECT_EQ(out[1], -4009);  // -8000 * 10^-0.3 = -4009.5
    // A one-shot ends after its 4 frames, stops and leaves silence.
    EXPECT_EQ(out[8], 0);
    EXPECT_EQ(out[9], 0);
    EXPECT_FALSE(b->isPlaying());
}

TEST(AudioMixer, SumsSaturateAndEightBitIsExpanded) {
    mvp::Mixer m;
    mvp::AudioBuffer* a = constantBuffer(m, 1, mvp::kMixRate, 30000, 16);
    mvp::AudioBuffer* b = constantBuffer(m, 1, mvp::kMixRate, 30000, 16);
    a->play(true);
    b->play(true);
    EXPECT_EQ(render(m, 2)[0], 32767);
    a->setVolume(-10000);
    b->stop();
    mvp::PcmFormat f8{1, mvp::kMixRate, 8};
    mvp::AudioBuffer* c = m.createBuffer(f8, 4);
    const uint8_t s8[4] = {0, 128, 255, 64};
    c->write(0, s8, 4);
    c->play(false);
    auto out = render(m, 4);
    EXPECT_EQ(out[0], -32768);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[4], 127 * 256);
    EXPECT_EQ(out[6], -64 * 256);
    EXPECT_EQ(out[7], -64 * 256);  // mono feeds both sides
}

TEST(AudioMixer, DuplicateSharesSamplesButPlaysIndependently) {
    mvp::Mixer m;
    mvp::AudioBuffer* a = rampBuffer(m, 100);
    mvp::AudioBuffer* d = m.duplicate(a);
    ASSERT_NE(d, nullptr);
    a->setPosition(20 * 2);
    a->play(false);
    auto out = render(m, 3);
    EXPECT_EQ(out[0], 20);  // only the original plays
    EXPECT_FALSE(d->isPlaying());
    d->setPan(-10000);
    d->play(false);
    out = render(m, 1);
    EXPECT_EQ(out[0], 23 + 0);  // the duplicate starts at its own position 0
    EXPECT_EQ(out[1], 23);      // right side of the duplicate is silenced by its pan
    EXPECT_EQ(a->pan(), 0);
    // Writing through one shows in the other: the samples are shared.
    const int16_t v = 1000;
    d->write(2 * 30, &v, 2);
    a->stop();
    d->stop();
    a->setPosition(30 * 2);
    a->play(false);
    EXPECT_EQ(render(m, 1)[0], 1000);
    m.release(d);
    EXPECT_EQ(m.voiceCount(), 1);
    EXPECT_EQ(render(m, 1)[0], 31);  // releasing the duplicate leaves the original intact
}

TEST(AudioMixer, StopKeepsPositionAndPlayResumes) {
    mvp::Mixer m;
    mvp::AudioBuffer* b = rampBuffer(m, 1000);
    b->play(false);
    render(m, 300);
    b->stop();
    EXPECT_EQ(b->position(), 300u * 2);
    EXPECT_EQ(render(m, 10)[0], 0);
    b->play(false);
    auto out = render(m, 2);
    EXPECT_EQ(out[0], 300);
    EXPECT_EQ(out[2], 301);
    b->setPosition(999);  // rounds down to the block align
    EXPECT_EQ(b->position(), 998u);
    b->setPosition(5000);  // past the end
    EXPECT_EQ(b->position(), 0u);
}

TEST(AudioMixer, LoopingWrapsAndOneShotStopsAtItsEnd) {
    mvp::Mixer m;
    mvp::AudioBuffer* b = rampBuffer(m, 5);
    b->play(true);
    auto out = render(m, 12);
    const int expect[12] = {0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(out[i * 2], expect[i]) << i;
    EXPECT_TRUE(b->isPlaying());
    b->play(false);  // the same voice, now without loop, ends at the buffer's end
    out = render(m, 6);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[4], 4);
    EXPECT_EQ(out[6], 0);
    EXPECT_FALSE(b->isPlaying());
    EXPECT_EQ(b->position(), 0u);
}

TEST(AudioMixer, LowerRatesAreResampledLinearly) {
    mvp::Mixer m;
    // 22,050 Hz: every source frame lasts two output frames, the odd ones halfway between.
    mvp::AudioBuffer* b = rampBuffer(m, 64, 22050);
    for (int k = 0; k < 64; ++k) {
        int16_t v = static_cast<int16_t>(k * 100);
        b->write(static_cast<uint32_t>(k * 2), &v, 2);
    }
    b->play(false);
    auto out = render(m, 8);
    const int expect[8] = {0, 50, 100, 150, 200, 250, 300, 350};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(out[i * 2], expect[i], 1) << i;
    render(m, 200);
    EXPECT_FALSE(b->isPlaying());  // 64 frames at half rate take 128 output frames
}

TEST(AudioMixer, NotificationsFireWhenTheCursorPassesAnOffset) {
    mvp::Mixer m;
    mvp::AudioEvent ev;
    mvp::AudioBuffer* b = rampBuffer(m, 400);  // 800 bytes, four blocks of 200 bytes
    b->setNotify({199, 399, 599, 799}, &ev);
    b->play(true);
    render(m, 50);  // frames 0-49: byte 199 (frame 99) not yet passed
    EXPECT_FALSE(ev.wait(0));
    render(m, 50);  // frames 50-99
    EXPECT_TRUE(ev.wait(0));
    EXPECT_FALSE(ev.wait(0));  // auto-reset
    render(m, 350);            // passes 399, 599, 799 and wraps: several signals count once
    EXPECT_TRUE(ev.wait(0));
    EXPECT_FALSE(ev.wait(0));
    b->stop();
    render(m, 400);
    EXPECT_FALSE(ev.wait(0));  // a stopped buffer signals nothing
    b->setNotify({}, nullptr);
    b->play(true);
    render(m, 400);
    EXPECT_FALSE(ev.wait(0));
}

TEST(AudioMixer, RejectsInvalidFormatsAndSizes) {
    mvp::Mixer m;
    EXPECT_EQ(m.createBuffer({3, 44100, 16}, 600), nullptr);
    EXPECT_EQ(m.createBuffer({2, 44100, 24}, 600), nullptr);
    EXPECT_EQ(m.createBuffer({2, 0, 16}, 600), nullptr);
    EXPECT_EQ(m.createBuffer({2, 44100, 16}, 3), nullptr);
    mvp::AudioBuffer* b = m.createBuffer({2, 44100, 16}, 10);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->size(), 8u);
    uint8_t big[16] = {};
    EXPECT_EQ(b->write(0, big, 16), -1);
    EXPECT_EQ(b->write(6, big, 4), 0);  // wraps
    EXPECT_EQ(m.duplicate(nullptr), nullptr);
    m.release(nullptr);
}

TEST(AudioNullOutput, RendersAtThePaceOfTheClock) {
    mvp::ManualClock clk;
    mvp::setClock(&clk);
    {
        mvp::Mixer m;
        mvp::NullOutput out(&m);
        mvp::AudioBuffer* b = constantBuffer(m, 2, mvp::kMixRate, 1000, 44100);
        b->play(false);
        out.setCapture(true);
        EXPECT_EQ(out.pump(), 0);
        clk.advance(100000);  // 0.1 s
        EXPECT_EQ(out.pump(), 4410);
        clk.advance(10);
        EXPECT_EQ(out.pump(), 0);  // less than a frame due
        clk.advance(20);           // 100,030 us: 4411.3 frames due
        EXPECT_EQ(out.pump(), 1);
        auto cap = out.takeCapture();
        EXPECT_EQ(cap.size(), 4411u * 2);
        EXPECT_EQ(cap.back(), 1000);
        EXPECT_EQ(b->position(), 4411u * 4);
        EXPECT_EQ(m.framesRendered(), 4411u);
    }
    mvp::setClock(nullptr);
}

TEST(AudioNullOutput, ThreadKeepsTheMixerRunningAndClosesPromptly) {
    mvp::Mixer m;
    mvp::NullOutput out(&m);
    mvp::AudioEvent ev;
    mvp::AudioBuffer* b = rampBuffer(m, 441);  // 10 ms
    b->setNotify({0}, &ev);
    b->play(true);
    out.start();
    EXPECT_TRUE(ev.wait(2000));
    out.close();
    out.close();
    uint64_t n = m.framesRendered();
    EXPECT_GT(n, 0u);
    EXPECT_EQ(m.framesRendered(), n);
}

TEST(AudioSdlOutput, DeviceOrNoneAndNeverHangs) {
    // The tests run with SDL's dummy driver: the device opens and pulls from the mixer. With no
    // driver at all the open fails cleanly instead.
    mvp::Mixer m;
    auto out = mvp::openSdlOutput(&m);
    if (!out) GTEST_SKIP() << "no SDL audio driver here";
    mvp::SteadyClock c;
    int64_t t0 = c.nowMicros();
    while (m.framesRendered() == 0 && c.nowMicros() - t0 < 3000000) c.sleepMicros(2000);
    EXPECT_GT(m.framesRendered(), 0u);
    out->close();
    out->close();
    EXPECT_EQ(mvp::openSdlOutput(nullptr), nullptr);
}

TEST(AudioSdlOutput, DriverIsHeldOnceOnTheCallingThreadAndServesOtherThreads) {
    if (SDL_WasInit(SDL_INIT_AUDIO)) GTEST_SKIP() << "another part of this process holds SDL audio";
    if (!mvp::holdAudioDriver()) GTEST_SKIP() << "no SDL audio driver here";
    EXPECT_TRUE(SDL_WasInit(SDL_INIT_AUDIO));
    EXPECT_TRUE(mvp::holdAudioDriver());  // a second hold counts once
    mvp::Mixer m;
    bool opened = false;
    std::thread t([&] {
        auto out = mvp::openSdlOutput(&m);
        opened = out != nullptr;
        out.reset();
        mvp::endAudioThread();
    });
    t.join();
    EXPECT_TRUE(opened);
    EXPECT_TRUE(SDL_WasInit(SDL_INIT_AUDIO));  // closing the device keeps the held driver
    mvp::releaseAudioDriver();
    EXPECT_FALSE(SDL_WasInit(SDL_INIT_AUDIO));
    mvp::releaseAudioDriver();
    EXPECT_FALSE(SDL_WasInit(SDL_INIT_AUDIO));
}
