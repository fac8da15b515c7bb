// Test control of the movie-codec stand-in.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

// Never-wait mode: BinkWait always answers 0 and BinkShouldSkip never asks
// for a catch-up, so each update decodes exactly one frame. A driven game
// clock behaves so too (nothing would ever move it while the caller spins).
void bink_control_set_never_wait(bool never_wait);
// Movies open right now.
int bink_control_open_count();
// The tracks the last successful BinkOpen took (empty without BINKSNDTRACK).
std::vector<uint32_t> bink_control_last_tracks();
// The volume last set for a track of a movie, -1 when never set.
int32_t bink_control_volume(const void* bink, uint32_t track_id);
// Whether the sound system was chosen, and BinkWait calls since the reset.
bool bink_control_sound_system_set();
uint32_t bink_control_wait_calls();
// Back to the start: never-wait off, no tracks, no sound system.
void bink_control_reset();

}  // namespace platform
