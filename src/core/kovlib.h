// Chief header of the core helpers: include this one.
#pragma once
#include "core/kovfile.h"
#include "core/kovmath.h"
#include "core/kovthread.h"
#include "core/kovtimer.h"
