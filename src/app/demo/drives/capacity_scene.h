#pragma once
// The capacity scene's fills: a data folder with a "capacity_scene.txt"
// asks the headless run to keep some of the engine's pools full for as long
// as the hero is in play, where the data alone cannot fill them yet:
//
//   ruvade capacity scene 1
//   traffic_density 1
//   effect_instances 512 efx_missing
//   props 192 capacity_prop
//   prop_trackers 192
//
// "traffic_density v" sets the traffic density as the script native does
// (1 and up is the densest), once the hero is placed. "effect_instances n
// name" keeps n instances of the named particle effect alive, spawned on a
// ring round the hero (at most capacity_scene_spawns_per_frame new ones a
// frame), each held for capacity_scene_hold_frames and moved on a small
// circle meanwhile, so effects with trails lay their points; then the run
// drops its reference and the instance lives as long as its definition plays.
// "props n prefix" starts the physics of the entities "prefix_000" to
// "prefix_<n-1>" as props that stay in the physics pools at rest (a few a
// frame, none while the physics entity pool is full), so the pools hold
// props falling and props at rest. "prop_trackers n" gives the first n of
// those props a HUD tracker shown on the mini-map, as long as the tracker
// table has room. The fills run on the main thread at the frame's
// observer point after the trigger step, so a run with job workers sees the
// same spawns in the same order as an inline one.
//
// A missing file is no capacity scene; a damaged one (an unknown word, a
// number out of range) is reported and nothing is filled.

#include <cstdint>
#include <string>

#include "core/math/vector3d.h"

class world;

inline constexpr uint32_t capacity_scene_spawns_per_frame = 64;
// How long the scene holds an instance it spawned, moving it, before it lets
// it go: about the scene effect's life at 60 frames a second.
inline constexpr uint32_t capacity_scene_hold_frames = 120;
// The physics entity starts a frame, below the physics start queue's 50.
inline constexpr uint32_t capacity_scene_prop_starts_per_frame = 40;

struct capacity_scene_plan {
  bool traffic = false;
  float traffic_density = 0.0f;
  uint32_t effect_instances = 0;
  std::string effect_name;
  uint32_t props = 0;
  std::string prop_prefix;
  uint32_t prop_trackers = 0;
};

// Parses the scene text; false (reported through debug_printf, naming the
// line) for a text that is not a capacity scene.
bool capacity_scene_parse(const std::string& text, capacity_scene_plan& out);
// Reads the folder's file; true when it held a scene, which is then active.
bool capacity_scene_load(const std::string& path);
void capacity_scene_clear();
// Once a world frame (the observer point after the triggers): with the hero
// placed, the traffic density once, then the fills round the hero.
void capacity_scene_step(world* w);
// The frame's fills round a point (what the step does with the hero's).
void capacity_scene_fill(const vector3d& around);
// Effect instances the scene has spawned and props it has started so far
// (for its tests).
uint32_t capacity_scene_spawned();
uint32_t capacity_scene_props_started();
