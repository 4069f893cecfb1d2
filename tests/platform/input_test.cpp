/*
 * Tests the two kinds of source behind mvp::input(): a scripted one that plays queued frames, and
 * the default one that reads SDL. beginFrame() steps the script, or lets the SDL source notice
 * joypads coming and going, and the read calls then report the state. The installed source is
 * global, so a test that sets its own has to put nullptr back.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/input.h"

TEST(ScriptedInput, PlaysFramesInOrderThenReleasesEverything) {
    mvp::ScriptedInput s;
    mvp::JoypadState pad;
    pad.x = -700;
    pad.buttons = 0x5;
    s.push(mvp::keyBit(mvp::KeyZ));
    // Only this frame carries a joypad; a frame pushed without one reads as -1.
    s.push(mvp::keyBit(mvp::KeyX) | mvp::keyBit(mvp::KeyKp9), pad);
    mvp::JoypadState got;

    EXPECT_EQ(s.readKeys(), 0u);  // nothing before the first frame
    EXPECT_EQ(s.readJoypad(&got), -1);

    s.beginFrame();
    EXPECT_EQ(s.readKeys(), mvp::keyBit(mvp::KeyZ));
    EXPECT_EQ(s.readJoypad(&got), -1);

    s.beginFrame();
    EXPECT_EQ(s.readKeys(), mvp::keyBit(mvp::KeyX) | mvp::keyBit(mvp::KeyKp9));
    ASSERT_EQ(s.readJoypad(&got), 0);
    EXPECT_EQ(got.x, -700);
    EXPECT_EQ(got.buttons, 0x5u);
    s.clearKeys();
    EXPECT_EQ(s.readKeys(), 0u);
    EXPECT_EQ(s.m_clearCount, 1);

    s.beginFrame();
    EXPECT_EQ(s.readKeys(), 0u);
    // Filled beforehand, to show that a failed read zeroes the buttons.
    got.buttons = 0xFF;
    EXPECT_EQ(s.readJoypad(&got), -1);
    EXPECT_EQ(got.buttons, 0u);
}

TEST(ScriptedInput, InstalledSourceReplacesTheDevices) {
    mvp::ScriptedInput s;
    mvp::setInput(&s);
    EXPECT_EQ(&mvp::input(), &s);
    // s lives in this test's stack frame, so it must be taken out before the test returns.
    mvp::setInput(nullptr);
    EXPECT_NE(&mvp::input(), &s);
}

// The SDL backend against SDL's own virtual joystick: scaling, raw buttons and hot-plugging.
TEST(SdlInput, ReadsAVirtualJoypadPluggedInAndOutAtAnyTime) {
    mvp::Input& in = mvp::input();
    mvp::JoypadState pad;
    ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_JOYSTICK)) << SDL_GetError();
    ASSERT_EQ(SDL_NumJoysticks(), 0) << "test expects no real joystick";
    in.beginFrame();
    EXPECT_EQ(in.readJoypad(&pad), -1);

    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 40, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    in.beginFrame();
    ASSERT_EQ(in.readJoypad(&pad), 0);  // plugged in after start
    SDL_Joystick* j = SDL_JoystickOpen(index);
    ASSERT_NE(j, nullptr);
    SDL_JoystickSetVirtualAxis(j, 0, -32768);
    SDL_JoystickSetVirtualAxis(j, 1, 16384);
    SDL_JoystickSetVirtualButton(j, 0, 1);
    SDL_JoystickSetVirtualButton(j, 31, 1);
    SDL_JoystickSetVirtualButton(j, 35, 1);  // beyond the 32 raw buttons reported
    SDL_JoystickUpdate();                    // what the window service's event pump does each frame
    in.beginFrame();
    ASSERT_EQ(in.readJoypad(&pad), 0);
    // Both ends of the axis reach full scale: -32768 gives -1000 and, below, 32767 gives 1000,
    // while 16384 gives 500. Buttons 0 and 31 set the lowest and highest bits.
    EXPECT_EQ(pad.x, -1000);
    EXPECT_EQ(pad.y, 500);
    EXPECT_EQ(pad.buttons, 0x80000001u);
    SDL_JoystickSetVirtualAxis(j, 0, 32767);
    SDL_JoystickUpdate();
    // Read without a new beginFrame(), so the axis value has to be the current one.
    in.readJoypad(&pad);
    EXPECT_EQ(pad.x, 1000);
    SDL_JoystickClose(j);

    ASSERT_EQ(0, SDL_JoystickDetachVirtual(index));
    in.beginFrame();
    EXPECT_EQ(in.readJoypad(&pad), -1);
    EXPECT_EQ(pad.buttons, 0u);

    const int again = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 4, 0);
    ASSERT_GE(again, 0);
    in.beginFrame();
    EXPECT_EQ(in.readJoypad(&pad), 0);
    SDL_JoystickDetachVirtual(again);
    in.beginFrame();
    EXPECT_EQ(in.readJoypad(&pad), -1);
}

TEST(SdlInput, KeyboardWithoutVideoReadsNothingHeld) {
    mvp::Input& in = mvp::input();
    in.clearKeys();
    EXPECT_EQ(in.readKeys(), 0u);
}
