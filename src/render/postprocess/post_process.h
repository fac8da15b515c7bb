#pragma once
// The post-processing's per-frame timers, and the two fixed full-screen
// effects the user interface asks for: the pause menu's blur and the zoom
// map's tint. Each effect is a scene of its own with one render callback
// that draws, with the bright-filter kind's screen programs, over the
// frame's colour through the two half-size blur targets
// (post_process_resources.h); nothing happens while those do not exist.
//
// TODO(render): the chain's accumulated time and four countdowns.

#include <cstdint>

// Advances the chain's timers by dt seconds.
void post_process_advance(float dt);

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
