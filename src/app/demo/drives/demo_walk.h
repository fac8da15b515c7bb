#pragma once
// A headless run's walk, in one of two ways, once the hero has been placed.
//
// Steering (the README's runs, the tour and the errand): the hero walks on
// his own legs. Each world frame the walk pushes the pad's left stick, as a
// player would, toward the next point of its path as the current camera
// sees it, so his locomotion, footing, collision and camera do the moving;
// the point is reached when he stands within `arrive_distance` of it on the
// ground plane, and at the last point the stick goes back to rest. A hero
// pushing the stick who makes no way for `stall_seconds` presses jump for a
// few frames, as a player climbing a kerb would. Every other control of the
// pad (the pad script's buttons, the right stick, the triggers) stays the
// script's.
//
// Placing (streaming runs that want the world round a point on a path): the
// hero's position is set every world frame along the path, from its first
// point to the last at a steady speed, and stays on the last point.
//
// Either way, each time the district under the hero changes a line says
// which ("hero region: NAME", or "(none)"), and the summary's walk line
// tells what the walk did ("hero walk: 4 of 4 points reached on foot
// (the last on frame N), 236.4 m walked on the ground, highest 1.62 m above
// it"; a placing walk: "hero walk: placed along 3 points").

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/math/vector3d.h"

class world;
struct pad_script_frame;

enum class demo_walk_mode : uint8_t { steer, place };

// A point of a steering walk counts as reached this close (ground plane).
inline constexpr float demo_walk_arrive_distance = 1.5f;
// Pushing the stick for this long without closing on the point: jump.
inline constexpr float demo_walk_stall_seconds = 0.75f;

// The path (a placing walk keeps each point's y as given; a steering one
// reads only x and z), how it is walked, and a placing walk's speed in
// units a second (an empty path: no walk). Starts over.
void demo_walk_set(const std::vector<vector3d>& points, demo_walk_mode mode, float speed = 0.0f);
// Holds the walk back for `seconds` of world time after the hero is placed,
// so that the pad script alone moves him until then (a longer scripted play
// fights at the start before it walks).
void demo_walk_set_wait(float seconds);
// How the steered stick reaches the pad: the runner's own apply, called
// again whenever the walk changes the stick (null: the walk only keeps it).
void demo_walk_set_pad_refresh(void (*refresh)());
// The pad frame as the walk would have it: `f` with the left stick (and a
// jump press) of a steering walk under way; `f` itself otherwise.
pad_script_frame demo_walk_steered(const pad_script_frame& f);
// One world frame of the walk: nothing without a path, a hero, or before
// the hero is placed.
void demo_walk_step(world* w, float dt);
// The summary's line; empty without a walk.
void demo_walk_line(char* out, size_t size);

struct demo_walk_tally {
  uint32_t points;          // in the path
  uint32_t reached;         // points of a steering walk reached, in order
  uint32_t last_frame;      // the walk frame the last point was reached on; 0: not yet
  uint32_t frames;          // walk frames (world frames once under way)
  uint32_t jumps;           // jump presses for a stall
  float ground_distance;    // ground-plane distance moved in frames he stood on the ground
  float highest_above;      // his highest above where he last stood on the ground
};
const demo_walk_tally& demo_walk_tally_get();
