#pragma once
// Whether one of the hero's traversal moves starts now: a zip, a web swing,
// a pole swing (with the pole search behind it) and a bounce jump. The
// operations are the hero interface's (try_zip, try_swing, try_pole_swing,
// find_pole, try_bounce_jump in hero_traversal_starts.cpp); the states call
// them every frame a move may follow. This header holds their numbers.

#include <cstdint>

// A zip press let go before it was held this long is a tap.
inline constexpr float hero_zip_tap_time = 0.3f;
// Below this stick deflection a zip looks straight up.
inline constexpr float hero_zip_still_stick = 0.1f;
// How long a pole swing may still start after its button was last down.
inline constexpr float hero_pole_window = 0.25f;
// A bounce needs a run above this share of full speed; the horizontal
// speeds from which it is a run bounce and a sprint bounce.
inline constexpr float hero_bounce_min_run = 0.3f;
inline constexpr float hero_run_bounce_speed = 10.0f;
inline constexpr float hero_sprint_bounce_speed = 20.0f;
// What attach_virtual_anchor answers for "either hand", and for no anchor.
inline constexpr int32_t hero_anchor_either_hand = 2;
inline constexpr int32_t hero_anchor_none = -1;
