#pragma once
// The post-processing's per-frame timers, and the two fixed full-screen
// effects the user interface asks for: the pause menu's blur and the zoom
// map's tint. Each effect is a scene of its own with one render callback
// that draws, with the bright-filter kind's screen programs, over the
// frame's colour through the two half-size blur targets
// (post_process_resources.h); nothing happens while those do not exist.

#include <cstdint>

#include "core/locks/recursive_lock.h"

// The chain's timers, which the app tick advances once a frame: the running
// time and four countdowns that fall to 0 and stay there. They also hold the
// mark of a pack the streaming waits on: a completed pack load drops a
// pending mark (1 becomes -1 and its owner word 0) and ends the second
// countdown. Every access takes the lock.
struct post_process_timers {
  recursive_lock lock;
  float time;
  float countdowns[4];
  int32_t pending_pack;  // 1 while a pack is waited on; -1 once its load completed
  uint32_t pending_owner;
};
extern post_process_timers g_post_process_timers;

// Advances the chain's timers by dt seconds.
void post_process_advance(float dt);
// A pack's two parts have been read (the streamer's completion step).
void post_process_pack_load_completed();

namespace post_process {

// The 13-tap weights: the normal density with standard deviation 2 at -6
// to +6 (their sum is 0.998975, not 1).
extern const float pause_blur_weights[13];
// The tint the zoom map's copy multiplies by.
extern const float zoom_map_tint[4];

// What a pause-blur callback draws with (its data, in the frame arena until
// the send): c0-c12 the weights in their first floats, c13-c25 the
// horizontal and then the vertical offsets times the strength.
struct pause_blur_constants {
  float weights[13][4];
  float horizontal[13][4];
  float vertical[13][4];
};

// Queues the blur of the frame's colour: copied into blur target A, blurred
// across into B and down into A with the 13 taps spread by `strength`
// texels of a blur target, and copied back.
void render_pause_menu_blur(float strength);
// Queues the zoom map's tint: the frame's colour through the tint into
// blur target A, then copied back.
void render_zoom_map_effect();

}  // namespace post_process
