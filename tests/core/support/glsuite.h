// The shared offscreen OpenGL test suite, under the name the core render tests use.
#pragma once
#include "platform/support/gldevice.h"

using GlSuite = mvtest::GlSuite;
