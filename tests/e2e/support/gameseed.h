// Starting a live game from a chosen random state, as a replay's playback does: the state goes
// in at the start of the game's own calc task on its frame 0, where the recorder takes it. A task
// of the probe's own ahead of the game's could not do it: the set-up thread turns the game's task
// on at any moment, so such a task may see it off and the game still run frame 0 in that pass.
#pragma once
#include <cstdint>

// Call from a calc task on every pass while a game may be set up: wraps the game's calc task
// (once it is in the chain) so that its frame 0 starts from `state`; a negative state seeds
// nothing.
void seedGameStart(int32_t state);
