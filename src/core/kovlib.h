// Chief header of the core helpers: include this one.
#pragma once
#include "core/kovthread.h"
#include "core/kovfile.h"
#include "core/kovtimer.h"
#include "core/kovmath.h"
