// A test suite sharing one offscreen OpenGL device among its tests (SDL_VIDEODRIVER=offscreen);
// without a device every test of it is skipped. Derived fixtures call GlSuite::SetUp() first and
// return when IsSkipped().
#pragma once
#include <gtest/gtest.h>

#include "platform/support/gldevice.h"

class GlSuite : public ::testing::Test {
protected:
    static inline mvtest::GlDeviceFixture* s_fx = nullptr;
    static void SetUpTestSuite() { s_fx = new mvtest::GlDeviceFixture(); }
    static void TearDownTestSuite() {
        delete s_fx;
        s_fx = nullptr;
    }
    mvp::GfxDevice* dev = nullptr;
    void SetUp() override {
        dev = s_fx->m_device;
        if (!dev) GTEST_SKIP() << "no OpenGL device: " << s_fx->m_why;
    }
};
